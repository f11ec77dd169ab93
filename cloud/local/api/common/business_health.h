#pragma once
// The server's reading of a business's health: its ledger entries as the app reads them, graded,
// reported and watched with the same computations the app shows (cloud/business/business_health.h).
// The staff's portfolio, the reports the owner downloads and the alerts written on ledger events all
// come from here, never from figures a client sends.

#include <QDateTime>
#include <QList>
#include <QString>

#include "cloud/business/business_health.h"
#include "cloud/local/store/store.h"
#include "kit/value.h"

namespace cloud::local::business_health {

// The business's entries of the last `withinDays` days before `now` (all of them when 0), in any order.
QList<LedgerFigure> figuresOf(Store &store, const QString &businessId, const QDateTime &now, int withinDays);
// The business wallet's balance (businesses/{businessId}.balanceKobo); 0 without a wallet.
qint64 balanceOf(Store &store, const QString &businessId);

// One notice about a business's money, as businessAlerts/{id} stores it.
struct Alert {
  QString id;  // fixed per business, code and (for the daily ones) the local day: written once
  QString code;
  QString severity;  // "critical", "warning", "good"
  QString title;
  QString body;
};
// The notices that a new ledger entry `event` gives, from the business's entries (the event among
// them), its balance after the event and the time.
QList<Alert> alertsFor(const QString &businessId, const LedgerFigure &event, const QList<LedgerFigure> &entries,
                       qint64 balanceKobo, const QDateTime &now);
// Writes the alerts that do not exist yet (an alert already written keeps its `read`).
int writeAlerts(Store &store, const QString &businessId, const QList<Alert> &alerts);

// The portfolio object of GET /api/admin/businesses/scores: every business with a profile or a
// wallet, graded over its last 92 days, at most `limit` of them.
kit::Map portfolio(Store &store, const QDateTime &now, int limit);

}  // namespace cloud::local::business_health
