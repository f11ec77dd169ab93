#pragma once
// The report of the last week or month, built live from the business ledger, with the newest business
// alerts and the shelf card; the owner shares it as a PDF (built by the server from the same ledger),
// sends its spoken summary into a chat, or has it read aloud.

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

#include "app/business/health/business_alert_service.h"
#include "app/business/wallet/business_wallet_records.h"
#include "kit/stream.h"
#include "kit/task.h"

class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QProgressBar;
class ReportVoice;
namespace kit {
class SegmentedButton;
}

// "What Kesu noticed": the newest alerts of a business, live while shown; no space at all while
// there are none or the query fails.
class ReportAlertsCard : public QWidget {
  Q_OBJECT
 public:
  explicit ReportAlertsCard(QString businessId, QWidget *parent = nullptr);
  const QList<BusinessAlert> &alerts() const { return shown; }

 private:
  void showAlerts(const QList<BusinessAlert> &alerts);

  QString businessId;
  kit::Subscription live;
  QVBoxLayout *rows = nullptr;
  QList<BusinessAlert> shown;
};

class KesuReportsScreen : public QWidget {
  Q_OBJECT
 public:
  explicit KesuReportsScreen(QString businessId, QWidget *parent = nullptr);
  ~KesuReportsScreen() override;

  ReportPeriod period() const { return shownPeriod; }
  bool isBusy() const { return busy; }
  bool isSpeaking() const { return speaking; }
  std::optional<BusinessReport> report() const { return current; }

  kit::Task<void> exportPdf();
  kit::Task<void> sendToChat();
  void speak();

 private:
  void showEntries(const QList<BusinessLedgerEntry> &entries);
  void render();
  void refreshActions();
  void showState(QWidget *state);
  QWidget *summaryCard(const BusinessReport &report, QWidget *parent);
  QWidget *spendingCard(const BusinessReport &report, QWidget *parent);
  QWidget *actionsCard(const BusinessReport &report, QWidget *parent);

  QString businessId;
  ReportPeriod shownPeriod = ReportPeriod::week;
  bool busy = false;
  bool speaking = false;
  ReportVoice *voice = nullptr;
  kit::Subscription ledger;
  std::optional<QList<LedgerFigure>> figures;
  std::optional<BusinessReport> current;
  QStackedWidget *body = nullptr;
  QWidget *page = nullptr;
  QVBoxLayout *reportColumn = nullptr;
  QWidget *reportPart = nullptr;
  kit::SegmentedButton *switcher = nullptr;
  QPushButton *readButton = nullptr;
  QPushButton *pdfButton = nullptr;
  QPushButton *sendButton = nullptr;
  QProgressBar *busyLine = nullptr;
};
