// GET /api/verify: what the ledger holds of one chat payment, told only to the people it moved money
// between. Given the message that cites it, the message is checked against the ledger and a pending
// one that tells the truth is marked completed; a message that says something else stays as it was.

#include <QRegularExpression>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/wallet/chat_payments.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_support.h"

namespace cloud::local {

namespace payment_verify_routes {

using chat_payments::LedgerTransfer;

const QString unknownPayment = QStringLiteral("We could not find that payment.");
const QString unknownMessage = QStringLiteral("We could not find that payment message.");
const QString mismatch = QStringLiteral("This payment does not match the message.");

bool wellFormedId(const QString &id) {
  static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
  return shape.match(id).hasMatch();
}

// The paths of the messages (at most two) that cite `reference`.
QStringList citingMessages(Store &store, const QString &reference) {
  QuerySpec spec;
  spec.collectionId = QStringLiteral("messages");
  spec.allDescendants = true;
  spec.filters.push_back(Filter::where(QStringLiteral("paymentReference"), FilterOp::Equal, reference));
  spec.limit = 2;
  QStringList paths;
  for (const Document &d : store.query(spec, Caller::serverRights())) paths << d.path;
  return paths;
}

// Whether the ledger's entry is what `message` in a chat of `members` says was paid.
bool entryBacks(const LedgerTransfer &entry, const QString &chatId, const QString &messageId,
                const QStringList &members, const kit::Map &message) {
  const QString sender = message.value(QStringLiteral("senderId")).asString();
  const QString kind = message.value(QStringLiteral("paymentKind")).asString();
  if (kind.isEmpty() || kind == QLatin1String("transfer")) {
    const auto amount = wallet::koboOfNaira(message.value(QStringLiteral("amount")));
    return amount && chat_payments::transferMatches(entry, sender, members, *amount);
  }
  // A request or split is paid by the transfer that named it, from the person asked, to its sender.
  const auto owed = chat_payments::owedBy(message, entry.from);
  return entry.chatId == chatId && entry.messageId == messageId && owed && entry.credited.size() == 1 &&
         entry.credited.value(sender) == *owed;
}

Response verify(Store &store, const Request &r) {
  const QString reference = r.queryValue(QStringLiteral("reference")).trimmed();
  const QString chatId = r.queryValue(QStringLiteral("chatId")).trimmed();
  const QString messageId = r.queryValue(QStringLiteral("messageId")).trimmed();
  if (reference.isEmpty()) return wallet::refusal(400, QStringLiteral("A payment reference is needed."));
  // A stranger learns nothing, not even that the reference exists.
  const auto entry = wellFormedId(reference) ? chat_payments::ledgerTransfer(store, reference) : std::nullopt;
  if (!entry || (entry->from != r.uid && !entry->credited.contains(r.uid)))
    return wallet::refusal(404, unknownPayment, QStringLiteral("PAYMENT_NOT_FOUND"));

  qint64 totalKobo = 0;
  for (const qint64 kobo : entry->credited) totalKobo += kobo;
  QStringList payees = entry->credited.keys();
  payees.sort();
  kit::List payeeList;
  for (const QString &uid : payees) payeeList.push_back(uid);
  kit::Map data{{"reference", reference}, {"payerUid", entry->from}, {"payeeUids", payeeList},
                {"amountKobo", totalKobo},  {"status", "completed"}};
  if (chatId.isEmpty() && messageId.isEmpty()) return Response::ofJson(kit::Map{{"status", true}, {"data", data}});
  if (!wellFormedId(chatId) || !wellFormedId(messageId))
    return wallet::refusal(404, unknownMessage, QStringLiteral("MESSAGE_NOT_FOUND"));

  const QString messagePath = QStringLiteral("chats/%1/messages/%2").arg(chatId, messageId);
  // One transfer backs one message: another message citing it makes this one's claim doubtful.
  const QStringList citing = citingMessages(store, reference);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto chat = tx.get(QStringLiteral("chats/") + chatId);
    const auto message = tx.get(messagePath);
    const QStringList members =
        chat ? chat_payments::distinctMembers(chat->value(QStringLiteral("participants")).asStringList()) : QStringList();
    if (!chat || !message || !members.contains(r.uid) ||
        message->value(QStringLiteral("type")).asString() != QLatin1String("payment") ||
        !message->value(QStringLiteral("deletedAt")).isNull() ||
        message->value(QStringLiteral("paymentReference")).asString().trimmed() != reference)
      return wallet::refusal(404, unknownMessage, QStringLiteral("MESSAGE_NOT_FOUND"));
    if (citing != QStringList{messagePath} || !entryBacks(*entry, chatId, messageId, members, *message))
      return wallet::refusal(409, mismatch, QStringLiteral("PAYMENT_MISMATCH"));
    if (message->value(QStringLiteral("paymentStatus")).asString() != QLatin1String("completed"))
      tx.set(messagePath, kit::Map{{"paymentStatus", "completed"}, {"paymentFailureReason", ""}}, true);
    kit::Map answer = data;
    answer.insert(QStringLiteral("chatId"), chatId);
    answer.insert(QStringLiteral("messageId"), messageId);
    answer.insert(QStringLiteral("messageStatus"), "completed");
    return Response::ofJson(kit::Map{{"status", true}, {"data", answer}});
  });
}

}  // namespace payment_verify_routes

void registerPaymentVerifyRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;
  router.add("GET", QStringLiteral("/api/verify"), Access::SignedIn,
             [store](const Request &r) { return payment_verify_routes::verify(*store, r); });
}

}  // namespace cloud::local
