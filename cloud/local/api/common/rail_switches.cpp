/*
 * Serves the two simulator pages and gives the choice saved there to the code that settles
 * payments, through payoutSwitch() and billSwitch(). A POST goes through setSwitch(), which checks
 * the choice against a fixed list and stores it; the route then answers a JSON caller with JSON
 * and a browser with a page rendered anew from the store. Reading checks against the same list, so
 * a missing or unknown stored value acts as the list's first choice.
 */
#include "cloud/local/api/common/rail_switches.h"

#include <QUrlQuery>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/router.h"
#include "cloud/local/api/wallet_support.h"

using namespace Qt::StringLiterals;

namespace cloud::local::wallet {

namespace rail_switch_pages {

const QString switchesPath = u"testRailSwitches/"_s;
// The first entry is the default that switchOf() falls back to, so the order matters here and in
// the bill choices.
const QStringList payoutChoices{u"pay"_s, u"uncertain"_s, u"fail"_s};
const QStringList billChoices{u"deliver"_s, u"hold"_s, u"lost"_s, u"fail"_s};

// With no document `next` is empty, which is in neither list, so payouts give "pay" and bills
// "deliver". `choices` must not be empty, as first() needs an entry.
QString switchOf(Store &store, const QString &name, const QStringList &choices) {
  const auto doc = readDocument(store, switchesPath + name);
  const QString next = doc ? doc->value(u"next"_s).asString() : QString();
  return choices.contains(next) ? next : choices.first();
}

QString formField(const Request &r, const char *key) {
  if (r.json.isMap()) return r.json[key].asString().trimmed();
  QByteArray body = r.body;
  // Forms send a space as "+", which QUrlQuery leaves alone. Replacing it before the
  // percent-decoding keeps a real plus intact: "a+b%2Bc" becomes "a b+c".
  body.replace('+', ' ');
  return QUrlQuery(QString::fromUtf8(body)).queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded).trimmed();
}

// `title` is escaped here but `inner` goes in as markup, so callers must escape any stored text in
// it first. Both are filled by one arg() call, so a "%1" inside `inner` is not replaced in turn.
QString page(const QString &title, const QString &inner) {
  return u"<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title><style>"
         "body{font-family:sans-serif;max-width:36rem;margin:3rem auto;padding:0 1rem;color:#1b1b1f}"
         "button{font-size:1rem;padding:.4rem .8rem;margin:.2rem 0;background:#1f6feb;color:#fff;border:0;border-radius:6px}"
         "label{display:block;margin:.3rem 0}td{padding:.2rem .5rem;border-bottom:1px solid #ddd}.note{color:#555}"
         "</style></head><body><h1>%1</h1>%2</body></html>"_s.arg(title.toHtmlEscaped(), inner);
}

struct Choice {
  QString value, label;
};

// `action` and the choice values go into the markup unescaped, so they must stay fixed texts from
// the code; only the labels are escaped.
QString switchForm(const QString &action, const QString &current, const QList<Choice> &choices) {
  QString radios;
  for (const Choice &c : choices)
    radios += u"<label><input type=\"radio\" name=\"next\" value=\"%1\"%2> %3</label>"_s.arg(
        c.value, c.value == current ? u" checked"_s : QString(), c.label.toHtmlEscaped());
  return u"<form method=\"post\" action=\"%1\">%2<button type=\"submit\">Save</button></form>"_s.arg(action, radios);
}

// The payments still waiting in `collection`, newest first, as table rows.
QString waiting(Store &store, const QString &collection) {
  QuerySpec spec;
  spec.collectionPath = collection;
  // A payment leaves the list as soon as its status is anything but "processing".
  spec.filters.push_back(Filter::where(u"status"_s, FilterOp::Equal, u"processing"_s));
  QString rows;
  for (const Document &d : store.query(spec, Caller::serverRights()))
    rows += u"<tr><td>%1</td><td>%2</td></tr>"_s.arg(d.data.value(u"reference"_s).asString().toHtmlEscaped(),
                                                    nairaText(d.data.value(u"amountKobo"_s).asInt()));
  return rows.isEmpty() ? u"<p class=\"note\">Nothing is under way.</p>"_s : u"<table>"_s + rows + u"</table>"_s;
}

// Each value must also stand in payoutChoices: setSwitch() refuses one that does not, and a choice
// without a label here cannot be picked on the page. The same holds for billLabels and
// billChoices.
const QList<Choice> payoutLabels{{u"pay"_s, u"Pay out the next withdrawals"_s},
                                 {u"uncertain"_s, u"Leave the next withdrawals uncertain (held for a review)"_s},
                                 {u"fail"_s, u"Refuse the next withdrawals"_s}};
const QList<Choice> billLabels{{u"deliver"_s, u"Deliver the next bills"_s},
                               {u"hold"_s, u"Hold the next bills (the vendor says it is still processing)"_s},
                               {u"lost"_s, u"Hold the next bills (the vendor has no record of them)"_s},
                               {u"fail"_s, u"Refuse the next bills (refunded at once)"_s}};

QString payoutPage(Store &store) {
  return page(u"Talvik payout simulator"_s,
              switchForm(u"/rails/payouts/switch"_s, payoutSwitch(store), payoutLabels) +
                  u"<h2>Withdrawals under way</h2>"_s + waiting(store, u"walletWithdrawals"_s));
}

QString billPage(Store &store) {
  return page(u"Talvik bill vendors simulator"_s,
              switchForm(u"/rails/bills/switch"_s, billSwitch(store), billLabels) + u"<h2>Bills under way</h2>"_s +
                  waiting(store, u"billPayments"_s));
}

// `html` is the page a browser gets back, with status 400, when the choice is not in the list;
// nothing is stored then. A JSON caller gets the choices spelled out instead, such as "Choose one
// of: pay, uncertain, fail."
Response setSwitch(Store &store, const Request &r, const QString &name, const QStringList &choices, const QString &html) {
  const QString next = formField(r, "next");
  if (!choices.contains(next)) {
    if (r.json.isMap()) return refusal(400, u"Choose one of: "_s + choices.join(u", "_s) + u'.');
    return Response::ofBytes(html.toUtf8(), "text/html; charset=utf-8", 400);
  }
  mergeDocument(store, switchesPath + name, kit::Map{{"next", next}, {"changedAt", utcIsoNow()}});
  // Success is answered as JSON even to a form; the route swaps in the page for browsers.
  return Response::ofJson(kit::Map{{"status", true}, {"next", next}});
}

}  // namespace rail_switch_pages

QString payoutSwitch(Store &store) {
  return rail_switch_pages::switchOf(store, u"payouts"_s, rail_switch_pages::payoutChoices);
}

QString billSwitch(Store &store) { return rail_switch_pages::switchOf(store, u"bills"_s, rail_switch_pages::billChoices); }

void registerRailSwitchPages(Router &router, ApiContext &context) {
  using namespace rail_switch_pages;
  // The handlers keep this pointer rather than `context`, so the store must live as long as the
  // router can call them.
  Store *store = context.store;
  const auto html = [](const QString &text) { return Response::ofBytes(text.toUtf8(), "text/html; charset=utf-8"); };
  router.add("GET", u"/rails/payouts"_s, Access::Public, [store, html](const Request &) { return html(payoutPage(*store)); });
  router.add("GET", u"/rails/bills"_s, Access::Public, [store, html](const Request &) { return html(billPage(*store)); });
  router.add("POST", u"/rails/payouts/switch"_s, Access::Public, [store, html](const Request &r) {
    // The page passed in is rendered before the save and so shows the old choice, which suits a
    // refusal.
    Response saved = setSwitch(*store, r, u"payouts"_s, payoutChoices, payoutPage(*store));
    // After a successful form post the page is rendered again, so that the new choice is the one
    // checked; JSON answers and refusals pass through as they are.
    return r.json.isMap() || saved.status != 200 ? saved : html(payoutPage(*store));
  });
  router.add("POST", u"/rails/bills/switch"_s, Access::Public, [store, html](const Request &r) {
    Response saved = setSwitch(*store, r, u"bills"_s, billChoices, billPage(*store));
    return r.json.isMap() || saved.status != 200 ? saved : html(billPage(*store));
  });
}

}  // namespace cloud::local::wallet
