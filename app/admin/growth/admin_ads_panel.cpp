/*
 * Turns the synced figures of an ads campaign into a panel and keeps it current. `AdsCampaignSlot`
 * listens to two Firestore sources, a summary document and the daily documents from a start date
 * onwards, and draws only when both have answered. Each change builds a whole new panel through
 * `adsCampaignPanel`, which adds up the days and works out rates and costs from the totals.
 * Amounts stay in millionths of the currency unit until they are turned into text.
 */
#include "app/admin/growth/admin_ads_panel.h"

#include <QDate>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/admin/admin_dates.h"
#include "app/admin/console/admin_console_views.h"
#include "app/common/app_cloud.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace admin_insights {

namespace ads_panel {

// Fixed, so that separators and day names don't change with the device's language.
const QLocale english(QLocale::English, QLocale::UnitedStates);

// A value that is not a number counts as 0.
double numberOf(const kit::Map &m, const QString &key) {
  const kit::Value &v = m.value(key);
  // Infinity and NaN are refused too: one of them would spoil the whole sum, and converting it to
  // an integer later is undefined.
  return v.isNumber() && std::isfinite(v.toDouble()) ? v.toDouble() : 0.0;
}

kit::Map mapOf(const kit::Map &m, const QString &key) {
  const kit::Value &v = m.value(key);
  return v.isMap() ? v.toMap() : kit::Map{};
}

QString textOf(const kit::Map &m, const QString &key) {
  const kit::Value &v = m.value(key);
  return v.isString() ? v.toString() : QString();
}

// Accepts a Firestore timestamp or an ISO text. Anything else gives none, and the panel then
// leaves out its "Updated" note.
std::optional<QDateTime> timeOf(const kit::Map &m, const QString &key) {
  const kit::Value &v = m.value(key);
  if (v.isTimestamp()) return v.toTimestamp().toDateTimeUtc();
  if (v.isString()) return kit::parseIsoInstant(v.toString().trimmed());
  return std::nullopt;
}

struct Money {
  QString currency;

  QString symbol() const {
    static const QHash<QString, QString> symbols{{u"USD"_s, u"$"_s}, {u"NGN"_s, u"₦"_s}, {u"EUR"_s, u"€"_s},
                                                 {u"GBP"_s, u"£"_s}, {u"JPY"_s, u"¥"_s}, {u"INR"_s, u"₹"_s}};
    // A currency without an entry is shown by its own code, directly before the figure.
    return symbols.value(currency, currency);
  }
  QString of(double amount) const {
    // The sign is taken off here and put before the symbol, so minus five dollars reads "-$5.00"
    // and not "$-5.00".
    const QString figure = english.toString(std::abs(amount), 'f', 2);
    return (amount < 0 ? u"-"_s : QString()) + symbol() + figure;
  }
  QString ofMicros(double micros) const { return of(micros / 1'000'000.0); }
  // The spend per unit; "-" below one unit.
  QString per(double spendMicros, qint64 units) const { return units < 1 ? u"-"_s : ofMicros(spendMicros / double(units)); }
};

// A share in percent: 3 of 40 gives "7.5%". With a base below one there is nothing to compare
// with, so it shows "-".
QString rate(qint64 count, qint64 base) {
  if (base < 1) return u"-"_s;
  return QString::number(double(count) * 100.0 / double(base), 'f', 1) + u'%';
}

// Thousands separators and up to three decimals.
QString amountText(double v) {
  QString t = english.toString(v, 'f', 3);
  // Zeros are cut only after a decimal point: "1,234.500" becomes "1,234.5" and "12.000" becomes
  // "12". Without this test a whole number such as "100" could lose its own zeros.
  if (t.contains(u'.')) {
    while (t.endsWith(u'0')) t.chop(1);
    if (t.endsWith(u'.')) t.chop(1);
  }
  return t;
}

QString dayLabel(const QString &date) {
  const QDate d = QDate::fromString(date, admin_dates::isoDay);
  // A date that can't be parsed is shown as it came, so the day's row keeps a label.
  return d.isValid() ? english.toString(d, admin_dates::weekdayDayMonth) : date;
}

QLabel *tintedNote(const QString &text, QWidget *parent) {
  auto *note = new QLabel(text, parent);
  note->setObjectName(u"adsDecision"_s);
  note->setWordWrap(true);
  const QColor c = admin_console::brandBlue;
  note->setStyleSheet(u"QLabel#adsDecision{background:rgba(%1,%2,%3,0.08);border-radius:10px;padding:10px 12px;}"_s
                          .arg(c.red())
                          .arg(c.green())
                          .arg(c.blue()));
  return note;
}

}  // namespace ads_panel

InsightsPanel *adsCampaignPanel(const kit::Map &summary, const QList<kit::Map> &dayDocs, int period, QWidget *parent) {
  const kit::Map status = ads_panel::mapOf(summary, u"status"_s);
  // Also the case when the summary document doesn't exist, since the slot then passes an empty
  // map.
  if (status.isEmpty()) {
    auto *panel = new InsightsPanel(u"campaign"_s, u"Google Ads campaign"_s, u"Not connected yet"_s, parent);
    panel->body()->addWidget(smallText(
        u"The ads sync has not completed a run yet. Figures appear here within 15 minutes of the first one."_s, panel));
    return panel;
  }
  const QString currency = ads_panel::textOf(status, u"currency"_s).trimmed();
  const ads_panel::Money money{currency.isEmpty() ? u"USD"_s : currency};
  auto *panel = new InsightsPanel(
      u"campaign"_s, u"Google Ads campaign"_s,
      u"Account %1 · last %2 days · synced every 15 minutes"_s.arg(ads_panel::textOf(status, u"customerId"_s)).arg(period), parent);
  if (const auto ok = ads_panel::timeOf(status, u"lastOkAt"_s)) panel->setTrailing(u"Updated "_s + ok->toLocalTime().toString(admin_dates::hoursMinutes));

  QList<kit::Map> days = dayDocs;
  // Newest day first. The dates are compared as text, which matches their order in time as long as
  // they are written year, month, day.
  std::stable_sort(days.begin(), days.end(),
                   [](const kit::Map &a, const kit::Map &b) { return ads_panel::textOf(a, u"date"_s) > ads_panel::textOf(b, u"date"_s); });
  double spend = 0;
  double sums[9] = {};
  // The positions matter: `total(0)` to `total(8)` below pick the sums by the same order, so a new
  // or moved name must change in both places.
  static const QString counted[9] = {u"impressions"_s, u"clicks"_s,     u"installs"_s,     u"adSignups"_s,  u"adVerified"_s,
                                     u"adAccounts"_s,  u"adFunded"_s,   u"otherSignups"_s, u"otherFunded"_s};
  QList<std::pair<QString, double>> conversions;
  // Matches a date and time at the end of an action's name. With it removed, actions that differ
  // only in that stamp are added up as one row.
  static const QRegularExpression stamped(u"\\s+\\d{4}-\\d{2}-\\d{2}T[\\d:.]+$"_s);
  for (const kit::Map &d : days) {
    spend += ads_panel::numberOf(d, u"spendMicros"_s);
    for (int i = 0; i < 9; ++i) sums[i] += ads_panel::numberOf(d, counted[i]);
    for (const auto &e : ads_panel::mapOf(d, u"conversionsByAction"_s)) {
      const QString action = QString(e.key).remove(stamped);
      const double value = e.value.isNumber() && std::isfinite(e.value.toDouble()) ? e.value.toDouble() : 0.0;
      auto at = std::find_if(conversions.begin(), conversions.end(), [&](const auto &c) { return c.first == action; });
      // A list instead of a hash keeps the actions in the order they were first met, which the
      // stable sort below then uses for equal sums.
      if (at == conversions.end()) conversions.append({action, value});
      else at->second += value;
    }
  }
  const auto total = [&](int i) { return qint64(sums[i]); };
  const qint64 impressions = total(0), clicks = total(1), installs = total(2), adSignups = total(3), adVerified = total(4),
               adAccounts = total(5), adFunded = total(6), otherSignups = total(7), otherFunded = total(8);

  QVBoxLayout *body = panel->body();
  const QString lastError = ads_panel::textOf(status, u"lastError"_s);
  if (!lastError.isEmpty()) body->addWidget(smallText(u"Google did not answer the latest sync: "_s + lastError, panel));

  auto *cards = new StatRow(panel, 2);
  cards->setTileRatios(1.45, 1.6);
  cards->add(new StatCard(u"Money spent"_s, 0, u"payments"_s, admin_console::brandBlue, money.ofMicros(spend)));
  cards->add(new StatCard(u"Impressions"_s, impressions, u"visibility"_s, admin_console::green));
  cards->add(new StatCard(u"Clicks"_s, clicks, u"ads_click"_s, admin_console::amber));
  cards->add(new StatCard(u"Installs (Google)"_s, installs, u"install_mobile"_s, admin_console::blue));
  body->addWidget(cards);

  body->addWidget(new DetailRow(u"Click-through rate"_s, ads_panel::rate(clicks, impressions), panel));
  body->addWidget(new DetailRow(u"Cost per click"_s, money.per(spend, clicks), panel));
  body->addWidget(new DetailRow(u"Cost per install"_s, money.per(spend, installs), panel));
  body->addWidget(new DetailRow(u"Cost per ad sign-up"_s, money.per(spend, adSignups), panel));
  body->addWidget(new DetailRow(u"Cost per funded ad account"_s, money.per(spend, adFunded), panel));

  body->addWidget(thinDivider(panel));
  auto *signups = new ListSection(u"Sign-ups from ads"_s,
                                  {{u"Signed up"_s, QString::number(adSignups)},
                                   {u"Verified"_s, QString::number(adVerified)},
                                   {u"Got an account number"_s, QString::number(adAccounts)},
                                   {u"Received money"_s, u"%1 (%2)"_s.arg(adFunded).arg(ads_panel::rate(adFunded, adSignups))},
                                   {u"Everyone else signed up"_s, u"%1 · %2 received money"_s.arg(otherSignups).arg(otherFunded)}},
                                  true, {}, panel);
  signups->content()->addWidget(smallText(
      u"An account counts as from an ad when its Android install carried Google's click id. Until build 229 most Android sign-ups lost it, so this undercounts against Google's installs."_s,
      signups));
  body->addWidget(signups);

  body->addWidget(thinDivider(panel));
  // Largest first; this can only be done once all days are added up.
  std::stable_sort(conversions.begin(), conversions.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
  QList<std::pair<QString, QString>> conversionRows;
  for (const auto &[action, sum] : conversions) conversionRows.append({action, ads_panel::amountText(sum)});
  body->addWidget(new ListSection(u"Conversions Google counted"_s, conversionRows, false, u"None in this period."_s, panel));

  body->addWidget(thinDivider(panel));
  QList<std::pair<QString, QString>> dayRows;
  for (const kit::Map &d : days) {
    const double daySpend = ads_panel::numberOf(d, u"spendMicros"_s);
    const qint64 daySignups = qint64(ads_panel::numberOf(d, u"adSignups"_s));
    // A day with neither spend nor ad sign-ups gets no row, even if it had clicks or installs.
    // Those still count in the totals above.
    if (daySpend <= 0 && daySignups <= 0) continue;
    dayRows.append({ads_panel::dayLabel(ads_panel::textOf(d, u"date"_s)), u"%1 · %2 clicks · %3 installs · %4 sign-ups"_s.arg(money.ofMicros(daySpend))
                                                         .arg(qint64(ads_panel::numberOf(d, u"clicks"_s)))
                                                         .arg(qint64(ads_panel::numberOf(d, u"installs"_s)))
                                                         .arg(daySignups)});
  }
  body->addWidget(new ListSection(u"By day"_s, dayRows, false, u"No spend in this period."_s, panel));

  const QString reason = ads_panel::textOf(ads_panel::mapOf(summary, u"decision"_s), u"reason"_s);
  if (!reason.isEmpty()) {
    body->addWidget(thinDivider(panel));
    body->addWidget(ads_panel::tintedNote(u"Last 14 days: "_s + reason, panel));
  }
  return panel;
}

// Shows the loading text first, then starts both listeners. Without a Firestore client neither
// starts, and that text stays.
AdsCampaignSlot::AdsCampaignSlot(int period, QWidget *parent) : PanelSlot(parent), days(period) {
  setObjectName(u"adsCampaignSlot"_s);
  showLoading(u"Loading the ads campaign..."_s);
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) return;
  summaryStream = db->doc(u"platformConfig/ads"_s)
                      .snapshots()
                      .listen(
                          this,
                          [this](const cloud::DocumentSnapshot &snap) {
                            // A missing document counts as an answer: the empty map lets `render`
                            // go on and show the panel for a campaign that is not connected.
                            summary = snap.exists() ? snap.data() : kit::Map{};
                            summaryError = nullptr;
                            render();
                          },
                          [this](std::exception_ptr e) {
                            summaryError = e;
                            render();
                          },
                          {});
  openDays();
}

void AdsCampaignSlot::setPeriod(int period) {
  // The same period again would only reopen an identical query.
  if (period == days) return;
  days = period;
  openDays();
  render();
}

void AdsCampaignSlot::openDays() {
  // Days are counted one hour ahead of UTC, and today is one of them, hence `days - 1`. With 7
  // days at 23:30 UTC on the 10th, the shifted clock reads 00:30 on the 11th, and six days back
  // gives the 5th: the 5th to the 11th are seven dates. The ISO text can be compared with the
  // stored dates as text.
  from = kit::Clock::nowUtc().addSecs(3600 - qint64(days - 1) * 86400).date().toString(Qt::ISODate);
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) return;
  // An error of the previous query must not hide the answer to this one.
  daysError = nullptr;
  daysStream = db->collection(u"adsDaily"_s)
                   .where(u"date"_s, u">="_s, from)
                   .snapshots()
                   .listen(
                       this,
                       [this](const cloud::QuerySnapshot &snap) {
                         QList<kit::Map> docs;
                         for (const auto &doc : snap.docs()) docs << doc.data();
                         // Each snapshot carries the full result of the query, so the list is
                         // replaced and not added to.
                         dayDocs = docs;
                         daysError = nullptr;
                         render();
                       },
                       [this](std::exception_ptr e) {
                         daysError = e;
                         render();
                       },
                       {});
}

void AdsCampaignSlot::render() {
  // An error from either source hides the figures, even when older ones are at hand; the summary's
  // error is shown first. Each listener clears its own error at its next answer, and the panel
  // comes back.
  if (summaryError || daysError) {
    showError(summaryError ? summaryError : daysError, u"Could not load the ads campaign"_s);
    return;
  }
  if (!summary || !dayDocs) return;  // the loading state until both have answered
  // A live update keeps the sections as the reader left them.
  QHash<QString, bool> open;
  // Read before the new panel replaces the old one. Sections are matched by title, so titles must
  // be unique within the panel; a section that wasn't there before keeps its own starting state.
  if (QWidget *shown = current())
    for (const ListSection *section : shown->findChildren<ListSection *>()) open.insert(section->title(), section->isOpen());
  InsightsPanel *next = adsCampaignPanel(*summary, *dayDocs, days);
  for (ListSection *section : next->findChildren<ListSection *>())
    if (open.contains(section->title())) section->setOpen(open.value(section->title()));
  showPanel(next);
}

}  // namespace admin_insights
