#pragma once
// "Google Analytics": the web visitors, sessions and page views of a loaded overview, with the sessions
// of each day drawn as bars.

#include <QList>
#include <QString>
#include <QWidget>

#include "app/admin/growth/admin_growth_records.h"
#include "app/admin/growth/admin_insights_blocks.h"

class QLabel;

namespace admin_insights {

// "2m 22s": the whole seconds per session; "0s" without sessions.
QString engagementText(qint64 engagementSeconds, qint64 sessions);
// "Mar 5" for "20260305"; any other text as it is.
QString sessionDayLabel(const QString &date);

// One bar per day, standing on the bottom edge of a 116-pixel strip, with the first and last days and
// the peak below.
class DailySessionsChart : public QWidget {
  Q_OBJECT
 public:
  explicit DailySessionsChart(const QList<AdminAnalyticsDaily> &daily, QWidget *parent = nullptr);
  // In pixels, in the list's order.
  QList<double> barHeights() const;
  QString firstLabel() const;
  QString peakLabel() const;
  QString lastLabel() const;

 private:
  class Bars;
  Bars *bars = nullptr;
  QLabel *first = nullptr;
  QLabel *peak = nullptr;
  QLabel *last = nullptr;
};

InsightsPanel *googleAnalyticsPanel(const AdminAnalyticsOverview &overview, QWidget *parent = nullptr);

}  // namespace admin_insights
