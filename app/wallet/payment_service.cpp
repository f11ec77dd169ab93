/*
 * Sends the app's wallet requests over HTTP and turns the replies into records, objects or errors
 * fit to show the user. A public method checks for a signed-in user, builds a WalletCall and hands
 * it to one of three senders: plain, with network retry, or asked once more after a time-out.
 * Withdrawals, transfers and bill purchases also take an idempotency key from a process-wide
 * cache, keyed by a text signature of the payment, and drop it once the server has accepted the
 * request. The bank list is process-wide too, while the virtual account is kept per
 * PaymentService. Bill records are read straight from Firestore, so following a purchase does not
 * go through the HTTP senders.
 */
#include "app/wallet/payment_service.h"
#include "app/wallet/payment_confirmation.h"

#include <QHash>
#include <QRandomGenerator>

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <utility>

#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/growth_events.h"
#include "app/wallet/pin/payment_pin_service.h"
#include "app/common/network_retry.h"
#include "cloud/api_client.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "kit/json.h"

using namespace Qt::StringLiterals;
using payment_records::textOf;

namespace {

// One key waiting for its payment to be accepted. It stops being reused at expiresAt, which is set
// when the key is made and is not moved forward by reuse.
struct PendingIdempotencyKey {
  QString key;
  QDateTime expiresAt;
};

constexpr qint64 idempotencyReuseSeconds = 180;
constexpr qint64 bankListHours = 24;

// Maps a payment signature to its key. A function-local static is built on first use and shared by
// all PaymentService objects, so a retry from another screen still finds the key. It takes no
// lock, so calls belong on one thread.
QHash<QString, PendingIdempotencyKey> &idempotencyCache() {
  static QHash<QString, PendingIdempotencyKey> cache;
  return cache;
}

// The optional tells a list that was never fetched from a fetched one, which counts as cached even
// when it is empty.
struct BankListCache {
  std::optional<QList<PaymentBank>> banks;
  QDateTime fetchedAt;
};
BankListCache &bankListCache() {
  static BankListCache cache;
  return cache;
}

// One request, held by value so that it can be sent again unchanged. GET calls leave body null and
// put their arguments in query. The time-out covers one attempt, so a call that is sent twice can
// take twice as long.
struct WalletCall {
  QByteArray method;
  QString path;
  kit::Value body;
  int timeoutMs = 30000;
  QList<std::pair<QString, QString>> query;
};

// Most methods call this inside their try block, so being signed out is recorded like any other
// failure. The methods that call it outside a try block pass the error on unrecorded.
void requireSignedIn() {
  if (AppCloud::currentUid().isEmpty() || !AppCloud::api()) throw kit::UserError(PaymentService::signInAgain);
}

// The call is taken by value because a coroutine keeps its parameters in its own frame; a
// reference could dangle once the first wait suspends it. The reply is returned whatever its HTTP
// status, so each caller has to check the status itself.
kit::Task<cloud::ApiReply> sendWalletCall(WalletCall call) {
  cloud::ApiClient *api = AppCloud::api();
  // Checked again although callers have run requireSignedIn, because an attempt made by a retry
  // may start later, when the client is gone.
  if (!api) throw kit::UserError(PaymentService::signInAgain);
  cloud::ApiCallOptions options;
  options.timeout = std::chrono::milliseconds(call.timeoutMs);
  options.query = call.query;
  try {
    auto sending = api->call(call.method, call.path, call.body, options);
    co_return co_await sending;
  } catch (const cloud::ApiError &e) {
    // A rejected session becomes the same sentence as being signed out. Every other ApiError
    // passes through unchanged, so callers such as verifyPayment can still look at its code.
    if (e.code() == "unauthenticated"_L1) throw kit::UserError(PaymentService::signInAgain);
    throw;
  }
}

// A money request whose answer did not come in time may still have been carried out: it is asked once
// more with the same body (the same idempotency key, and the PIN token the server has either spent on
// it or not yet seen), so the server answers what it did the first time instead of paying twice. A
// second time-out reaches the caller: the key stays kept, so a later retry asks about the same payment.
kit::Task<cloud::ApiReply> sendReconciled(WalletCall call) {
  try {
    auto first = sendWalletCall(call);
    co_return co_await first;
  } catch (const kit::TimeoutError &) {
  }
  // The second attempt stands after the handler, not in it, because C++ does not allow co_await
  // inside a catch block. Only a time-out leads here; other errors leave from the first attempt.
  // With 25 seconds per attempt, a transfer may wait about 50 seconds before its caller sees the
  // time-out.
  auto again = sendWalletCall(call);
  co_return co_await again;
}

// The lambda owns a copy of the call and starts a fresh coroutine for each attempt. Here it serves
// look-ups and checks; requests that carry a PIN token go through the other two senders instead.
kit::Task<cloud::ApiReply> sendWithRetry(WalletCall call) {
  auto retrying = withNetworkRetry([call] { return sendWalletCall(call); });
  co_return co_await retrying;
}

// The body of a 200 reply must be a JSON object.
kit::Map objectOf(const cloud::ApiReply &reply) {
  // The raw text is tested as well as the decoded body, so a blank reply is reported as unreadable
  // and not taken for an object.
  if (reply.raw.trimmed().isEmpty() || !reply.body.isMap())
    throw kit::FormatError(u"The wallet service sent a reply that could not be read."_s);
  return reply.body.toMap();
}

// A blank body reads as an empty object; anything else must be one.
kit::Map objectOrEmpty(const cloud::ApiReply &reply) {
  if (reply.raw.trimmed().isEmpty()) return {};
  return objectOf(reply);
}

// Never returns, so code after a status check that calls it can rely on a 200 reply. The server's
// own message wins over the fallback when there is one.
[[noreturn]] void refuse(const cloud::ApiReply &reply, const QString &fallback) {
  throw kit::UserError(PaymentService::messageFromErrorBody(reply.raw, fallback));
}

// Has to be called from inside a catch block: std::current_exception() is null anywhere else. It
// does not rethrow, so each caller decides whether the error goes on.
void record(const QString &operation) {
  ErrorHandler::recordError(std::current_exception(), {}, u"PaymentService."_s + operation);
}

// Needed where a 200 alone does not mean success: card quotes, invoices and bill purchases also
// carry a `status` flag in the body that must read true.
bool statusTrue(const kit::Map &body) { return payment_records::flagOf(body.value(u"status"_s)); }

// The PIN token entry first, then the request's own fields.
kit::Map moneyBody() { return PaymentPinService::pinTokenEntry(); }

}  // namespace

// Used on replies that are already known to be refusals, so it must not fail itself. A body that
// is not JSON, such as an HTML error page, or a message of only spaces gives the fallback.
QString PaymentService::messageFromErrorBody(const QByteArray &body, const QString &fallback) {
  kit::Value decoded;
  try {
    decoded = kit::json::decode(body);
  } catch (const std::exception &) {
    return fallback;
  }
  if (!decoded.isMap()) return fallback;
  const QString message = textOf(decoded["message"]).trimmed();
  return message.isEmpty() ? fallback : message;
}

QString PaymentService::idempotencyKeyFor(const QString &signature) {
  auto &cache = idempotencyCache();
  const QDateTime now = kit::Clock::now();
  const auto found = cache.constFind(signature);
  // The comparison is strict: a key made at 12:00:00 is still reused at 12:02:59, but at 12:03:00
  // a new one is made.
  if (found != cache.constEnd() && found->expiresAt > now) return found->key;
  // Sixteen bytes from the system generator give a key of 32 hexadecimal digits. Inserting it
  // replaces an expired entry under the same signature.
  QByteArray raw(16, '\0');
  QRandomGenerator::system()->generate(raw.begin(), raw.end());
  const QString key = QString::fromLatin1(raw.toHex());
  cache.insert(signature, {key, now.addSecs(idempotencyReuseSeconds)});
  return key;
}

// Signatures need one spelling per amount, or a retry would miss its key. If the encoder gives
// "1500" the result is "1500.0", while "1500.5" and exponent forms such as "1e+21" stay as they
// are.
QString PaymentService::amountText(double amount) {
  QString text = kit::json::encodeToString(kit::Value(amount));
  if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'E')) text += u".0"_s;
  return text;
}

// The signature must be character for character the one given to idempotencyKeyFor; one that is
// not in the cache changes nothing.
void PaymentService::forgetIdempotencyKey(const QString &signature) { idempotencyCache().remove(signature); }

void PaymentService::resetSharedStateForTests() {
  idempotencyCache().clear();
  bankListCache() = {};
}

kit::Task<WalletFeeSchedule> PaymentService::fetchWalletFees() {
  try {
    requireSignedIn();
    auto asking = sendWithRetry({"GET", u"/wallet/fees"_s, {}, 15000, {}});
    const cloud::ApiReply reply = co_await asking;
    // A refusal gives the zero schedule without being recorded; only thrown errors reach the
    // handler below.
    if (reply.status != 200) co_return WalletFeeSchedule{};
    co_return WalletFeeSchedule::fromMap(objectOf(reply));
  } catch (...) {
    record(u"fetchWalletFees"_s);
  }
  co_return WalletFeeSchedule{};
}

kit::Task<WalletVirtualAccount> PaymentService::fetchVirtualAccount() {
  // Started before the cache check, so each call asks the server to collect transfers, even when
  // the account is already known. It is detached because the caller has no need to wait for it,
  // and the refresh swallows its own errors.
  kit::detach(refreshBankTransferCredits(), "PaymentService.refreshBankTransferCredits");
  if (virtualAccount) co_return *virtualAccount;
  try {
    requireSignedIn();
    auto asking = sendWithRetry({"GET", u"/wallet/virtual-account"_s, {}, 25000, {}});
    const cloud::ApiReply reply = co_await asking;
    if (reply.status != 200) refuse(reply, u"Could not set up your bank transfer account. Please try again."_s);
    const WalletVirtualAccount account = WalletVirtualAccount::fromMap(objectOf(reply));
    // Writes to a member after a wait, so the PaymentService must outlive this task. Later calls
    // on the same object return the kept account and therefore do not reach the growth event
    // below.
    virtualAccount = account;
    kit::detach(GrowthEvents::accountNumberIssued(), "GrowthEvents.accountNumberIssued");
    co_return account;
  } catch (...) {
    record(u"fetchVirtualAccount"_s);
    throw;
  }
}

kit::Task<void> PaymentService::refreshBankTransferCredits() {
  try {
    requireSignedIn();
    auto asking = sendWalletCall({"POST", u"/wallet/psa/refresh"_s, {}, 20000, {}});
    // The reply is dropped, status included: the call matters only for what the server does on
    // receiving it.
    co_await asking;
  } catch (...) {
  }
}

kit::Task<QList<PaymentBank>> PaymentService::fetchWithdrawalBanks() {
  {
    // The inner scope ends the reference to the shared cache before the first wait, so none is
    // held while other code may replace the list.
    const BankListCache &cache = bankListCache();
    // The limit is 24 * 3600 = 86400 seconds; at exactly that age the list is fetched again. If
    // that fetch fails the error is thrown and the old list is not used in its place.
    if (cache.banks && cache.fetchedAt.isValid() && cache.fetchedAt.secsTo(kit::Clock::now()) < bankListHours * 3600)
      co_return *cache.banks;
  }
  try {
    requireSignedIn();
    auto asking = sendWithRetry({"GET", u"/wallet/banks"_s, {}, 25000, {}});
    const cloud::ApiReply reply = co_await asking;
    if (reply.status != 200) refuse(reply, u"Could not load the bank list. Please try again."_s);
    const kit::Map body = objectOf(reply);
    QList<PaymentBank> banks;
    for (const kit::Value &entry : body.value(u"data"_s).asList()) {
      if (!entry.isMap()) continue;
      PaymentBank bank = PaymentBank::fromMap(entry.toMap());
      // A bank is of use only with both a name to show and a code to send in a withdrawal, so
      // incomplete entries are left out.
      if (!bank.name.isEmpty() && !bank.code.isEmpty()) banks << bank;
    }
    // The comparison is case-sensitive by character code, so a name starting with "Z" comes before
    // one starting with "a". Banks with equal names keep the server's order.
    std::stable_sort(banks.begin(), banks.end(),
                     [](const PaymentBank &a, const PaymentBank &b) { return QString::compare(a.name, b.name) < 0; });
    bankListCache() = {banks, kit::Clock::now()};
    co_return banks;
  } catch (...) {
    record(u"fetchWithdrawalBanks"_s);
    throw;
  }
}

// Although this is a POST, it only looks an account up, so it may be sent again after a network
// failure.
kit::Task<PaymentResolvedAccount> PaymentService::resolveWithdrawalAccount(QString accountNumber, QString bankCode) {
  try {
    requireSignedIn();
    kit::Map body{{"bankCode", bankCode}, {"accountNumber", accountNumber}};
    auto asking = sendWithRetry({"POST", u"/wallet/resolve-account"_s, kit::Value(body), 40000, {}});
    const cloud::ApiReply reply = co_await asking;
    if (reply.status != 200)
      refuse(reply, u"Could not verify that account. Check the bank and account number."_s);
    const kit::Value data = objectOf(reply).value(u"data"_s);
    const PaymentResolvedAccount account = PaymentResolvedAccount::fromMap(data.asMap());
    // An empty name is an error unless the reply says verification is unavailable. In that case
    // the account is returned without a name, so callers must be ready for an empty accountName.
    if (account.accountName.isEmpty() && !account.verificationUnavailable)
      throw kit::UserError(u"Could not verify that account name."_s);
    co_return account;
  } catch (...) {
    record(u"resolveWithdrawalAccount"_s);
    throw;
  }
}

kit::Task<WithdrawalQuote> PaymentService::getWithdrawalQuote(QString businessId, double amount) {
  if (AppCloud::currentUid().isEmpty() || !AppCloud::api())
    throw kit::UserError(u"Sign in again to check the withdrawal cost."_s);
  // In a query the amount goes as amountText, whereas request bodies carry it as a JSON number.
  QList<std::pair<QString, QString>> query{{u"amount"_s, amountText(amount)}};
  if (!businessId.isEmpty()) query.append({u"businessId"_s, businessId});
  auto asking = sendWalletCall({"GET", u"/wallet/withdraw/quote"_s, {}, 15000, query});
  cloud::ApiReply reply;
  // The UserErrors that sendWalletCall raises itself mean sign-in trouble, so they are reworded
  // for this screen. The status check stays outside this try block; inside it, the server's own
  // refusal message would be overwritten by the sign-in sentence.
  try {
    reply = co_await asking;
  } catch (const kit::UserError &) {
    throw kit::UserError(u"Sign in again to check the withdrawal cost."_s);
  }
  if (reply.status != 200) refuse(reply, u"Could not calculate the withdrawal cost. Please try again."_s);
  co_return WithdrawalQuote::fromJson(objectOf(reply));
}

// Sent once, without the second attempt that transfers get. A time-out reaches the caller with the
// key still cached, so the same withdrawal asked for again within 180 seconds carries the same
// key.
kit::Task<kit::Map> PaymentService::requestWalletWithdrawal(QString accountName, bool accountNameManuallyConfirmed,
                                                            QString accountNumber, QString bankCode,
                                                            QString businessId, double amount, QString narration) {
  try {
    requireSignedIn();
    // Trimmed before it enters both the signature and the body, so "rent" and "rent " count as the
    // same withdrawal.
    const QString note = narration.trimmed();
    // Every field that the server holds the key to is in the signature, so a changed request never
    // reuses the key of another.
    const QString signature = QStringList{u"withdraw"_s, businessId, bankCode, accountNumber, amountText(amount),
                                          accountName, accountNameManuallyConfirmed ? u"1"_s : u"0"_s, note}
                                  .join(u'|');
    kit::Map body = moneyBody();
    body.insert(u"amount"_s, amount);
    body.insert(u"bankCode"_s, bankCode);
    body.insert(u"accountNumber"_s, accountNumber);
    body.insert(u"accountName"_s, accountName);
    body.insert(u"accountNameManuallyConfirmed"_s, accountNameManuallyConfirmed);
    if (!businessId.isEmpty()) body.insert(u"businessId"_s, businessId);
    if (!note.isEmpty()) body.insert(u"narration"_s, note);
    body.insert(u"idempotencyKey"_s, idempotencyKeyFor(signature));
    auto asking = sendWalletCall({"POST", u"/wallet/withdraw/request"_s, kit::Value(body), 30000, {}});
    const cloud::ApiReply reply = co_await asking;
    // Throws before the key is removed, so a refused withdrawal that is repeated unchanged keeps
    // its key until it expires.
    if (reply.status != 200) refuse(reply, u"Could not request withdrawal. Check the bank details and try again."_s);
    idempotencyCache().remove(signature);
    co_return objectOf(reply);
  } catch (...) {
    record(u"requestWalletWithdrawal"_s);
    throw;
  }
}

// Pays without a link to a chat message: the empty PaidRequest adds no chat fields to the body and
// two empty parts to the signature.
kit::Task<kit::Map> PaymentService::transferWalletFunds(QString recipientUid, double amount, QString businessId,
                                                        QString narration, QString orderId) {
  auto paying = transferWalletFunds(std::move(recipientUid), amount, std::move(businessId), std::move(narration),
                                    std::move(orderId), PaidRequest{});
  co_return co_await paying;
}

kit::Task<kit::Map> PaymentService::transferWalletFunds(QString recipientUid, double amount, QString businessId,
                                                        QString narration, QString orderId, PaidRequest request) {
  try {
    requireSignedIn();
    const QString note = narration.trimmed();
    // Empty parts keep their place. A transfer of 1500 to u1 with the note "lunch" and no
    // business, order or chat gives "transfer||u1|1500.0|lunch|||". A field added to the body that
    // makes it a different payment belongs here as well, or two payments could share a key.
    const QString signature = QStringList{u"transfer"_s, businessId, recipientUid, amountText(amount), note, orderId,
                                          request.chatId, request.messageId}
                                  .join(u'|');
    kit::Map body = moneyBody();
    body.insert(u"recipientUid"_s, recipientUid);
    body.insert(u"amount"_s, amount);
    if (!businessId.isEmpty()) body.insert(u"businessId"_s, businessId);
    if (!note.isEmpty()) body.insert(u"narration"_s, note);
    if (!orderId.isEmpty()) body.insert(u"orderId"_s, orderId);
    // The message id is sent only together with a chat id, as the pair names the request being
    // paid.
    if (!request.chatId.isEmpty()) {
      body.insert(u"chatId"_s, request.chatId);
      body.insert(u"messageId"_s, request.messageId);
    }
    body.insert(u"idempotencyKey"_s, idempotencyKeyFor(signature));
    auto asking = sendReconciled({"POST", u"/wallet/transfer"_s, kit::Value(body), 25000, {}});
    const cloud::ApiReply reply = co_await asking;
    if (reply.status != 200) refuse(reply, u"Talvik could not complete this wallet transfer. Please try again."_s);
    // The answer is read before the key is dropped. If a 200 reply cannot be read this throws with
    // the key still cached, and a retry asks about the same payment instead of starting another.
    const kit::Map answer = objectOf(reply);
    idempotencyCache().remove(signature);
    // Detached, so the growth event does not hold up the result of a transfer that has already
    // gone through.
    kit::detach(GrowthEvents::transferSent(amount), "GrowthEvents.transferSent");
    co_return answer;
  } catch (...) {
    record(u"transferWalletFunds"_s);
    throw;
  }
}

kit::Task<kit::Map> PaymentService::transferWalletFundsToMany(QStringList recipientUids, double amount) {
  try {
    requireSignedIn();
    // Only the signature uses the sorted copy; the body keeps the caller's order. Recipients b,a
    // and a,b with 1500 both give "transfer-many|a,b|1500.0", so choosing the same people in
    // another order still counts as a retry.
    QStringList sorted = recipientUids;
    std::sort(sorted.begin(), sorted.end());
    const QString signature = u"transfer-many|"_s + sorted.join(u',') + u'|' + amountText(amount);
    kit::Map body = moneyBody();
    body.insert(u"recipientUids"_s, recipientUids);
    body.insert(u"amount"_s, amount);
    body.insert(u"idempotencyKey"_s, idempotencyKeyFor(signature));
    auto asking = sendReconciled({"POST", u"/wallet/transfer-many"_s, kit::Value(body), 30000, {}});
    const cloud::ApiReply reply = co_await asking;
    if (reply.status != 200) refuse(reply, u"Talvik could not complete this group payment. Please try again."_s);
    const kit::Map answer = objectOf(reply);
    idempotencyCache().remove(signature);
    co_return answer;
  } catch (...) {
    record(u"transferWalletFundsToMany"_s);
    throw;
  }
}

// Moves no money itself: it asks for an account to pay into, so it carries neither a PIN token nor
// an idempotency key. Errors go to the caller unrecorded.
kit::Task<BankTransferFunding> PaymentService::startTransferFunding(QString businessId, double amount) {
  requireSignedIn();
  kit::Map body{{"amount", amount}};
  if (!businessId.isEmpty()) body.insert(u"businessId"_s, businessId);
  auto asking = sendWalletCall({"POST", u"/wallet/fund/transfer/start"_s, kit::Value(body), 30000, {}});
  const cloud::ApiReply reply = co_await asking;
  if (reply.status != 200) refuse(reply, u"Could not set up a transfer account. Please try again."_s);
  co_return BankTransferFunding::fromMap(objectOf(reply).value(u"data"_s).asMap());
}

// Made for repeated asking: one failed check looks like a payment that has not arrived yet, so the
// caller just asks again. "pending" therefore does not prove that the server was reached.
kit::Task<QString> PaymentService::checkTransferFunding(QString reference) {
  try {
    requireSignedIn();
    auto asking = sendWalletCall({"GET", cloud::ApiClient::path({u"wallet"_s, u"fund"_s, u"transfer"_s, reference}), {}, 20000, {}});
    const cloud::ApiReply reply = co_await asking;
    if (reply.status == 200 && reply.body.isMap()) {
      const kit::Value state = reply.body["data"]["state"];
      if (!state.isNull()) co_return textOf(state);
    }
  } catch (...) {
  }
  // Reached by a refused reply, a reply without a state and any thrown error alike.
  co_return u"pending"_s;
}

kit::Task<CardFundingQuote> PaymentService::quoteCardFunding(double amount) {
  requireSignedIn();
  auto asking = sendWalletCall({"GET", u"/wallet/fund/quote"_s, {}, 15000, {{u"amount"_s, amountText(amount)}}});
  const cloud::ApiReply reply = co_await asking;
  const kit::Map body = objectOf(reply);
  if (reply.status != 200 || !statusTrue(body)) {
    const kit::Value message = body.value(u"message"_s);
    throw kit::UserError(message.isNull() ? u"Could not price this payment. Please try again."_s : textOf(message));
  }
  // All three figures are whole kobo, while the amount asked about was in naira: 1500 naira is
  // 150000 kobo.
  co_return CardFundingQuote{payment_records::integerOf(body.value(u"amountKobo"_s)),
                             payment_records::integerOf(body.value(u"chargeKobo"_s)),
                             payment_records::integerOf(body.value(u"feeKobo"_s))};
}

kit::Task<kit::Map> PaymentService::initializeWalletFunding(QString email, QString returnOrigin, double amount) {
  try {
    requireSignedIn();
    kit::Map body{{"email", email}, {"amount", amount}, {"preferInlineCheckout", false}, {"platform", "app"}};
    if (!returnOrigin.isEmpty()) body.insert(u"returnOrigin"_s, returnOrigin);
    auto asking = sendWalletCall({"POST", u"/wallet/fund/initialize"_s, kit::Value(body), 25000, {}});
    cloud::ApiReply reply;
    // The inner try block turns only a time-out into a sentence for the user. It records the error
    // first, while the TimeoutError is still the current exception.
    try {
      reply = co_await asking;
    } catch (const kit::TimeoutError &) {
      record(u"initializeWalletFunding"_s);
      throw kit::UserError(u"Wallet funding timed out. Please try again."_s);
    }
    if (reply.status != 200) refuse(reply, u"Talvik could not start wallet funding. Please try again."_s);
    co_return objectOf(reply);
  } catch (const kit::UserError &e) {
    // The timed-out UserError thrown above also lands here and has already been recorded, so it is
    // recognised by its sentence and skipped. The two texts must stay identical, or each time-out
    // would be recorded twice.
    if (e.sentence() != u"Wallet funding timed out. Please try again."_s) record(u"initializeWalletFunding"_s);
    throw;
  } catch (...) {
    record(u"initializeWalletFunding"_s);
    throw;
  }
}

kit::Task<kit::Map> PaymentService::verifyWalletFunding(QString reference) {
  try {
    requireSignedIn();
    auto asking = sendWithRetry({"GET", u"/wallet/fund/verify"_s, {}, 25000, {{u"reference"_s, reference}}});
    const cloud::ApiReply reply = co_await asking;
    if (reply.status != 200) refuse(reply, u"Talvik could not verify the funding. Please try again."_s);
    co_return objectOf(reply);
  } catch (...) {
    record(u"verifyWalletFunding"_s);
    throw;
  }
}

// The chat and message ids are optional and are added to the query independently of each other.
kit::Task<kit::Map> PaymentService::verifyPayment(QString reference, QString chatId, QString messageId) {
  QList<std::pair<QString, QString>> query{{u"reference"_s, reference}};
  if (!chatId.isEmpty()) query.append({u"chatId"_s, chatId});
  if (!messageId.isEmpty()) query.append({u"messageId"_s, messageId});
  try {
    requireSignedIn();
    cloud::ApiReply reply;
    try {
      auto asking = sendWithRetry({"GET", u"/verify"_s, {}, 20000, query});
      reply = co_await asking;
    } catch (const cloud::ApiError &e) {
      // Only a network failure that is left after the retries is reworded here. Other API errors
      // go to the outer handler as they are, which records and rethrows them; for the reworded
      // ones it records the new UserError, not the original.
      if (e.code() != "network"_L1) throw;
      throw kit::UserError(u"Payment backend unavailable. Start the payment server or check BACKEND_BASE_URL."_s);
    } catch (const kit::TimeoutError &) {
      throw kit::UserError(u"Payment backend timed out. Please try again."_s);
    }
    if (reply.status != 200) refuse(reply, u"Talvik Pay could not verify this payment. Please try again."_s);
    // objectOf would reject a blank body too; testing it first gives this case its own message in
    // the error record.
    if (reply.raw.trimmed().isEmpty()) throw kit::FormatError(u"Verify returned empty body"_s);
    co_return objectOf(reply);
  } catch (...) {
    record(u"verifyPayment"_s);
    throw;
  }
}

// Only reads the invoice, so no PIN token entry is sent. The whole reply object is returned, not
// just its `data`.
kit::Task<kit::Map> quoteBusinessInvoice(QString invoiceId, QString merchantUid) {
  requireSignedIn();
  auto asking = sendWalletCall({"GET", cloud::ApiClient::path({u"business"_s, u"invoices"_s, invoiceId, u"quote"_s}), {}, 15000,
                                {{u"merchantUid"_s, merchantUid}}});
  const cloud::ApiReply reply = co_await asking;
  // Reading a blank body as an empty object lets a bare error reply reach the fallback sentence
  // below instead of failing as unreadable.
  const kit::Map answer = objectOrEmpty(reply);
  if (reply.status != 200 || !statusTrue(answer)) {
    const kit::Value message = answer.value(u"message"_s);
    throw kit::UserError(message.isNull() ? u"Could not read this invoice."_s : textOf(message));
  }
  co_return answer;
}

// The request names the invoice and the merchant but no amount, so what is charged is settled on
// the server. The reply counts as paid only with status 200 and a true `status` flag.
kit::Task<kit::Map> PaymentService::payBusinessInvoice(QString invoiceId, QString merchantUid) {
  requireSignedIn();
  kit::Map body = moneyBody();
  body.insert(u"merchantUid"_s, merchantUid);
  auto asking = sendWalletCall(
      {"POST", cloud::ApiClient::path({u"business"_s, u"invoices"_s, invoiceId, u"pay"_s}), kit::Value(body), 25000, {}});
  const cloud::ApiReply reply = co_await asking;
  const kit::Map answer = objectOrEmpty(reply);
  if (reply.status != 200 || !statusTrue(answer)) {
    const kit::Value message = answer.value(u"message"_s);
    throw kit::UserError(message.isNull() ? u"Could not pay this invoice."_s : textOf(message));
  }
  co_return answer;
}

namespace {

// A list reply's objects; a missing list is empty and entries that are not objects are skipped.
template <typename Record>
QList<Record> recordsOf(const kit::Map &body, const QString &key) {
  QList<Record> records;
  for (const kit::Value &entry : body.value(key).asList())
    if (entry.isMap()) records << Record::fromMap(entry.toMap());
  return records;
}

// A Firestore document's id is not part of its fields, so it is added under `id` for callers that
// need to refer to the record later.
kit::Map withId(const cloud::DocumentSnapshot &doc) {
  kit::Map data = doc.data();
  data.insert(u"id"_s, doc.id());
  return data;
}

}  // namespace

kit::Task<QList<BillBiller>> PaymentService::fetchBillBillers(QString category) {
  try {
    requireSignedIn();
    auto asking = sendWithRetry({"GET", u"/wallet/bills/billers"_s, {}, 20000, {{u"category"_s, category}}});
    const cloud::ApiReply reply = co_await asking;
    if (reply.status != 200) refuse(reply, u"Could not load billers. Please try again."_s);
    co_return recordsOf<BillBiller>(objectOf(reply), u"billers"_s);
  } catch (...) {
    record(u"fetchBillBillers"_s);
    throw;
  }
}

kit::Task<QList<BillItem>> PaymentService::fetchBillItems(QString billerCode) {
  try {
    requireSignedIn();
    auto asking = sendWithRetry({"GET", u"/wallet/bills/items"_s, {}, 20000, {{u"billerCode"_s, billerCode}}});
    const cloud::ApiReply reply = co_await asking;
    if (reply.status != 200) refuse(reply, u"Could not load plans for this biller. Please try again."_s);
    co_return recordsOf<BillItem>(objectOf(reply), u"items"_s);
  } catch (...) {
    record(u"fetchBillItems"_s);
    throw;
  }
}

// Sent once with no network retry, unlike the biller and plan look-ups; a failure is recorded and
// left to the caller.
kit::Task<BillCustomerValidation> PaymentService::validateBillCustomer(QString customerId, QString itemCode) {
  try {
    requireSignedIn();
    const kit::Map body{{"itemCode", itemCode}, {"customerId", customerId}};
    auto asking = sendWalletCall({"POST", u"/wallet/bills/validate"_s, kit::Value(body), 20000, {}});
    const cloud::ApiReply reply = co_await asking;
    if (reply.status != 200)
      refuse(reply, u"Could not verify that customer ID. Double-check it and try again."_s);
    co_return BillCustomerValidation::fromMap(objectOf(reply));
  } catch (...) {
    record(u"validateBillCustomer"_s);
    throw;
  }
}

kit::Task<QString> PaymentService::purchaseBill(QString billerCode, QString billerName, QString businessId,
                                                QString category, QString customerId, double amount,
                                                QString itemCode) {
  try {
    requireSignedIn();
    const QString business = businessId.trimmed();
    // billerName is left out because it is only a label: the codes say what is paid, and a
    // differently written name must not produce a second key for the same bill.
    const QString signature =
        QStringList{u"bill"_s, business, category, billerCode, itemCode, customerId, amountText(amount)}.join(u'|');
    kit::Map body = moneyBody();
    body.insert(u"category"_s, category);
    body.insert(u"billerCode"_s, billerCode);
    body.insert(u"itemCode"_s, itemCode);
    body.insert(u"customerId"_s, customerId);
    body.insert(u"amount"_s, amount);
    if (!billerName.trimmed().isEmpty()) body.insert(u"billerName"_s, billerName.trimmed());
    if (!business.isEmpty()) body.insert(u"businessId"_s, business);
    body.insert(u"idempotencyKey"_s, idempotencyKeyFor(signature));
    auto asking = sendWalletCall({"POST", u"/wallet/bills/purchase"_s, kit::Value(body), 30000, {}});
    const cloud::ApiReply reply = co_await asking;
    // Read before the status is checked, because a refusal's `code` and `message` are needed below
    // and its body may be blank.
    const kit::Map answer = objectOrEmpty(reply);
    if (reply.status == 200 && statusTrue(answer)) {
      idempotencyCache().remove(signature);
      // This id is the one to give to watchBillPayment. Leaving by any other way keeps the key, so
      // an unchanged retry within its lifetime repeats it.
      co_return textOf(answer.value(u"paymentId"_s));
    }
    const kit::Value message = answer.value(u"message"_s);
    const QString sentence = message.isNull() ? u"Could not start this bill payment right now."_s : textOf(message);
    // Too small a balance gets its own exception type so that a caller can tell it from other
    // refusals without reading the sentence.
    if (answer.value(u"code"_s).isString() && answer.value(u"code"_s).asString() == "INSUFFICIENT_BALANCE"_L1)
      throw InsufficientWalletBalanceException(sentence);
    throw kit::UserError(sentence);
  } catch (const InsufficientWalletBalanceException &) {
    throw;
  } catch (...) {
    record(u"purchaseBill"_s);
    throw;
  }
}

kit::Task<std::optional<kit::Map>> PaymentService::findRecentIdenticalBill(QString billerCode, QString customerId,
                                                                           double amount) {
  const QString uid = AppCloud::currentUid();
  cloud::Firestore *db = AppCloud::firestore();
  if (uid.isEmpty() || !db) co_return std::nullopt;
  // Rounds instead of cutting off, since naira amounts are often inexact in binary: 19.99 * 100
  // comes out just under 1999, and truncating would give 1998 and miss the match.
  const qint64 amountKobo = qint64(std::llround(amount * 100));
  // 1800 seconds are the 30 minutes. The cutoff is text because createdAt is compared as text
  // below, which gives time order only while both use the same ISO UTC form. At 12:00 the cutoff
  // is 11:30, so a bill from 11:29 is passed over.
  const QString cutoff = kit::isoUtc(kit::Clock::nowUtc().addSecs(-1800));
  try {
    // Looks at the user's 20 newest bills of every kind, so a match further back is not found even
    // within the 30 minutes. Firestore needs a composite index on uid and createdAt for this
    // filter and order.
    auto reading = db->collection(u"billPayments"_s)
                       .whereEqualTo(u"uid"_s, uid)
                       .orderBy(u"createdAt"_s, true)
                       .limit(20)
                       .get();
    const cloud::QuerySnapshot snap = co_await reading;
    for (const cloud::DocumentSnapshot &doc : snap.docs()) {
      const kit::Map data = doc.data();
      if (textOf(data.value(u"createdAt"_s)) < cutoff) continue;
      if (textOf(data.value(u"billerCode"_s)) != billerCode) continue;
      if (textOf(data.value(u"customerId"_s)) != customerId) continue;
      const kit::Value stored = data.value(u"amountKobo"_s);
      // The type is checked first so that a stored amount that is not a number counts as no match
      // instead of being converted.
      if (!(stored.isInt() || stored.isDouble()) || payment_records::integerOf(stored) != amountKobo) continue;
      // A failed purchase may be repeated freely; one in any other state, even unfinished, still
      // counts as a possible duplicate.
      if (textOf(data.value(u"status"_s)) == "failed"_L1) continue;
      co_return withId(doc);
    }
  } catch (const std::exception &e) {
    qDebug().noquote() << u"Duplicate bill check failed: "_s + QString::fromUtf8(e.what());
  }
  co_return std::nullopt;
}

// Can be opened before the record exists: it gives none at first and the data once the document
// appears. Unlike the history, the data here comes without `id`, since the caller already has it.
kit::Stream<std::optional<kit::Map>> PaymentService::watchBillPayment(QString paymentId) {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) return kit::Stream<std::optional<kit::Map>>::value(std::nullopt);
  return db->doc(u"billPayments/"_s + paymentId).snapshots().map([](const cloud::DocumentSnapshot &doc) {
    return doc.exists() ? std::optional<kit::Map>(doc.data()) : std::nullopt;
  });
}

// The user is read once, when the stream is made, so a different sign-in needs a new call. The
// mapping captures nothing, so the stream does not depend on this PaymentService staying alive.
kit::Stream<QList<kit::Map>> PaymentService::watchBillHistory() {
  const QString uid = AppCloud::currentUid();
  cloud::Firestore *db = AppCloud::firestore();
  if (uid.isEmpty() || !db) return kit::Stream<QList<kit::Map>>::value({});
  return db->collection(u"billPayments"_s)
      .whereEqualTo(u"uid"_s, uid)
      .orderBy(u"createdAt"_s, true)
      .limit(50)
      .snapshots()
      .map([](const cloud::QuerySnapshot &snap) {
        QList<kit::Map> records;
        for (const cloud::DocumentSnapshot &doc : snap.docs()) records << withId(doc);
        return records;
      });
}
