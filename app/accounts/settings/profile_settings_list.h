#pragma once
// The account hub under the settings view of the own profile: the security prompt, the overview and
// verification panels, the settings entries, the staff tools and the sign-out button.

#include <QWidget>

#include "app/accounts/settings/profile_screen.h"

class AppSettingsTile;
class QLabel;
class QPushButton;
class QVBoxLayout;

// "Secure your account": hidden for 14 days after "Not now".
class SecurityNudge : public QWidget {
  Q_OBJECT
 public:
  explicit SecurityNudge(QString uid, QWidget *parent = nullptr);
  static QString prefsKeyFor(const QString &uid) { return QStringLiteral("security_nudge_dismissed_at_") + uid; }
  static bool dismissedAt(qint64 storedMs, qint64 nowMs) { return nowMs - storedMs < 14LL * 24 * 3600 * 1000; }
  bool isShown() const { return !loading && !dismissed; }
  void dismiss();

 private:
  kit::Task<void> loadDismissedState();
  kit::Task<void> verifyNow();
  QString uid;
  bool loading = true;
  bool dismissed = false;
};

class ProfileSettingsList : public QWidget {
  Q_OBJECT
 public:
  ProfileSettingsList(QString uid, QWidget *parent = nullptr);
  void setValues(const ProfileValues &values);
  AppSettingsTile *entry(const QString &title) const;
  QStringList entryTitles() const;
  QString overviewScore() const;
  QStringList chipTexts() const;
  SecurityNudge *nudge() const { return securityNudge; }
  QPushButton *signOutButton() const { return signOut; }
  bool isSigningOut() const { return signingOut; }
  void startSignOut();

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void rebuild();
  QWidget *adminShortcutPanel();
  kit::Task<void> signOutSteps();
  kit::Task<void> chooseThemeMode();
  kit::Task<void> chooseDataSaverMode();
  void inviteFriends();
  void openPrivacyPolicy();
  void push(std::function<QWidget *()> build);
  void open(const QString &destinationName);

  QString uid;
  ProfileValues values;
  bool haveValues = false;
  bool signingOut = false;
  bool watching = false;
  SecurityNudge *securityNudge = nullptr;
  QVBoxLayout *panels;
  QVBoxLayout *entries;
  QPushButton *signOut;
};
