/*
 * Serves the wallet endpoints of the local API: fees, account-name checks, transfers to people and
 * businesses, bank withdrawals, and funding by bank transfer or card. `registerWalletRoutes` binds
 * each path to a handler, which refuses malformed input first and then works on the store.
 * Transfers and personal withdrawals do their work in one server transaction, in a fixed order:
 * the reply kept for a repeated request, the PIN, the balance, the ledger and history, and last
 * the new reply to keep. Withdrawals only hold money here, and their payout is scheduled after the
 * transaction. Fundings are stored as pending and read back; none of these handlers credits one.
 */
#include <sodium.h>

#include <QDateTime>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>

#include "cloud/local/api/common/account_status.h"
#include "cloud/local/accounts/accounts.h"
#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/business_wallet.h"
#include "cloud/local/api/common/business_withdrawals.h"
#include "cloud/local/api/wallet/chat_payments.h"
#include "cloud/local/api/common/counter_sales.h"
#include "cloud/local/api/common/quick_orders.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/common/wallet_rails.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/wallet_status.h"
#include "kit/clock.h"
#include "kit/task.h"

namespace cloud::local {

namespace wallet_routes {

using namespace wallet;

// Path prefix of the documents that say whom an account number belongs to. The number itself is
// the document's name, so a number is taken exactly when its document exists. Two kinds are
// written here: `permanent`, which points to a person, and `funding`, which points to a funding's
// reference.
const QString accountsCollection = QStringLiteral("walletAccounts/");

// The name the person shows on their profile, as every screen that names them; the account's own
// name only when the profile has none.
QString displayNameOf(ApiContext &context, const QString &uid) {
  // A profile name made only of spaces counts as none, because it is trimmed before the test, and
  // the account's name is tried next.
  if (const auto doc = readDocument(*context.store, QStringLiteral("users/") + uid)) {
    const QString name = doc->value(QStringLiteral("displayName")).asString().trimmed();
    if (!name.isEmpty()) return name;
  }
  if (context.accounts) {
    if (const auto user = context.accounts->getUser(uid)) {
      if (!user->displayName.trimmed().isEmpty()) return user->displayName.trimmed();
    }
  }
  // The last resort keeps the result from ever being empty, so callers can put it straight into
  // sentences such as "Money from ..." and into account names.
  return QStringLiteral("Talvik user");
}

// Tells whether `uid` can be paid. Having either an account or a `users/` document is enough, so a
// person known to only one of the two still counts.
bool personExists(ApiContext &context, const QString &uid) {
  static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
  // The id becomes part of a document path below, so its shape is settled first: letters, digits,
  // `_` and `-`, 1 to 128 of them. An empty id or one with a slash stops here and reads as a
  // person who does not exist.
  if (!shape.match(uid).hasMatch()) return false;
  if (context.accounts && context.accounts->getUser(uid)) return true;
  return readDocument(*context.store, QStringLiteral("users/") + uid).has_value();
}

// A text field of the request body without surrounding spaces. Idempotency keys are read with
// `bodyText` directly instead, so they keep their spaces.
QString field(const Request &r, const char *key) { return bodyText(r, key).trimmed(); }

// A random ten-digit account number that is not yet taken (checked at commit by `tx`).
QString freeAccountNumber(ServerTransaction &tx, QChar first) {
  // Draws again until a number is free. With the first digit fixed there are nine random digits, a
  // thousand million possibilities, so a second round is rare while few are taken.
  for (;;) {
    // The caller's first digit separates the uses: 8 for a person's main account, 7 for the backup
    // and 6 for one-off funding. Numbers drawn for different uses therefore cannot be equal, even
    // inside one transaction.
    QString number(first);
    while (number.size() < 10) number += QChar(u'0' + int(randombytes_uniform(10)));
    // The two reserved numbers are skipped even though they may have no document.
    // `invalidAccountNumber`, for one, makes the name check answer that it is unavailable, so a
    // person holding it could not be looked up.
    if (number != invalidAccountNumber && number != reviewAccountNumber && !tx.get(accountsCollection + number)) return number;
  }
}

// The permanent transfer account of a person, issued on first ask and kept on their user document.
kit::Map virtualAccountOf(ApiContext &context, const QString &uid) {
  // Read through the store before the transaction starts. The name goes into the stored account
  // when it is issued; a later change of profile name does not alter what is kept there.
  const QString name = displayNameOf(context, uid);
  return runServerTransaction(*context.store, [&](ServerTransaction &tx) {
    const kit::Map user = tx.get(QStringLiteral("users/") + uid).value_or(kit::Map{});
    const kit::Map kept = user.value(QStringLiteral("flutterwavePsaAccount")).asMap();
    // An account issued before is returned as it stands and nothing is written, so asking again
    // gives the same numbers. The test is on the number itself, so an empty or partial entry leads
    // to a new issue.
    if (!kept.value(QStringLiteral("accountNumber")).asString().isEmpty()) return kept;
    const QString number = freeAccountNumber(tx, u'8');
    const QString backup = freeAccountNumber(tx, u'7');
    const kit::Map account{{"accountNumber", number},
                           {"bankName", localBankName},
                           {"accountName", QStringLiteral("Talvik / ") + name},
                           {"backupAccount", kit::Map{{"accountNumber", backup}, {"bankName", localBankName}}}};
    // The account on the user document and the two number documents are written in one
    // transaction, so a number shown to the person can also be traced back to them.
    tx.set(QStringLiteral("users/") + uid, kit::Map{{"flutterwavePsaAccount", account}}, true);
    // Main and backup numbers get the same kind and the same `uid`, so looking up either one leads
    // to the same person.
    for (const QString &n : {number, backup})
      tx.set(accountsCollection + n, kit::Map{{"kind", "permanent"}, {"uid", uid}, {"createdAt", utcIsoNow()}});
    return account;
  });
}

// Lists what the app needs to show fees ahead of a payment. The transfer fee is read from the
// settings on each call, while the two business schedules are constants. Rates are in basis
// points, 100 to one percent, so 150 would mean 1.5%; floors and caps are in kobo, 100 to the
// naira.
Response feeSchedule(Store &store) {
  const RailSettings settings = RailSettings::read(store);
  return Response::ofJson(kit::Map{
      {"status", true},
      {"transferFeeKobo", settings.transferFeeKobo},
      {"schedule", kit::Map{{"merchantAcceptance", kit::Map{{"rateBps", business_wallet::merchantRateBps},
                                                           {"floorKobo", business_wallet::merchantFloorKobo},
                                                           {"capKobo", business_wallet::merchantCapKobo}}},
                            {"businessSpend", kit::Map{{"rateBps", business_wallet::spendRateBps},
                                                      {"floorKobo", business_wallet::spendFloorKobo},
                                                      {"capKobo", business_wallet::spendCapKobo}}}}},
      {"billFeesKobo", kit::Map{}}});
}

// Looks up the holder's name before a withdrawal. There are three outcomes: a name, a 404 when no
// holder is found, and a successful answer with an empty name that asks the person to confirm it
// themselves.
Response resolveAccount(ApiContext &context, const Request &r) {
  const QString bankCode = field(r, "bankCode");
  const QString number = field(r, "accountNumber");
  if (bankNameOf(bankCode).isEmpty()) return refusal(400, QStringLiteral("Choose a bank from the list."));
  if (!isAccountNumber(number)) return refusal(400, QStringLiteral("Enter a 10-digit account number."));
  // This must come before the lookup: `bankAccountHolder` returns an empty name for this number,
  // which would turn "the check is not answering" into "not found". The name typed by hand can
  // then reach `withdrawalRequest` with `accountNameManuallyConfirmed`.
  if (number == invalidAccountNumber)
    return Response::ofJson(kit::Map{
        {"status", true},
        {"data", kit::Map{{"accountName", ""}, {"verificationUnavailable", true},
                          {"verificationMessage", "The bank's name check is not answering. Confirm the name yourself."}}}});
  const QString name = wallet::bankAccountHolder(context, bankCode, number);
  if (name.isEmpty()) return refusal(404, QStringLiteral("We could not find that account."));
  return Response::ofJson(kit::Map{{"status", true}, {"data", kit::Map{{"accountName", name}, {"accountNumber", number}}}});
}

// Prices a withdrawal without reserving anything. The answer is a snapshot, so `withdrawalRequest`
// works out the fee again and checks the balance inside its own transaction.
Response withdrawalQuote(Store &store, const Request &r) {
  // A business quote takes another path entirely, before the amount is parsed, so the personal
  // checks and the personal balance below play no part in it.
  if (const QString businessId = r.queryValue(QStringLiteral("businessId")).trimmed(); !businessId.isEmpty())
    return business_withdrawals::quote(store, r, businessId);
  const auto amount = koboOfNairaText(r.queryValue(QStringLiteral("amount")));
  if (!amount) return refusal(400, badAmount, QStringLiteral("INVALID_AMOUNT"));
  const qint64 fee = payoutFeeKobo(*amount);
  // A person without a wallet document is quoted as having nothing: both fields are read from an
  // empty map.
  const auto wallet = readDocument(store, QStringLiteral("wallets/") + r.uid).value_or(kit::Map{});
  // Held money is still in the balance, so it is taken off here. With 500000 kobo in the balance
  // and 120000 held, 380000 is available. If more were held than the balance contains, the result
  // would be 0 and not a negative sum.
  const qint64 available = std::max<qint64>(
      0, wallet.value(QStringLiteral("balanceKobo")).asInt() - wallet.value(QStringLiteral("heldKobo")).asInt());
  return Response::ofJson(kit::Map{{"status", true},
                                   {"amountKobo", *amount},
                                   {"providerFeeKobo", fee},
                                   {"platformFeeKobo", 0},
                                   {"totalFeeKobo", fee},
                                   {"totalChargeKobo", *amount + fee},
                                   {"sufficient", available >= *amount + fee},
                                   {"availableKobo", available}});
}

// Why `payer` may not pay the request at `messagePath` (to `recipient`, `amountKobo`); none when they may.
std::optional<Response> requestRefusal(ServerTransaction &tx, const QString &chatId, const QString &messagePath,
                                       const QString &payer, const QString &recipient, qint64 amountKobo) {
  // Chat and message are read through `tx`, so the answer belongs to the same transaction as the
  // payment that follows. The order of the checks decides which reason the payer sees: not found,
  // already paid, not theirs to pay, then a different amount.
  const auto chat = tx.get(QStringLiteral("chats/") + chatId);
  const auto message = tx.get(messagePath);
  const QString kind = message ? message->value(QStringLiteral("paymentKind")).asString() : QString();
  // A missing chat or message, an ordinary message, a deleted request and a payer outside the chat
  // all get the same 404, so the reply does not tell these cases apart.
  if (!chat || !message || message->value(QStringLiteral("type")).asString() != QLatin1String("payment") ||
      (kind != QLatin1String("request") && kind != QLatin1String("split")) ||
      !message->value(QStringLiteral("deletedAt")).isNull() ||
      !chat->value(QStringLiteral("participants")).asStringList().contains(payer))
    return refusal(404, QStringLiteral("We could not find that payment request."));
  // Covers the request as a whole and this payer's own part. In a split bill one person may have
  // paid while others still owe, and then only the one who has paid is stopped here.
  if (message->value(QStringLiteral("paymentStatus")).asString() == QLatin1String("completed") ||
      chat_payments::hasPaid(*message, payer))
    return refusal(409, QStringLiteral("This request has already been paid."), QStringLiteral("ALREADY_PAID"));
  // Owing something is not enough: the money must also go to the sender of the message. Otherwise
  // a request could be marked paid by a payment to somebody else.
  const auto owed = chat_payments::owedBy(*message, payer);
  if (!owed || message->value(QStringLiteral("senderId")).asString() != recipient)
    return refusal(403, QStringLiteral("This request is not yours to pay."));
  // The sum must match exactly, so neither part payment nor overpayment settles a request. If
  // 250000 kobo is owed and 200000 is offered, the refusal names the 250000 owed, formatted in
  // naira.
  if (*owed != amountKobo)
    return refusal(409, QStringLiteral("This request asks for %1.").arg(nairaText(*owed)), QStringLiteral("AMOUNT_CHANGED"));
  return std::nullopt;
}

// Shared by the personal payment handlers, so running out of money reads the same and carries the
// same code in each.
Response insufficient() { return refusal(402, insufficientBalance, QStringLiteral("INSUFFICIENT_BALANCE")); }

// Pays one person or business, optionally settling a chat request or an order along with it.
// Checks that need only the request come first; whatever can change between two requests is
// checked inside the transaction, together with the writes that depend on it.
Response transfer(ApiContext &context, const Request &r) {
  const QString recipient = field(r, "recipientUid");
  const auto amount = koboOfNaira(r.json["amount"]);
  const QString businessId = field(r, "businessId");
  const QString narration = field(r, "narration").left(140);
  const QString orderId = field(r, "orderId");
  // Paying a request or a split bill in a chat: that message, once.
  const QString chatId = field(r, "chatId");
  const QString messageId = field(r, "messageId");
  // Either id alone makes this a request payment, and then both must have a valid shape. A request
  // with one id missing is refused and does not pass as a plain transfer. Both ids become part of
  // a document path later.
  const bool paysRequest = !chatId.isEmpty() || !messageId.isEmpty();
  static const QRegularExpression idShape(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
  if (paysRequest && (!idShape.match(chatId).hasMatch() || !idShape.match(messageId).hasMatch()))
    return refusal(400, QStringLiteral("We could not find that payment request."));
  if (!amount) return refusal(400, badAmount, QStringLiteral("INVALID_AMOUNT"));
  if (recipient == r.uid) return refusal(400, QStringLiteral("You cannot send money to yourself."));
  if (!personExists(context, recipient)) return refusal(404, QStringLiteral("We could not find that person."));
  // The key is tied to every field that defines the payment, with the amount in kobo after
  // parsing. The PIN is not among them.
  const Idempotency idempotency(r.uid, bodyText(r, "idempotencyKey"), QStringLiteral("transfer"),
                                kit::Map{{"recipientUid", recipient}, {"amountKobo", *amount}, {"businessId", businessId},
                                         {"narration", narration}, {"orderId", orderId}, {"chatId", chatId},
                                         {"messageId", messageId}});
  if (!idempotency.usable()) return refusal(400, QStringLiteral("This payment needs an idempotency key."));
  // An order's price is all its buyer pays: the buy flow promises that no fee is added.
  // Paying a business adds nothing for the payer either: the business bears the merchant fee.
  const qint64 fee = orderId.isEmpty() && businessId.isEmpty() ? RailSettings::read(*context.store).transferFeeKobo : 0;
  // Both names are read through the store, outside the transaction, and stay the same for all the
  // rows, the receipt and the chat message written below.
  const QString senderName = displayNameOf(context, r.uid);
  const QString personName = displayNameOf(context, recipient);

  return runServerTransaction(*context.store, [&](ServerTransaction &tx) -> Response {
    // This has to come before every other check. After a successful payment the request is already
    // paid and the balance is lower, so a retry that reached those checks would be refused instead
    // of getting its first reply again.
    if (auto earlier = idempotency.earlier(tx)) return *earlier;
    // Paying a business: its owner's wallet takes the money, and the payer's rows and receipt name the
    // business as its verified profile does, never as the request calls it.
    QString recipientName = personName;
    if (!businessId.isEmpty()) {
      // A business is identified by its owner's uid, so `businessId` must equal the recipient. If
      // they differ, no profile is read and the payment ends in the 404 below, as it does for a
      // business that is not verified.
      const auto profile = businessId == recipient ? tx.get(QStringLiteral("businessProfiles/") + businessId) : std::nullopt;
      if (!profile || profile->value(QStringLiteral("status")).asString() != QLatin1String("verified"))
        return refusal(404, QStringLiteral("We could not find that business."));
      const QString businessName = profile->value(QStringLiteral("businessName")).asString().trimmed();
      if (!businessName.isEmpty()) recipientName = businessName;
    }
    // Once its owner has turned the business wallet on, a business's money lands there, not in the
    // owner's personal wallet.
    const bool toBusinessWallet = !businessId.isEmpty() && business_wallet::isOn(tx, businessId);
    const QString messagePath = QStringLiteral("chats/%1/messages/%2").arg(chatId, messageId);
    kit::Map request;
    if (paysRequest) {
      // Returned directly and not through `failed`: at this point the message may not exist or may
      // not be the payer's, so nothing should be written on it.
      if (auto refused = requestRefusal(tx, chatId, messagePath, r.uid, recipient, *amount)) return *refused;
      // `requestRefusal` has just found this message in the same transaction, so the fallback to
      // an empty map is not expected to be used. The copy is what the paid and failed fields are
      // worked out from.
      request = tx.get(messagePath).value_or(kit::Map{});
    }
    // A payment of a request that does not go through is recorded on it in the server's own words.
    const auto failed = [&](Response refusal) {
      // For a payment without a request this only passes the refusal through. The reason is taken
      // from the refusal's own `message`, so the chat and the caller show the same words.
      if (paysRequest) {
        const QString reason = refusal.json ? refusal.json->asMap().value(QStringLiteral("message")).asString() : QString();
        tx.update(messagePath, chat_payments::failedFields(request, r.uid, reason));
      }
      return refusal;
    };
    if (!orderId.isEmpty()) {
      // Whether the order may be paid and whether its goods are in stock are both settled before
      // any money is posted. `markPaid` and `takeStock` follow later in the same transaction.
      if (auto refused = quick_orders::refusalToPay(tx, orderId, r.uid, recipient, *amount)) return *refused;
      if (auto refused = quick_orders::stockRefusal(tx, orderId)) return *refused;
    }
    if (auto refused = pinRefusal(tx, r.uid, r)) return failed(*refused);
    Ledger ledger(tx);
    // The payer needs the amount and the fee together. For an order or a business the fee is 0, so
    // the total equals the amount.
    const qint64 total = *amount + fee;
    if (ledger.available(r.uid) < total) return failed(insufficient());
    const QString reference = newReference();
    // The postings add up to zero. Sending 500000 kobo with a fee of 1000 takes 501000 from the
    // payer, gives 500000 to the recipient and 1000 to the fees account. They are used only when
    // the money goes to a personal wallet.
    QList<Posting> postings{{walletAccount(r.uid), -total}, {walletAccount(recipient), *amount}};
    if (fee > 0) postings.append({systemAccount(fees), fee});
    kit::Map details{{"from", r.uid}, {"to", recipient}};
    if (paysRequest) {
      details.insert(QStringLiteral("chatId"), chatId);
      details.insert(QStringLiteral("messageId"), messageId);
      // Marked paid in the same commit as the money, so the chat shows it even if the app goes away.
      tx.update(messagePath, chat_payments::paidFields(request, r.uid, senderName, reference));
    }
    // Scanned from the counter's business account card, a payment of the waiting sale's amount pays that sale.
    const bool paidSale = toBusinessWallet && orderId.isEmpty() && !paysRequest &&
                          counter::payOpenSaleByStandingAccount(*context.store, tx, businessId, *amount, walletAccount(r.uid),
                                                                senderName, reference, details);
    // When `paidSale` is true, neither branch here posts anything, so the payment is not entered
    // twice. Otherwise the money goes either to the business wallet or, through the postings
    // above, to the recipient's personal wallet.
    if (toBusinessWallet && !paidSale) {
      business_wallet::Credit c;
      c.businessId = businessId;
      // The full amount is handed over as gross, since the payer is charged exactly that. No
      // merchant fee is worked out in this function.
      c.grossKobo = *amount;
      c.from = walletAccount(r.uid);
      c.kind = QStringLiteral("business_wallet_payment");
      c.reference = reference;
      c.channel = QStringLiteral("wallet");
      c.counterparty = senderName;
      c.description = orderId.isEmpty() ? QStringLiteral("Payment from ") + senderName : QStringLiteral("Order payment from ") + senderName;
      c.narration = narration;
      c.details = details;
      // The order id is added only to the copy inside the credit, leaving `details` itself
      // unchanged.
      if (!orderId.isEmpty()) c.details.insert(QStringLiteral("orderId"), orderId);
      business_wallet::credit(ledger, tx, c);
    } else if (!toBusinessWallet) {
      ledger.post(QStringLiteral("wallet_transfer"), reference, postings, details);
    }
    const QString now = utcIsoNow();
    if (!orderId.isEmpty()) {
      quick_orders::markPaid(tx, orderId, reference, now);
      quick_orders::takeStock(tx, orderId, r.uid, now);
    }
    // The payer's history row. It carries the fee and the total charge, which the credit row below
    // leaves out, so a recipient sees only what arrived.
    kit::Map debit{{"direction", "debit"},         {"type", "wallet_transfer"},   {"status", cloud::wallet_status::completed},
                   {"amountKobo", *amount},        {"feeKobo", fee},              {"totalChargeKobo", total},
                   {"reference", reference},       {"counterpartyName", recipientName},
                   {"counterpartyUid", recipient}, {"description", QStringLiteral("Transfer to ") + recipientName},
                   {"createdAt", now},             {"completedAt", now}};
    kit::Map credit{{"direction", "credit"},        {"type", "payment_received"}, {"status", cloud::wallet_status::completed},
                    {"amountKobo", *amount},        {"reference", reference},     {"counterpartyName", senderName},
                    {"senderName", senderName},     {"counterpartyUid", r.uid},
                    {"description", QStringLiteral("Money from ") + senderName},
                    {"createdAt", now},             {"completedAt", now}};
    // Optional fields are added only when they have a value, to both rows alike. This must happen
    // before `ledger.record`, which is given the finished rows.
    for (kit::Map *row : {&debit, &credit}) {
      if (!narration.isEmpty()) row->insert(QStringLiteral("narration"), narration);
      if (!businessId.isEmpty()) row->insert(QStringLiteral("businessId"), businessId);
      if (!orderId.isEmpty()) row->insert(QStringLiteral("orderId"), orderId);
    }
    // The business gets the order's items on its receipt, and the buyer keeps them on theirs.
    if (!orderId.isEmpty())
      for (kit::Map *row : {&debit, &credit}) row->insert(QStringLiteral("orderItems"), quick_orders::receiptItemsOf(tx, orderId));
    const QString transactionId = ledger.record(r.uid, debit);
    // With the business wallet on, the money did not reach the owner's personal wallet, so no row
    // is written to the owner's personal history. The payer's row is recorded in either case.
    if (!toBusinessWallet) ledger.record(recipient, credit);
    kit::Map reply{{"status", true},     {"reference", reference},  {"transactionId", transactionId},
                   {"amountKobo", *amount}, {"feeKobo", fee},       {"totalChargeKobo", total}};
    // The payer's receipt names the payee as the server knows them.
    reply.insert(QStringLiteral("receipt"),
                 kit::Map{{"amountKobo", *amount}, {"feeKobo", fee}, {"totalChargeKobo", total}, {"paidAt", now},
                          {"recipientName", recipientName},
                          {"paymentType", businessId.isEmpty() ? "Wallet transfer" : "Business payment"},
                          {"narration", narration}, {"reference", reference}, {"status", cloud::wallet_status::completed}});
    // Kept in the same transaction as the money and only on this path. Refusals are not kept, so a
    // wrong PIN or a low balance does not use up the key.
    idempotency.keep(tx, reply);
    return Response::ofJson(reply);
  });
}

// Shares one total among up to 50 people in a single transaction, so either all of them are paid
// or none is. `amount` is the sum for everybody together, not the sum for each.
Response transferMany(ApiContext &context, const Request &r) {
  QStringList recipients;
  for (const kit::Value &v : r.json["recipientUids"].asList()) recipients << v.asString().trimmed();
  const auto amount = koboOfNaira(r.json["amount"]);
  if (!amount) return refusal(400, badAmount, QStringLiteral("INVALID_AMOUNT"));
  if (recipients.isEmpty() || recipients.size() > 50)
    return refusal(400, QStringLiteral("Choose between 1 and 50 people to pay."));
  // A set drops repeats, so a smaller set means someone is listed twice: three entries with one
  // repeated give a set of two and are refused. Without this a person would receive two shares.
  if (QSet<QString>(recipients.begin(), recipients.end()).size() != recipients.size())
    return refusal(400, QStringLiteral("Each person can be paid once."));
  for (const QString &uid : recipients) {
    if (uid == r.uid) return refusal(400, QStringLiteral("You cannot send money to yourself."));
    // Blank entries in the list end here too, since an empty id does not have the shape
    // `personExists` asks for.
    if (!personExists(context, uid)) return refusal(404, QStringLiteral("We could not find that person."));
  }
  const qint64 count = recipients.size();
  // With at least as many kobo as people, each share is 1 kobo or more, and no posting of zero can
  // arise.
  if (*amount < count) return refusal(400, QStringLiteral("The amount is too small to share."));
  // The sorted copy serves only the idempotency check, so the same people listed in another order
  // make the same payment. A comma cannot occur in an accepted id, which keeps the joined text
  // unambiguous. The shares still follow the order of the request.
  QStringList sorted = recipients;
  sorted.sort();
  const Idempotency idempotency(r.uid, bodyText(r, "idempotencyKey"), QStringLiteral("transfer-many"),
                                kit::Map{{"recipientUids", sorted.join(QLatin1Char(','))}, {"amountKobo", *amount}});
  if (!idempotency.usable()) return refusal(400, QStringLiteral("This payment needs an idempotency key."));
  // Charged once for the whole payment, however many people share it.
  const qint64 fee = RailSettings::read(*context.store).transferFeeKobo;
  const QString senderName = displayNameOf(context, r.uid);
  QHash<QString, QString> names;
  for (const QString &uid : recipients) names.insert(uid, displayNameOf(context, uid));

  return runServerTransaction(*context.store, [&](ServerTransaction &tx) -> Response {
    if (auto earlier = idempotency.earlier(tx)) return *earlier;
    if (auto refused = pinRefusal(tx, r.uid, r)) return *refused;
    Ledger ledger(tx);
    const qint64 total = *amount + fee;
    if (ledger.available(r.uid) < total) return insufficient();
    const QString reference = newReference();
    // An even split; the kobo that do not divide go one each to the first people.
    QList<Posting> postings{{walletAccount(r.uid), -total}};
    QList<qint64> shares;
    for (qint64 i = 0; i < count; ++i) {
      // Whole-number division leaves a remainder smaller than `count`, and the first people take
      // one kobo of it each. 1000 kobo for three people gives 333 with 1 left over, so the shares
      // are 334, 333 and 333, which add up to 1000 again.
      shares << *amount / count + (i < *amount % count ? 1 : 0);
      postings.append({walletAccount(recipients[i]), shares.last()});
    }
    if (fee > 0) postings.append({systemAccount(fees), fee});
    // One entry holds the single debit, all the shares and the fee, and balances to zero as a
    // whole.
    ledger.post(QStringLiteral("wallet_transfer_many"), reference, postings, kit::Map{{"from", r.uid}});
    const QString now = utcIsoNow();
    const QString transactionId = ledger.record(
        r.uid, kit::Map{{"direction", "debit"}, {"type", "wallet_transfer_many"}, {"status", cloud::wallet_status::completed},
                        {"amountKobo", *amount}, {"feeKobo", fee}, {"totalChargeKobo", total}, {"reference", reference},
                        {"recipientCount", count},
                        {"description", QStringLiteral("Payment to %1 people").arg(count)},
                        {"createdAt", now}, {"completedAt", now}});
    // Each recipient gets a row with their own share, taken by the same index as in the postings.
    // All rows carry the one reference, but a recipient's row does not say how many others were
    // paid.
    for (qint64 i = 0; i < count; ++i)
      ledger.record(recipients[i],
                    kit::Map{{"direction", "credit"}, {"type", "payment_received"}, {"status", cloud::wallet_status::completed},
                             {"amountKobo", shares[i]}, {"reference", reference}, {"counterpartyName", senderName},
                             {"senderName", senderName}, {"counterpartyUid", r.uid},
                             {"description", QStringLiteral("Money from ") + senderName},
                             {"createdAt", now}, {"completedAt", now}});
    const kit::Map reply{{"status", true}, {"reference", reference}, {"transactionId", transactionId},
                         {"amountKobo", *amount}, {"feeKobo", fee}, {"totalChargeKobo", total}};
    idempotency.keep(tx, reply);
    return Response::ofJson(reply);
  });
}

// Accepts a withdrawal to a bank account and answers while it is still processing. The sum is put
// on hold and a withdrawal document written in the transaction; the payout itself starts later,
// through `schedulePayout`.
Response withdrawalRequest(ApiContext &context, const Request &r) {
  const auto amount = koboOfNaira(r.json["amount"]);
  const QString bankCode = field(r, "bankCode");
  const QString number = field(r, "accountNumber");
  const QString accountName = field(r, "accountName").left(100);
  const bool manual = r.json["accountNameManuallyConfirmed"].optBool().value_or(false);
  const QString narration = field(r, "narration").left(140);
  if (const QString businessId = field(r, "businessId"); !businessId.isEmpty()) {
    // Filled in by the business request when there is a payout to start. If it stays empty,
    // nothing is scheduled. The personal path below works the same way with `withdrawalId`.
    QString started;
    Response answer = business_withdrawals::request(context, r, businessId, started);
    if (!started.isEmpty()) schedulePayout(context.store, started, RailSettings::read(*context.store).payoutDelayMs);
    return answer;
  }
  if (!amount) return refusal(400, badAmount, QStringLiteral("INVALID_AMOUNT"));
  const QString bankName = bankNameOf(bankCode);
  if (bankName.isEmpty()) return refusal(400, QStringLiteral("Choose a bank from the list."));
  if (!isAccountNumber(number)) return refusal(400, QStringLiteral("Enter a 10-digit account number."));
  // Only presence is checked here: the name is not compared with the bank's. Whether the person
  // confirmed it by hand is stored with the withdrawal.
  if (accountName.isEmpty()) return refusal(400, QStringLiteral("Verify the account name first."));
  const Idempotency idempotency(r.uid, bodyText(r, "idempotencyKey"), QStringLiteral("withdraw"),
                                kit::Map{{"amountKobo", *amount}, {"bankCode", bankCode}, {"accountNumber", number},
                                         {"accountName", accountName}, {"manual", manual}, {"narration", narration}});
  if (!idempotency.usable()) return refusal(400, QStringLiteral("This payment needs an idempotency key."));
  const qint64 fee = payoutFeeKobo(*amount);
  const RailSettings settings = RailSettings::read(*context.store);
  // Carries the new id out of the transaction. It stays empty after a refusal or a repeated
  // request, and then no payout is scheduled for this call.
  QString withdrawalId;

  Response answer = runServerTransaction(*context.store, [&](ServerTransaction &tx) -> Response {
    // If the body runs more than once, an id from an earlier run must not survive into one that
    // ends in a refusal or a kept reply.
    withdrawalId.clear();
    if (auto earlier = idempotency.earlier(tx)) return *earlier;
    if (auto refused = pinRefusal(tx, r.uid, r)) return *refused;
    Ledger ledger(tx);
    // The fee is held together with the amount, so the payout cannot later find the fee already
    // spent.
    const qint64 total = *amount + fee;
    if (ledger.available(r.uid) < total) return insufficient();
    const QString reference = newReference(QStringLiteral("WDR"));
    const QString id = randomId();
    // The money stays in the wallet, held, until the payout rail settles it.
    ledger.hold(r.uid, total);
    const QString now = utcIsoNow();
    // Only the last four digits appear in the history text: 0123456789 becomes ••6789. The full
    // number is stored in the withdrawal document.
    const QString description = QStringLiteral("Withdrawal to %1 ••%2").arg(bankName, number.right(4));
    kit::Map row{{"direction", "debit"},      {"type", "withdrawal"},       {"status", cloud::wallet_status::processing},
                 {"amountKobo", *amount},     {"feeKobo", fee},             {"totalChargeKobo", total},
                 {"reference", reference},    {"withdrawalId", id},         {"counterpartyName", accountName},
                 {"description", description}, {"createdAt", now}};
    if (!narration.isEmpty()) row.insert(QStringLiteral("narration"), narration);
    // Recorded before the withdrawal document because that document stores the transaction's id.
    // The row already holds the withdrawal's id, so each can be found from the other.
    const QString transactionId = ledger.record(r.uid, row);
    // Holds the payout's details, including the provider and the time it falls due, so they do not
    // depend on this process staying open. The provider is the one set when the request was made.
    tx.set(QStringLiteral("walletWithdrawals/") + id,
           kit::Map{{"uid", r.uid}, {"status", cloud::wallet_status::processing}, {"amountKobo", *amount}, {"feeKobo", fee},
                    {"totalChargeKobo", total}, {"bankCode", bankCode}, {"bankName", bankName},
                    {"accountNumber", number}, {"accountName", accountName},
                    {"accountNameManuallyConfirmed", manual}, {"narration", narration}, {"reference", reference},
                    {"transactionId", transactionId}, {"createdAt", now}, {"provider", settings.payoutProvider},
                    {"settleAfterMs", kit::Clock::nowMs() + settings.payoutDelayMs}});
    const kit::Map reply{
        {"status", true},
        {"reference", reference},
        {"withdrawalId", id},
        {"receipt", kit::Map{{"amountKobo", *amount}, {"feeKobo", fee}, {"totalChargeKobo", total}, {"paidAt", now},
                             {"recipientName", accountName + QStringLiteral(" - ") + bankName},
                             {"paymentType", "Bank withdrawal"}, {"narration", narration}, {"reference", reference},
                             {"status", cloud::wallet_status::processing}, {"withdrawalId", id}}}};
    idempotency.keep(tx, reply);
    // Set last, once everything for a new withdrawal has been written.
    withdrawalId = id;
    return Response::ofJson(reply);
  });
  // Scheduled only after the transaction has returned, so the payout does not start before its
  // document exists. A delay is counted from here, while `settleAfterMs` was fixed inside the
  // transaction.
  if (!withdrawalId.isEmpty()) schedulePayout(context.store, withdrawalId, settings.payoutDelayMs);
  return answer;
}

// The one-off account that takes exactly one transfer of the amount asked.
Response startTransferFunding(ApiContext &context, const Request &r) {
  if (!field(r, "businessId").isEmpty()) return refusal(403, QStringLiteral("Business wallets cannot be funded here."));
  const auto amount = koboOfNaira(r.json["amount"]);
  if (!amount) return refusal(400, badAmount, QStringLiteral("INVALID_AMOUNT"));
  // Half an hour, or 1800 seconds, taken once so that the readable time and the milliseconds
  // stored below describe the same moment.
  const QDateTime expires = kit::Clock::now().addSecs(30 * 60);
  const kit::Map data = runServerTransaction(*context.store, [&](ServerTransaction &tx) {
    const QString reference = newReference(QStringLiteral("TRF"));
    const QString number = freeAccountNumber(tx, u'6');
    // Leads from the account number to the funding by its reference. It is written in the same
    // transaction as the funding, so the number does not point to a record that is missing.
    tx.set(accountsCollection + number, kit::Map{{"kind", "funding"}, {"reference", reference}, {"uid", r.uid}});
    // No fee is taken on this way of funding, so the amount payable equals the amount asked for.
    const kit::Map funding{{"uid", r.uid},
                           {"kind", "transfer"},
                           {"state", "pending"},
                           {"reference", reference},
                           {"amountKobo", *amount},
                           {"payableKobo", *amount},
                           {"feeKobo", 0},
                           {"accountNumber", number},
                           {"bankName", localBankName},
                           {"accountName", QStringLiteral("Talvik Funding ") + reference.right(6)},
                           {"expiresAt", expires.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                           {"expiresAtMs", expires.toMSecsSinceEpoch()},
                           {"creditedTo", "personal"},
                           {"createdAt", utcIsoNow()}};
    tx.set(QStringLiteral("walletFundings/") + reference, funding);
    return funding;
  });
  // Internal fields are removed from a copy for the reply; the stored record keeps them. The
  // caller still gets the readable `expiresAt`, but not the milliseconds that `fundingState`
  // compares.
  kit::Map shown = data;
  for (const char *hidden : {"uid", "kind", "state", "expiresAtMs", "createdAt"}) shown.remove(QString::fromLatin1(hidden));
  return Response::ofJson(kit::Map{{"status", true}, {"data", shown}});
}

// The caller's own funding record; none for another person's or an unknown reference.
std::optional<kit::Map> ownFunding(Store &store, const QString &uid, const QString &reference) {
  // Three capital letters, a hyphen and 16 capital hex digits, the form used for references such
  // as those starting with TRF or CRD. It is checked before the reference becomes part of a path.
  static const QRegularExpression shape(QStringLiteral("^[A-Z]{3}-[0-9A-F]{16}$"));
  if (!shape.match(reference).hasMatch()) return std::nullopt;
  auto funding = readDocument(store, QStringLiteral("walletFundings/") + reference);
  // Another person's funding gives the same empty result as an unknown one, so the callers answer
  // both with the same 404.
  if (!funding || funding->value(QStringLiteral("uid")).asString() != uid) return std::nullopt;
  return funding;
}

// The state as it should be shown, worked out on reading. Expiry is not written back: the stored
// record still says `pending` after its time has passed.
QString fundingState(const kit::Map &funding) {
  const QString state = funding.value(QStringLiteral("state")).asString();
  // At exactly `expiresAtMs` the funding is still pending; it expires one millisecond later. Card
  // fundings are stored without that field, so they do not expire here.
  if (state == QLatin1String("pending") && funding.contains(QStringLiteral("expiresAtMs")) &&
      kit::Clock::nowMs() > funding.value(QStringLiteral("expiresAtMs")).asInt())
    return QStringLiteral("expired");
  // Transfer fundings settled before the state was named "completed" read as settled too.
  if (state == QLatin1String("credited")) return QStringLiteral("completed");
  return state;
}

Response checkTransferFunding(Store &store, const Request &r) {
  // The kind is checked as well as the owner, so a card funding's reference is not found here,
  // just as a transfer's is not found by `verifyCardFunding`.
  const auto funding = ownFunding(store, r.uid, r.param(QStringLiteral("reference")));
  if (!funding || funding->value(QStringLiteral("kind")).asString() != QLatin1String("transfer"))
    return refusal(404, QStringLiteral("We could not find that funding."));
  return Response::ofJson(kit::Map{
      {"status", true},
      {"data", kit::Map{{"state", fundingState(*funding)}, {"reference", funding->value(QStringLiteral("reference"))},
                        {"amountKobo", funding->value(QStringLiteral("amountKobo"))}}}});
}

Response cardQuote(const Request &r) {
  const auto amount = koboOfNairaText(r.queryValue(QStringLiteral("amount")));
  if (!amount) return refusal(400, badAmount, QStringLiteral("INVALID_AMOUNT"));
  // The fee is added on top: the wallet is to receive `amountKobo` while the card is charged
  // `chargeKobo`. `initializeCardFunding` uses the same function on the same amount, so quote and
  // charge agree.
  const qint64 fee = cardFeeKobo(*amount);
  return Response::ofJson(
      kit::Map{{"status", true}, {"amountKobo", *amount}, {"chargeKobo", *amount + fee}, {"feeKobo", fee}});
}

// Opens a card payment: stores a pending funding and returns the address of the page where it is
// paid. No money moves here.
Response initializeCardFunding(ApiContext &context, const Request &r) {
  const auto amount = koboOfNaira(r.json["amount"]);
  if (!amount) return refusal(400, badAmount, QStringLiteral("INVALID_AMOUNT"));
  const QString email = field(r, "email");
  if (!email.contains(QLatin1Char('@'))) return refusal(400, QStringLiteral("Add an e-mail address to pay by card."));
  // Read once and stored with the funding, so a later change of the setting does not alter a
  // payment already begun.
  const QString provider = RailSettings::read(*context.store).cardProvider;
  const qint64 fee = cardFeeKobo(*amount);
  const QString reference = newReference(QStringLiteral("CRD"));
  // Only one provider gets an access code; for any other the field is still in the reply, but
  // empty.
  const QString accessCode = provider == QLatin1String("paystack") ? randomId() : QString();
  mergeDocument(*context.store, QStringLiteral("walletFundings/") + reference,
                kit::Map{{"uid", r.uid}, {"kind", "card"}, {"state", "pending"}, {"reference", reference},
                         {"provider", provider}, {"amountKobo", *amount}, {"feeKobo", fee},
                         {"chargeKobo", *amount + fee}, {"email", email}, {"createdAt", utcIsoNow()}});
  QString host = QString::fromLatin1(r.header("host"));
  static const QRegularExpression loopback(QStringLiteral("^127\\.0\\.0\\.1(:[0-9]{1,5})?$"));
  if (!loopback.match(host).hasMatch()) host = QStringLiteral("127.0.0.1");
  const QString page = QStringLiteral("http://") + host + QStringLiteral("/rails/checkout/") + reference;
  return Response::ofJson(kit::Map{
      {"status", true},
      {"provider", provider},
      {"data", kit::Map{{"authorization_url", page}, {"reference", reference}, {"access_code", accessCode}}}});
}

// Reports the stored state of a card funding and changes nothing, so it can be asked repeatedly
// while the person pays. The state is called `status` in this reply and `state` in the one for
// transfers.
Response verifyCardFunding(Store &store, const Request &r) {
  const auto funding = ownFunding(store, r.uid, r.queryValue(QStringLiteral("reference")));
  if (!funding || funding->value(QStringLiteral("kind")).asString() != QLatin1String("card"))
    return refusal(404, QStringLiteral("We could not find that payment."));
  const QString state = fundingState(*funding);
  return Response::ofJson(kit::Map{{"status", true},
                                   {"data", kit::Map{{"reference", funding->value(QStringLiteral("reference"))},
                                                     {"status", state},
                                                     {"amountKobo", funding->value(QStringLiteral("amountKobo"))}}}});
}

}  // namespace wallet_routes

// Returns the name shown for a bank account, or an empty string when there is none to show. Bank
// and number are checked here again, so it also holds for callers that have not done so.
QString wallet::bankAccountHolder(ApiContext &context, const QString &bankCode, const QString &number) {
  if (bankNameOf(bankCode).isEmpty() || !isAccountNumber(number) || number == invalidAccountNumber) return {};
  if (bankCode == localBankCode) {
    const auto owner = readDocument(*context.store, wallet_routes::accountsCollection + number);
    // Only a person's permanent accounts have a holder. A one-off funding number exists in the
    // same collection but gives no name, so it cannot be chosen for a withdrawal by way of the
    // name check.
    if (!owner || owner->value(QStringLiteral("kind")).asString() != QLatin1String("permanent")) return {};
    // Uses the person's present name, which may differ from the `accountName` stored when the
    // account was issued.
    return QStringLiteral("Talvik / ") + wallet_routes::displayNameOf(context, owner->value(QStringLiteral("uid")).asString());
  }
  // For other banks the name is made up from the number, so the same number gives the same answer
  // each time: 0123456789 becomes "ACCOUNT HOLDER 6789".
  return QStringLiteral("ACCOUNT HOLDER ") + number.right(4);
}

// Connects paths to handlers and starts the payouts left over from before. The handlers keep plain
// pointers to the context and its store, so both must outlive the router.
void registerWalletRoutes(Router &router, ApiContext &context) {
  using namespace wallet_routes;
  ApiContext *ctx = &context;
  Store *store = context.store;

  router.add("GET", QStringLiteral("/api/wallet/fees"), Access::SignedIn, [store](const Request &) { return feeSchedule(*store); });
  // The first call creates the account, although this is a GET; later calls return the one that
  // was kept.
  router.add("GET", QStringLiteral("/api/wallet/virtual-account"), Access::SignedIn, [ctx](const Request &r) {
    kit::Map reply = virtualAccountOf(*ctx, r.uid);
    reply.insert(QStringLiteral("status"), true);
    return Response::ofJson(reply);
  });
  // Transfers to the permanent account are credited as the bank sends them; nothing waits here.
  router.add("POST", QStringLiteral("/api/wallet/psa/refresh"), Access::SignedIn,
             [](const Request &) { return Response::ofJson(kit::Map{{"status", true}, {"collected", 0}}); });
  router.add("GET", QStringLiteral("/api/wallet/banks"), Access::SignedIn, [](const Request &) {
    kit::List banks;
    for (const wallet::FixtureBank &b : wallet::fixtureBanks())
      banks.push_back(kit::Map{{"name", QString::fromUtf8(b.name)}, {"code", QString::fromLatin1(b.code)}});
    return Response::ofJson(kit::Map{{"status", true}, {"data", banks}});
  });
  router.add("POST", QStringLiteral("/api/wallet/resolve-account"), Access::SignedIn,
             [ctx](const Request &r) { return resolveAccount(*ctx, r); });
  router.add("GET", QStringLiteral("/api/wallet/withdraw/quote"), Access::SignedIn,
             [store](const Request &r) { return withdrawalQuote(*store, r); });
  // The three routes that send money out are wrapped in `unlessRestricted`; the funding and lookup
  // routes are registered without it.
  router.add("POST", QStringLiteral("/api/wallet/withdraw/request"), Access::SignedIn,
             admin::unlessRestricted(store, [ctx](const Request &r) { return withdrawalRequest(*ctx, r); }));
  router.add("POST", QStringLiteral("/api/wallet/transfer"), Access::SignedIn,
             admin::unlessRestricted(store, [ctx](const Request &r) { return transfer(*ctx, r); }));
  router.add("POST", QStringLiteral("/api/wallet/transfer-many"), Access::SignedIn,
             admin::unlessRestricted(store, [ctx](const Request &r) { return transferMany(*ctx, r); }));
  router.add("POST", QStringLiteral("/api/wallet/fund/transfer/start"), Access::SignedIn,
             [ctx](const Request &r) { return startTransferFunding(*ctx, r); });
  // The method keeps this apart from the POST to `.../start` above. A GET for `start` would be
  // taken as a reference and end in a 404, since it lacks the required form.
  router.add("GET", QStringLiteral("/api/wallet/fund/transfer/{reference}"), Access::SignedIn,
             [store](const Request &r) { return checkTransferFunding(*store, r); });
  router.add("GET", QStringLiteral("/api/wallet/fund/quote"), Access::SignedIn, [](const Request &r) { return cardQuote(r); });
  router.add("POST", QStringLiteral("/api/wallet/fund/initialize"), Access::SignedIn,
             [ctx](const Request &r) { return initializeCardFunding(*ctx, r); });
  router.add("GET", QStringLiteral("/api/wallet/fund/verify"), Access::SignedIn,
             [store](const Request &r) { return verifyCardFunding(*store, r); });

  if (context.testRails.served) wallet::registerRailPages(router, context);
  // Withdrawals a closed process accepted are settled by whichever process opens the cloud next.
  QPointer<Store> alive(store);
  // Run later and not during registration. The store may be gone by then; the `QPointer` turns
  // null when that happens, and the call is skipped.
  store->later([alive] {
    if (alive) wallet::settleDuePayouts(*alive);
  });
}

}  // namespace cloud::local
