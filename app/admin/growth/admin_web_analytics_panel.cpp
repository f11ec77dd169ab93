/*
 * Draws the web analytics overview as one card: tiles for the totals, the average engagement, a
 * small bar chart of daily sessions, and collapsible lists of where visitors came from and what
 * they viewed. The data flows one way, from the finished overview into widgets, and the chart
 * keeps its own copy of the days for painting and tooltips. Empty data is handled at each level:
 * the chart gives way to a plain row, and each list carries its own empty text.
 */
#include "app/admin/growth/admin_web_analytics_panel.h"

#include <QDate>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

#include "app/admin/admin_dates.h"
#include "app/admin/console/admin_console_views.h"

using namespace Qt::StringLiterals;

namespace admin_insights {

namespace web_panel {

// The strip is taller than the tallest bar: 116 less 100 leaves 16 pixels free above the peak day.
constexpr int stripHeight = 116;
constexpr double tallest = 100.0;
constexpr double flatBar = 4.0;

// Turns any list of records into label and value pairs, with one function for each side. The order
// of the records is kept, so the lists appear as the server ranked or sent them.
QList<std::pair<QString, QString>> rowsOf(auto const &items, auto label, auto value) {
  QList<std::pair<QString, QString>> rows;
  for (const auto &item : items) rows.append({label(item), value(item)});
  return rows;
}

}  // namespace web_panel

// Whole seconds, rounded down: 5400 seconds over 40 sessions is 135 and gives "2m 15s". No
// sessions gives "0s" instead of a division by zero. Hours are not split off, so 3720 seconds
// reads "62m 0s".
QString engagementText(qint64 engagementSeconds, qint64 sessions) {
  const qint64 seconds = sessions > 0 ? engagementSeconds / sessions : 0;
  if (seconds < 60) return QString::number(seconds) + u's';
  return u"%1m %2s"_s.arg(seconds / 60).arg(seconds % 60);
}

// Text that is not eight characters long, or does not parse as a date, is returned unchanged, so
// an unexpected value still shows up on the axis. The locale is fixed, which keeps month names in
// English whatever the system language.
QString sessionDayLabel(const QString &date) {
  if (date.size() != 8) return date;
  const QDate d = QDate::fromString(date, admin_dates::fileDay);
  return d.isValid() ? QLocale(QLocale::English, QLocale::UnitedStates).toString(d, admin_dates::monthDay) : date;
}

// The painted strip of bars. The peak is found once in the constructor, and heights are measured
// against it, so the chart shows proportions between days, not an absolute scale.
class DailySessionsChart::Bars : public QWidget {
 public:
  Bars(const QList<AdminAnalyticsDaily> &daily, QWidget *parent) : QWidget(parent), days(daily) {
    setFixedHeight(web_panel::stripHeight);
    setMouseTracking(true);
    for (const AdminAnalyticsDaily &d : days) peak = std::max(peak, d.sessions);
  }
  qint64 peakSessions() const { return peak; }
  int count() const { return int(days.size()); }
  // With a peak of 250, a day of 50 sessions is 20 pixels high. When every day is zero the peak is
  // zero too, and each bar gets the same low height so that the strip is not blank. Beside busier
  // days, a zero day has no height.
  double heightOf(int i) const { return peak > 0 ? double(days[i].sessions) / double(peak) * web_panel::tallest : web_panel::flatBar; }

 protected:
  void paintEvent(QPaintEvent *) override {
    if (days.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(admin_console::brandBlue);
    // The width is shared evenly: 30 days over 600 pixels give slots of 20, each holding an 18
    // pixel bar with one pixel free on either side. The lower limit of zero keeps the bar's width
    // from going negative when slots are narrower than two pixels.
    const double slot = double(width()) / double(days.size());
    for (int i = 0; i < days.size(); ++i) {
      const double h = heightOf(i);
      const QRectF bar(i * slot + 1, height() - h, std::max(0.0, slot - 2), h);
      p.drawRoundedRect(bar, 2, 2);
    }
  }
  bool event(QEvent *e) override {
    // An empty list goes to the base class, because the clamp below needs at least one valid
    // index.
    if (e->type() == QEvent::ToolTip && !days.isEmpty()) {
      auto *help = static_cast<QHelpEvent *>(e);
      // The inverse of the painting: at x 310 of 600 with 30 days, 9300 / 600 gives day 15. The
      // whole slot answers, including the space above a short bar. The clamp covers positions on
      // or past the edges.
      const int i = std::clamp(int(help->pos().x() * days.size() / std::max(1, width())), 0, int(days.size()) - 1);
      QToolTip::showText(help->globalPos(), u"%1 sessions"_s.arg(days[i].sessions), this);
      return true;
    }
    return QWidget::event(e);
  }

 private:
  QList<AdminAnalyticsDaily> days;
  qint64 peak = 0;
};

DailySessionsChart::DailySessionsChart(const QList<AdminAnalyticsDaily> &daily, QWidget *parent) : QWidget(parent) {
  setObjectName(u"dailySessionsChart"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto *title = new QLabel(u"Daily sessions"_s, this);
  QFont f = title->font();
  f.setBold(true);
  title->setFont(f);
  column->addWidget(title);
  // Created before the labels, because the peak label reads its number from the bars.
  bars = new Bars(daily, this);
  column->addWidget(bars);
  auto *labels = new QHBoxLayout;
  first = smallText(daily.isEmpty() ? QString() : sessionDayLabel(daily.front().date), this);
  peak = smallText(u"%1 peak sessions"_s.arg(bars->peakSessions()), this);
  peak->setAlignment(Qt::AlignCenter);
  last = smallText(daily.isEmpty() ? QString() : sessionDayLabel(daily.back().date), this);
  last->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Equal stretch gives the three labels a third of the width each, which keeps the peak text in
  // the middle.
  labels->addWidget(first, 1);
  labels->addWidget(peak, 1);
  labels->addWidget(last, 1);
  column->addLayout(labels);
}

// Reports the same heights that painting uses, in day order, without needing the widget to be
// drawn.
QList<double> DailySessionsChart::barHeights() const {
  QList<double> out;
  for (int i = 0; i < bars->count(); ++i) out << bars->heightOf(i);
  return out;
}

QString DailySessionsChart::firstLabel() const { return first->text(); }
QString DailySessionsChart::peakLabel() const { return peak->text(); }
QString DailySessionsChart::lastLabel() const { return last->text(); }

// The parts are collected in a list first and placed by one loop at the end, so the dividers
// follow from position alone.
InsightsPanel *googleAnalyticsPanel(const AdminAnalyticsOverview &o, QWidget *parent) {
  auto *panel = new InsightsPanel(u"analytics"_s, u"Google Analytics"_s,
                                  u"%1-day web acquisition and engagement view"_s.arg(o.days), parent);
  if (o.generatedAt) panel->setTrailing(u"Updated "_s + o.generatedAt->toLocalTime().toString(admin_dates::hoursMinutes));
  QVBoxLayout *body = panel->body();

  auto *cards = new StatRow(panel);
  cards->setTileRatios(1.45, 0);
  cards->add(new StatCard(u"Active users"_s, o.totals.activeUsers, u"group"_s, admin_console::brandBlue));
  cards->add(new StatCard(u"New users"_s, o.totals.newUsers, u"person_add"_s, admin_console::green));
  cards->add(new StatCard(u"Sessions"_s, o.totals.sessions, u"timeline"_s, admin_console::amber));
  cards->add(new StatCard(u"Page views"_s, o.totals.pageViews, u"visibility"_s, admin_console::blue));

  QList<QWidget *> items{cards, new DetailRow(u"Average engagement / session"_s,
                                              engagementText(o.totals.engagementSeconds, o.totals.sessions), panel)};
  // Either branch adds exactly one item, so the dividers fall in the same places with or without
  // daily figures.
  if (o.daily.isEmpty()) items << new DetailRow(u"Daily sessions"_s, u"No data recorded"_s, panel);
  else items << new DailySessionsChart(o.daily, panel);
  items << new ListSection(u"Acquisition channels"_s,
                           web_panel::rowsOf(o.channels, [](const AdminAnalyticsChannel &c) { return c.channel; },
                                  [](const AdminAnalyticsChannel &c) { return thousands(c.sessions) + u" sessions"_s; }),
                           false, u"No data recorded for this period."_s, panel);
  items << new ListSection(u"Source / medium"_s,
                           web_panel::rowsOf(o.sources, [](const AdminAnalyticsSource &s) { return s.source; },
                                  [](const AdminAnalyticsSource &s) {
                                    return u"%1 sessions · %2 new"_s.arg(thousands(s.sessions), thousands(s.newUsers));
                                  }),
                           false, u"No data recorded for this period."_s, panel);
  items << new ListSection(u"Visitor countries"_s,
                           web_panel::rowsOf(o.countries, [](const AdminAnalyticsCountry &c) { return c.country; },
                                  [](const AdminAnalyticsCountry &c) {
                                    return u"%1 active · %2 new"_s.arg(thousands(c.activeUsers), thousands(c.newUsers));
                                  }),
                           false, u"No data recorded for this period."_s, panel);
  items << new ListSection(u"Devices"_s,
                           web_panel::rowsOf(o.devices,
                                  [](const AdminAnalyticsDevice &d) {
                                    // Only the first letter is raised, so "mobile" becomes
                                    // "Mobile" and the rest keeps its case.
                                    return d.device.isEmpty() ? d.device : d.device.left(1).toUpper() + d.device.mid(1);
                                  },
                                  [](const AdminAnalyticsDevice &d) {
                                    return u"%1 active · %2 views"_s.arg(thousands(d.activeUsers), thousands(d.pageViews));
                                  }),
                           false, u"No data recorded for this period."_s, panel);
  items << new ListSection(u"Top pages"_s,
                           web_panel::rowsOf(o.topPages,
                                  [](const AdminAnalyticsPage &p) { return p.title == u"Untitled page"_s ? p.path : p.title; },
                                  [](const AdminAnalyticsPage &p) { return thousands(p.pageViews) + u" views"_s; }),
                           false, u"No data recorded for this period."_s, panel);
  for (int i = 0; i < items.size(); ++i) {
    // The tiles and the engagement row, items 0 and 1, belong together; lines start before item 2.
    if (i >= 2) body->addWidget(thinDivider(panel));
    body->addWidget(items[i]);
  }
  return panel;
}

}  // namespace admin_insights
