#pragma once
// Warns that the device keeps the app's notifications off, with a way to the system settings. Takes no
// space while notifications are allowed, where the platform cannot tell, or once dismissed in this run.

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

class NotificationsOffBanner : public QWidget {
  Q_OBJECT
 public:
  explicit NotificationsOffBanner(const QString &message, QWidget *parent = nullptr);
  ~NotificationsOffBanner() override;
  QString message() const;
  bool isShowing() const { return denied && !dismissed; }
  // Asks the platform again; also done whenever the application becomes active.
  void check();
  // "Not now" holds for every banner until the program restarts; tests start a new run with this.
  static void resetDismissed() { dismissed = false; }

 private:
  void refresh();
  void dismiss();
  static inline bool dismissed = false;
  bool denied = false;
  QLabel *messageLabel;
  QPushButton *turnOn;
  QToolButton *close;
};
