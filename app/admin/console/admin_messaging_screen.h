#pragma once
// The messages the backend sent out to people (codes and notices by e-mail, SMS and WhatsApp) over a
// window of days: accepted and refused by provider, channel and day, the latest refusals, and the SMS
// provider's remaining credit, as the server reports them. Opened from the dashboard; no tool menu.

#include <functional>

#include "app/admin/console/admin_console_page.h"
#include "kit/task.h"

struct AdminMessagingFailure;
struct AdminMessagingReport;
struct AdminMessagingStat;
class QToolButton;

class AdminMessagingScreen : public AdminConsolePage {
  Q_OBJECT
 public:
  // How the report is asked for; the service's call unless given.
  using Fetch = std::function<kit::Task<AdminMessagingReport>(int days)>;
  explicit AdminMessagingScreen(QWidget *parent = nullptr);
  explicit AdminMessagingScreen(Fetch fetch, QWidget *parent = nullptr);

  int window() const { return days; }
  // Sets the window (7, 30 or 90) and asks again.
  void chooseWindow(int windowDays);
  void reload();
  QToolButton *windowButton() const { return windowMenu; }
  // The cards shown now, by title, and every text shown (for tests).
  QStringList cardTitles() const;
  QStringList texts() const;

  // "NGN 15,230.50", or "Unavailable" without a balance.
  static QString balanceText(const AdminMessagingReport &report);
  // Below 2,000 of the currency.
  static bool lowBalance(const AdminMessagingReport &report);
  // "3 failed (13%)", or "no failures".
  static QString failedText(const AdminMessagingStat &stat);
  static QString byDaySubtitle(const AdminMessagingReport &report);
  // The three lines of a refusal.
  static QStringList failureLines(const AdminMessagingFailure &failure);

 private:
  kit::Task<void> load();
  void show(const AdminMessagingReport &report);
  Fetch fetch;
  int days = 30;
  int generation = 0;
  QToolButton *windowMenu = nullptr;
};
