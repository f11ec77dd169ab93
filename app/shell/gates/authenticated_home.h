#pragma once
// The innermost view of the signed-in chain: the home shell behind the app lock, plus the work that
// belongs to no single screen while a user is signed in: ringing incoming calls with the in-app prompt
// and asking once for the call permissions.

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>

#include "kit/notifier.h"
#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"

class AppLockGate;
class CallService;
class CallSession;
class HomeShellView;
class IncomingCallPromptHandle;
class QVBoxLayout;

class AuthenticatedHome : public QWidget {
  Q_OBJECT
 public:
  explicit AuthenticatedHome(QString uid, QWidget *parent = nullptr);
  ~AuthenticatedHome() override;

  const QString &uid() const { return userId; }
  // A different user signed in without the view being made anew.
  void setUid(const QString &uid);
  HomeShellView *shell() const { return homeShell; }
  AppLockGate *appLockGate() const { return lockGate; }
  kit::ValueNotifier<bool> &exploreVisible() { return exploreShown; }

  struct CallerProfile {
    QString name;
    QString photoUrl;
    QString preview;
  };
  static kit::Task<CallerProfile> callerProfile(QString callerId);
  // Whether a call document still rings: "started", or a group call already "answered".
  static bool isIncomingCallStatusActive(const kit::Map &data);

  // False once its gate closed or it is going: it rings nothing more.
  bool isWorking() const { return working; }

  static constexpr int promptSeconds = 60;
  static inline const QString permissionKey = QStringLiteral("talvik_call_permission_setup_v1");

 protected:
  bool event(QEvent *event) override;

 private:
  // Ends the listeners and closes the open prompts without answering for the user.
  void stopWork();
  void listenForIncomingCalls();
  kit::Task<void> showIncomingCall(CallSession session);
  kit::Task<void> showIncomingPrompt(CallerProfile profile, QString title, CallSession session);
  static kit::Task<void> stopIncomingCallAlert(QString callId);
  kit::Task<void> requestCallPermissionsOnce();

  QString userId;
  std::unique_ptr<CallService> calls;
  QSet<QString> seenCallIds;
  QSet<QString> promptCallIds;
  QHash<QString, std::shared_ptr<IncomingCallPromptHandle>> openPrompts;
  bool working = true;
  kit::Subscription incomingCalls;
  kit::ValueNotifier<bool> exploreShown{false};
  HomeShellView *homeShell = nullptr;
  AppLockGate *lockGate = nullptr;
};
