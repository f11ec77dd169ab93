#pragma once
// What the card-terminal desk reads from the server: the overview with each terminal's week and
// onboarding, a terminal's card sales, the businesses' requests for a terminal and the result of a stock
// import. Read as app/admin/admin_records.h says; times become local time, unreadable ones none.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/business/counter/pos_application_service.h"  // PosApplication, shared with the business side
#include "kit/value.h"

struct PosTerminalHealth {
  std::optional<QDateTime> lastActivityAt;
  qint64 approvedWeek = 0, declinedWeek = 0, reversalsWeek = 0, refusedWeek = 0, unassignedWeek = 0;
  std::optional<qint64> approvalRate;  // whole percent; none without card payments this week
  QStringList flags;

  static PosTerminalHealth fromMap(const kit::Map &map);
};

struct PosOnboardingStep {
  QString label;
  bool done = false;
};

struct PosTerminalView {
  QString serial, terminalId, merchantId, merchantAddress, businessId, businessName;
  QString status = QStringLiteral("pending");
  QString appVersion;
  bool baseAppPresent = false;
  QString note;
  std::optional<QDateTime> lastHeartbeatAt;
  PosTerminalHealth health;
  QList<PosOnboardingStep> onboardingSteps;
  qint64 onboardingDone = 0;
  QString plan;
  qint64 depositKobo = 0, monthlyFeeKobo = 0;
  QString deviceModel, holderName, holderPhone;

  bool isApproved() const { return status == QStringLiteral("approved"); }
  bool isStock() const { return status == QStringLiteral("stock"); }
  static PosTerminalView fromMap(const kit::Map &map);
};

struct PosOverview {
  QHash<QString, qint64> counts;
  QList<PosTerminalView> terminals;
  std::optional<QDateTime> computedAt;

  qint64 count(const QString &key) const { return counts.value(key, 0); }
  static PosOverview fromMap(const kit::Map &map);
};

struct PosTerminalSale {
  qint64 amountKobo = 0;
  QString status, statusCode, message, cardEventKey, actorName;
  std::optional<QDateTime> createdAt;

  static PosTerminalSale fromMap(const kit::Map &map);
};


struct PosStockImportRow {
  QString serial, outcome, message;
};

struct PosStockImport {
  bool dryRun = false;
  qint64 added = 0, updated = 0, refused = 0;
  QList<PosStockImportRow> results;

  static PosStockImport fromMap(const kit::Map &map);
};
