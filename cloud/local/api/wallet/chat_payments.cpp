/*
 * Decides whether a new payment message may be believed, and works out what each person owes and
 * which message fields change when they pay or fail. A transfer message is checked against the
 * ledger entry it cites; a request or split is checked against the chat's members and its own
 * arithmetic. The code reads the store with server rights but writes nothing: callers get
 * verdicts, amounts or maps of update fields. Amounts on messages are in naira, while shares and
 * ledger postings are in whole kobo.
 */
#include "cloud/local/api/wallet/chat_payments.h"

#include <QSet>

#include <cmath>

#include "cloud/firestore/field_value.h"
#include "cloud/local/api/wallet_support.h"

namespace cloud::local::chat_payments {

namespace {

QString textOf(const kit::Map &m, const char *key) { return m.value(QString::fromLatin1(key)).asString(); }
// A key stored as null counts as absent.
bool present(const kit::Map &m, const char *key) { return !m.value(QString::fromLatin1(key)).isNull(); }

// A message without a kind is a plain transfer, so it asks nothing of anyone in owedBy.
QString kindOf(const kit::Map &message) {
  const QString kind = textOf(message, "paymentKind");
  return kind.isEmpty() ? QStringLiteral("transfer") : kind;
}

bool isAskingKind(const QString &kind) { return kind == QLatin1String("request") || kind == QLatin1String("split"); }

// Another message anywhere already cites this reference: one transfer backs one message.
bool referenceCited(Store &store, const QString &reference) {
  // The search spans the messages of all chats, which the sender may not be able to read, hence
  // the server rights. It must run before the new message is stored, or the message would find
  // itself.
  QuerySpec spec;
  spec.collectionId = QStringLiteral("messages");
  spec.allDescendants = true;
  spec.filters.push_back(Filter::where(QStringLiteral("paymentReference"), FilterOp::Equal, reference));
  spec.limit = 1;
  return !store.query(spec, Caller::serverRights()).empty();
}

bool transferMessageHolds(Store &store, const kit::Map &chat, const QString &sender, const kit::Map &m) {
  // A transfer message is written after the money has moved, so it has to arrive completed.
  if (textOf(m, "paymentStatus") != QLatin1String("completed")) return false;
  const QString reference = textOf(m, "paymentReference");
  const auto amount = wallet::koboOfNaira(m.value(QStringLiteral("amount")));
  if (reference.isEmpty() || !amount) return false;
  const auto entry = ledgerTransfer(store, reference);
  // The search through all messages comes last and runs only when the ledger entry already
  // matches.
  return entry && transferMatches(*entry, sender, chat.value(QStringLiteral("participants")).asStringList(), *amount) &&
         !referenceCited(store, reference);
}

bool askingMessageHolds(const kit::Map &chat, const QString &sender, const kit::Map &m, const QString &kind) {
  // A new request or split has to start unpaid: no status or pending, no reference and no failure
  // reason.
  const QString status = textOf(m, "paymentStatus");
  if (!status.isEmpty() && status != QLatin1String("pending")) return false;
  if (!textOf(m, "paymentReference").isEmpty() || present(m, "paymentFailureReason")) return false;
  // The requester's note, as the sheet takes it: a short text.
  if (present(m, "paymentNote")) {
    const kit::Value &note = m.value(QStringLiteral("paymentNote"));
    // QString::size counts UTF-16 units, so many emoji use up two of the 140.
    if (!note.isString() || note.toString().size() > 140) return false;
  }
  // A request has a single amount, so a map of shares beside it is refused.
  if (kind == QLatin1String("request")) return wallet::koboOfNaira(m.value(QStringLiteral("amount"))).has_value() &&
                                               !present(m, "paymentSharesKobo");
  const auto total = wallet::koboOfNaira(m.value(QStringLiteral("paymentTotalAmount")));
  const QStringList members = distinctMembers(chat.value(QStringLiteral("participants")).asStringList());
  // The total must reach one kobo per member, because a zero share would count as owing nothing.
  // Two kobo among three people is refused.
  if (!total || members.size() < 2 || !members.contains(sender) || *total < members.size()) return false;
  if (m.value(QStringLiteral("paymentSplitCount")).asInt(-1) != members.size()) return false;
  const kit::Value &share = m.value(QStringLiteral("amount"));
  // `amount` on a split is the even share in naira, which may not be a whole number of kobo: 1000
  // kobo among three gives 3.3333. The tolerance absorbs rounding; the exact kobo are compared
  // below.
  if (!share.isNumber() || std::abs(share.asDouble() - double(*total) / 100.0 / double(members.size())) > 1e-6)
    return false;
  const kit::Value &written = m.value(sharesKey);
  const QHash<QString, qint64> shares = splitShares(*total, sender, members);
  // Equal sizes, together with a match for each expected id, rule out extra people in the written
  // map.
  if (!written.isMap() || written.toMap().size() != shares.size()) return false;
  for (auto it = shares.cbegin(); it != shares.cend(); ++it) {
    const kit::Value &share = written[it.key()];
    if (!share.isInt() || share.toInt() != it.value()) return false;
  }
  return true;
}

}  // namespace

// Keeping the stored order matters, because splitShares hands out the leftover kobo in that order.
QStringList distinctMembers(const QStringList &participants) {
  QStringList out;
  for (const QString &id : participants)
    if (!id.isEmpty() && !out.contains(id)) out << id;
  return out;
}

QHash<QString, qint64> splitShares(qint64 totalKobo, const QString &sender, const QStringList &members) {
  QStringList order{sender};
  for (const QString &id : members)
    if (id != sender) order << id;
  const qint64 n = order.size();
  QHash<QString, qint64> shares;
  // For 1001 kobo among three, the base is 333 with 2 left over: the sender and the next member
  // owe 334, the last 333. A repeated id would overwrite its own entry and the shares would no
  // longer add up.
  for (qint64 i = 0; i < n; ++i) shares.insert(order[i], totalKobo / n + (i < totalKobo % n ? 1 : 0));
  return shares;
}

kit::Map sharesMap(const QHash<QString, qint64> &shares) {
  QStringList ids = shares.keys();
  // QHash has no stable order, so the ids are sorted to build the map the same way each time.
  ids.sort();
  kit::Map out;
  for (const QString &id : ids) out.insert(id, shares.value(id));
  return out;
}

std::optional<qint64> owedBy(const kit::Map &message, const QString &payer) {
  // The sender has a share in a split too, but it is their own part of the bill and not a debt.
  if (payer.isEmpty() || payer == textOf(message, "senderId")) return std::nullopt;
  const QString kind = kindOf(message);
  if (kind == QLatin1String("request")) return wallet::koboOfNaira(message.value(QStringLiteral("amount")));
  if (kind != QLatin1String("split")) return std::nullopt;
  const kit::Value &share = message.value(sharesKey)[payer];
  if (!share.isInt() || share.toInt() <= 0) return std::nullopt;
  return share.toInt();
}

bool transferMatches(const LedgerTransfer &entry, const QString &sender, const QStringList &members, qint64 amountKobo) {
  // An entry with a chat id has already paid a request, so it cannot also back a transfer message.
  if (entry.from != sender || !entry.chatId.isEmpty() || entry.credited.isEmpty()) return false;
  qint64 credited = 0;
  // One transfer may credit several members: 500 kobo each to two of them backs a message for 10
  // naira. A single credit outside the chat fails the whole match.
  for (auto it = entry.credited.cbegin(); it != entry.credited.cend(); ++it) {
    if (it.key() == sender || !members.contains(it.key())) return false;
    credited += it.value();
  }
  return credited == amountKobo;
}

std::optional<LedgerTransfer> ledgerTransfer(Store &store, const QString &reference) {
  if (reference.isEmpty()) return std::nullopt;
  QuerySpec spec;
  spec.collectionPath = QStringLiteral("ledgerEntries");
  spec.filters.push_back(Filter::where(QStringLiteral("reference"), FilterOp::Equal, reference));
  // Two results are enough to tell a unique reference from a repeated one, and a repeated one is
  // treated as not found.
  spec.limit = 2;
  const std::vector<Document> found = store.query(spec, Caller::serverRights());
  if (found.size() != 1) return std::nullopt;
  const kit::Map &e = found.front().data;
  LedgerTransfer t;
  t.kind = textOf(e, "kind");
  // Other entries, such as bill payments, cannot be cited by a message.
  if (t.kind != QLatin1String("wallet_transfer") && t.kind != QLatin1String("wallet_transfer_many")) return std::nullopt;
  t.from = textOf(e, "from");
  t.chatId = textOf(e, "chatId");
  t.messageId = textOf(e, "messageId");
  const QString fromAccount = QStringLiteral("wallet:") + t.from;
  for (const kit::Value &line : e.value(QStringLiteral("postings")).asList()) {
    const QString account = line["account"].asString();
    const qint64 amount = line["amountKobo"].asInt();
    // Skips the payer's own debit and accounts that are not wallets. Position 7 is just past
    // "wallet:", and several postings to one owner are summed.
    if (account.startsWith(QLatin1String("wallet:")) && account != fromAccount && amount > 0)
      t.credited[account.mid(7)] += amount;
  }
  return t;
}

// Unknown kinds are refused. A transfer with shares or a note is turned away before the ledger is
// read.
bool newPaymentMessageHolds(Store &store, const QString &, const kit::Map &chat, const QString &sender,
                            const kit::Map &message) {
  const QString kind = kindOf(message);
  if (kind == QLatin1String("transfer")) return !present(message, "paymentSharesKobo") && !present(message, "paymentNote") &&
                                                transferMessageHolds(store, chat, sender, message);
  if (isAskingKind(kind)) return askingMessageHolds(chat, sender, message, kind);
  return false;
}

bool hasPaid(const kit::Map &message, const QString &payer) {
  return !payer.isEmpty() && message.value(paidByKey).asMap().contains(payer);
}

// `message` must be the current state without this payment. If the last two payers both worked
// from an older copy, each would see the other as unpaid and neither would complete the split.
kit::Map paidFields(const kit::Map &message, const QString &payer, const QString &name, const QString &reference) {
  // The dotted paths touch this payer's entries only, leaving the others' payments in place and
  // clearing this payer's earlier failure.
  kit::Map fields{{paidByKey + QLatin1Char('.') + payer, kit::Map{{"reference", reference}, {"name", name}}},
                  {failuresKey + QLatin1Char('.') + payer, FieldValue::deleteField()}};
  bool everyone = true;
  if (kindOf(message) == QLatin1String("split")) {
    const QString sender = textOf(message, "senderId");
    for (const auto &share : message.value(sharesKey).asMap()) {
      // The sender owes nothing and this payer is paying now, so neither counts as outstanding.
      // With sender A and debtors B and C, B's payment leaves the status alone and C's completes
      // it.
      if (share.key == sender || share.key == payer || !share.value.isInt() || share.value.toInt() <= 0) continue;
      if (!hasPaid(message, share.key)) everyone = false;
    }
  } else {
    // A split has one reference per payer, kept under paidByKey; only a request carries one on the
    // message itself.
    fields.insert(QStringLiteral("paymentReference"), reference);
  }
  if (everyone) {
    fields.insert(QStringLiteral("paymentStatus"), QStringLiteral("completed"));
    fields.insert(QStringLiteral("paymentFailureReason"), QString());
  }
  return fields;
}

kit::Map failedFields(const kit::Map &message, const QString &payer, const QString &reason) {
  kit::Map fields{{failuresKey + QLatin1Char('.') + payer, reason}};
  // A failed request is not final: paidFields later sets it to completed and clears the reason.
  if (kindOf(message) != QLatin1String("split")) {
    fields.insert(QStringLiteral("paymentStatus"), QStringLiteral("failed"));
    fields.insert(QStringLiteral("paymentReference"), QString());
    fields.insert(QStringLiteral("paymentFailureReason"), reason);
  }
  return fields;
}

}  // namespace cloud::local::chat_payments
