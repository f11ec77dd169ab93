/*
 * Turns the growth page's records into panels and keeps the sign-up geography up to date. The
 * panel functions read a finished record and build a card of tiles, label rows and collapsible
 * lists. They keep no link to the record, so new figures mean a new panel. Two pieces stay active
 * after they are built: a pool balance row, whose button runs the withdrawal dialog and then calls
 * back to its owner, and the geography slot, which redraws itself on each value of a watched
 * stream. Amounts arrive in kobo and are formatted as they are drawn.
 */
#include "app/admin/growth/admin_insights_panels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/admin/admin_dates.h"
#include "app/admin/admin_service.h"
#include "app/admin/console/admin_console_views.h"
#include "app/admin/console/admin_dashboard_records.h"
#include "app/admin/growth/admin_growth_records.h"
#include "app/admin/pool_withdraw_dialog.h"
#include "kit/completer.h"
#include "kit/task.h"

using namespace Qt::StringLiterals;

namespace admin_insights {

namespace {

// The palette repeats after four: indexes 0 and 4 both give the brand blue. The array is filled on
// the first call, so it does not read the shared colours during start-up.
QColor accent(int i) {
  static const QColor colours[] = {admin_console::brandBlue, admin_console::green, admin_console::amber, admin_console::blue};
  return colours[i % 4];
}

// Colours follow a tile's position in the list, not its meaning, so moving an entry changes its
// accent as well as its place.
StatRow *statRow(QWidget *parent, const QList<std::tuple<QString, qint64, QString>> &cards) {
  auto *row = new StatRow(parent);
  int i = 0;
  for (const auto &[label, value, icon] : cards) row->add(new StatCard(label, value, icon, accent(i++)));
  return row;
}

// Largest count first; equal counts keep their order.
QList<std::pair<QString, qint64>> largestFirst(QList<std::pair<QString, qint64>> counts) {
  // A plain sort could swap entries with equal counts. With a 3, b 7, c 3 the result is b, a, c.
  // The list is taken by value, so the caller's record keeps its own order.
  std::stable_sort(counts.begin(), counts.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
  return counts;
}

// Without a time this gives an empty string, which leaves the trailing text blank. A time is
// converted to the viewer's time zone before it is formatted.
QString updatedText(const std::optional<QDateTime> &at) {
  return at ? u"Updated "_s + at->toLocalTime().toString(admin_dates::hoursMinutes) : QString();
}

// Pairs the key under which a count is looked up in the record with the text shown beside it.
struct FunnelStep {
  const char *key;
  const char *label;
};

// The order here is the order of the rows on the panel. The leading spaces in two labels set them
// under the introduction row as its outcomes. A key must match the record's key exactly, since it
// is passed unchanged to both step() and adStep().
const FunnelStep funnelSteps[] = {{"intro_seen", "Saw the introduction"},
                                  {"intro_skipped", "  skipped it"},
                                  {"intro_done", "  finished it"},
                                  {"form_signup", "Saw \"create account\""},
                                  {"form_signin", "Saw \"sign in\""},
                                  {"try_google", "Tapped Google"},
                                  {"try_apple", "Tapped Apple"},
                                  {"try_password_signup", "Tried to create with a password"},
                                  {"try_password_signin", "Tried to sign in with a password"},
                                  {"failed", "Got an error"},
                                  {"signed_up", "Created an account"},
                                  {"signed_in", "Signed in to an existing account"}};

}  // namespace

// Rounds to the nearest whole percent, halves upwards: 1 of 8 is 12.5 and gives "13%", while 1 of
// 300 gives "0%". The early return keeps a zero base out of the division. Nothing caps the result,
// so a count above its base reads as more than 100%.
QString shareText(qint64 count, qint64 base) {
  if (base < 1) return u"-"_s;
  return QString::number(std::llround(double(count) * 100.0 / double(base))) + u'%';
}

// Each step's share is taken from all installs that opened, not from the step before it, so the
// percentages neither add up to 100 nor show the loss between two neighbouring rows. With 48
// opened and 12 at a step, the row reads "12 (25%)".
InsightsPanel *signupFunnelPanel(const AdminSignupFunnel &f, int period, QWidget *parent) {
  // With nothing opened there is no base for any share, so a short explanation takes the place of
  // the rows.
  if (f.opened == 0) {
    auto *panel = new InsightsPanel(u"filter_alt"_s, u"Before sign-up"_s, u"No installs reported yet"_s, parent);
    panel->body()->addWidget(smallText(
        u"Counts start with build 232. Each install that opens Talvik signed out is followed, anonymously, to the step where it stops."_s,
        panel));
    return panel;
  }
  auto *panel = new InsightsPanel(u"filter_alt"_s, u"Before sign-up"_s,
                                  u"Installs that opened in the last %1 days · anonymous"_s.arg(period), parent);
  QVBoxLayout *body = panel->body();
  // The rows sit directly on each other; the gaps further down are added by hand where a new group
  // begins.
  body->setSpacing(0);
  body->addWidget(new DetailRow(u"Opened Talvik signed out"_s, u"%1 · %2 from ads"_s.arg(f.opened).arg(f.adOpened), panel));
  for (const FunnelStep &s : funnelSteps) {
    const QString key = QString::fromLatin1(s.key);
    const qint64 count = f.step(key);
    // Steps nobody reached are left out, except account creation: "0 (0%)" there is a result worth
    // seeing.
    if (count <= 0 && key != "signed_up"_L1) continue;
    QString value = u"%1 (%2)"_s.arg(count).arg(shareText(count, f.opened));
    // The advertising part has its own base, the installs that came from ads. With 10 of those and
    // 4 at this step it adds "ads 4 (40%)". Without any such installs the part is dropped.
    if (f.adOpened >= 1) {
      const qint64 ads = f.adStep(key);
      value += u" · ads %1 (%2)"_s.arg(ads).arg(shareText(ads, f.adOpened));
    }
    body->addWidget(new DetailRow(QString::fromUtf8(s.label), value, panel));
  }
  // The section is added only when there are errors, so its empty text is never needed and is
  // passed as blank.
  if (!f.errors.isEmpty()) {
    body->addSpacing(6);
    body->addWidget(thinDivider(panel));
    QList<std::pair<QString, QString>> rows;
    for (const auto &[code, count] : largestFirst(f.errors)) rows.append({code, QString::number(count)});
    body->addWidget(new ListSection(u"Errors people hit"_s, rows, false, {}, panel));
  }
  if (!f.platformsOpened.isEmpty()) {
    QStringList parts;
    for (const auto &[platform, count] : largestFirst(f.platformsOpened)) parts << platform + u' ' + QString::number(count);
    auto *line = smallText(u"Opened on: "_s + parts.join(u" · "_s), panel);
    line->setObjectName(u"funnelPlatforms"_s);
    body->addSpacing(6);
    body->addWidget(line);
  }
  body->addSpacing(6);
  body->addWidget(smallText(u"An install with no step after \"opened\" closed Talvik without trying. \"From ads\" means the Play install carried Google's click id (Android only)."_s,
                            panel));
  return panel;
}

// Shown in place of the analytics figures when the server's overview says that setup is still
// required. The text is fixed and needs no record.
InsightsPanel *analyticsSetupCard(QWidget *parent) {
  auto *panel = new InsightsPanel(u"analytics"_s, u"Connect Google Analytics"_s,
                                  u"GA4 reporting is not configured for the production backend yet."_s, parent);
  panel->body()->addWidget(smallText(
      u"Set GA4_PROPERTY_ID in Firebase Functions and grant the Cloud Functions service account Viewer access to the GA4 property. Live Talvik chat operations remain available below."_s,
      panel));
  return panel;
}

// The figures describe a sample of recent messages whose size stands in the subtitle. The page's
// chosen period is not passed in, so changing it does not alter what is asked here.
InsightsPanel *chatPulsePanel(const AdminChatPulse &p, QWidget *parent) {
  auto *panel = new InsightsPanel(u"forum"_s, u"Live chat operations"_s,
                                  u"Most recent %1 messages on Talvik"_s.arg(p.sample), parent);
  QVBoxLayout *body = panel->body();
  body->addWidget(statRow(panel, {{u"Last 24h"_s, p.last24Hours, u"schedule"_s},
                                  {u"Payments"_s, p.payments, u"payments"_s},
                                  {u"Media"_s, p.media, u"image"_s},
                                  {u"Deleted"_s, p.deleted, u"delete"_s}}));
  body->addWidget(new DetailRow(u"Unique chats in sample"_s, QString::number(p.uniqueChats), panel));
  body->addWidget(thinDivider(panel));
  body->addWidget(new DetailRow(u"Replies in sample"_s, QString::number(p.replies), panel));
  body->addWidget(thinDivider(panel));
  body->addWidget(new DetailRow(u"Reactions in sample"_s, QString::number(p.reactions), panel));
  return panel;
}

// Countries are listed in the order the record gives them; unlike the funnel's errors they are not
// sorted here.
InsightsPanel *signupGeographyPanel(const AdminDashboardUserInsights &v, QWidget *parent) {
  auto *panel = new InsightsPanel(u"public"_s, u"Talvik signup geography"_s,
                                  u"Account registrations from Talvik records, not website visitor locations"_s, parent);
  QVBoxLayout *body = panel->body();
  body->addWidget(statRow(panel, {{u"Signups 24h"_s, v.signupsLast24Hours, u"person_add"_s},
                                  {u"Signups 7d"_s, v.signupsLast7Days, u"date_range"_s},
                                  {u"Signups 30d"_s, v.signupsLast30Days, u"calendar_month"_s}}));
  body->addWidget(thinDivider(panel));
  QList<std::pair<QString, QString>> rows;
  for (const AdminCountrySignupStat &c : v.countries) rows.append({c.country, thousands(c.count) + u" registrations"_s});
  body->addWidget(new ListSection(u"Countries of signup"_s, rows, false, u"No data recorded for this period."_s, panel));
  return panel;
}

// The balance is a snapshot taken when the row is built; a withdrawal does not alter it. The row
// shows a new amount only once its owner rebuilds the panel. Inside this body `changed` names the
// parameter, already moved from, so later code must go through the member, as the click handler
// does.
PoolBalanceRow::PoolBalanceRow(const QString &label, const QString &accountId, qint64 balanceKobo, AdminService *admin,
                               std::function<void()> changed, QWidget *parent)
    : QWidget(parent), name(label), account(accountId), balance(balanceKobo), admin(admin), changed(std::move(changed)) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 2, 0, 2);
  row->addWidget(new QLabel(label, this), 1);
  auto *money = new QLabel(poolMoneyText(balanceKobo), this);
  QFont f = money->font();
  f.setBold(true);
  money->setFont(f);
  amount = money;
  row->addWidget(money);
  withdraw = new QPushButton(u"Withdraw"_s, this);
  withdraw->setFlat(true);
  // The balance is in kobo, so a single kobo is enough to enable the button, while zero or a
  // negative balance disables it.
  withdraw->setEnabled(balanceKobo >= 1);
  row->addWidget(withdraw);
  connect(withdraw, &QPushButton::clicked, this, [this] {
    // The row is passed as an argument because a coroutine's parameters live in its own frame,
    // whereas captures would vanish with this temporary lambda at the first suspension.
    kit::detach(
        [](PoolBalanceRow *self) -> kit::Task<void> {
          kit::Alive alive(self);
          auto asking = PoolWithdrawDialog::show(self, self->account, self->admin, self->balance, self->name);
          const bool requested = co_await asking;
          // The row may have been destroyed while the dialog was open, for instance by a page
          // refresh that replaced its panel, so this test comes before any further use of self.
          if (!alive || !requested) co_return;
          // Keep this the last step: on the growth page the callback reloads and takes this row's
          // panel off its slot.
          if (self->changed) self->changed();
        }(this),
        u"PoolBalanceRow.withdraw"_s);
  });
}

QString PoolBalanceRow::balanceText() const { return amount->text(); }

// Both pool rows get their own copy of `changed`, so a withdrawal from either can ask the owner
// for fresh figures.
InsightsPanel *kesuOperationsPanel(const AdminKesuOperationsOverview &o, AdminService *admin,
                                   std::function<void()> changed, QWidget *parent) {
  auto *panel = new InsightsPanel(
      u"auto_awesome"_s, u"Kesu business operations"_s,
      u"Aggregate activity only. Private business details, payment instructions, and cashbook notes are never shown here."_s,
      parent);
  panel->setTrailing(updatedText(o.generatedAt));
  QVBoxLayout *body = panel->body();
  body->addWidget(statRow(panel, {{u"Kesu requests"_s, o.ai.completedRequests, u"auto_awesome"_s},
                                  {u"Provider tokens"_s, o.ai.providerTokens, u"token"_s},
                                  {u"Business setups"_s, o.business.profilesConfigured, u"storefront"_s}}));
  // The sign moves into the label and the amount is shown positive. Money in of 500,000 kobo and
  // out of 650,000 gives -150,000, drawn as a shortfall of 150,000 kobo.
  const qint64 surplus = o.business.moneyInKobo - o.business.moneyOutKobo;
  QList<QWidget *> rows{
      new DetailRow(u"Live-provider tokens"_s, thousands(o.ai.providerTokens), panel),
      new DetailRow(u"Cached replies"_s, thousands(o.ai.cachedRequests), panel),
      new DetailRow(u"Kesu charges"_s, poolMoneyText(o.ai.chargedKobo), panel),
      new PoolBalanceRow(u"Kesu Pool balance"_s, u"kesuPool"_s, o.kesuPoolKobo, admin, changed, panel),
      new PoolBalanceRow(u"Fee revenue"_s, u"payoutFeeRevenue"_s, o.payoutFeeRevenueKobo, admin, changed, panel),
      new DetailRow(u"Cashbook records"_s, thousands(o.business.cashbookRecords), panel),
      new DetailRow(u"Recorded money in"_s, poolMoneyText(o.business.moneyInKobo), panel),
      new DetailRow(u"Recorded money out"_s, poolMoneyText(o.business.moneyOutKobo), panel),
      new DetailRow(surplus < 0 ? u"Aggregate cashbook shortfall"_s : u"Aggregate cashbook surplus"_s,
                    poolMoneyText(surplus < 0 ? -surplus : surplus), panel)};
  // Dividers go between rows only, so the first row follows the tiles without a line.
  for (int i = 0; i < rows.size(); ++i) {
    if (i > 0) body->addWidget(thinDivider(panel));
    body->addWidget(rows[i]);
  }
  if (o.truncated) {
    body->addWidget(thinDivider(panel));
    body->addWidget(new DetailRow(u"Coverage"_s, u"Most recent 5,000 records"_s, panel));
  }
  return panel;
}

// The loading text is set before listening, so a value delivered straight away is not covered by
// it. Each value builds a whole new panel, with its country list closed again. After an error, the
// next value puts the panel back.
SignupGeographySlot::SignupGeographySlot(AdminService *admin, QWidget *parent) : PanelSlot(parent) {
  setObjectName(u"signupGeographySlot"_s);
  showLoading(u"Loading signup geography..."_s);
  subscription = admin->watchDashboardUserInsights().listen(
      this, [this](const AdminDashboardUserInsights &value) { showPanel(signupGeographyPanel(value)); },
      [this](std::exception_ptr e) { showError(e, u"Could not load signup geography"_s); }, {});
}

}  // namespace admin_insights
