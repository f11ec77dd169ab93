#pragma once
// Opens screens for code that has no view of its own: notification and toast taps, the launch
// destination, incoming calls, message cards and features that open a conversation they just made.
// Every entry may be called at any moment, even before the home screen exists: it opens nothing
// unless a user is signed in when it starts, waits for the root navigator (every 100 ms, at most
// 45 s), pushes one page on it and records any failure as "NavigationService.<entry>" without ever
// showing a message or throwing.

#include <QPointer>
#include <QSet>
#include <QString>

#include <any>
#include <functional>
#include <optional>

#include "kit/task.h"
#include "kit/value.h"

namespace kit {
class Navigator;
}
class CallSession;
class QWidget;
class UserModel;

class NavigationService {
 public:
  NavigationService() = delete;

  // The application-wide root navigator. The root view sets it once its frame exists; code that needs
  // the root navigator or its overlay without a view reads it here (null until set or once gone).
  static void setRootNavigator(kit::Navigator *navigator);
  static QPointer<kit::Navigator> rootNavigator();

  // Stops the desktop ring of an incoming call when the call is opened; wired by whoever owns the ring.
  using CallRingStopper = std::function<kit::Task<void>(QString callId)>;
  static void setCallRingStopper(CallRingStopper stopper);

  static kit::Task<void> openChatById(QString chatId);
  static kit::Task<void> openFeedPost(QString postId);
  static kit::Task<void> openFlowVideo(QString flowVideoId);
  static kit::Task<void> openFlow();
  static kit::Task<void> openStories(QString authorId, std::optional<QString> storyId = std::nullopt);
  static kit::Task<void> openProfileByUid(QString uid);
  static kit::Task<void> openKesu(bool mustBuyTokens = false);
  static kit::Task<void> openWalletTransaction(QString reference);
  static kit::Task<void> openTransactionHistory();
  static kit::Task<void> openBillReceipt(QString billPaymentId);
  static kit::Task<void> openBusiness(QString businessId);
  static kit::Task<void> openChats();
  static kit::Task<void> openCallHistory();
  static kit::Task<void> openNotifications();
  static kit::Task<void> openRide();
  static kit::Task<void> openDriverMode();
  static kit::Task<void> openAdminDashboard();
  static kit::Task<void> openAdminPos();
  static kit::Task<void> openAdminDrive();

  // An incoming call, opened once whoever asks: the prompt (60 s at most), then the call screen.
  static kit::Task<void> openCallInvite(QString callId);
  // Calls back from a missed-call notice: a new outgoing voice call and its call screen.
  static kit::Task<void> openCallback(QString chatId, QString otherUserId);

  // The receipt a bill payment document shows in the payment receipt screen.
  static kit::Map billReceipt(const kit::Map &billPayment);

 private:
  struct CallerProfile {
    QString name;
    QString photoUrl;
    QString photoPreview;
  };
  static kit::Task<kit::Navigator *> waitForNavigator();
  static kit::Task<kit::Navigator *> takeNavigator();
  // Pushes the registered destination `name` once the navigator is there.
  static kit::Task<void> pushWhenReady(QString name, std::any arguments, QString context);
  static kit::Task<UserModel> privateChatUser(QStringList participants, QString myUid);
  static UserModel groupUser(const QString &chatId, const kit::Map &chatData, int memberCount);
  static kit::Task<QString> callDisplayName(const CallSession &session);
  static kit::Task<CallerProfile> callerProfile(QString uid);
  static kit::Task<void> runCallPrompt(kit::Navigator *navigator, QString callId, CallSession session,
                                       QString title, CallerProfile caller);
  static void pushCallScreen(kit::Navigator *navigator, const CallSession &session, const QString &title,
                             bool outgoing);

  static QSet<QString> openingCallIds;
};
