/*
 * Serves test checkout and bank pages, turns what is posted there into ledger credits, and settles
 * withdrawals. A handler reads the form, then hands the decision to one server transaction that
 * re-reads the funding or account, checks the daily tally, posts the ledger entries and marks the
 * document, so a repeated post finds the state already changed. The outcome struct it returns
 * carries what is needed for the log line and the answer, which are made after the transaction.
 * Withdrawals run separately: a delayed task or a sweep over due ones calls settlePayout, which
 * acts only while the status is still processing.
 */
#include "cloud/local/api/common/wallet_rails.h"

#include <QPointer>
#include <QUrlQuery>

#include <chrono>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/provider_accounts.h"
#include "cloud/local/api/common/business_wallet.h"
#include "cloud/local/api/common/business_withdrawals.h"
#include "cloud/local/api/common/counter_sales.h"
#include "cloud/local/api/common/rail_switches.h"
#include "cloud/local/api/router.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/wallet_status.h"
#include "kit/clock.h"
#include "kit/task.h"

namespace cloud::local::wallet {

// What each wallet has had from these rails on one business day (West Africa Time), kept beside the
// ledger and written in the same transaction as each credit.
namespace {
const QString railTallyPath = QStringLiteral("testRailCredits/");
// Adding one hour to UTC gives the West African date, which has no daylight saving. A credit at
// 23:30 UTC already falls on the next day's tally.
QString railDay() { return kit::Clock::nowUtc().addSecs(3600).date().toString(Qt::ISODate); }
}  // namespace

// Loads what the wallet has had today. A tally stored under another day is ignored and had stays
// 0, so the count starts afresh each day without any cleanup.
RailTally::RailTally(const TestRails &rails, ServerTransaction &tx, const QString &wallet)
    : limit(rails.dailyKoboPerAccount), path(railTallyPath + wallet), day(railDay()) {
  // A limit of zero or less means no limit: nothing is read here, fits accepts every amount and
  // take writes nothing.
  if (limit <= 0) return;
  const auto tally = tx.get(path);
  if (tally && tally->value(QStringLiteral("day")).asString() == day) had = tally->value(QStringLiteral("creditedKobo")).asInt();
}

// With a limit of 500000 and 450000 already had, 50000 still fits and 50001 does not. Comparing
// with the remainder avoids adding two large numbers, which could overflow.
bool RailTally::fits(qint64 amount) const { return limit <= 0 || amount <= limit - had; }

// Does not check the limit itself, so call fits first. The running total stays in the object, so a
// second take on the same tally adds to the first.
void RailTally::take(ServerTransaction &tx, qint64 amount) {
  if (limit <= 0) return;
  had += amount;
  // Writes the day together with the sum, which is how yesterday's figure gets replaced by the
  // first credit of a new day.
  tx.set(path, kit::Map{{"day", day}, {"creditedKobo", had}});
}

// Suits callers for whom nothing can still refuse the credit after this point. Where a later step
// may refuse, use RailTally directly and call take last, as the counter sale branch of
// sendFromBank does.
bool takeFromDailyLimit(const TestRails &rails, ServerTransaction &tx, const QString &wallet, qint64 amount) {
  RailTally tally(rails, tx, wallet);
  if (!tally.fits(amount)) return false;
  tally.take(tx, amount);
  return true;
}

void logCredit(const TestRails &rails, const Request &r, const QString &rail, const QString &wallet, qint64 amount,
               const QString &reference) {
  // The log callback is optional; without one the credit stands and simply goes unlogged.
  if (!rails.log) return;
  rails.log(QStringLiteral("test rail %1 credited %2 kobo to %3 (reference %4) for %5")
                .arg(rail)
                .arg(amount)
                .arg(wallet, reference, r.peer.isEmpty() ? QStringLiteral("-") : r.peer));
}

namespace rails_detail {

// Card fundings and one-off bank transfer fundings share this collection, keyed by reference,
// which is why cardFunding tests the kind.
const QString fundingsPath = QStringLiteral("walletFundings/");

// A field of a form post, or of a JSON body when a test sends one.
QString formValue(const Request &r, const char *key) {
  if (r.json.isMap()) return r.json[key].asString().trimmed();
  QByteArray body = r.body;
  // QUrlQuery does not read a plus as a space, so that is done by hand, and before decoding:
  // "Corner+Shop" becomes "Corner Shop", while a real plus sent as %2B survives.
  body.replace('+', ' ');
  return QUrlQuery(QString::fromUtf8(body)).queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded).trimmed();
}

QString esc(const QString &text) { return text.toHtmlEscaped(); }

// Escapes the title but inserts inner as it stands, so whoever builds inner must escape any text
// in it. Both go in through one arg call, so a percent sign followed by a digit inside inner is
// not taken for a placeholder.
QString pageOf(const QString &title, const QString &inner) {
  return QStringLiteral(
             "<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title><style>"
             "body{font-family:sans-serif;max-width:28rem;margin:3rem auto;padding:0 1rem;color:#1b1b1f}"
             "input,button{font-size:1rem;padding:.5rem;margin:.25rem 0;width:100%;box-sizing:border-box}"
             "button{background:#1f6feb;color:#fff;border:0;border-radius:6px}.note{color:#555;font-size:.9rem}"
             "</style></head><body><h1>%1</h1>%2</body></html>")
      .arg(esc(title), inner);
}

// The page for a browser; a JSON answer for a caller that posted JSON.
Response answer(const Request &r, int status, const QString &title, const QString &message, const QString &inner = {},
                const kit::Map &extra = {}) {
  // A JSON caller gets the message and the extra fields but not inner; a browser gets inner but
  // not the extra fields. Anything both need must therefore be in the message or be passed in both
  // forms.
  if (r.json.isMap()) {
    // The status field in the body is a boolean, true for 200 alone; the HTTP status carries the
    // exact code.
    kit::Map body{{"status", status == 200}, {"message", message}};
    for (const auto &e : extra) body.insert(e.key, e.value);
    return Response::ofJson(body, status);
  }
  const QString html = pageOf(title, QStringLiteral("<p>") + esc(message) + QStringLiteral("</p>") + inner);
  return Response::ofBytes(html.toUtf8(), "text/html; charset=utf-8", status);
}

// What cardCredited turns into an answer: done gives 200, notOpen 409 and overLimit 429.
enum class Credit { done, notOpen, overLimit };

// The default outcome is notOpen, so an empty return from the transaction reads as a refusal. The
// wallet and amount are filled in for the other two outcomes.
struct CardCredit {
  Credit outcome = Credit::notOpen;
  QString uid;
  qint64 amount = 0;
};

// Credits a pending card funding once: the reference names the one movement it may make.
CardCredit creditCardFunding(Store &store, const TestRails &rails, const QString &reference) {
  return runServerTransaction(store, [&](ServerTransaction &tx) -> CardCredit {
    const auto funding = tx.get(fundingsPath + reference);
    // The state is tested again inside the transaction, although payByCard has looked at it
    // already, because another request may have finished or failed the funding in between. This
    // test is what keeps a double click on Pay from crediting twice.
    if (!funding || funding->value(QStringLiteral("state")).asString() != QLatin1String("pending")) return {};
    const QString uid = funding->value(QStringLiteral("uid")).asString();
    const qint64 amount = funding->value(QStringLiteral("amountKobo")).asInt();
    const qint64 fee = funding->value(QStringLiteral("feeKobo")).asInt();
    // The tally counts what reaches the wallet, not the fee. This comes before the ledger is
    // touched, so an amount over the limit leaves no postings behind.
    if (!takeFromDailyLimit(rails, tx, uid, amount)) return {Credit::overLimit, uid, amount};
    Ledger ledger(tx);
    // The charge lands at the provider that took the card.
    const QString collection = providers::cardCollection(funding->value(QStringLiteral("provider")).asString());
    // The postings add up to zero. For 100000 kobo with a fee of 1400, the collection account gets
    // -101400, the wallet 100000 and the fees account 1400. With no fee the third posting is left
    // out and the first two still balance.
    QList<Posting> postings{{systemAccount(collection), -(amount + fee)}, {walletAccount(uid), amount}};
    if (fee > 0) postings.append({systemAccount(fees), fee});
    ledger.post(QStringLiteral("card_funding"), reference, postings, kit::Map{{"to", uid}});
    const QString now = utcIsoNow();
    const QString transactionId = ledger.record(
        uid, kit::Map{{"direction", "credit"}, {"type", "funding"}, {"status", cloud::wallet_status::completed}, {"amountKobo", amount},
                      {"feeKobo", fee}, {"reference", reference}, {"fundingId", reference},
                      {"channel", "card"}, {"provider", funding->value(QStringLiteral("provider")).asString()},
                      {"description", "Card payment"}, {"createdAt", now}, {"completedAt", now}});
    // Leaving the pending state in the same transaction as the postings ties the two together: a
    // funding cannot be credited and still look open.
    tx.update(fundingsPath + reference,
              kit::Map{{"state", "success"}, {"creditedAt", now}, {"transactionId", transactionId}});
    // The notice carries the gross charge, amount plus fee, because that is what the card paid.
    providers::recordCardPaymentNotice(tx, funding->value(QStringLiteral("provider")).asString(), reference, amount + fee, now);
    return CardCredit{Credit::done, uid, amount};
  });
}

// Touches a funding only while it is pending, so a late decline or a code run out of tries cannot
// turn a credited payment into a failed one. A missing funding is passed over silently.
void failCardFunding(Store &store, const QString &reference, const QString &reason) {
  runServerTransaction(store, [&](ServerTransaction &tx) {
    const auto funding = tx.get(fundingsPath + reference);
    if (!funding || funding->value(QStringLiteral("state")).asString() != QLatin1String("pending")) return;
    tx.update(fundingsPath + reference, kit::Map{{"state", "failed"}, {"failureReason", reason}, {"failedAt", utcIsoNow()}});
  });
}

// The reference comes from the URL and goes into an attribute, hence the escaping. The card
// numbers are the constants payByCard compares with, so the note on the page and the behaviour
// stay in step.
QString cardForm(const QString &reference) {
  return QStringLiteral(
             "<form method=\"post\" action=\"/rails/checkout/%1/pay\"><label>Card number<input name=\"card\" "
             "inputmode=\"numeric\" autocomplete=\"off\"></label><button type=\"submit\">Pay</button></form>"
             "<p class=\"note\">Test cards: %2 succeeds, %3 is declined, %4 asks for a one-time code sent to the "
             "cloud's outbox.</p>")
      .arg(esc(reference), cardSucceeds, cardDeclined, cardAsksCode);
}

QString codeForm(const QString &reference) {
  return QStringLiteral(
             "<form method=\"post\" action=\"/rails/checkout/%1/otp\"><label>One-time code<input name=\"code\" "
             "inputmode=\"numeric\" autocomplete=\"one-time-code\"></label><button type=\"submit\">Confirm</button></form>")
      .arg(esc(reference));
}

// A reference that belongs to another kind of funding counts as not found, so a bank transfer
// funding cannot be paid by card. The state is not checked here; callers that need an open funding
// must do so themselves.
std::optional<kit::Map> cardFunding(Store &store, const QString &reference) {
  auto funding = readDocument(store, fundingsPath + reference);
  if (!funding || funding->value(QStringLiteral("kind")).asString() != QLatin1String("card")) return std::nullopt;
  return funding;
}

const QString checkoutTitle = QStringLiteral("Talvik test checkout");
const QString paidText = QStringLiteral("Payment successful. You can close this page and go back to Talvik.");

Response checkoutPage(Store &store, const Request &r) {
  const QString reference = r.param(QStringLiteral("reference"));
  const auto funding = cardFunding(store, reference);
  if (!funding) return answer(r, 404, checkoutTitle, QStringLiteral("This payment does not exist."));
  const QString state = funding->value(QStringLiteral("state")).asString();
  if (state != QLatin1String("pending"))
    return answer(r, 409, checkoutTitle, QStringLiteral("This payment is already ") + state + QLatin1Char('.'));
  // Shows the total first and then its parts, for example 101400 kobo as 100000 plus a fee of
  // 1400. The markup is passed on unescaped by pageOf, so only formatted amounts go into it.
  const QString summary = QStringLiteral("<p>Pay <b>%1</b> (%2 plus %3 fee) to Talvik.</p>")
                              .arg(nairaText(funding->value(QStringLiteral("amountKobo")).asInt() +
                                             funding->value(QStringLiteral("feeKobo")).asInt()),
                                   nairaText(funding->value(QStringLiteral("amountKobo")).asInt()),
                                   nairaText(funding->value(QStringLiteral("feeKobo")).asInt()));
  const QString html = pageOf(checkoutTitle, summary + cardForm(reference));
  return Response::ofBytes(html.toUtf8(), "text/html; charset=utf-8");
}

// The common end of a direct card payment and of one confirmed by a code. Logging waits until the
// transaction has returned done, so refused payments leave no credit line in the log.
Response cardCredited(ApiContext &context, const Request &r, const QString &reference) {
  const CardCredit credit = creditCardFunding(*context.store, context.testRails, reference);
  if (credit.outcome == Credit::overLimit) {
    // The crediting transaction returned without changing the funding, so a second one closes it.
    // A later try with the same reference then gets 409, and the user needs a new funding.
    failCardFunding(*context.store, reference, QStringLiteral("Test money limit reached"));
    return answer(r, 429, checkoutTitle, limitReached);
  }
  if (credit.outcome == Credit::notOpen)
    return answer(r, 409, checkoutTitle, QStringLiteral("This payment is no longer open."));
  logCredit(context.testRails, r, QStringLiteral("checkout"), credit.uid, credit.amount, reference);
  return answer(r, 200, checkoutTitle, paidText, {}, kit::Map{{"reference", reference}});
}

Response payByCard(ApiContext &context, const Request &r) {
  Store &store = *context.store;
  const QString reference = r.param(QStringLiteral("reference"));
  const auto funding = cardFunding(store, reference);
  if (!funding) return answer(r, 404, checkoutTitle, QStringLiteral("This payment does not exist."));
  if (funding->value(QStringLiteral("state")).asString() != QLatin1String("pending"))
    return answer(r, 409, checkoutTitle, QStringLiteral("This payment is no longer open."));
  // Spaces are dropped so that a number typed in groups of four still equals the constant.
  const QString card = formValue(r, "card").remove(QLatin1Char(' '));
  if (card == cardSucceeds) return cardCredited(context, r, reference);
  // A decline ends this funding for good, whereas an unknown card number further down leaves it
  // pending and offers the form again.
  if (card == cardDeclined) {
    failCardFunding(store, reference, QStringLiteral("Card declined"));
    return answer(r, 402, checkoutTitle, QStringLiteral("Your card was declined. No money was taken."));
  }
  if (card == cardAsksCode) {
    // Codes are kept under the payment reference in this named set. confirmCode opens the same set
    // by the same name, so the two names must change together.
    OneTimeCodes codes(store, QStringLiteral("walletCardCodes"));
    OneTimeCodes::Pending what;
    what.channel = QStringLiteral("email");
    what.destination = funding->value(QStringLiteral("email")).asString();
    what.destinationHint = maskEmail(what.destination);
    QString code;
    try {
      code = codes.issue(reference, what);
    } catch (const CooldownError &) {
      return answer(r, 429, checkoutTitle, QStringLiteral("A code was sent a moment ago. Enter it below."), codeForm(reference));
    }
    appendToOutbox(context.outboxPath, what.channel, what.destination,
                   QStringLiteral("Your Talvik card payment code is %1.").arg(code), &store,
                   {QStringLiteral("card_payment"), funding->value(QStringLiteral("uid")).asString()});
    // The page names only the masked address. The needsCode field tells a JSON caller that a 200
    // here is not yet a payment and that the otp step must follow.
    return answer(r, 200, checkoutTitle,
                  QStringLiteral("Enter the one-time code sent to ") + what.destinationHint + QLatin1Char('.'),
                  codeForm(reference), kit::Map{{"needsCode", true}});
  }
  return answer(r, 400, checkoutTitle, QStringLiteral("Use one of the test cards."), cardForm(reference));
}

// Does not test the funding's state itself: an accepted code still passes through
// creditCardFunding, which answers notOpen if the payment was finished or failed while the code
// was under way.
Response confirmCode(ApiContext &context, const Request &r) {
  Store &store = *context.store;
  const QString reference = r.param(QStringLiteral("reference"));
  if (!cardFunding(store, reference)) return answer(r, 404, checkoutTitle, QStringLiteral("This payment does not exist."));
  OneTimeCodes codes(store, QStringLiteral("walletCardCodes"));
  switch (codes.check(reference, formValue(r, "code"))) {
    case OneTimeCodes::Outcome::Accepted: return cardCredited(context, r, reference);
    case OneTimeCodes::Outcome::Wrong:
      return answer(r, 400, checkoutTitle, QStringLiteral("That code is not right. Try again."), codeForm(reference));
    case OneTimeCodes::Outcome::Exhausted:
      // Running out of tries closes the funding, so the same reference cannot be used to ask for a
      // new code. A wrong code before that leaves it pending.
      failCardFunding(store, reference, QStringLiteral("Too many wrong codes"));
      return answer(r, 403, checkoutTitle, QStringLiteral("Too many wrong codes. The payment was cancelled."));
    // An expired code and no code at all get the same 410. The funding is not failed here, so its
    // checkout page still opens if it was pending.
    case OneTimeCodes::Outcome::Expired:
    case OneTimeCodes::Outcome::NoCode:
      break;
  }
  return answer(r, 410, checkoutTitle, QStringLiteral("The code expired. Start the payment again."));
}

const QString bankTitle = QStringLiteral("Talvik Local Bank");

QString bankForm() {
  return QStringLiteral(
      "<form method=\"post\" action=\"/rails/bank/send\"><label>To account number<input name=\"accountNumber\" "
      "inputmode=\"numeric\" maxlength=\"10\"></label><label>Amount in naira<input name=\"amount\" "
      "inputmode=\"decimal\"></label><label>Sender's name<input name=\"senderName\"></label>"
      "<button type=\"submit\">Send</button></form><p class=\"note\">Send to a person's Talvik account number, or "
      "to a one-off funding account (which takes exactly the amount it shows).</p>");
}

// Filled by position in the returns of sendFromBank, so the order of the fields matters. A status
// other than 200 means a refusal, and then the reference and wallet are empty.
struct BankOutcome {
  int status = 200;
  QString message;
  QString reference;
  QString uid;  // whose wallet was credited (a business wallet as its tally names it)
  qint64 creditedKobo = 0;
};

BankOutcome bankRefusal(int status, const QString &message) {
  BankOutcome out;
  out.status = status;
  out.message = message;
  return out;
}

// One transfer from the outside world into a wallet, confirmed by its own reference.
BankOutcome sendFromBank(Store &store, const TestRails &rails, const QString &number, qint64 amount, const QString &sender) {
  // The kind stored with the account number picks the route: business, counter_sale or funding,
  // and whatever is left is treated as a person's permanent account. Each branch returns, so a new
  // kind needs its own branch before the last part or it is credited as a person's.
  return runServerTransaction(store, [&](ServerTransaction &tx) -> BankOutcome {
    const auto account = tx.get(QStringLiteral("walletAccounts/") + number);
    if (!account) return bankRefusal(404, QStringLiteral("No account has this number."));
    if (account->value(QStringLiteral("kind")).asString() == QLatin1String("business")) {
      // A business's provisioned number: the business wallet takes it, less the merchant fee.
      const QString businessId = account->value(QStringLiteral("businessId")).asString();
      // A business whose wallet is off gets the same answer as a number that does not exist.
      if (!business_wallet::isOn(tx, businessId)) return bankRefusal(404, QStringLiteral("No account has this number."));
      // The tally takes the gross amount, before any merchant fee, and covers both outcomes below:
      // a waiting sale being paid or a plain credit to the business.
      if (!takeFromDailyLimit(rails, tx, businessTally(businessId), amount)) return bankRefusal(429, limitReached);
      // The counter shows this number beside a waiting sale: the transfer of its amount pays that sale.
      const QString reference = newReference(QStringLiteral("BNK"));
      // Tried before the plain credit, and a match returns at once; falling through after a match
      // would credit the same transfer twice.
      if (const auto sale = counter::payOpenSaleByStandingAccount(store, tx, businessId, amount, systemAccount(bankClearing),
                                                                 sender, reference))
        return {200, QStringLiteral("Sent ") + nairaText(amount) + QStringLiteral(" to account ") + number + QLatin1Char('.'),
                reference, businessTally(businessId), amount};
      Ledger ledger(tx);
      business_wallet::Credit c;
      c.businessId = businessId;
      c.grossKobo = amount;
      c.from = systemAccount(bankClearing);
      c.kind = QStringLiteral("business_bank_transfer");
      c.reference = reference;
      c.channel = QStringLiteral("bank_transfer");
      c.counterparty = sender;
      c.description = QStringLiteral("Bank transfer from ") + sender;
      business_wallet::credit(ledger, tx, c);
      return {200, QStringLiteral("Sent ") + nairaText(amount) + QStringLiteral(" to account ") + number + QLatin1Char('.'),
              c.reference, businessTally(businessId), amount};
    }
    const QString uid = account->value(QStringLiteral("uid")).asString();
    const QString now = utcIsoNow();
    // The fields common to a one-off funding and a permanent account. Each of those branches adds
    // its own amount and reference before recording the row.
    kit::Map row{{"direction", "credit"}, {"type", "funding"},   {"status", cloud::wallet_status::completed},
                 {"senderName", sender},  {"counterpartyName", sender}, {"channel", "bank_transfer"},
                 {"description", QStringLiteral("Bank transfer from ") + sender},
                 {"createdAt", now},      {"completedAt", now}};
    // A counter sale's one-time account: the money goes to the business, and the sale turns paid.
    if (account->value(QStringLiteral("kind")).asString() == QLatin1String("counter_sale")) {
      const QString businessId = account->value(QStringLiteral("businessId")).asString();
      // Split into fits and take because the sale itself may still refuse the transfer. Counting
      // only after a 200 means a refused transfer uses up none of the day's limit.
      RailTally tally(rails, tx, businessTally(businessId));
      if (!tally.fits(amount)) return bankRefusal(429, limitReached);
      const counter::TransferIn in = counter::payCounterAccount(tx, *account, amount, sender);
      if (in.status != 200) return bankRefusal(in.status, in.message);
      tally.take(tx, amount);
      return {200, in.message, in.reference, businessTally(in.businessId), in.creditedKobo};
    }
    if (account->value(QStringLiteral("kind")).asString() == QLatin1String("funding")) {
      const QString reference = account->value(QStringLiteral("reference")).asString();
      const auto funding = tx.get(fundingsPath + reference);
      if (!funding) return bankRefusal(404, QStringLiteral("No account has this number."));
      // One-off means one transfer: after the first success the state is no longer pending, so a
      // second transfer to the same number stops here.
      if (funding->value(QStringLiteral("state")).asString() != QLatin1String("pending"))
        return bankRefusal(409, QStringLiteral("This funding account has already been used."));
      // The deadline itself still counts; the account is refused from one millisecond after
      // expiresAtMs.
      if (kit::Clock::nowMs() > funding->value(QStringLiteral("expiresAtMs")).asInt())
        return bankRefusal(410, QStringLiteral("This funding account has expired."));
      const qint64 payable = funding->value(QStringLiteral("payableKobo")).asInt();
      const qint64 credited = funding->value(QStringLiteral("amountKobo")).asInt();
      // The fee is derived, not stored separately for this use: payable 101400 less credited
      // 100000 gives 1400. The sender must send the full 101400; even 101399 is refused and
      // nothing is posted.
      const qint64 fee = payable - credited;
      if (amount != payable)
        return bankRefusal(400, QStringLiteral("This account takes exactly ") + nairaText(payable) + QStringLiteral(". Nothing was sent."));
      if (!takeFromDailyLimit(rails, tx, uid, credited)) return bankRefusal(429, limitReached);
      Ledger ledger(tx);
      // A one-time funding account is Flutterwave's: the transfer lands in the merchant float.
      QList<Posting> postings{{systemAccount(providers::flutterwaveFloat), -payable}, {walletAccount(uid), credited}};
      if (fee > 0) postings.append({systemAccount(fees), fee});
      ledger.post(QStringLiteral("bank_transfer_funding"), reference, postings, kit::Map{{"to", uid}});
      row.insert(QStringLiteral("amountKobo"), credited);
      row.insert(QStringLiteral("feeKobo"), fee);
      row.insert(QStringLiteral("reference"), reference);
      row.insert(QStringLiteral("fundingId"), reference);
      const QString transactionId = ledger.record(uid, row);
      // A transfer funding ends as completed, while a card funding ends as success. Code that
      // looks for paid fundings has to know both words.
      tx.update(fundingsPath + reference, kit::Map{{"state", "completed"}, {"creditedAt", now}, {"transactionId", transactionId}});
      return {200, QStringLiteral("Sent ") + nairaText(amount) + QStringLiteral(" to the funding account."), reference,
              uid, credited};
    }
    // A person's permanent number takes any amount and charges no fee here, so the wallet receives
    // exactly what was sent and the two postings cancel out.
    if (!takeFromDailyLimit(rails, tx, uid, amount)) return bankRefusal(429, limitReached);
    Ledger ledger(tx);
    const QString reference = newReference(QStringLiteral("BNK"));
    // A permanent account number pays into its owner's payout subaccount at Flutterwave.
    ledger.post(QStringLiteral("bank_transfer"), reference,
                {{systemAccount(providers::subaccountOf(uid)), -amount}, {walletAccount(uid), amount}}, kit::Map{{"to", uid}});
    providers::noteSubaccount(tx, uid);
    row.insert(QStringLiteral("amountKobo"), amount);
    row.insert(QStringLiteral("reference"), reference);
    ledger.record(uid, row);
    return {200, QStringLiteral("Sent ") + nairaText(amount) + QStringLiteral(" to account ") + number + QLatin1Char('.'),
            reference, uid, amount};
  });
}

Response bankSend(ApiContext &context, const Request &r) {
  const QString number = formValue(r, "accountNumber");
  if (!isAccountNumber(number)) return answer(r, 400, bankTitle, QStringLiteral("Enter a 10-digit account number."), bankForm());
  std::optional<qint64> amount;
  // A JSON number is converted directly; a JSON string or a form field goes through the text
  // parser. Both take naira and give kobo, so 1500 becomes 150000, and no value means the amount
  // was not usable.
  if (r.json.isMap() && r.json["amount"].isNumber()) amount = koboOfNaira(r.json["amount"]);
  else amount = koboOfNairaText(formValue(r, "amount"));
  if (!amount) return answer(r, 400, bankTitle, badAmount, bankForm());
  // The name is cut to 80 characters and replaced by a default when blank, since it is written
  // into the descriptions the recipient sees.
  QString sender = formValue(r, "senderName").left(80);
  if (sender.isEmpty()) sender = QStringLiteral("Local Bank Customer");
  const BankOutcome outcome = sendFromBank(*context.store, context.testRails, number, *amount, sender);
  if (outcome.status == 200)
    logCredit(context.testRails, r, QStringLiteral("bank"), outcome.uid, outcome.creditedKobo, outcome.reference);
  return answer(r, outcome.status, bankTitle, outcome.message, bankForm(), kit::Map{{"reference", outcome.reference}});
}

// The parameters are taken by value because the coroutine outlives the call that started it; a
// reference to the caller's id would dangle after the wait. QPointer turns null if the store is
// destroyed meanwhile, and the withdrawal then stays processing until settleDuePayouts picks it
// up.
kit::Task<void> settleLater(QPointer<Store> store, QString withdrawalId, qint64 delayMs) {
  auto waiting = kit::delay(std::chrono::milliseconds(delayMs));
  co_await waiting;
  if (store) settlePayout(*store, withdrawalId);
}

}  // namespace rails_detail

void registerRailPages(Router &router, ApiContext &context) {
  using namespace rails_detail;
  // The handlers keep these pointers, so the context and its store must outlive the router.
  // Handlers given only the store use the one set at registration, while the others read it from
  // the context on each request.
  ApiContext *ctx = &context;
  Store *store = context.store;
  router.add("GET", QStringLiteral("/rails/checkout/{reference}"), Access::Public,
             [store](const Request &r) { return checkoutPage(*store, r); });
  router.add("POST", QStringLiteral("/rails/checkout/{reference}/pay"), Access::Public,
             [ctx](const Request &r) { return payByCard(*ctx, r); });
  router.add("POST", QStringLiteral("/rails/checkout/{reference}/otp"), Access::Public,
             [ctx](const Request &r) { return confirmCode(*ctx, r); });
  router.add("GET", QStringLiteral("/rails/bank"), Access::Public, [](const Request &) {
    return Response::ofBytes(pageOf(bankTitle, bankForm()).toUtf8(), "text/html; charset=utf-8");
  });
  router.add("POST", QStringLiteral("/rails/bank/send"), Access::Public,
             [ctx](const Request &r) { return bankSend(*ctx, r); });
  registerRailSwitchPages(router, context);
}

void schedulePayout(Store *store, const QString &withdrawalId, qint64 delayMs) {
  kit::detach(rails_detail::settleLater(QPointer<Store>(store), withdrawalId, delayMs), QStringLiteral("wallet.payout"));
}

// May be called more than once for the same withdrawal, by a timer and by the sweep. The status
// test inside the transaction lets the first call settle it and makes later ones return without
// effect.
void settlePayout(Store &store, const QString &withdrawalId) {
  const QString path = QStringLiteral("walletWithdrawals/") + withdrawalId;
  // This and the payout switch are read once before the transaction starts, so the whole
  // settlement works from one answer to each.
  const QString providerNow = providers::payoutProvider(store);  // for a withdrawal from before the switch existed
  const QString told = payoutSwitch(store);
  runServerTransaction(store, [&](ServerTransaction &tx) {
    const auto withdrawal = tx.get(path);
    if (!withdrawal || withdrawal->value(QStringLiteral("status")).asString() != QLatin1String("processing")) return;
    const QString uid = withdrawal->value(QStringLiteral("uid")).asString();
    const QString reference = withdrawal->value(QStringLiteral("reference")).asString();
    const QString rowPath = QStringLiteral("walletTransactions/") + withdrawal->value(QStringLiteral("transactionId")).asString();
    const QString number = withdrawal->value(QStringLiteral("accountNumber")).asString();
    const qint64 amount = withdrawal->value(QStringLiteral("amountKobo")).asInt();
    const qint64 fee = withdrawal->value(QStringLiteral("feeKobo")).asInt();
    const QString now = utcIsoNow();
    Ledger ledger(tx);

    const bool ofBusiness = !withdrawal->value(QStringLiteral("businessId")).asString().isEmpty();
    // Tested before any reason to refuse, so with the switch on uncertain even an invalid account
    // number goes to review. The return comes before the hold is released, which keeps the money
    // reserved.
    if (number == reviewAccountNumber || told == QLatin1String("uncertain")) {
      // The money stays held: nobody knows yet whether it left, so a person decides.
      tx.update(path, kit::Map{{"status", "under_review"}, {"needsManualReview", true},
                               {"manualReviewReason", payoutUncertainReason}, {"flaggedAt", now},
                               {"lastProviderPayload", kit::Map{{"message", "Held for a manual review"}}}});
      // A business withdrawal has its history row in another collection, found by recordId instead
      // of transactionId; both kinds must show the same status as the withdrawal.
      if (ofBusiness)
        tx.update(QStringLiteral("businessWalletTransactions/") + withdrawal->value(QStringLiteral("recordId")).asString(),
                  kit::Map{{"status", "under_review"}});
      else
        tx.update(rowPath, kit::Map{{"status", "under_review"}});
      return;
    }
    // The first matching reason wins and an empty text means the payout succeeds, so each new
    // refusal must set a non-empty text.
    QString failure;
    if (number == invalidAccountNumber) failure = QStringLiteral("Invalid account number");
    else if (told == QLatin1String("fail")) failure = QStringLiteral("The bank refused this transfer");
    else if (amount > payoutLimitKobo) failure = QStringLiteral("Amount must be below NGN 500,000 per payout rule");
    // Business withdrawals take over here with the same verdict. This has to come before the hold
    // below, which is placed on a person's wallet by uid.
    if (ofBusiness) {
      business_withdrawals::settle(tx, withdrawalId, *withdrawal, failure, providerNow);
      return;
    }
    const qint64 total = amount + fee;
    // Lifts the whole reservation, amount plus fee, whichever way it ends. On success the posting
    // below takes the same total for real; on refusal the wallet has it free again.
    ledger.hold(uid, -total);
    if (failure.isEmpty()) {
      // Paid out of the provider the withdrawal was sent through, even after a switch.
      const QString sentThrough = withdrawal->value(QStringLiteral("provider")).asString();
      // For 200000 kobo with a fee of 2500, the wallet gets -202500, the provider's payout account
      // 200000 and the fees account 2500, which add up to zero. A withdrawal that names no
      // provider uses the current one.
      QList<Posting> postings{{walletAccount(uid), -total},
                              {systemAccount(providers::payoutSource(sentThrough.isEmpty() ? providerNow : sentThrough)), amount}};
      if (fee > 0) postings.append({systemAccount(fees), fee});
      ledger.post(QStringLiteral("withdrawal"), reference, postings, kit::Map{{"from", uid}, {"withdrawalId", withdrawalId}});
      tx.update(path, kit::Map{{"status", cloud::wallet_status::completed}, {"completedAt", now},
                               {"lastProviderPayload", kit::Map{{"status", "successful"}, {"message", "Transfer successful"}}}});
      // The balance is asked for after the posting, so the row shows what is left once this
      // withdrawal is taken.
      tx.update(rowPath, kit::Map{{"status", cloud::wallet_status::completed}, {"completedAt", now}, {"balanceAfterKobo", ledger.balance(uid)}});
      return;
    }
    // The rail refused: nothing was taken, the hold goes.
    tx.update(path, kit::Map{{"status", cloud::wallet_status::failed}, {"failedAt", now}, {"failureReason", failure},
                             {"lastProviderPayload", kit::Map{{"status", cloud::wallet_status::failed}, {"message", failure}}}});
    tx.update(rowPath, kit::Map{{"status", cloud::wallet_status::failed}, {"failedAt", now}});
  });
}

void settleDuePayouts(Store &store) {
  QuerySpec open;
  open.collectionPath = QStringLiteral("walletWithdrawals");
  open.filters.push_back(Filter::where(QStringLiteral("status"), FilterOp::Equal, QStringLiteral("processing")));
  const qint64 now = kit::Clock::nowMs();
  for (const Document &doc : store.query(open, Caller::serverRights())) {
    const qint64 due = doc.data.value(QStringLiteral("settleAfterMs")).asInt();
    // Overdue withdrawals are settled at once and the rest get a timer for the time remaining:
    // with now at 10000 and due at 12500, that is 2500 ms. Running the sweep again may set a
    // second timer, which is harmless because settlePayout checks the status.
    if (due <= now) settlePayout(store, doc.id());
    else schedulePayout(&store, doc.id(), due - now);
  }
}

}  // namespace cloud::local::wallet
