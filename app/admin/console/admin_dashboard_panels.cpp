#include "app/admin/console/admin_dashboard_panels.h"

#include "app/admin/admin_dates.h"
#include "app/admin/console/admin_money_section.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/admin/admin_service.h"
#include "app/admin/console/admin_pill_colours.h"
#include "app/admin/people/admin_group_views.h"
#include "app/common/app_loading_states.h"
#include "app/shell/navigation/destinations.h"
#include "kit/completer.h"
#include "kit/ui/controls.h"
#include "kit/ui/icons.h"

using namespace Qt::StringLiterals;
using namespace admin_console;

QString compactCount(qint64 n) {
  if (n >= 1000000) return QString::number(double(n) / 1000000.0, 'f', 1) + u'M';
  if (n < 1000) return QString::number(n);
  return QString::number(double(n) / 1000.0, 'f', 1) + u'K';
}

QString shareText(double share) {
  return QString::number(share * 100.0, 'f', share < 0.1 ? 1 : 0) + u'%';
}

namespace {

void clear(QVBoxLayout *layout) {
  while (QLayoutItem *item = layout->takeAt(0)) {
    if (QWidget *w = item->widget()) w->deleteLater();
    if (QLayout *l = item->layout()) {
      while (QLayoutItem *inner = l->takeAt(0)) {
        if (QWidget *w = inner->widget()) w->deleteLater();
        delete inner;
      }
    }
    delete item;
  }
}

QWidget *boxed(QLayout *layout, QWidget *parent) {
  auto *w = new QWidget(parent);
  layout->setContentsMargins(0, 0, 0, 0);
  w->setLayout(layout);
  return w;
}

// A name, a bar against the largest count and the count, bold, at the end.
QWidget *countRow(const QString &name, qint64 count, qint64 largest, const QColor &colour, bool mutedName, QWidget *parent) {
  auto *row = new QHBoxLayout;
  row->setSpacing(10);
  QLabel *label = mutedName ? mutedText(name, 9) : new QLabel(name);
  label->setWordWrap(false);
  label->setMinimumWidth(60);
  row->addWidget(label, 3);
  row->addWidget(new ShareBar(largest > 0 ? double(count) / double(largest) : 0.0, colour), 5);
  auto *value = new QLabel(QString::number(count));
  QFont f = value->font();
  f.setBold(true);
  value->setFont(f);
  value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  value->setMinimumWidth(44);
  row->addWidget(value);
  auto *w = boxed(row, parent);
  w->setObjectName(u"countRow"_s);
  w->setAccessibleName(name + u": "_s + QString::number(count));
  return w;
}

QString platformIcon(const QString &platform) {
  if (platform == u"ios"_s) return u"phone_iphone"_s;
  if (platform == u"android"_s) return u"phone_android"_s;
  if (platform == u"web"_s) return u"language"_s;
  if (platform == u"macos"_s || platform == u"windows"_s || platform == u"linux"_s) return u"laptop"_s;
  return u"devices"_s;
}

class PlatformRow : public QFrame {
 public:
  PlatformRow(const AdminPlatformStat &stat, qint64 known, QWidget *parent) : QFrame(parent), key(stat.platform) {
    setObjectName(u"platformRow"_s);
    setCursor(Qt::PointingHandCursor);
    const double share = known < 1 ? 0.0 : double(stat.users) / double(known);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(4);
    auto *top = new QHBoxLayout;
    auto *icon = new QLabel(this);
    kit::Icons::show(icon, platformIcon(stat.platform), themeColor("primary"), 20);
    top->addWidget(icon);
    auto *name = new QLabel(stat.label(), this);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    top->addWidget(name, 1);
    shareLabel = new QLabel(shareText(share), this);
    shareLabel->setObjectName(u"platformShare"_s);
    shareLabel->setFont(bold);
    shareLabel->setStyleSheet(u"color:%1;"_s.arg(themeColor("primary").name()));
    top->addWidget(shareLabel);
    layout->addLayout(top);
    layout->addWidget(new ShareBar(share, themeColor("primary"), this));
    QString caption = u"%1 %2 · %3 %4"_s.arg(stat.users).arg(stat.users == 1 ? u"person"_s : u"people"_s)
                          .arg(stat.devices).arg(stat.devices == 1 ? u"device"_s : u"devices"_s);
    if (stat.activeUsers < stat.users) caption += u" · %1 active in 30 days"_s.arg(stat.activeUsers);
    captionLabel = mutedText(caption, 9, this);
    captionLabel->setObjectName(u"platformCaption"_s);
    layout->addWidget(captionLabel);
  }
  QString platform() const { return key; }

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override {
    if (event->button() == Qt::LeftButton)
      Destinations::open(this, u"AdminDashboardScreen._PlatformPanel"_s, destination::adminDevices, destination::AdminFilterPage{key});
    QFrame::mouseReleaseEvent(event);
  }

 private:
  QString key;
  QLabel *shareLabel;
  QLabel *captionLabel;
};

QWidget *activationStage(const QString &label, qint64 count, qint64 percent, bool highlighted, QWidget *parent) {
  auto *row = new QHBoxLayout;
  row->setSpacing(10);
  auto *name = new QLabel(label);
  name->setFixedWidth(120);
  QFont f = name->font();
  f.setBold(highlighted);
  name->setFont(f);
  row->addWidget(name);
  row->addWidget(new ShareBar(double(percent) / 100.0, highlighted ? admin_console::green : themeColor("primary")), 1);
  auto *value = new QLabel(u"%1  (%2%)"_s.arg(count).arg(percent));
  value->setObjectName(u"activationValue"_s);
  value->setFont(f);
  value->setMinimumWidth(110);
  value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(value);
  auto *w = boxed(row, parent);
  w->setObjectName(u"activationStage"_s);
  w->setAccessibleName(label);
  return w;
}

QWidget *activationNote(const QString &icon, const QString &text, const QColor &colour, QWidget *parent) {
  auto *row = new QHBoxLayout;
  auto *badge = new QLabel;
  kit::Icons::show(badge, icon, colour, 16);
  row->addWidget(badge);
  auto *words = new QLabel(text);
  words->setObjectName(u"activationNote"_s);
  words->setWordWrap(true);
  words->setStyleSheet(u"color:%1;"_s.arg(adminReadableInk(colour).name()));
  row->addWidget(words, 1);
  return boxed(row, parent);
}

QWidget *consumptionStat(const QString &label, const QString &value, const QString &caption, QWidget *parent) {
  auto *col = new QVBoxLayout;
  col->setSpacing(0);
  col->addWidget(mutedText(label, 9));
  auto *v = new QLabel(value);
  v->setObjectName(u"consumptionValue"_s);
  QFont f = v->font();
  f.setPointSize(16);
  f.setBold(true);
  v->setFont(f);
  col->addWidget(v);
  col->addWidget(mutedText(caption, 8));
  auto *w = boxed(col, parent);
  w->setFixedWidth(150);
  w->setObjectName(u"consumptionStat"_s);
  w->setAccessibleName(label + u": "_s + value);
  return w;
}

// The stats side by side, wrapped onto as many lines as the width needs.
QWidget *flow(const QList<QWidget *> &items, QWidget *parent) {
  auto *w = new QWidget(parent);
  auto *wrap = new admin_groups::WrapLayout(w, 12);
  wrap->setContentsMargins(0, 0, 0, 0);
  for (QWidget *item : items) wrap->addWidget(item);
  return w;
}

}  // namespace

// ---- profiles and sign-ups ----

AdminSignupsPanel::AdminSignupsPanel(std::shared_ptr<AdminService> service, QWidget *parent)
    : AdminPanel(u"Talvik Profiles and signups"_s, u"People on the platform, how they arrived, and where they signed up from."_s, parent),
      admin(std::move(service)) {
  setObjectName(u"signupsPanel"_s);
  host = new QVBoxLayout;
  host->setSpacing(10);
  body()->addLayout(host);
  moneySectionSlot = new QVBoxLayout;
  money = new AdminMoneySection(admin, this);
  moneySectionSlot->addWidget(money);
  body()->addLayout(moneySectionSlot);
  render();
  insightsSubscription = admin->watchDashboardUserInsights().listen(
      this,
      [this](const AdminDashboardUserInsights &value) {
        latest = value;
        failure = nullptr;
        render();
      },
      [this](std::exception_ptr e) {
        failure = e;
        render();
      },
      {});
}

void AdminSignupsPanel::setFigures(const std::optional<AdminDashboardMetrics> &figures) {
  counts = figures;
  money->setChats(figures ? std::optional<qint64>(figures->chats) : std::nullopt);
  render();
}

void AdminSignupsPanel::render() {
  clear(host);
  // The money section belongs to the insights: absent while they load or fail.
  money->setVisible(latest && !failure);
  if (failure) {
    host->addWidget(AppErrorState::fromError(failure, {u"Could not load user signup insights"_s, {}}, this));
    return;
  }
  if (!latest) {
    host->addWidget(new AppLoadingState(u"Loading user signup insights..."_s, this));
    return;
  }
  const AdminDashboardUserInsights &v = *latest;
  auto *stamp = new QHBoxLayout;
  auto *clock = new QLabel;
  kit::Icons::show(clock, u"schedule"_s, themeColor("onSurfaceVariant"), 14);
  stamp->addWidget(clock);
  stamp->addWidget(mutedText(u"Last updated: "_s + QDateTime::currentDateTime().toString(admin_dates::hoursMinutesSeconds), 8), 1);
  host->addWidget(boxed(stamp, this));

  // The profiles card: its figure is the server's count, shown only once counted.
  auto *card = new QFrame(this);
  card->setObjectName(u"profilesCard"_s);
  const QColor primary = themeColor("primary");
  card->setStyleSheet(u"QFrame#profilesCard{background:rgba(%1,%2,%3,0.08);border-radius:12px;}"_s.arg(primary.red()).arg(primary.green()).arg(primary.blue()));
  auto *cardRow = new QHBoxLayout(card);
  auto *texts = new QVBoxLayout;
  texts->addWidget(mutedText(u"Talvik Profiles"_s, 9, card));
  auto *figure = new QLabel(counts ? QString::number(counts->profiles) : u"Counting..."_s, card);
  figure->setObjectName(u"profilesFigure"_s);
  QFont big = figure->font();
  big.setPointSize(20);
  big.setBold(true);
  figure->setFont(big);
  texts->addWidget(figure);
  texts->addWidget(mutedText(u"%1 registered accounts"_s.arg(v.totalUsers), 9, card));
  if (counts && counts->verifiedContacts > 0) {
    const qint64 unverified = std::clamp<qint64>(counts->profiles - counts->verifiedContacts, 0, counts->profiles);
    auto *line = mutedText(u"%1 verified · %2 not verified yet · %3 from Google Ads"_s.arg(counts->verifiedContacts).arg(unverified).arg(counts->googleAdsSignups), 9, card);
    line->setObjectName(u"verifiedLine"_s);
    texts->addWidget(line);
  }
  cardRow->addLayout(texts, 1);
  cardRow->addWidget(v.signupsLast24Hours < 1 ? new StatusChip(u"No new signup today"_s, themeColor("outline"), card)
                                              : new StatusChip(u"+%1 today"_s.arg(v.signupsLast24Hours), admin_console::green, card));
  if (counts) card->setAccessibleName(u"Talvik Profiles: "_s + QString::number(counts->profiles));
  host->addWidget(card);

  QString paragraph = u"A Talvik Profile is a person the platform can actually act on - a name, a wallet, somewhere to attach a follow. Registered accounts counts Talvik sign-in records, all time."_s;
  if (counts) {
    const qint64 noProfile = std::clamp<qint64>(v.totalUsers - counts->profiles, 0, v.totalUsers);
    paragraph += noProfile < 1 ? u" Every account has one."_s
                 : noProfile == 1 ? u" 1 account has no profile yet."_s
                                  : u" %1 accounts have no profile yet."_s.arg(noProfile);
  }
  paragraph += u" Google Play device acquisitions count devices that acquired the app during a selected period, so they match neither figure."_s;
  auto *explained = mutedText(paragraph, 8, this);
  explained->setObjectName(u"profilesParagraph"_s);
  host->addWidget(explained);

  host->addWidget(new TileGrid({new MetricTile(u"Signups 24h"_s, v.signupsLast24Hours, u"person_add"_s, admin_console::green),
                            new MetricTile(u"Signups 7d"_s, v.signupsLast7Days, u"date_range"_s, admin_console::blue),
                            new MetricTile(u"Signups 30d"_s, v.signupsLast30Days, u"calendar_month"_s, primary),
                            new MetricTile(u"Online now"_s, v.onlineNow, u"circle"_s, admin_console::green),
                            new MetricTile(u"Active 24h"_s, v.activeLast24Hours, u"bolt"_s, admin_console::amber),
                            new MetricTile(u"Sign-ins 24h"_s, v.signInsLast24Hours, u"login"_s, themeColor("secondary"))},
                           720, this));

  host->addWidget(headingText(u"Signup countries"_s, this));
  if (v.countries.isEmpty()) {
    host->addWidget(new AppEmptyState({kit::ThemedIcon(u"public"_s, &kit::ColorScheme::primary), u"No country data yet"_s,
                                       u"Country-of-signup will appear as users register."_s},
                                      this));
  } else {
    const qint64 largest = v.countries.first().count;
    for (int i = 0; i < v.countries.size() && i < 6; ++i)
      host->addWidget(countRow(v.countries[i].country, v.countries[i].count, largest, primary, false, this));
    if (v.countries.size() > 6) {
      auto *more = new QToolButton(this);
      more->setObjectName(u"allCountries"_s);
      more->setText(u"Show all %1 countries"_s.arg(v.countries.size()));
      more->setAutoRaise(true);
      more->setStyleSheet(u"color:%1;"_s.arg(primary.name()));
      auto *rest = new QWidget(this);
      auto *restLayout = new QVBoxLayout(rest);
      restLayout->setContentsMargins(0, 0, 0, 0);
      for (int i = 6; i < v.countries.size(); ++i)
        restLayout->addWidget(countRow(v.countries[i].country, v.countries[i].count, largest, primary, false, rest));
      rest->setVisible(false);
      connect(more, &QToolButton::clicked, rest, [rest] { rest->setVisible(!rest->isVisible()); });
      host->addWidget(more);
      host->addWidget(rest);
    }
  }
  if (v.capped) host->addWidget(mutedText(u"Showing countries from the latest 2,000 users."_s, 8, this));

  host->addWidget(headingText(u"Signups by state (Nigeria)"_s, this));
  if (v.states.isEmpty()) {
    host->addWidget(new AppEmptyState({kit::ThemedIcon(u"map"_s, &kit::ColorScheme::primary), u"No state data yet"_s,
                                       u"State is optional and set from Edit Profile - it fills in as users add it."_s},
                                      this));
  } else {
    const qint64 largest = v.states.first().count;
    for (int i = 0; i < v.states.size() && i < 10; ++i)
      host->addWidget(countRow(v.states[i].state, v.states[i].count, largest, primary, false, this));
    host->addWidget(mutedText(u"%1 users have set a state so far."_s.arg(v.usersWithState), 8, this));
  }

  host->addWidget(headingText(u"Signup trend (last 7 days)"_s, this));
  if (v.dailySignups.isEmpty()) {
    host->addWidget(new AppEmptyState({kit::ThemedIcon(u"show_chart"_s, &kit::ColorScheme::primary), u"No trend yet"_s,
                                       u"Recent signups will appear here in real time."_s},
                                      this));
  } else {
    qint64 largest = 0;
    for (const auto &d : v.dailySignups) largest = std::max(largest, d.signups);
    for (const auto &d : v.dailySignups) host->addWidget(countRow(d.label, d.signups, largest, themeColor("tertiary"), true, this));
  }
}

// ---- devices and platforms ----

AdminPlatformPanel::AdminPlatformPanel(std::shared_ptr<AdminService> service, QWidget *parent)
    : AdminPanel(u"Devices and platforms"_s, u"What people are running Talvik on."_s, parent), admin(std::move(service)) {
  setObjectName(u"platformPanel"_s);
  reload();
}

void AdminPlatformPanel::reload() { kit::detach(load(), u"AdminDashboardScreen._PlatformPanel"_s); }

kit::Task<void> AdminPlatformPanel::load() {
  kit::Alive alive(this);
  const int mine = ++generation;
  setBody(new AppLoadingState(u"Counting devices..."_s, this));
  const std::shared_ptr<AdminService> service = admin;
  std::exception_ptr failure;
  AdminPlatformBreakdown b;
  try {
    auto loading = service->fetchPlatformBreakdown();
    b = co_await loading;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive || mine != generation) co_return;
  if (failure) {
    setBody(AppErrorState::fromError(failure, {u"Could not load the platform breakdown"_s, [this] { reload(); }}, this));
    co_return;
  }
  if (b.platforms.isEmpty()) {
    setBody(new AppEmptyState({kit::ThemedIcon(u"devices"_s, &kit::ColorScheme::primary), u"No devices recorded yet"_s,
                               u"Platforms appear once people sign in on a device."_s},
                              this));
    co_return;
  }
  auto *content = new QWidget(this);
  auto *col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  for (const AdminPlatformStat &p : b.platforms) col->addWidget(new PlatformRow(p, b.usersWithKnownDevice, content));
  col->addWidget(divider(content));
  auto *note = mutedText(u"Shares are of the %1 %2 with a known device. %3 of %4 have never published one and are not counted here."_s
                             .arg(b.usersWithKnownDevice)
                             .arg(b.usersWithKnownDevice == 1 ? u"profile"_s : u"profiles"_s)
                             .arg(b.usersWithNoDevice)
                             .arg(b.totalProfiles),
                         9, content);
  note->setObjectName(u"platformNote"_s);
  col->addWidget(note);
  if (b.usersOnMultiplePlatforms > 0)
    col->addWidget(mutedText(u"%1 people use Talvik on more than one platform, so the rows add up to more than %2."_s
                                 .arg(b.usersOnMultiplePlatforms)
                                 .arg(b.usersWithKnownDevice),
                             9, content));
  setBody(content);
}

// ---- activation ----

AdminActivationPanel::AdminActivationPanel(std::shared_ptr<AdminService> service, QWidget *parent)
    : AdminPanel(u"Activation"_s, u"How many people who sign up ever move money."_s, parent), admin(std::move(service)) {
  setObjectName(u"activationPanel"_s);
  reload();
}

void AdminActivationPanel::reload() { kit::detach(load(), u"AdminDashboardScreen._ActivationPanel"_s); }

kit::Task<void> AdminActivationPanel::load() {
  kit::Alive alive(this);
  const int mine = ++generation;
  setBody(new AppLoadingState(u"Measuring activation..."_s, this));
  const std::shared_ptr<AdminService> service = admin;
  std::exception_ptr failure;
  AdminActivation a;
  try {
    auto loading = service->loadActivation();
    a = co_await loading;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive || mine != generation) co_return;
  if (failure) {
    setBody(AppErrorState::fromError(failure, {u"Could not measure activation"_s, [this] { reload(); }}, this));
    co_return;
  }
  auto *content = new QWidget(this);
  auto *col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  col->addWidget(activationStage(u"Signed up"_s, a.signedUp, 100, false, content));
  col->addWidget(activationStage(u"Verified"_s, a.verified, a.verifiedPercent, false, content));
  col->addWidget(activationStage(u"Funded a wallet"_s, a.everFunded, a.fundedPercent, false, content));
  col->addWidget(activationStage(u"Moved money"_s, a.everMovedMoney, a.activatedPercent, true, content));
  col->addWidget(divider(content));
  col->addWidget(activationNote(u"call_received"_s, u"%1 activated by being paid, without ever funding a wallet"_s.arg(a.movedWithoutEverFunding),
                                admin_console::green, content));
  col->addWidget(activationNote(u"pause_circle"_s, u"%1 funded and then never moved money"_s.arg(a.fundedButNeverMoved),
                                a.fundedButNeverMoved >= 1 ? admin_console::amber : themeColor("onSurfaceVariant"), content));
  if (a.measured > 0) {
    // A median or 90th percentile the server could not give is left out, not shown as 0.
    QString line = u"First transaction: %1 same day"_s.arg(a.sameDay);
    if (a.median) line += u", median %1 days"_s.arg(*a.median, 0, 'f', 1);
    if (a.p90) line += u", 90% within %1 days"_s.arg(*a.p90, 0, 'f', 1);
    col->addWidget(activationNote(u"schedule"_s, line, themeColor("onSurfaceVariant"), content));
  }
  setBody(content);
}

// ---- the assistant's consumption ----

AdminAiConsumptionPanel::AdminAiConsumptionPanel(std::shared_ptr<AdminService> service, QWidget *parent)
    : QFrame(parent), admin(std::move(service)) {
  setObjectName(u"aiConsumptionPanel"_s);
  setStyleSheet(u"QFrame#aiConsumptionPanel{border:1px solid rgba(113,120,126,0.35);border-radius:14px;}"_s);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 14);
  auto *top = new QHBoxLayout;
  auto *chip = new QLabel(this);
  kit::Icons::show(chip, u"memory"_s, themeColor("primary"), 20);
  top->addWidget(chip);
  auto *title = new QLabel(u"AI provider consumption"_s, this);
  QFont f = title->font();
  f.setBold(true);
  f.setPointSize(12);
  title->setFont(f);
  top->addWidget(title, 1);
  choice = new kit::SegmentedButton({u"7d"_s, u"30d"_s}, this);
  choice->setObjectName(u"consumptionWindow"_s);
  choice->setSelected(1);
  connect(choice, &kit::SegmentedButton::selectionChanged, this, [this] {
    const int wanted = choice->selected() == 0 ? 7 : 30;
    if (wanted != window) reload(wanted);
  });
  top->addWidget(choice);
  layout->addLayout(top);
  bodyLayout = new QVBoxLayout;
  layout->addLayout(bodyLayout);
  reload(30);
}

void AdminAiConsumptionPanel::reload(int days) {
  window = days;
  choice->setSelected(days == 7 ? 0 : 1);
  kit::detach(load(), u"AdminDashboardScreen._AiConsumptionPanel"_s);
}

kit::Task<void> AdminAiConsumptionPanel::load() {
  kit::Alive alive(this);
  const int mine = ++generation;
  clear(bodyLayout);
  auto *bar = new QProgressBar(this);
  bar->setObjectName(u"consumptionLoading"_s);
  bar->setRange(0, 0);
  bar->setFixedHeight(3);
  bar->setTextVisible(false);
  bodyLayout->addWidget(bar);
  const std::shared_ptr<AdminService> service = admin;
  const int days = window;
  bool failed = false;
  AdminAiConsumption c;
  try {
    auto loading = service->fetchAiConsumption(days);
    c = co_await loading;
  } catch (...) {
    failed = true;
  }
  if (!alive || mine != generation) co_return;
  clear(bodyLayout);
  if (failed) {
    auto *line = new QLabel(u"Could not load consumption."_s, this);
    line->setObjectName(u"consumptionError"_s);
    line->setStyleSheet(u"color:%1;"_s.arg(themeColor("error").name()));
    bodyLayout->addWidget(line);
    co_return;
  }
  bodyLayout->addWidget(flow({consumptionStat(u"People using Kesu"_s, compactCount(c.activeUsers), u"distinct users"_s, this),
                              consumptionStat(u"Documents made"_s, compactCount(c.documentsProduced), u"invoices, decks, letters"_s, this)},
                             this));
  bodyLayout->addWidget(divider(this));
  bodyLayout->addWidget(flow({consumptionStat(u"Tokens in"_s, compactCount(c.inputTokens), u"billed by the provider"_s, this),
                              consumptionStat(u"Tokens out"_s, compactCount(c.outputTokens), u"billed by the provider"_s, this),
                              consumptionStat(u"Requests"_s, compactCount(c.calls),
                                              c.failedCalls < 1 ? u"all succeeded"_s : u"%1 failed"_s.arg(c.failedCalls), this),
                              consumptionStat(u"Images"_s, QString::number(c.images), u"cost per asset"_s, this),
                              consumptionStat(u"Videos"_s, QString::number(c.videos), u"most expensive"_s, this),
                              consumptionStat(u"Charged to users"_s, u"₦"_s + QString::number(std::llround(double(c.chargedToUsersKobo) / 100.0)),
                                              u"not the provider bill"_s, this)},
                             this));
  if (!c.byMode.isEmpty()) {
    QStringList parts;
    for (const auto &[mode, count] : c.byMode) parts << mode + u": "_s + QString::number(count);
    auto *modes = mutedText(parts.join(u"   ·   "_s), 8, this);
    modes->setObjectName(u"consumptionModes"_s);
    bodyLayout->addWidget(modes);
  }
  QList<AdminAiBusinessUsage> heavy;
  for (const auto &b : c.topBusinesses)
    if ((b.images >= 1 || b.videos >= 1) && heavy.size() < 5) heavy << b;
  if (!heavy.isEmpty()) {
    bodyLayout->addWidget(headingText(u"Heaviest asset users"_s, this));
    for (const auto &b : heavy)
      bodyLayout->addWidget(new QLabel(u"%1  —  %2 images, %3 videos"_s.arg(b.businessId.left(12)).arg(b.images).arg(b.videos), this));
  }
  bodyLayout->addWidget(mutedText(u"Tokens and assets are what the provider billed Talvik. \"Charged to users\" is what Talvik billed its customers."_s, 8, this));
}
