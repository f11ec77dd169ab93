#pragma once
// "Google Ads campaign": what the advertising sync recorded for the period (platformConfig/ads and the
// adsDaily days), followed live; staff read both, nothing in the app writes them.

#include <QList>
#include <QString>

#include <exception>
#include <optional>

#include "app/admin/growth/admin_insights_blocks.h"
#include "kit/stream.h"
#include "kit/value.h"

namespace admin_insights {

// The panel of one summary document and the period's day documents: "Not connected yet" while the
// sync's status is missing or empty.
InsightsPanel *adsCampaignPanel(const kit::Map &summary, const QList<kit::Map> &days, int period, QWidget *parent = nullptr);

// The panel over its two live sources. A new period reopens the day query only; until it answers, the
// days already shown stay under the new period's subtitle.
class AdsCampaignSlot : public PanelSlot {
  Q_OBJECT
 public:
  explicit AdsCampaignSlot(int period, QWidget *parent = nullptr);
  void setPeriod(int period);
  int period() const { return days; }
  // The first day of the current query ("yyyy-MM-dd").
  QString firstDay() const { return from; }

 private:
  void openDays();
  void render();

  int days;
  QString from;
  std::optional<kit::Map> summary;
  std::optional<QList<kit::Map>> dayDocs;
  std::exception_ptr summaryError, daysError;
  kit::Subscription summaryStream, daysStream;
};

}  // namespace admin_insights
