// A new entry in a business's books: the server reads the business's last 92 days again, with the
// same computations the owner's health screen shows, and writes the notices the entry gives into
// businessAlerts. Each alert's id is fixed per business, code and day, so a burst of entries gives
// one notice a day, and an alert already read stays read.

#include "cloud/local/api/common/business_health.h"
#include "cloud/local/triggers/triggers.h"
#include "kit/clock.h"

namespace cloud::local::triggers {

void registerBusinessAlerts(Store &store) {
  react(store, On::Create, QStringLiteral("businessTransactions/{id}"), QStringLiteral("businessAlerts"),
        [](const TriggerEvent &e) {
          if (!e.after) return;
          const QString businessId = e.after->value(QStringLiteral("businessId")).asString();
          if (businessId.isEmpty() || businessId.contains(u'/')) return;
          Store &s = *e.store;
          const QDateTime now = kit::Clock::now();
          const LedgerFigure event = LedgerFigure::fromMap(*e.after, now);
          const QList<LedgerFigure> entries = business_health::figuresOf(s, businessId, now, 92);
          const auto alerts =
              business_health::alertsFor(businessId, event, entries, business_health::balanceOf(s, businessId), now);
          business_health::writeAlerts(s, businessId, alerts);
        });
}

}  // namespace cloud::local::triggers
