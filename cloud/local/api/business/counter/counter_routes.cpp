// The sales counter's routes: starting transfer sales and cash-outs (each with a one-time account the
// bank pays), card sales whose outcome the card processor's notifications decide, recording cash and credit
// sales once per client sale id, following, cancelling and settling them, and the daily close.

#include <QCryptographicHash>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimeZone>
#include <QUrlQuery>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/pos_money.h"
#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/api/common/business_shelf.h"
#include "cloud/local/api/common/business_wallet.h"
#include "cloud/local/api/common/counter_sales.h"
#include "cloud/local/api/common/wallet_rails.h"
#include "cloud/local/api/common/pos_terminals.h"
#include "cloud/local/api/router.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/triggers/triggers.h"
#include "kit/clock.h"
#include "kit/json.h"

namespace cloud::local::counter {

namespace {

using wallet::refusal;

// Ends in a slash so that a sale id can be appended directly. Queries name the collection
// `counterSales` without it.
const QString salesPath = QStringLiteral("counterSales/");
const QString notOnTeam = QStringLiteral("Only this business's team can use its counter.");
const QString saleGone = QStringLiteral("We could not find that sale.");
// The refusal text in `priceLines` spells out 200 as well, so the two must change together.
inline constexpr qint64 maxLines = 200;
inline constexpr qint64 maxSaleKobo = wallet::maxMovementKobo;

// Reads a trimmed text field. A missing field and one that is not a string both come back empty,
// so callers need to test only for emptiness.
QString counterText(const kit::Map &m, const char *key) {
  const kit::Value &v = m.value(QString::fromLatin1(key));
  return v.isString() ? v.toString().trimmed() : QString();
}

// Always UTC, with three digits of milliseconds and a fixed width, so these strings sort as text
// in the order of their times. `salesOfDay` relies on that for its range bounds.
QString saleIso(const QDateTime &t) { return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz'Z'")); }

// The lines with the name and price they were sold at, and their sum. Since name and price are
// copied into the sale, a later change to the product list does not alter a sale already made.
struct Priced {
  kit::List lines;
  qint64 totalKobo = 0;
};

// Prices the lines from the business's own list: a product at its stored price, a typed amount as typed.
std::variant<Priced, Response> priceLines(Store &store, const QString &businessId, const kit::Value &sent) {
  // The first bad line refuses the whole sale; nothing is dropped or corrected silently. For
  // example, two units of a listed product at 150000 kobo and one typed amount of 50000 kobo give
  // 350000 kobo.
  const kit::List lines = sent.asList();
  if (lines.empty()) return refusal(400, QStringLiteral("Add something to the sale first."));
  if (qint64(lines.size()) > maxLines) return refusal(400, QStringLiteral("A sale holds at most 200 lines."));
  Priced out;
  for (const kit::Value &v : lines) {
    const kit::Map line = v.asMap();
    const auto quantity = shelf::wholeNumber(line.value(QStringLiteral("quantity")));
    if (!quantity || *quantity < 1 || *quantity > shelf::maxUnits) return refusal(400, QStringLiteral("Each line needs a quantity of at least 1."));
    const QString itemId = counterText(line, "itemId");
    QString name;
    qint64 price = 0;
    // A line with an `itemId` takes its name and price from the stored product, and whatever price
    // the client sent with it is ignored. Only a line without an id is priced by what was typed.
    if (!itemId.isEmpty()) {
      if (!shelf::isPlainId(itemId)) return refusal(400, QStringLiteral("That product is not on this business's list."));
      // The id becomes part of a document path, which is why its form is checked before this read.
      const auto item = readDocument(store, shelf::menuPath(businessId, itemId));
      if (!item) return refusal(400, QStringLiteral("That product is not on this business's list."));
      name = item->value(QStringLiteral("name")).asString();
      price = item->value(QStringLiteral("priceKobo")).asInt();
    } else {
      name = counterText(line, "name").left(80);
      // Typed amounts without a name all share the name "Item", so the day's top items add them up
      // as one.
      if (name.isEmpty()) name = QStringLiteral("Item");
      const auto typed = shelf::wholeNumber(line.value(QStringLiteral("priceKobo")));
      if (!typed || *typed < 1 || *typed > maxSaleKobo) return refusal(400, QStringLiteral("Each amount must be above ₦0."));
      price = *typed;
    }
    out.totalKobo += price * *quantity;
    // Checked after each line and not only at the end, so the running total never enters the next
    // line above the limit.
    if (out.totalKobo > maxSaleKobo) return refusal(400, QStringLiteral("This sale is above what one sale may carry."));
    out.lines.push_back(kit::Map{{"itemId", itemId}, {"name", name}, {"priceKobo", price}, {"quantity", *quantity}});
  }
  // A typed amount is at least 1 kobo, but a stored price may be zero or absent, so a sale of
  // listed products can still come to nothing.
  if (out.totalKobo <= 0) return refusal(400, QStringLiteral("This sale comes to nothing."));
  return out;
}

// Who is acting and for which business, as looked up from the store. The two names are copied into
// each sale, so a receipt keeps the names of its day even if a profile changes later.
struct Member {
  QString businessId;
  std::optional<business::TeamRole> role;
  QString businessName;
  QString actorName;
};

// The caller as a member of the business named in the body; a refusal when they are not on its team.
std::variant<Member, Response> memberOf(Store &store, const Request &r, const QString &businessId) {
  // The id is used to build document paths below, so its form is checked first. Any role on the
  // team passes here; the finer limits are in `saleFor`.
  if (!business::isWellFormedId(businessId)) return refusal(404, QStringLiteral("We could not find that business."));
  Member m;
  m.businessId = businessId;
  m.role = business::roleOf(store, businessId, r.uid);
  if (!m.role) return refusal(403, notOnTeam);
  const auto profile = readDocument(store, QStringLiteral("businessProfiles/") + businessId);
  m.businessName = profile ? profile->value(QStringLiteral("businessName")).asString().trimmed() : QString();
  const auto user = readDocument(store, QStringLiteral("users/") + r.uid);
  QString name = user ? user->value(QStringLiteral("displayName")).asString().trimmed() : QString();
  // The display name is preferred, then the username. With neither, the name stays empty and the
  // sale is still allowed.
  if (name.isEmpty() && user) name = user->value(QStringLiteral("username")).asString().trimmed();
  m.actorName = name;
  return m;
}

// "CS-000042": the business's running receipt number.
QString nextReceipt(ServerTransaction &tx, const QString &businessId) {
  const QString path = QStringLiteral("businessProfiles/%1/counters/counter").arg(businessId);
  // A missing counter reads as 0, so the first receipt is 1. The read and the write are in the
  // caller's `tx`, together with the sale, so a sale that is not committed uses up no number.
  const qint64 next = tx.get(path).value_or(kit::Map{}).value(QStringLiteral("receipts")).asInt() + 1;
  tx.set(path, kit::Map{{"receipts", next}}, true);
  // Padded with zeros to six digits: 42 gives CS-000042. Padding never cuts, so 1234567 gives
  // CS-1234567.
  return QStringLiteral("CS-%1").arg(next, 6, 10, QLatin1Char('0'));
}

// The reply shape shared by the routes that return a sale. The id travels beside the sale because
// the stored document does not hold its own id.
kit::Map saleReply(const QString &saleId, const kit::Map &sale) {
  return kit::Map{{"status", true}, {"saleId", saleId}, {"sale", sale}};
}

// A fresh ten-digit number no account holds yet (read inside `tx`, so two sales cannot take one).
QString freshAccountNumber(ServerTransaction &tx) {
  for (;;) {
    // The upper bounds are exclusive: the first digit is 1 to 9 and the rest is 0 to 999999999,
    // padded to nine digits. A draw of 7 and 42 gives 7000000042, so the length is ten every time.
    QString number = QString::number(QRandomGenerator::system()->bounded(1, 10)) +
                     QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1'000'000'000u), 9, 10, QLatin1Char('0'));
    if (number == wallet::invalidAccountNumber || number == wallet::reviewAccountNumber) continue;
    if (!tx.get(QStringLiteral("walletAccounts/") + number)) return number;
  }
}

// The business's permanent account number in the form a sale shows it, or an empty map when none
// has been provisioned. `openTransferSale` stores the map on the sale only when it is not empty,
// and `payOpenSaleByStandingAccount` later matches only sales that carry it.
kit::Map standingAccountOf(Store &store, const QString &businessId) {
  const auto wallet = readDocument(store, QStringLiteral("businesses/") + businessId);
  const kit::Map va = wallet ? wallet->value(QStringLiteral("virtualAccount")).asMap() : kit::Map{};
  if (va.value(QStringLiteral("accountNumber")).asString().isEmpty()) return {};
  const kit::Map backup = va.value(QStringLiteral("backupAccount")).asMap();
  // `wallet` surely holds a value here: without the document `va` would be empty and the return
  // above would have been taken.
  return kit::Map{{"accountNumber", va.value(QStringLiteral("accountNumber")).asString()},
                  {"bankName", va.value(QStringLiteral("bankName")).asString()},
                  {"accountName", wallet->value(QStringLiteral("businessName")).asString()},
                  {"backupAccountNumber", backup.value(QStringLiteral("accountNumber")).asString()},
                  {"backupBankName", backup.value(QStringLiteral("bankName")).asString()}};
}

// What Talvik will keep of a sale paid into the business wallet, written as the sale opens so the counter
// can say it before the money comes; the payment writes what was taken in the same fields.
void insertMerchantFee(kit::Map &sale, qint64 grossKobo) {
  // `paySale` overwrites both fields with the fee and net that the credit really posted, so until
  // the sale is paid they are a forecast.
  const qint64 fee = business_wallet::merchantFeeKobo(grossKobo);
  sale.insert(QStringLiteral("merchantFeeKobo"), fee);
  sale.insert(QStringLiteral("netKobo"), grossKobo - fee);
}

// A sale that waits for money: a transfer sale or a cash-out, with its one-time account.
Response openTransferSale(Store &store, const Member &m, const QString &uid, kit::Map sale, qint64 payable) {
  // Read before the transaction, since it is only a copy for the counter to display. What must
  // stay consistent, the one-time number and the sale, is read and written inside it.
  const kit::Map standing = standingAccountOf(store, m.businessId);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const QString saleId = wallet::randomId();
    const QString number = freshAccountNumber(tx);
    const QDateTime now = kit::Clock::nowUtc();
    // One instant feeds both copies of the deadline: milliseconds on the account, which
    // `payCounterAccount` checks, and ISO text on the sale, which `expireIfDue` and
    // `payOpenSaleByStandingAccount` check. A change to one must reach the other, or the account
    // and the sale would close at different times.
    const qint64 expiresMs = now.toMSecsSinceEpoch() + accountLifetimeMs;
    const QString accountName = QStringLiteral("Talvik / ") + (m.businessName.isEmpty() ? QStringLiteral("Business") : m.businessName);
    // The account entry and the sale point at each other and are committed together. Through
    // `saleId` an incoming payment finds the sale, and this entry is also what keeps
    // `freshAccountNumber` from giving the number to another sale.
    tx.set(QStringLiteral("walletAccounts/") + number,
           kit::Map{{"kind", "counter_sale"}, {"saleId", saleId}, {"businessId", m.businessId},
                    {"accountName", accountName}, {"expiresAtMs", expiresMs}, {"createdAt", saleIso(now)}});
    sale.insert(QStringLiteral("businessId"), m.businessId);
    sale.insert(QStringLiteral("businessName"), m.businessName);
    sale.insert(QStringLiteral("actorUid"), uid);
    sale.insert(QStringLiteral("actorName"), m.actorName);
    // `payableKobo` is what the one-time account must receive, to the kobo. For a cash-out it is
    // the cash plus the service fee.
    sale.insert(QStringLiteral("payableKobo"), payable);
    insertMerchantFee(sale, payable);
    sale.insert(QStringLiteral("account"),
                kit::Map{{"accountNumber", number}, {"bankName", wallet::localBankName}, {"accountName", accountName}});
    if (!standing.isEmpty()) sale.insert(QStringLiteral("staticAccount"), standing);
    // The starting state of a sale that waits for money. From here `paySale` makes it paid,
    // `expireIfDue` expired and `cancelSale` cancelled. No receipt number is given yet; that
    // happens when it is paid.
    sale.insert(QStringLiteral("status"), QStringLiteral("awaiting_payment"));
    sale.insert(QStringLiteral("createdAt"), saleIso(now));
    sale.insert(QStringLiteral("expiresAt"), saleIso(QDateTime::fromMSecsSinceEpoch(expiresMs, Qt::UTC)));
    tx.set(salesPath + saleId, sale);
    return Response::ofJson(saleReply(saleId, sale));
  });
}

Response startSale(Store &store, const Request &r) {
  const kit::Map body = bodyObject(r);
  auto member = memberOf(store, r, counterText(body, "businessId"));
  if (auto *refused = std::get_if<Response>(&member)) return *refused;
  const Member &m = std::get<Member>(member);
  if (counterText(body, "kind") == QLatin1String("cash_out")) {
    const auto cash = shelf::wholeNumber(body.value(QStringLiteral("cashKobo")));
    // An absent fee means 0, but a fee that is present and not a whole number yields no value and
    // is refused below, so a malformed fee is not taken for a free service.
    const auto fee = body.contains(QStringLiteral("feeKobo")) ? shelf::wholeNumber(body.value(QStringLiteral("feeKobo")))
                                                              : std::optional<qint64>(0);
    if (!cash || *cash < 1 || *cash > maxSaleKobo) return refusal(400, QStringLiteral("Enter the cash to give."));
    if (!fee || *fee < 0 || *fee > *cash) return refusal(400, QStringLiteral("The service fee cannot be above the cash."));
    // A cash-out sells no goods, so its lines are empty. The customer transfers cash and fee
    // together: 1000000 kobo of cash with a fee of 10000 asks for 1010000. The two parts are
    // stored apart because the daily close counts only the cash part.
    kit::Map sale{{"kind", "cash_out"},      {"paymentMethod", "transfer"}, {"lines", kit::List{}},
                  {"amountKobo", *cash + *fee}, {"cashKobo", *cash},         {"serviceFeeKobo", *fee}};
    return openTransferSale(store, m, r.uid, sale, *cash + *fee);
  }
  auto priced = priceLines(store, m.businessId, body.value(QStringLiteral("lines")));
  if (auto *refused = std::get_if<Response>(&priced)) return *refused;
  const Priced &p = std::get<Priced>(priced);
  kit::Map sale{{"kind", "sale"}, {"paymentMethod", "transfer"}, {"lines", p.lines}, {"amountKobo", p.totalKobo}};
  return openTransferSale(store, m, r.uid, sale, p.totalKobo);
}

// The one person of the app whose verified phone is the number typed for a customer, in any of the
// forms a Nigerian number is written in ("0803 555 0101", "+2348035550101"); empty when nobody or more
// than one person has it. The counter itself never knows the customer's account, so the customer book's
// reminder finds their chat through this. A person who keeps their number to themselves is not found by
// it, as no search finds them by it either.
QString counterCustomerByPhone(Store &store, const QString &typed) {
  // Spaces, plus signs and dashes are dropped, and the length then tells the written form. "0803
  // 555 0101" has 11 digits starting with 0, "+2348035550101" has 13 starting with 234, and both
  // reduce to 8035550101. Any other shape returns empty without a query.
  QString digits;
  for (const QChar c : typed)
    if (c.isDigit()) digits += c;
  QString national;
  if (digits.size() == 11 && digits.startsWith(QLatin1Char('0'))) national = digits.mid(1);
  else if (digits.size() == 13 && digits.startsWith(QStringLiteral("234"))) national = digits.mid(3);
  else if (digits.size() == 10 && !digits.startsWith(QLatin1Char('0'))) national = digits;
  if (national.isEmpty()) return {};
  QuerySpec byPhone;
  byPhone.collectionPath = QStringLiteral("users");
  // The stored number may be in any of three forms, so all are asked for at once.
  byPhone.filters.push_back(Filter::where(QStringLiteral("phoneVerifiedNumber"), FilterOp::In,
                                          kit::List{QStringLiteral("+234") + national, QStringLiteral("234") + national,
                                                    QStringLiteral("0") + national}));
  // Two results are enough to know that the number is not unique; more would not change the
  // answer.
  byPhone.limit = 2;
  const std::vector<Document> found = store.query(byPhone, Caller::serverRights());
  // The setting must be present and true. A person who never set it is treated like one who turned
  // it off, and the caller gets the same empty result as for an unknown number.
  if (found.size() != 1 || found.front().data.value(QStringLiteral("privacyShowPhone")).optBool() != std::optional<bool>(true))
    return {};
  const QString uid = found.front().id();
  return business::isWellFormedId(uid) ? uid : QString();
}

// Money the counter took by hand (cash, or a credit sale settled in cash, by card or by another bank)
// goes into the business's books as money in, as a hand-recorded entry does: no balance moves, and the
// books and reports count the same sales the counter shows. One entry per sale, whatever is resent.
void bookCounterMoneyIn(ServerTransaction &tx, const kit::Map &sale, const QString &saleId, const QString &paidBy,
                        const QString &at, const QString &by) {
  const QString businessId = sale.value(QStringLiteral("businessId")).asString();
  // `payableKobo` is what was asked of the customer; `amountKobo` stands in when it is absent or
  // not positive. With no positive amount or no usable business id, nothing is booked and the
  // caller is not told.
  qint64 amount = sale.value(QStringLiteral("payableKobo")).asInt();
  if (amount <= 0) amount = sale.value(QStringLiteral("amountKobo")).asInt();
  if (amount <= 0 || !business::isWellFormedId(businessId)) return;
  const QString receipt = sale.value(QStringLiteral("receiptNumber")).asString();
  kit::Map entry{{"businessId", businessId},
                 {"direction", "credit"},
                 {"isInflow", true},
                 {"amountKobo", amount},
                 {"frozenKobo", 0},
                 {"description", receipt.isEmpty() ? QStringLiteral("Counter sale") : QStringLiteral("Counter sale ") + receipt},
                 {"counterparty", sale.value(QStringLiteral("customer")).asMap().value(QStringLiteral("name")).asString()},
                 {"createdAt", at},
                 {"source", "counter"},
                 {"paidBy", paidBy},
                 {"reference", QStringLiteral("HAND-") + saleId},
                 {"saleId", saleId},
                 {"lines", sale.value(QStringLiteral("lines"))},
                 {"recordedBy", by}};
  // The document id is derived from the sale id, so writing the same sale again replaces its entry
  // and cannot count the money twice.
  tx.set(QStringLiteral("businessTransactions/ctr") + saleId, entry);
}

// The sale as the counter took it, without what may differ between two sends of the same sale.
QString fingerprintOf(const QString &businessId, const QString &payment, const kit::List &lines, const QString &soldAt,
                      const kit::Map &body) {
  // Built from the lines as sent and not as priced, so a price changed on the list between two
  // sends does not make a resend look like another sale. For the same reason it holds the
  // `customerUid` from the body, not one found later by phone number.
  const kit::Map print{{"businessId", businessId}, {"payment", payment}, {"lines", lines}, {"soldAt", soldAt},
                       {"customerName", counterText(body, "customerName")},
                       {"customerPhone", counterText(body, "customerPhone")},
                       {"customerUid", counterText(body, "customerUid")}, {"note", counterText(body, "note")}};
  return QString::fromLatin1(QCryptographicHash::hash(kit::json::encode(print), QCryptographicHash::Sha256).toHex());
}

// A cash or credit sale made at the counter, maybe while the cloud was away: recorded once per client
// sale id, as the member who is signed in, who must be the one who took it.
Response recordSale(Store &store, const Request &r) {
  // Checks and lookups come first; everything that changes data happens in the one transaction at
  // the end. `startOrRecord` sends only "cash" and "credit" here, so `payment` is one of the two.
  const kit::Map body = bodyObject(r);
  auto member = memberOf(store, r, counterText(body, "businessId"));
  if (auto *refused = std::get_if<Response>(&member)) return *refused;
  const Member &m = std::get<Member>(member);
  const QString payment = counterText(body, "payment");
  const QString clientSaleId = counterText(body, "clientSaleId");
  if (!business::isWellFormedId(clientSaleId)) return refusal(400, QStringLiteral("This sale has no usable id."));
  // A device may hold sales that several members took. The sale is recorded under the signed-in
  // member, so one taken by somebody else is refused and has to wait for that member. An absent
  // `actorUid` means the caller.
  const QString takenBy = counterText(body, "actorUid");
  if (!takenBy.isEmpty() && takenBy != r.uid)
    return refusal(403, QStringLiteral("Another member took this sale. It is sent when they sign in on this device."));
  const std::optional<QDateTime> soldAt = kit::parseIsoInstant(counterText(body, "soldAt"));
  const qint64 nowMs = kit::Clock::nowMs();
  // Allows five minutes of clock drift ahead and thirty days back. A sale taken without a
  // connection three days ago is accepted, while one dated ten minutes from now is refused. An
  // unreadable time is refused too.
  if (!soldAt || soldAt->toMSecsSinceEpoch() > nowMs + 5 * 60 * 1000 ||
      soldAt->toMSecsSinceEpoch() < nowMs - 30LL * 24 * 3600 * 1000)
    return refusal(400, QStringLiteral("This sale's time is not right. Check the device's clock."));
  const QString customerName = counterText(body, "customerName").left(80);
  const QString customerPhone = counterText(body, "customerPhone").left(20);
  QString customerUid = counterText(body, "customerUid");
  const QString note = counterText(body, "note").left(200);
  // A debt needs a name to be collected from. For a cash sale the customer is optional.
  if (payment == QLatin1String("credit") && customerName.isEmpty())
    return refusal(400, QStringLiteral("Name the customer who takes this on credit."));
  if (!customerUid.isEmpty() && !business::isWellFormedId(customerUid)) return refusal(400, QStringLiteral("That customer is not known."));
  // Only a credit sale needs the customer's account, and one sent by the client wins over the
  // lookup. When nobody is found the uid stays empty and the sale goes on.
  if (payment == QLatin1String("credit") && customerUid.isEmpty() && !customerPhone.isEmpty())
    customerUid = counterCustomerByPhone(store, customerPhone);
  auto priced = priceLines(store, m.businessId, body.value(QStringLiteral("lines")));
  if (auto *refused = std::get_if<Response>(&priced)) return *refused;
  const Priced &p = std::get<Priced>(priced);
  const QString soldText = saleIso(*soldAt);
  const QString print = fingerprintOf(m.businessId, payment, body.value(QStringLiteral("lines")).asList(), soldText, body);
  // The business id is part of the key, so two businesses may use the same client sale id without
  // meeting. The hash gives a key of fixed length, 64 hex characters.
  const QString idPath = QStringLiteral("counterClientSales/") +
                         QString::fromLatin1(QCryptographicHash::hash((m.businessId + QLatin1Char('|') + clientSaleId).toUtf8(),
                                                                      QCryptographicHash::Sha256).toHex());
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    // A resend, for instance after a lost reply, ends here: it gets the stored sale as it is now,
    // and takes no new receipt number, stock or book entry. The same id with different content is
    // a 409, so a second sale is not mistaken for a resend.
    if (const auto earlier = tx.get(idPath)) {
      if (earlier->value(QStringLiteral("fingerprint")).asString() != print)
        return refusal(409, QStringLiteral("This sale id was already used for another sale."));
      const QString saleId = earlier->value(QStringLiteral("saleId")).asString();
      return Response::ofJson(saleReply(saleId, tx.get(salesPath + saleId).value_or(kit::Map{})));
    }
    const QString saleId = wallet::randomId();
    const bool credit = payment == QLatin1String("credit");
    // `createdAt` is the time of the sale and `recordedAt` the time it arrived, so a sale sent
    // late still falls on the day it was made. A cash sale is paid at once, a credit sale is
    // "booked" until it is settled. Both get their receipt number now, and neither carries a
    // merchant fee.
    kit::Map sale{{"businessId", m.businessId},
                  {"businessName", m.businessName},
                  {"actorUid", r.uid},
                  {"actorName", m.actorName},
                  {"kind", "sale"},
                  {"paymentMethod", credit ? "credit" : "cash"},
                  {"lines", p.lines},
                  {"amountKobo", p.totalKobo},
                  {"payableKobo", p.totalKobo},
                  {"status", credit ? "booked" : "paid"},
                  {"receiptNumber", nextReceipt(tx, m.businessId)},
                  {"createdAt", soldText},
                  {"recordedAt", utcIsoNow()},
                  {"clientSaleId", clientSaleId},
                  {"note", note}};
    if (!credit) sale.insert(QStringLiteral("paidAt"), soldText);
    if (credit || !customerName.isEmpty())
      sale.insert(QStringLiteral("customer"), kit::Map{{"name", customerName}, {"phone", customerPhone}, {"uid", customerUid}});
    tx.set(salesPath + saleId, sale);
    // A credit sale has brought no money yet; `settleSale` makes its entry in the books when the
    // customer pays.
    if (!credit) bookCounterMoneyIn(tx, sale, saleId, QStringLiteral("cash"), soldText, r.uid);
    // Paid or booked, the goods leave with the customer now.
    shelf::takeSaleStock(tx, m.businessId, p.lines, r.uid, utcIsoNow(), kit::Map{{"saleId", saleId}});
    // Filed under the sale id, which is how `settleSale` finds the entry to close. `closeStateOf`
    // adds up the entries that are still "open".
    if (credit)
      tx.set(QStringLiteral("businessProfiles/%1/customerBook/%2").arg(m.businessId, saleId),
             kit::Map{{"saleId", saleId}, {"customerName", customerName}, {"customerPhone", customerPhone},
                      {"customerUid", customerUid}, {"amountKobo", p.totalKobo}, {"lines", p.lines},
                      {"actorName", m.actorName}, {"actorUid", r.uid}, {"createdAt", soldText}, {"status", "open"}});
    // Committed with the sale, so the claim on the client id exists exactly when the sale does.
    // Written apart, a failure between the two could record the sale twice or block its id.
    tx.set(idPath, kit::Map{{"fingerprint", print}, {"saleId", saleId}, {"businessId", m.businessId}});
    return Response::ofJson(saleReply(saleId, sale));
  });
}

// One route serves both flows. No `payment` at all means a transfer sale or a cash-out, "cash" and
// "credit" are recorded as done, and any other text is refused and not taken for a transfer.
Response startOrRecord(Store &store, const Request &r) {
  const QString payment = bodyText(r, "payment");
  if (payment == QLatin1String("cash") || payment == QLatin1String("credit")) return recordSale(store, r);
  if (!payment.isEmpty()) return refusal(400, QStringLiteral("Choose cash, credit or a transfer."));
  return startSale(store, r);
}

// The sale as it stood when access was checked. It serves that check only: handlers that depend on
// the status read the sale again inside their transaction, because a payment may arrive in
// between.
struct SaleAccess {
  QString saleId;
  kit::Map sale;
  std::optional<business::TeamRole> role;
};

// The sale of the path, for a member who may act on it: its maker, or the owner and managers.
std::variant<SaleAccess, Response> saleFor(Store &store, const Request &r) {
  SaleAccess a;
  a.saleId = r.param(QStringLiteral("saleId"));
  if (!business::isWellFormedId(a.saleId)) return refusal(404, saleGone);
  const auto sale = readDocument(store, salesPath + a.saleId);
  if (!sale) return refusal(404, saleGone);
  a.sale = *sale;
  a.role = business::roleOf(store, sale->value(QStringLiteral("businessId")).asString(), r.uid);
  // A member who may not act on the sale gets the same 404 as for a sale that does not exist, so
  // the reply does not reveal which it is. Staff reach only the sales they made themselves.
  if (!a.role || (!business::manages(a.role) && sale->value(QStringLiteral("actorUid")).asString() != r.uid))
    return refusal(404, saleGone);
  return a;
}

// A waiting sale whose account has run out is closed: its account takes nothing more.
// The sale with `fields` changed, as the transaction leaves it.
kit::Map changed(ServerTransaction &tx, const QString &saleId, kit::Map sale, const kit::Map &fields) {
  // Only the named fields are written. The same fields are then put into the copy, so the caller
  // can reply with the new state without another read.
  tx.update(salesPath + saleId, fields);
  for (const auto &f : fields) sale.insert(f.key, f.value);
  return sale;
}

// Expiry is noticed when somebody asks for the status; no timer closes sales in this code. Until
// then a late payment is stopped by the deadline check in `payCounterAccount`.
kit::Map expireIfDue(ServerTransaction &tx, const QString &saleId, const kit::Map &sale) {
  if (sale.value(QStringLiteral("status")).asString() != QLatin1String("awaiting_payment")) return sale;
  // A card sale has no one-time account and is opened without `expiresAt`, so its wait has no
  // deadline here.
  if (sale.value(QStringLiteral("paymentMethod")).asString() == QLatin1String("card")) return sale;
  const auto expires = kit::parseIso(sale.value(QStringLiteral("expiresAt")).asString());
  // A missing or unreadable deadline leaves the sale waiting and does not close it.
  if (!expires || expires->toMSecsSinceEpoch() > kit::Clock::nowMs()) return sale;
  return changed(tx, saleId, sale, kit::Map{{"status", "expired"}, {"closedAt", utcIsoNow()}});
}

// Polled by the counter while it waits. Although a GET, it can write, since asking about an
// overdue sale turns it to "expired".
Response saleStatus(Store &store, const Request &r) {
  auto access = saleFor(store, r);
  if (auto *refused = std::get_if<Response>(&access)) return *refused;
  const SaleAccess &a = std::get<SaleAccess>(access);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const kit::Map sale = tx.get(salesPath + a.saleId).value_or(kit::Map{});
    return Response::ofJson(saleReply(a.saleId, expireIfDue(tx, a.saleId, sale)));
  });
}

Response cancelSale(Store &store, const Request &r) {
  auto access = saleFor(store, r);
  if (auto *refused = std::get_if<Response>(&access)) return *refused;
  const SaleAccess &a = std::get<SaleAccess>(access);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const kit::Map sale = tx.get(salesPath + a.saleId).value_or(kit::Map{});
    const QString status = sale.value(QStringLiteral("status")).asString();
    // Cancelling twice succeeds, and the first `cancelledAt` and `cancelledBy` stay as they were.
    if (status == QLatin1String("cancelled")) return Response::ofJson(saleReply(a.saleId, sale));
    // An expired sale may still be cancelled, since no money came in for it. The status is tested
    // on the copy read in this transaction, so a sale paid a moment earlier is refused and not
    // overwritten.
    if (status != QLatin1String("awaiting_payment") && status != QLatin1String("expired"))
      return refusal(409, status == QLatin1String("paid") ? QStringLiteral("This sale is already paid.")
                                                          : QStringLiteral("This sale can no longer be cancelled."));
    return Response::ofJson(saleReply(
        a.saleId, changed(tx, a.saleId, sale, kit::Map{{"status", "cancelled"}, {"cancelledAt", utcIsoNow()}, {"cancelledBy", r.uid}})));
  });
}

// Closes a credit sale once the customer has paid. Stock and receipt number are left alone,
// because both were dealt with when `recordSale` booked the sale.
Response settleSale(Store &store, const Request &r) {
  auto access = saleFor(store, r);
  if (auto *refused = std::get_if<Response>(&access)) return *refused;
  const SaleAccess &a = std::get<SaleAccess>(access);
  const QString paidBy = bodyText(r, "paidBy");
  static const QSet<QString> ways{QStringLiteral("cash"), QStringLiteral("talvik_account"), QStringLiteral("bank_transfer"),
                                  QStringLiteral("pos_card")};
  if (!ways.contains(paidBy)) return refusal(400, QStringLiteral("Say how the customer paid."));
  const QString note = bodyText(r, "note").trimmed().left(200);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const kit::Map sale = tx.get(salesPath + a.saleId).value_or(kit::Map{});
    // Only a booked sale can be settled, and settling makes it paid, so a second request gets a
    // 409 and the money is booked once.
    if (sale.value(QStringLiteral("status")).asString() != QLatin1String("booked"))
      return refusal(409, QStringLiteral("This sale is not waiting in the customer book."));
    const QString now = utcIsoNow();
    const QString businessId = sale.value(QStringLiteral("businessId")).asString();
    const kit::Map settled = changed(tx, a.saleId, sale, kit::Map{{"status", "paid"}, {"paidAt", now}, {"settledPaidBy", paidBy},
                                                                  {"settledBy", r.uid}, {"settleNote", note}});
    // Merged into the book entry, so the customer, lines and amount stay readable after the debt
    // is settled.
    tx.set(QStringLiteral("businessProfiles/%1/customerBook/%2").arg(businessId, a.saleId),
           kit::Map{{"status", "settled"}, {"settledAt", now}, {"settledPaidBy", paidBy}, {"settledBy", r.uid}}, true);
    // Paid into the Talvik account, the money is already in the books through the wallet's own credit.
    if (paidBy != QLatin1String("talvik_account")) bookCounterMoneyIn(tx, settled, a.saleId, paidBy, now, r.uid);
    return Response::ofJson(saleReply(a.saleId, settled));
  });
}

// A waiting sale the money has just paid: its goods come off the shelf in the commit that marks it paid.
void takeStockOfPaid(ServerTransaction &tx, const kit::Map &sale, const QString &saleId, const QString &at) {
  // A cash-out hands over cash and has no goods to take off the shelf.
  if (sale.value(QStringLiteral("kind")).asString() == QLatin1String("cash_out")) return;
  shelf::takeSaleStock(tx, sale.value(QStringLiteral("businessId")).asString(), sale.value(QStringLiteral("lines")).asList(),
                       sale.value(QStringLiteral("actorUid")).asString(), at, kit::Map{{"saleId", saleId}});
}

// A counter sale's money reaching the business: the same credit as every other payment into the
// business wallet, so it posts net of the merchant fee with the fee as its own entry, in `tx`.
business_wallet::Credited creditCounterSale(ServerTransaction &tx, const kit::Map &sale, const QString &saleId, const QString &from,
                                         const QString &channel, const QString &reference, const QString &description,
                                         const QString &counterparty, const kit::Map &details = {}) {
  business_wallet::Credit c;
  c.businessId = sale.value(QStringLiteral("businessId")).asString();
  // The same fallback as in `bookCounterMoneyIn`. The amount is gross; the fee and the net come
  // back from `business_wallet::credit`.
  c.grossKobo = sale.value(QStringLiteral("payableKobo")).asInt();
  if (c.grossKobo <= 0) c.grossKobo = sale.value(QStringLiteral("amountKobo")).asInt();
  c.from = from;
  c.kind = channel;
  c.reference = reference;
  c.channel = channel;
  c.source = QStringLiteral("counter");
  c.counterparty = counterparty;
  c.description = description;
  c.details = details;
  // Inserted after the caller's details, so these two keys win over any the caller sent under the
  // same names.
  c.details.insert(QStringLiteral("to"), c.businessId);
  c.details.insert(QStringLiteral("saleId"), saleId);
  // The sale id and lines go on the entry in the books, so the money can be traced to the goods it
  // paid for.
  c.entryFields = kit::Map{{"saleId", saleId}, {"lines", sale.value(QStringLiteral("lines"))}};
  wallet::Ledger ledger(tx);
  return business_wallet::credit(ledger, tx, c);
}

// ---- card sales: the terminal takes the card, the processor's stand-in decides ----

QString cardDigits(int n) {
  // Builds text and not a number, so leading zeros survive and the length is exactly `n`.
  QString out;
  for (int i = 0; i < n; ++i) out += QChar(u'0' + int(QRandomGenerator::system()->bounded(10)));
  return out;
}

// Opens a card sale and leaves it waiting. The terminal is checked before the lines are priced,
// and the money arrives, if at all, through the processor's notification and not through this
// route.
Response startCardSale(Store &store, const Request &r) {
  const kit::Map body = bodyObject(r);
  auto member = memberOf(store, r, counterText(body, "businessId"));
  if (auto *refused = std::get_if<Response>(&member)) return *refused;
  const Member &m = std::get<Member>(member);
  const QString serial = counterText(body, "terminalSerial");
  if (serial.isEmpty() || serial.size() > 64) return refusal(400, QStringLiteral("This card terminal is not known."));
  // Card money is taken only on a terminal Talvik approved for this business.
  if (!pos_terminals::isApprovedFor(store, m.businessId, serial))
    return refusal(403, QStringLiteral("Card payments start once Talvik approves this terminal for your business."));
  auto priced = priceLines(store, m.businessId, body.value(QStringLiteral("lines")));
  if (auto *refused = std::get_if<Response>(&priced)) return *refused;
  const Priced &p = std::get<Priced>(priced);
  const QString saleId = wallet::randomId();
  // The `terminalId` inside `card` holds the terminal's serial as the client sent it;
  // `processorDecides` reads it back as a serial. `stan` and `rrn` are random for each attempt and
  // are what the notification carries.
  kit::Map sale{{"businessId", m.businessId}, {"businessName", m.businessName}, {"actorUid", r.uid},
                      {"actorName", m.actorName}, {"kind", "sale"}, {"paymentMethod", "card"}, {"lines", p.lines},
                      {"amountKobo", p.totalKobo}, {"payableKobo", p.totalKobo}, {"status", "awaiting_payment"},
                      {"createdAt", utcIsoNow()},
                      {"card", kit::Map{{"provider", "flutterwave"}, {"terminalId", serial}, {"attempt", qint64(1)},
                                        {"stan", cardDigits(6)}, {"rrn", cardDigits(12)}}}};
  insertMerchantFee(sale, p.totalKobo);
  // One plain write is enough: the sale id is new and nothing read earlier has to stay unchanged
  // until the commit.
  store.commit({Write::set(salesPath + saleId, sale)}, Caller::serverRights());
  return Response::ofJson(saleReply(saleId, sale));
}

// What the counter says the terminal answered is kept beside the sale for support; it never sets the
// sale's result, and the raw payload is not kept.
Response cardResult(Store &store, const Request &r) {
  auto access = saleFor(store, r);
  if (auto *refused = std::get_if<Response>(&access)) return *refused;
  const SaleAccess &a = std::get<SaleAccess>(access);
  // Merged, so only `terminalReport` changes and a later report replaces the earlier one. The
  // texts are cut to 8 and 120 characters. The status is left alone on purpose of the rule above:
  // the client's word decides nothing.
  store.commit({Write::set(salesPath + a.saleId,
                           kit::Map{{"terminalReport", kit::Map{{"statusCode", bodyText(r, "statusCode").left(8)},
                                                                {"message", bodyText(r, "message").left(120)},
                                                                {"at", utcIsoNow()}}}},
                           true)},
               Caller::serverRights());
  return Response::ofJson(kit::Map{{"status", true}});
}

// Prepares another attempt on the same sale, so the customer can try again without the lines being
// entered twice. Only a card sale still awaiting payment qualifies; one that timed out is
// "uncertain" and is refused, as its first attempt may have gone through.
Response cardRetry(Store &store, const Request &r) {
  auto access = saleFor(store, r);
  if (auto *refused = std::get_if<Response>(&access)) return *refused;
  const SaleAccess &a = std::get<SaleAccess>(access);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    kit::Map sale = tx.get(salesPath + a.saleId).value_or(kit::Map{});
    const QString status = sale.value(QStringLiteral("status")).asString();
    if (sale.value(QStringLiteral("paymentMethod")).asString() != QLatin1String("card") ||
        (status != QLatin1String("awaiting_payment")))
      return refusal(409, QStringLiteral("This sale cannot take another card attempt."));
    kit::Map card = sale.value(QStringLiteral("card")).asMap();
    // A missing counter reads as attempt 1, so the first retry is attempt 2. The fresh `stan` and
    // `rrn` replace the old ones, and from then on `processorDecides` sends its notification with
    // the new pair.
    card.insert(QStringLiteral("attempt"), card.value(QStringLiteral("attempt")).asInt(1) + 1);
    card.insert(QStringLiteral("stan"), cardDigits(6));
    card.insert(QStringLiteral("rrn"), cardDigits(12));
    // The null value takes away the last attempt's result, so the counter does not show it against
    // the new one.
    tx.update(salesPath + a.saleId, kit::Map{{"card", card}, {"cardResult", kit::Value()}});
    return Response::ofJson(kit::Map{{"status", true}, {"card", card}});
  });
}

const QString processorTitle = QStringLiteral("Talvik card processor (test)");

// Both the page for a sale and the answer to a verdict. A request with a JSON body gets the
// message as JSON and any other gets HTML with the three verdict buttons.
Response processorPage(Store &store, const Request &r, const QString &message = {}, int status = 200) {
  const QString saleId = r.param(QStringLiteral("saleId"));
  // A malformed id is handled like a sale that was not found and never reaches the store as a
  // path.
  const auto sale = business::isWellFormedId(saleId) ? readDocument(store, salesPath + saleId) : std::nullopt;
  QString inner;
  if (!sale || sale->value(QStringLiteral("paymentMethod")).asString() != QLatin1String("card")) {
    inner = QStringLiteral("<p>No card payment has this number.</p>");
    // Only the default 200 becomes a 404; an error status chosen by the caller is kept.
    status = status == 200 ? 404 : status;
  } else {
    inner = QStringLiteral("<p>%1 on terminal %2, attempt %3: %4.</p>")
                .arg(wallet::nairaText(sale->value(QStringLiteral("amountKobo")).asInt()),
                     sale->value(QStringLiteral("card")).asMap().value(QStringLiteral("terminalId")).asString().toHtmlEscaped(),
                     QString::number(sale->value(QStringLiteral("card")).asMap().value(QStringLiteral("attempt")).asInt(1)),
                     sale->value(QStringLiteral("status")).asString().toHtmlEscaped());
    for (const char *what : {"approve", "decline", "timeout"})
      inner += QStringLiteral("<form method=\"post\" action=\"/rails/card/%1/%2\"><button>%2</button></form>")
                   .arg(saleId, QString::fromLatin1(what));
  }
  if (r.json.isMap()) return Response::ofJson(kit::Map{{"status", status == 200}, {"message", message}}, status);
  // Sale and message texts are escaped before they go in, while `inner` is already markup and goes
  // in as it is. All three texts are passed in one `arg` call, which replaces the markers in a
  // single pass, so a percent sign and digit inside a message is not taken for a marker.
  const QString html = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title></head><body><h1>%1</h1><p>%2</p>%3</body></html>")
                           .arg(processorTitle, message.toHtmlEscaped(), inner);
  return Response::ofBytes(html.toUtf8(), "text/html; charset=utf-8", status);
}

// The processor's verdict on the current attempt. An approval or a decline reaches the sale as the
// processor's notification for its terminal, RRN, STAN and amount, through the webhook, as every card
// payment does; a time-out is the terminal's, which never confirmed, so the processor says nothing.
Response processorDecides(Store &store, const TestRails &rails, const Request &r) {
  const QString saleId = r.param(QStringLiteral("saleId"));
  const QString verdict = r.param(QStringLiteral("verdict"));
  if (!business::isWellFormedId(saleId)) return processorPage(store, r, QStringLiteral("No card payment has this number."), 404);
  if (verdict != QLatin1String("approve") && verdict != QLatin1String("decline") && verdict != QLatin1String("timeout"))
    return processorPage(store, r, QStringLiteral("Approve, decline or time out."), 400);
  // The transaction settles whether a verdict is allowed at all, and writes only for a time-out.
  // Approval and decline leave the sale untouched here, because their result has to arrive through
  // the notification.
  const auto outcome = runServerTransaction(store, [&](ServerTransaction &tx) -> std::pair<int, QString> {
    const auto sale = tx.get(salesPath + saleId);
    if (!sale || sale->value(QStringLiteral("paymentMethod")).asString() != QLatin1String("card"))
      return {404, QStringLiteral("No card payment has this number.")};
    if (sale->value(QStringLiteral("status")).asString() != QLatin1String("awaiting_payment"))
      return {409, QStringLiteral("This card payment is already ") + sale->value(QStringLiteral("status")).asString() + QLatin1Char('.')};
    // "uncertain" and not declined: the card may have been charged although the terminal heard
    // nothing. The state also keeps `cardRetry` and `cancelSale` from acting on the sale.
    if (verdict == QLatin1String("timeout"))
      tx.update(salesPath + saleId, kit::Map{{"status", "uncertain"},
                                             {"cardResult", kit::Map{{"status", "timeout"}, {"message", "The terminal did not confirm the payment"}}}});
    return {200, {}};
  });
  if (outcome.first != 200) return processorPage(store, r, outcome.second, outcome.first);
  if (verdict == QLatin1String("timeout")) return processorPage(store, r, QStringLiteral("Timed out."));

  // Read again after the transaction, so the notification carries the attempt that is current now.
  const kit::Map sale = readDocument(store, salesPath + saleId).value_or(kit::Map{});
  const kit::Map card = sale.value(QStringLiteral("card")).asMap();
  const QString serial = card.value(QStringLiteral("terminalId")).asString();
  // The terminal's own `terminalId` is in its document, found through the serial. When there is no
  // such document the notification goes out with an empty one.
  const auto terminal = serial.isEmpty() ? std::nullopt : readDocument(store, QStringLiteral("posTerminals/") + pos_terminals::terminalKey(serial));
  // The notification identifies the payment by these values, so without them there is nothing to
  // send.
  if (serial.isEmpty() || card.value(QStringLiteral("rrn")).asString().isEmpty() || card.value(QStringLiteral("stan")).asString().isEmpty())
    return processorPage(store, r, QStringLiteral("This card payment has no attempt on a terminal."), 409);
  const qint64 payable = sale.value(QStringLiteral("payableKobo")).asInt();
  const bool approve = verdict == QLatin1String("approve");
  const kit::Map notification{{"type", "PURCHASE"},
                              {"code", approve ? "00" : "05"},
                              {"responseMessage", approve ? "Approved" : "Declined by the card's bank"},
                              {"amountKobo", payable > 0 ? payable : sale.value(QStringLiteral("amountKobo")).asInt()},
                              {"serial", serial},
                              {"terminalId", terminal ? terminal->value(QStringLiteral("terminalId")).asString() : QString()},
                              {"rrn", card.value(QStringLiteral("rrn")).asString()},
                              {"stan", card.value(QStringLiteral("stan")).asString()},
                              {"cardScheme", "VERVE"},
                              {"pan", "506099******1234"}};
  // Sent through the same entry as any processor notification, so the sale is changed by the
  // webhook's code and not by a shortcut of this page.
  const Response answer = pos_money::sendAsProcessor(store, rails, r, notification);
  const kit::Map said = answer.json ? answer.json->asMap() : kit::Map{};
  if (answer.status != 200) return processorPage(store, r, said.value(QStringLiteral("message")).asString(), answer.status);
  // A 200 says only that the notification was accepted. The reply must also name this sale;
  // otherwise the page would report an approval that landed elsewhere or was set aside, and the
  // reported `state` is shown instead.
  if (said.value(QStringLiteral("counterSaleId")).asString() != saleId)
    return processorPage(store, r, QStringLiteral("The processor's notification did not reach this sale (") +
                                       said.value(QStringLiteral("state")).asString() + QStringLiteral(")."), 409);
  return processorPage(store, r, approve ? QStringLiteral("Approved.") : QStringLiteral("Declined."));
}

}  // namespace

namespace {

// The transfer that pays a waiting sale: the business is credited for the sale and the sale turns paid.
TransferIn paySale(ServerTransaction &tx, const kit::Map &sale, const QString &saleId, const QString &from,
                   const QString &sender, const QString &reference, const kit::Map &details = {}) {
  const QString businessId = sale.value(QStringLiteral("businessId")).asString();
  // The credit comes first because its result holds the fee and net that the sale then records.
  // All writes share `tx`, so the money, the paid status, the receipt number and the stock change
  // together or not at all.
  const auto credited = creditCounterSale(tx, sale, saleId, from, QStringLiteral("counter_transfer"), reference,
                                          sale.value(QStringLiteral("kind")).asString() == QLatin1String("cash_out")
                                              ? QStringLiteral("Counter cash-out")
                                              : QStringLiteral("Counter sale"),
                                          sender, details);
  const QString now = utcIsoNow();
  // The receipt number is taken here, at payment, so transfer sales that expire or are cancelled
  // use up none.
  tx.update(salesPath + saleId, kit::Map{{"status", "paid"}, {"paidAt", now}, {"receiptNumber", nextReceipt(tx, businessId)},
                                         {"merchantFeeKobo", credited.feeKobo}, {"netKobo", credited.netKobo},
                                         {"payment", kit::Map{{"senderName", sender}, {"reference", reference}}}});
  takeStockOfPaid(tx, sale, saleId, now);
  qint64 gross = sale.value(QStringLiteral("payableKobo")).asInt();
  if (gross <= 0) gross = sale.value(QStringLiteral("amountKobo")).asInt();
  // Status 200, no message, then the reference, the business and the gross amount.
  // `payCounterAccount` adds its own message.
  return {200, {}, reference, businessId, gross};
}

}  // namespace

// Pays a sale through its one-time account. Each refusal comes before the first write, so a
// refused transfer moves nothing. The checks run from the sale's status to the deadline to the
// amount, so a sale already marked expired answers 409, and one merely past its time answers 410.
TransferIn payCounterAccount(ServerTransaction &tx, const kit::Map &account, qint64 amountKobo, const QString &sender) {
  const QString saleId = account.value(QStringLiteral("saleId")).asString();
  const auto sale = tx.get(salesPath + saleId);
  if (!sale) return {404, QStringLiteral("No account has this number."), {}, {}, 0};
  if (sale->value(QStringLiteral("status")).asString() != QLatin1String("awaiting_payment"))
    return {409, QStringLiteral("This account has closed. Nothing was sent."), {}, {}, 0};
  if (kit::Clock::nowMs() > account.value(QStringLiteral("expiresAtMs")).asInt())
    return {410, QStringLiteral("This account has expired. Nothing was sent."), {}, {}, 0};
  const qint64 payable = sale->value(QStringLiteral("payableKobo")).asInt();
  // No part payment and no overpayment: for a sale of 250000 kobo, a transfer of 249900 is refused
  // with the right amount in the message.
  if (amountKobo != payable)
    return {400, QStringLiteral("This account takes exactly ") + wallet::nairaText(payable) + QStringLiteral(". Nothing was sent."), {}, {}, 0};
  TransferIn in = paySale(tx, *sale, saleId, wallet::systemAccount(wallet::bankClearing), sender,
                          wallet::newReference(QStringLiteral("CTR")));
  in.message = QStringLiteral("Sent ") + wallet::nairaText(amountKobo) + QStringLiteral(" to the counter's account.");
  return in;
}

// Matches a transfer into the business's permanent account with an open sale that showed that
// account, by amount alone, since the transfer names no sale. Returns nullopt, with nothing
// written, when no sale fits, and the caller then has the money still to post.
std::optional<TransferIn> payOpenSaleByStandingAccount(Store &store, ServerTransaction &tx, const QString &businessId,
                                                       qint64 amountKobo, const QString &from, const QString &sender,
                                                       const QString &reference, const kit::Map &details) {
  if (!business::isWellFormedId(businessId) || amountKobo <= 0) return std::nullopt;
  QuerySpec open;
  open.collectionPath = QStringLiteral("counterSales");
  open.filters.push_back(Filter::where(QStringLiteral("businessId"), FilterOp::Equal, businessId));
  open.filters.push_back(Filter::where(QStringLiteral("status"), FilterOp::Equal, QStringLiteral("awaiting_payment")));
  const QDateTime now = kit::Clock::nowUtc();
  // The sale the counter showed the account for, of this amount and still open: the first opened.
  std::optional<QDateTime> firstOpened;
  QString saleId;
  for (const Document &doc : store.query(open, Caller::serverRights())) {
    const kit::Map &s = doc.data;
    // Card sales wait under the same status but are paid through the processor, so a transfer of
    // equal amount must not close one.
    if (s.value(QStringLiteral("paymentMethod")).asString() == QLatin1String("card")) continue;
    // The sale must have shown the standing account. One opened before the account existed cannot
    // be what this payer was looking at.
    if (s.value(QStringLiteral("staticAccount")).asMap().value(QStringLiteral("accountNumber")).asString().isEmpty()) continue;
    if (s.value(QStringLiteral("amountKobo")).asInt() != amountKobo) continue;
    const auto opened = kit::parseIso(s.value(QStringLiteral("createdAt")).asString());
    const auto expires = kit::parseIso(s.value(QStringLiteral("expiresAt")).asString());
    if (!opened || *opened > now || (expires && *expires < now)) continue;
    // With equal amounts the oldest sale wins. If two sales of 250000 kobo were opened at 10:01
    // and 10:04, the first transfer pays the one from 10:01 and the next pays the other.
    if (!firstOpened || *opened < *firstOpened) {
      firstOpened = opened;
      saleId = doc.id();
    }
  }
  if (saleId.isEmpty()) return std::nullopt;
  // Read again in the transaction: a sale paid or cancelled meanwhile takes nothing.
  const auto sale = tx.get(salesPath + saleId);
  // The query above does not run through `tx`, so its answer may be out of date by now.
  if (!sale || sale->value(QStringLiteral("status")).asString() != QLatin1String("awaiting_payment")) return std::nullopt;
  // Only this copy is changed; it makes the credit and the returned gross use the amount that
  // really came in.
  kit::Map paid = *sale;
  // The standing account was asked for the sale's amount: that is what the sale books.
  paid.insert(QStringLiteral("payableKobo"), amountKobo);
  return paySale(tx, paid, saleId, from, sender, reference, details);
}

// West Africa is one hour ahead of UTC all year, so adding an hour gives the local date: 23:30 UTC
// on a Monday is already Tuesday. `salesOfDay` and `untilDayEnds` use the same hour and must agree
// with it.
QDate businessDate(const QDateTime &nowUtc) { return nowUtc.toUTC().addSecs(3600).date(); }

namespace {

// Running sums for one business and one day. `sales` counts booked, paid and cash-out sales, while
// `paid` and `takenKobo` leave out cash-outs and debts still open. `creditKobo` holds credit sales
// whether or not they have been settled since.
struct DayTotals {
  qint64 sales = 0, paid = 0, takenKobo = 0, cashKobo = 0, transferKobo = 0, cardKobo = 0, creditKobo = 0, cashOutKobo = 0;
  qint64 feeKobo = 0;         // merchant fees on the day's sales paid into the business wallet
  qint64 cashOutFeeKobo = 0;  // and on the transfers that paid for cash-outs
  QMap<QString, qint64> byChannel;
  QMap<QString, std::pair<qint64, qint64>> items;  // name -> (quantity, kobo)
};

// The card reads the channel under these keys; a cash-out is kept apart from the takings.
QString closeChannelOf(const kit::Map &sale) {
  const QString method = sale.value(QStringLiteral("paymentMethod")).asString();
  // Tested before the payment method, because a cash-out is paid by transfer and would otherwise
  // be counted among the transfer sales.
  if (sale.value(QStringLiteral("kind")).asString() == QLatin1String("cash_out")) return QStringLiteral("cash_out");
  if (method == QLatin1String("cash")) return QStringLiteral("cash");
  if (method == QLatin1String("card")) return QStringLiteral("counter_card");
  if (method == QLatin1String("credit")) return QStringLiteral("credit");
  return QStringLiteral("counter_transfer");
}

// The one place that decides what counts towards a day. Waiting, expired, cancelled and uncertain
// sales add nothing.
void addSaleToDay(DayTotals &t, const kit::Map &s) {
  const QString status = s.value(QStringLiteral("status")).asString();
  const qint64 amount = s.value(QStringLiteral("amountKobo")).asInt();
  // Goods given on credit count as a sale but not as money taken. Once settled the sale is "paid"
  // and goes down the other path, where its amount enters `takenKobo` as well.
  if (status == QLatin1String("booked")) {
    ++t.sales;
    t.creditKobo += amount;
    return;
  }
  if (status != QLatin1String("paid")) return;
  ++t.sales;
  const qint64 fee = s.value(QStringLiteral("merchantFeeKobo")).asInt();
  const QString channel = closeChannelOf(s);
  if (channel == QLatin1String("cash_out")) {
    t.cashOutFeeKobo += fee;
    // Only the cash handed out is counted. A cash-out of 1000000 kobo with a service fee of 10000
    // adds 1000000 here and nothing to the takings.
    t.cashOutKobo += s.value(QStringLiteral("cashKobo")).asInt();
    t.byChannel[channel] += s.value(QStringLiteral("cashKobo")).asInt();
    return;
  }
  ++t.paid;
  t.feeKobo += fee;
  t.takenKobo += amount;
  t.byChannel[channel] += amount;
  if (channel == QLatin1String("cash")) t.cashKobo += amount;
  else if (channel == QLatin1String("counter_card")) t.cardKobo += amount;
  else if (channel == QLatin1String("credit")) t.creditKobo += amount;
  else t.transferKobo += amount;
  for (const kit::Value &v : s.value(QStringLiteral("lines")).asList()) {
    const kit::Map line = v.asMap();
    const qint64 quantity = line.value(QStringLiteral("quantity")).asInt();
    // Grouped by name and not by product id, since typed amounts have no id. Two products with the
    // same name are therefore added up together.
    auto &item = t.items[line.value(QStringLiteral("name")).asString()];
    item.first += quantity;
    item.second += quantity * line.value(QStringLiteral("priceKobo")).asInt();
  }
}

kit::List topItemsOf(const DayTotals &t) {
  QList<std::pair<QString, std::pair<qint64, qint64>>> items;
  for (auto it = t.items.cbegin(); it != t.items.cend(); ++it) items.append({it.key(), it.value()});
  // Ranked by quantity and not by money. The map hands the names over in order and the sort is
  // stable, so items sold equally often stay in name order and the same sales give the same list
  // each time.
  std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a.second.first > b.second.first; });
  kit::List out;
  for (qsizetype i = 0; i < items.size() && i < 10; ++i)
    out.push_back(kit::Map{{"name", items[i].first}, {"qty", items[i].second.first}, {"kobo", items[i].second.second}});
  return out;
}

// What the shelf and the book stand at when the day closes.
kit::Map closeStateOf(Store &store, const QString &businessId) {
  qint64 out = 0, low = 0, bookedCount = 0, bookedKobo = 0;
  QuerySpec menu;
  menu.collectionPath = QStringLiteral("businessProfiles/%1/menu").arg(businessId);
  for (const Document &doc : store.query(menu, Caller::serverRights())) {
    const kit::Map &item = doc.data;
    // As the products screen counts them: a good never counted is neither low nor out.
    if (!shelf::keepsShelfFigure(item)) continue;
    const qint64 stock = item.value(QStringLiteral("stockQty")).asInt();
    // A product without its own threshold counts as low from 5 down. With stock 5 it is low, with
    // 6 it is not, and at 0 or below it is out and not also low.
    const qint64 lowAt = item.contains(QStringLiteral("lowStockAt")) ? item.value(QStringLiteral("lowStockAt")).asInt() : 5;
    if (stock <= 0) ++out;
    else if (stock <= lowAt) ++low;
  }
  QuerySpec book;
  book.collectionPath = QStringLiteral("businessProfiles/%1/customerBook").arg(businessId);
  // Every open debt of the business counts, whichever day it was made.
  book.filters.push_back(Filter::where(QStringLiteral("status"), FilterOp::Equal, QStringLiteral("open")));
  for (const Document &doc : store.query(book, Caller::serverRights())) {
    ++bookedCount;
    bookedKobo += doc.data.value(QStringLiteral("amountKobo")).asInt();
  }
  return kit::Map{{"outOfStockCount", out}, {"lowStockCount", low}, {"bookedCount", bookedCount}, {"bookedKobo", bookedKobo}};
}

}  // namespace

namespace {

// The sales of a West Africa day, of every business or of one.
QuerySpec salesOfDay(const QDate &date, const QString &businessId = {}) {
  // Midnight in West Africa is 23:00 UTC the evening before, so the day starts an hour before UTC
  // midnight. The start is included and the end is not, so a sale exactly on the boundary belongs
  // to one day only.
  const QDateTime start = QDateTime(date, QTime(0, 0), Qt::UTC).addSecs(-3600);
  QuerySpec day;
  day.collectionPath = QStringLiteral("counterSales");
  if (!businessId.isEmpty()) day.filters.push_back(Filter::where(QStringLiteral("businessId"), FilterOp::Equal, businessId));
  day.filters.push_back(Filter::where(QStringLiteral("createdAt"), FilterOp::GreaterOrEqual, saleIso(start)));
  day.filters.push_back(Filter::where(QStringLiteral("createdAt"), FilterOp::Less, saleIso(start.addDays(1))));
  return day;
}

// One document per business and day. Closing the same day again replaces it.
QString closePath(const QString &businessId, const QDate &date) {
  return QStringLiteral("businessProfiles/%1/dailyClose/%2").arg(businessId, date.toString(Qt::ISODate));
}

// Writes the whole document anew from the totals, so a close can be repeated without adding
// anything up twice. `totalKobo`, `takenKobo` and `grossKobo` carry the same figure; with 1000000
// taken and a fee of 5000, `netKobo` is 995000. Fees on cash-outs stay in their own field and do
// not lower the net.
void writeClose(Store &store, const QString &businessId, const QDate &date, const DayTotals &t, const kit::Map &more) {
  kit::Map channels;
  for (auto c = t.byChannel.cbegin(); c != t.byChannel.cend(); ++c) channels.insert(c.key(), c.value());
  // Gross is what customers paid for the day's sales; the fee is what the merchant fee took of the
  // part paid into the business wallet (cash takes none), and net is what the business kept.
  kit::Map close{{"date", date.toString(Qt::ISODate)}, {"salesCount", t.sales},  {"paidCount", t.paid},
                 {"totalKobo", t.takenKobo},   {"takenKobo", t.takenKobo},     {"grossKobo", t.takenKobo},
                 {"feeKobo", t.feeKobo},       {"netKobo", t.takenKobo - t.feeKobo},
                 {"cashKobo", t.cashKobo},     {"transferKobo", t.transferKobo}, {"cardKobo", t.cardKobo},
                 {"creditKobo", t.creditKobo}, {"cashOutKobo", t.cashOutKobo}, {"cashOutFeeKobo", t.cashOutFeeKobo},
                 {"byChannel", channels},
                 {"topItems", topItemsOf(t)},  {"closedAt", utcIsoNow()}};
  for (const auto &field : closeStateOf(store, businessId)) close.insert(field.key, field.value);
  // Added last, so a caller's extra fields win over those computed above.
  for (const auto &field : more) close.insert(field.key, field.value);
  store.commit({Write::set(closePath(businessId, date), close)}, Caller::serverRights());
}

}  // namespace

// Closes the day for each business that has a sale document on it, even when all its sales were
// cancelled and the figures are zero. A business without sales that day gets no close. One query
// covers all businesses and the sales are sorted out by business in memory.
int runDailyClose(Store &store, const QDate &date) {
  QMap<QString, DayTotals> byBusiness;
  for (const Document &doc : store.query(salesOfDay(date), Caller::serverRights()))
    addSaleToDay(byBusiness[doc.data.value(QStringLiteral("businessId")).asString()], doc.data);
  for (auto it = byBusiness.cbegin(); it != byBusiness.cend(); ++it) {
    if (!business::isWellFormedId(it.key())) continue;
    writeClose(store, it.key(), date, it.value(), {});
  }
  return int(byBusiness.size());
}

// Recomputes a close that was already written, after one of its sales changed. Returns false when
// there is nothing to do: a bad id or date, a day not yet over, or a day without a close.
bool reopenClosedDay(Store &store, const QString &businessId, const QDate &date) {
  if (!business::isWellFormedId(businessId) || !date.isValid()) return false;
  if (date >= businessDate(kit::Clock::nowUtc())) return false;  // today is closed when it ends
  if (!readDocument(store, closePath(businessId, date))) return false;
  // Totals are built again from all the day's sales, not corrected by the difference, so running
  // this twice for the same change does no harm.
  const QuerySpec day = salesOfDay(date, businessId);
  DayTotals totals;
  for (const Document &doc : store.query(day, Caller::serverRights())) addSaleToDay(totals, doc.data);
  writeClose(store, businessId, date, totals, kit::Map{{"reopenedAt", utcIsoNow()}});
  return true;
}

void registerCloseReopening(Store &store) {
  // The two states that `addSaleToDay` counts. If another state starts to count there, it has to
  // be added here too, or old closes would not follow it.
  const auto counts = [](const kit::Map *m) {
    const QString status = m ? m->value(QStringLiteral("status")).asString() : QString();
    return status == QLatin1String("paid") || status == QLatin1String("booked");
  };
  triggers::react(
      store, triggers::On::Write, QStringLiteral("counterSales/{saleId}"), QStringLiteral("counter.reopenClose"),
      [counts](const kit::Map *before, const kit::Map *after) {
        // Fires when a sale is created in a counting state or changes into one, including from
        // booked to paid. Later writes that leave the status alone are ignored.
        return counts(after) && (!before || before->value(QStringLiteral("status")) != after->value(QStringLiteral("status")));
      },
      [](const TriggerEvent &e) {
        if (!e.store || !e.after) return;
        const auto created = kit::parseIso(e.after->value(QStringLiteral("createdAt")).asString());
        if (!created) return;
        // The day comes from `createdAt`, the time of the sale. A cash sale made without a
        // connection on Monday and sent on Wednesday corrects Monday's close, and so does a debt
        // from Monday settled on Wednesday.
        reopenClosedDay(*e.store, e.after->value(QStringLiteral("businessId")).asString(), businessDate(*created));
      });
}

// The live figures of one day, read from the sales and not from a close, so they also work for
// today. The calls with only a date and an id pick the query builder of the same name.
DaySales salesOfDay(Store &store, const QString &businessId, const QDate &date) {
  const QuerySpec day = salesOfDay(date, businessId);
  DayTotals t;
  DaySales out;
  for (const Document &doc : store.query(day, Caller::serverRights())) {
    // Booked sales are kept out of the totals and reported by themselves, so `bookedKobo` is only
    // what is still owed from that day.
    if (doc.data.value(QStringLiteral("status")).asString() == QLatin1String("booked")) {
      ++out.bookedCount;
      out.bookedKobo += doc.data.value(QStringLiteral("amountKobo")).asInt();
    } else {
      addSaleToDay(t, doc.data);
    }
  }
  out.paidCount = t.paid;
  out.takenKobo = t.takenKobo;
  out.cashKobo = t.cashKobo;
  out.cardKobo = t.cardKobo;
  // What is left after cash and card, so credit sales settled since are included here. With
  // 1000000 taken, 400000 in cash and 300000 by card, this is 300000.
  out.transferKobo = t.takenKobo - t.cashKobo - t.cardKobo;
  return out;
}

namespace {

// Until a second after the next 23:00 UTC, when the West Africa day ends.
std::chrono::milliseconds untilDayEnds() {
  const QDateTime now = kit::Clock::nowUtc();
  // The business date ends at 23:00 UTC of the same calendar date. At 23:30 UTC on Monday the
  // business date is Tuesday, so the end is 23:00 UTC on Tuesday, 23.5 hours away. The extra
  // second makes the timer fire after the boundary, not on it.
  const QDateTime end = QDateTime(businessDate(now), QTime(0, 0), Qt::UTC).addSecs(23 * 3600);
  return std::chrono::milliseconds(std::max<qint64>(now.msecsTo(end), 0) + 1000);
}

}  // namespace

void scheduleDailyClose(Store *store) {
  // Owned by the store: the job ends with it.
  auto *timer = new kit::Timer(store);
  // `store` is also the context object of the connection, so the handler does not run once the
  // store is gone.
  QObject::connect(timer, &kit::Timer::timeout, store, [store, timer] {
    // The timer fires just after the day has ended, when the current business date is already the
    // next one. Going back a minute names the day that ended: 23:00:01 UTC becomes 22:59:01.
    runDailyClose(*store, businessDate(kit::Clock::nowUtc().addSecs(-60)));
    // The wait is computed afresh each time, so delays in firing do not add up from day to day.
    timer->start(untilDayEnds());
  });
  timer->start(untilDayEnds());
}

// Also starts the daily close, so it should run once per store: each call creates another timer.
// `registerCloseReopening` is not called from here and has to be called separately.
void registerCounterRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;
  router.add("POST", QStringLiteral("/api/counter/sales"), Access::SignedIn,
             [store](const Request &r) { return startOrRecord(*store, r); });
  router.add("GET", QStringLiteral("/api/counter/sales/{saleId}/status"), Access::SignedIn,
             [store](const Request &r) { return saleStatus(*store, r); });
  router.add("POST", QStringLiteral("/api/counter/sales/{saleId}/cancel"), Access::SignedIn,
             [store](const Request &r) { return cancelSale(*store, r); });
  router.add("POST", QStringLiteral("/api/counter/sales/{saleId}/settle"), Access::SignedIn,
             [store](const Request &r) { return settleSale(*store, r); });
  router.add("POST", QStringLiteral("/api/counter/card-sales"), Access::SignedIn,
             [store](const Request &r) { return startCardSale(*store, r); });
  router.add("POST", QStringLiteral("/api/counter/sales/{saleId}/card-result"), Access::SignedIn,
             [store](const Request &r) { return cardResult(*store, r); });
  router.add("POST", QStringLiteral("/api/counter/sales/{saleId}/card-retry"), Access::SignedIn,
             [store](const Request &r) { return cardRetry(*store, r); });
  if (context.testRails.served) {
    router.add("GET", QStringLiteral("/rails/card/{saleId}"), Access::Public,
               [store](const Request &r) { return processorPage(*store, r); });
    // The handler keeps a pointer into `context`, so the context must live as long as the router,
    // as must the store.
    const TestRails *rails = &context.testRails;
    router.add("POST", QStringLiteral("/rails/card/{saleId}/{verdict}"), Access::Public,
               [store, rails](const Request &r) { return processorDecides(*store, *rails, r); });
  }
  scheduleDailyClose(store);
}

}  // namespace cloud::local::counter
