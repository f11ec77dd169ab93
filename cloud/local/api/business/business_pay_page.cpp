// The payment link's page, /pay/{businessId}: what the product web site serves to anyone paying a
// business by card or bank transfer, here as a stand-in beside the test rails. The card result is the
// processor simulator's (the test cards), never the payer's word; each checkout credits once.

#include <QUrlQuery>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/api/common/business_wallet.h"
#include "cloud/local/api/router.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/common/wallet_rails.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/api/common/web_visits.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace business_pay_page {

const QString checkoutsPath = u"payLinkCheckouts/"_s;

// Reads a field from a JSON body or, failing that, from a submitted form. Forms send a space as
// "+", which QUrlQuery leaves alone, so it is replaced before decoding; a real plus arrives as %2B
// and survives. "Ada+Obi%2BCo" becomes "Ada Obi+Co".
QString payField(const Request &r, const char *key) {
  if (r.json.isMap()) return r.json[key].asString().trimmed();
  QByteArray body = r.body;
  body.replace('+', ' ');
  return QUrlQuery(QString::fromUtf8(body)).queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded).trimmed();
}

// The title is escaped here but inner goes in as it stands, so callers must escape whatever a user
// wrote before passing it. Both are filled in by one arg call, so a "%2" within the title is not
// taken for a placeholder.
QString payPage(const QString &title, const QString &inner) {
  return u"<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title><style>"
         "body{font-family:sans-serif;max-width:28rem;margin:3rem auto;padding:0 1rem;color:#1b1b1f}"
         "input,button{font-size:1rem;padding:.5rem;margin:.25rem 0;width:100%;box-sizing:border-box}"
         "button{background:#0e4d4a;color:#fff;border:0;border-radius:6px}.note{color:#555;font-size:.9rem}"
         "</style></head><body><h1>%1</h1>%2</body></html>"_s.arg(title.toHtmlEscaped(), inner);
}

// Callers that sent JSON get JSON, the rest get a page with the same status code. The extra fields
// appear only in the JSON.
Response payAnswer(const Request &r, int status, const QString &title, const QString &message, const kit::Map &extra = {}) {
  if (r.json.isMap()) {
    kit::Map body{{"status", status == 200}, {"message", message}};
    for (const auto &e : extra) body.insert(e.key, e.value);
    return Response::ofJson(body, status);
  }
  return Response::ofBytes(payPage(title, u"<p>"_s + message.toHtmlEscaped() + u"</p>"_s).toUtf8(),
                           "text/html; charset=utf-8", status);
}

struct PayableState {
  bool open = false;
  QString name;
  QString accountNumber;
};

// A link is open only when two documents agree: the profile is verified and the wallet has a
// consent time. Otherwise the state comes back closed with empty names. An open business may still
// lack an account number, and the page then leaves out the bank transfer line.
PayableState payableOf(Store &store, const QString &businessId) {
  PayableState state;
  if (!business::isWellFormedId(businessId)) return state;
  const auto profile = readDocument(store, u"businessProfiles/"_s + businessId);
  const auto wallet = readDocument(store, u"businesses/"_s + businessId);
  if (!profile || profile->value(u"status"_s).asString() != u"verified"_s) return state;
  if (!wallet || wallet->value(u"consentedAt"_s).asString().isEmpty()) return state;
  state.open = true;
  state.name = profile->value(u"businessName"_s).asString().trimmed();
  if (state.name.isEmpty()) state.name = u"Talvik business"_s;
  state.accountNumber = wallet->value(u"virtualAccount"_s).asMap().value(u"accountNumber"_s).asString();
  return state;
}

const QString notActive = u"This payment link is not active."_s;

// The page: a checkout of its own (the one payment its form may make), the amount fixed by the link
// or typed, and the business's account number for a bank transfer.
Response showPage(Store &store, const Request &r) {
  const QString businessId = r.param(u"businessId"_s);
  const PayableState payable = payableOf(store, businessId);
  if (!payable.open) return payAnswer(r, 404, u"Talvik payment"_s, notActive);
  // Empty when the link gives no usable amount, and the payer then types one. A link with
  // amount=1500 fixes 150000 kobo.
  const auto fixed = wallet::koboOfNairaText(r.queryValue(u"amount"_s));
  const QString purpose = r.queryValue(u"for"_s).left(120);
  const QString reference = wallet::newReference(u"PLK"_s);
  kit::Map checkout{{"businessId", businessId}, {"state", "pending"}, {"purpose", purpose}, {"createdAt", utcIsoNow()}};
  // A fixed amount is kept with the checkout on the server, not in the form, so payByCard takes it
  // from there and the payer cannot alter it.
  if (fixed) checkout.insert(u"amountKobo"_s, *fixed);
  // Every view of the page stores a new pending checkout, so reloading gives a fresh one, and
  // views that never lead to a payment leave theirs pending.
  mergeDocument(store, checkoutsPath + reference, checkout);
  if (r.json.isMap() || r.header("accept").contains("application/json"))
    return Response::ofJson(kit::Map{{"status", true}, {"checkout", reference}, {"businessName", payable.name},
                                     {"accountNumber", payable.accountNumber}});
  // The name and the purpose are escaped here because payPage does not do it for inner; the
  // purpose comes straight from the link.
  QString inner = u"<p>Pay <b>%1</b>%2.</p>"_s.arg(payable.name.toHtmlEscaped(),
                                                    purpose.isEmpty() ? QString() : u" for "_s + purpose.toHtmlEscaped());
  inner += u"<form method=\"post\" action=\"/pay/%1/card\"><input type=\"hidden\" name=\"checkout\" value=\"%2\">"_s.arg(
      QString::fromLatin1(QUrl::toPercentEncoding(businessId)), reference);
  if (fixed) inner += u"<p>Amount: <b>%1</b></p>"_s.arg(wallet::nairaText(*fixed));
  else inner += u"<label>Amount in naira<input name=\"amount\" inputmode=\"decimal\"></label>"_s;
  inner += u"<label>Your name<input name=\"payerName\"></label><label>Card number<input name=\"card\" "
           "inputmode=\"numeric\" autocomplete=\"off\"></label><button type=\"submit\">Pay by card</button></form>"_s;
  inner += u"<p class=\"note\">Test cards: %1 succeeds, %2 is declined.</p>"_s.arg(wallet::cardSucceeds, wallet::cardDeclined);
  if (!payable.accountNumber.isEmpty())
    inner += u"<p>Or transfer from any bank to <b>%1</b> (%2).</p>"_s.arg(payable.accountNumber, wallet::localBankName);
  return Response::ofBytes(payPage(u"Talvik payment"_s, inner).toUtf8(), "text/html; charset=utf-8");
}

// The checkout's state guards the payment: pending may move to paid or declined, and nothing here
// moves it back. Reading the state, crediting the business and marking it paid share one
// transaction, so a form sent twice finds the checkout paid the second time and gets a 409.
Response payByCard(Store &store, const TestRails &rails, const Request &r) {
  const QString title = u"Talvik payment"_s;
  const QString businessId = r.param(u"businessId"_s);
  const QString reference = payField(r, "checkout");
  // Both ids become parts of document paths, so their form is checked before any read.
  if (!business::isWellFormedId(businessId) || !business::isWellFormedId(reference))
    return payAnswer(r, 404, title, notActive);
  const QString card = payField(r, "card").remove(u' ');
  QString payer = payField(r, "payerName").left(80);
  if (payer.isEmpty()) payer = u"Card payer"_s;
  // A JSON amount may be a number or text, while a form can only send text. Either way it ends up
  // in kobo, or empty when it cannot be read.
  const std::optional<qint64> typed = r.json.isMap() && r.json["amount"].isNumber() ? wallet::koboOfNaira(r.json["amount"])
                                                                                   : wallet::koboOfNairaText(payField(r, "amount"));
  qint64 credited = 0;
  Response paid = runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    // Set back at the start of each run, so a body that runs again does not carry over the amount
    // of an earlier attempt.
    credited = 0;
    const auto checkout = tx.get(checkoutsPath + reference);
    // The checkout must belong to the business in the address, or a reference from one page could
    // be used to pay another.
    if (!checkout || checkout->value(u"businessId"_s).asString() != businessId)
      return payAnswer(r, 404, title, u"This payment does not exist."_s);
    if (checkout->value(u"state"_s).asString() != u"pending"_s)
      return payAnswer(r, 409, title, u"This payment is already "_s + checkout->value(u"state"_s).asString() + u"."_s,
                       kit::Map{{"reference", reference}});
    // Checked again because the business may have stopped taking payments since the page was
    // shown.
    if (!business_wallet::isOn(tx, businessId)) return payAnswer(r, 404, title, notActive);
    // The amount fixed by the link wins over anything typed. With neither, the 0 fails the next
    // check and the checkout stays pending.
    const qint64 amount = checkout->contains(u"amountKobo"_s) ? checkout->value(u"amountKobo"_s).asInt() : typed.value_or(0);
    if (amount <= 0) return payAnswer(r, 400, title, wallet::badAmount);
    if (card == wallet::cardDeclined) {
      // A decline closes this checkout for good, so another try needs a new page. A number that is
      // neither test card changes nothing, and the same form can be sent again.
      tx.update(checkoutsPath + reference, kit::Map{{"state", "declined"}, {"declinedAt", utcIsoNow()}});
      return payAnswer(r, 402, title, u"Your card was declined. No money was taken."_s);
    }
    if (card != wallet::cardSucceeds) return payAnswer(r, 400, title, u"Use one of the test cards."_s);
    // Comes after the card checks, so a declined or unknown card uses up none of the business's
    // daily limit.
    if (!wallet::takeFromDailyLimit(rails, tx, wallet::businessTally(businessId), amount))
      return payAnswer(r, 429, title, wallet::limitReached);
    wallet::Ledger ledger(tx);
    business_wallet::Credit c;
    c.businessId = businessId;
    c.grossKobo = amount;
    // The money comes out of the card clearing account, which gives the credit its other side in
    // the ledger. The checkout's reference goes on the entry too, so the two can be matched.
    c.from = wallet::systemAccount(wallet::cardClearing);
    c.kind = u"business_payment_link"_s;
    c.reference = reference;
    c.channel = u"payment_link"_s;
    c.counterparty = payer;
    const QString purpose = checkout->value(u"purpose"_s).asString();
    c.description = purpose.isEmpty() ? u"Payment link"_s : purpose;
    business_wallet::credit(ledger, tx, c);
    // The amount is written back because a typed one was not in the checkout until now.
    tx.update(checkoutsPath + reference, kit::Map{{"state", "paid"}, {"amountKobo", amount}, {"paidAt", utcIsoNow()}});
    credited = amount;
    return payAnswer(r, 200, title, u"Payment successful. "_s + business_wallet::nameOf(tx, businessId) + u" has been paid."_s,
                     kit::Map{{"reference", reference}, {"amountKobo", amount}});
  });
  // Logged after the transaction and only when money moved, so refusals and abandoned attempts
  // leave no credit line.
  if (credited > 0) wallet::logCredit(rails, r, u"payment link"_s, wallet::businessTally(businessId), credited, reference);
  return paid;
}

}  // namespace business_pay_page

void registerBusinessPayPage(Router &router, ApiContext &context) {
  Store *store = context.store;
  router.add("GET", u"/pay/{businessId}"_s, Access::Public,
             web_visits::counted(store, [store](const Request &r) { return business_pay_page::showPage(*store, r); }));
  // This points into the context itself, so the context must outlive the router's handlers. Both
  // routes are public because a payer needs no account, and only the page view is wrapped in the
  // visit counter.
  const TestRails *rails = &context.testRails;
  router.add("POST", u"/pay/{businessId}/card"_s, Access::Public,
             [store, rails](const Request &r) { return business_pay_page::payByCard(*store, *rails, r); });
}

}  // namespace cloud::local
