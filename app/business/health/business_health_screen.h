#pragma once
// How healthy one business is, from its own records: the credit score as a ring with its grade, the
// last 30 days' profit, runway and projection, the day-by-day trend, the score's six factors, advice
// and a disclaimer. It only reads: the ledger of the last 92 days and the wallet's balance, live.

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

#include "app/business/wallet/business_wallet_records.h"
#include "kit/stream.h"

class QStackedWidget;
class QVBoxLayout;
class HealthScoreRing;

class BusinessHealthScreen : public QWidget {
  Q_OBJECT
 public:
  explicit BusinessHealthScreen(QString businessId, QWidget *parent = nullptr);

  // "Needs 3 more entries and 18 more days", or "Almost there".
  static QString buildingLine(const BusinessScore &score);
  // "₦1,234,567.89", "-₦50.50"
  static QString naira(qint64 kobo);
  // "12.5%", "No sales yet"
  static QString marginText(const std::optional<qint64> &perMille);

 private:
  void showEntries(const QList<BusinessLedgerEntry> &entries);
  void showBalance(qint64 balanceKobo);
  void render();
  void showState(QWidget *state);
  QWidget *scoreCard(const BusinessScore &score);
  QWidget *profitCard(const ProfitabilityReport &report);
  QWidget *trendCard(const ProfitabilityReport &report);
  QWidget *factorCard(const BusinessScore &score);
  QWidget *adviceCard(const BusinessScore &score);
  QWidget *disclaimer();

  QString businessId;
  kit::Subscription ledger;
  kit::Subscription wallet;
  QStackedWidget *body = nullptr;
  std::optional<QList<LedgerFigure>> figures;
  BusinessScore score;
  qint64 balance = 0;
};
