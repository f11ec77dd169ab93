// What a click on a toast opens.
#include "app/shell/notifications/notification_service.h"

#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/navigation/navigation_service.h"
#include "app/chat/pushed_messages.h"
#include "cloud/firestore/firestore.h"
#include "kit/json.h"

namespace {

// Does not trim, unlike the texts the destination was chosen from; callers that need a trimmed id
// do it themselves.
QString openText(const kit::Map &data, const char *key) { return data[key].asString(); }

// Runs a navigation task without waiting for it, under a context name made from `entry`.
void open(kit::Task<void> task, const char *entry) {
  kit::detach(std::move(task), QStringLiteral("NotificationService.") + QLatin1String(entry));
}

}  // namespace

void NotificationService::openFromNotificationPayload(const QString &payload) {
  // tapPayload gives either a JSON object or a bare chat id, and the first non-blank character
  // tells them apart: {"type":"feed_like"} is decoded, "abc123" goes straight to the chat. Text
  // that starts with a brace but does not decode to a map is used as a chat id as well.
  if (payload.trimmed().startsWith(u'{')) {
    try {
      const kit::Value decoded = kit::json::decode(payload);
      if (decoded.isMap()) {
        openFromData(decoded.toMap());
        return;
      }
    } catch (const std::exception &) {
      // Not the object it looked like: treated as a chat id below.
    }
  }
  open(NavigationService::openChatById(payload), "_openFromNotificationPayload");
}

void NotificationService::openFromData(const kit::Map &data) {
  using D = NotificationDestination;
  const D destination = notificationDestinationFor(data);
  // Must come before the switch, whose staff cases open nothing.
  if (isAdminDestination(destination)) {
    open(openAdminDestination(destination), "_openFromData");
    return;
  }
  switch (destination) {
    case D::callInvite: {
      const QString callId = openText(data, "callId");
      // Silences the call being opened and leaves another call's ring alone, unless the id is
      // empty, which stops any ring.
      stopRing(callId);
      open(NavigationService::openCallInvite(callId), "_openFromData");
      return;
    }
    case D::callHistory: open(NavigationService::openCallHistory(), "_openFromData"); return;
    case D::transactionHistory:
      open(NavigationService::openWalletTransaction(openText(data, "reference").trimmed()), "_openFromData");
      return;
    case D::kesu:
      // The flag is true for "kesu_tokens_needed" alone; "kesu_video_ready" leads to the same
      // screen with false.
      open(NavigationService::openKesu(openText(data, "type").trimmed() == QLatin1String("kesu_tokens_needed")),
           "_openFromData");
      return;
    case D::stories: {
      const kit::Value &story = data["storyId"];
      std::optional<QString> storyId;
      // Keeps a missing story id apart from an empty one. A null id in the original data also
      // arrives as missing, because tapPayload leaves null entries out.
      if (!story.isNull()) storyId = story.asString();
      open(NavigationService::openStories(openText(data, "authorId"), storyId), "_openFromData");
      return;
    }
    case D::flow: open(NavigationService::openFlow(), "_openFromData"); return;
    case D::profile: {
      QString uid = openText(data, "actorId");
      // `actorId` wins when both are there; `from` is the fallback for data without it.
      if (uid.isEmpty()) uid = openText(data, "from");
      open(NavigationService::openProfileByUid(uid), "_openFromData");
      return;
    }
    // The whole map is passed on, as the pushed message is stored from it before the chat opens.
    case D::chat: open(openChatFromPush(data), "_openChatFromPush"); return;
    case D::feedPost: open(NavigationService::openFeedPost(openText(data, "postId")), "_openFromData"); return;
    case D::flowVideo: open(NavigationService::openFlowVideo(openText(data, "videoId")), "_openFromData"); return;
    case D::none: return;
    case D::billReceipt:
      open(NavigationService::openBillReceipt(openText(data, "billPaymentId").trimmed()), "_openFromData");
      return;
    // Uses the same lookup as the choice of destination, so a notification sent here for its
    // `merchantUid` opens that business.
    case D::business: open(NavigationService::openBusiness(notificationBusinessId(data)), "_openFromData"); return;
    case D::chats: open(NavigationService::openChats(), "_openFromData"); return;
    case D::ride: open(NavigationService::openRide(), "_openFromData"); return;
    case D::driverMode: open(NavigationService::openDriverMode(), "_openFromData"); return;
    case D::notifications: open(NavigationService::openNotifications(), "_openFromData"); return;
    case D::adminPos:
    case D::adminDashboard:
    case D::adminDrive: return;  // handled above
  }
}

// Takes the map by value: the caller's decoded copy is gone once the click handler returns, while
// this task may still be waiting.
kit::Task<void> NotificationService::openChatFromPush(kit::Map data) {
  const QString chatId = data["chatId"].asString().trimmed();
  try {
    auto remember = PushedMessages::remember(data);
    // Waited for before the chat opens. A failure is recorded and goes no further, so the click
    // still opens the chat.
    co_await remember;
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, QStringLiteral("NotificationService._openChatFromPush"));
  }
  auto opening = NavigationService::openChatById(chatId);
  co_await opening;
}

kit::Task<void> NotificationService::openAdminDestination(NotificationDestination destination) {
  // A notification is only data anyone could have written: the user's own document must say staff.
  const QString uid = AppCloud::currentUid();
  cloud::Firestore *db = AppCloud::firestore();
  // Without a user or a database there is no document to ask, so nothing opens.
  if (uid.isEmpty() || !db) co_return;
  bool staff = false;
  try {
    auto read = db->doc(QStringLiteral("users/") + uid).get();
    const cloud::DocumentSnapshot user = co_await read;
    // Only a stored true counts; a missing document or a missing field leaves the user as not
    // staff.
    staff = user.exists() && user.get(QStringLiteral("isAdmin")).optBool() == true;
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, QStringLiteral("NotificationService._openFromData"));
    // A failed read is treated like a refusal: it is recorded and no screen opens.
    co_return;
  }
  // The account may have changed during the read, and the answer holds only for the user it was
  // asked for.
  if (!staff || AppCloud::currentUid() != uid) co_return;
  // openFromData sends only staff destinations here, so what is left after the first two is the
  // dashboard.
  kit::Task<void> opening = destination == NotificationDestination::adminPos     ? NavigationService::openAdminPos()
                            : destination == NotificationDestination::adminDrive ? NavigationService::openAdminDrive()
                                                                                 : NavigationService::openAdminDashboard();
  co_await opening;
}
