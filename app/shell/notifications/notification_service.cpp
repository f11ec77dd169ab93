/*
 * Listens to the newest notification requests of the signed-in user and shows those that arrive as
 * toasts, each carrying a text payload that a click later turns into a screen. A call invite also
 * starts a ring, which is ended by the call document, by the timer, by opening the call or by
 * dispose. One call rings at a time, and ringingCall names it, so the functions that start and
 * stop the ring compare ids with it before they act. The ids already handled outlive dispose,
 * while the listener's start time and first-snapshot flag are set anew for each listener.
 */
#include "app/shell/notifications/notification_service.h"

#include <QDebug>

#include "app/common/app_cloud.h"
#include "app/shell/desktop_shell.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/navigation/navigation_service.h"
#include "app/common/text/display_text.h"
#include "cloud/firestore/firestore.h"
#include "kit/json.h"

namespace {

const QString listenContext = QStringLiteral("NotificationService._listenForNotificationFallbacks");

void recordNotificationError(std::exception_ptr error, const QString &context) { ErrorHandler::recordError(error, {}, context); }

// A value as the text a tap payload carries.
QString payloadText(const kit::Value &value) {
  // A payload entry is a single text, so nested values are packed as JSON text of their own, or as
  // their debug form when they cannot be encoded.
  if (value.isList() || value.isMap()) {
    try {
      return kit::json::encodeToString(value);
    } catch (const std::exception &) {
      return value.debugString();
    }
  }
  if (value.isTimestamp()) return kit::isoUtc(value.toTimestamp());
  return value.asString(value.debugString());
}

}  // namespace

NotificationService &NotificationService::instance() {
  // Never destroyed: its subscriptions and timer must not outlive the cloud clients at exit.
  static NotificationService *service = new NotificationService;
  return *service;
}

NotificationService::NotificationService() {
  QObject::connect(&ringTimer, &kit::Timer::timeout, [this] { onRingTick(); });
  // The lambda looks up the instance when it runs, not here, because the constructor is still
  // filling the static pointer that instance() returns.
  NavigationService::setCallRingStopper([](QString callId) { return instance().stopCallRing(std::move(callId)); });
}

void NotificationService::initialize() {
  if (initialized) return;
  initialized = true;
  listenForNotificationFallbacks();
}

void NotificationService::dispose() {
  // Cancelled first: handleSnapshot checks this subscription after each toast and stops showing
  // the rest once it is inactive.
  notifications.cancel();
  listeningUid.clear();
  // An empty id matches whatever call rings.
  stopRing({});
  initialized = false;
}

void NotificationService::listenForNotificationFallbacks() {
  const QString uid = AppCloud::currentUid();
  cloud::Firestore *db = AppCloud::firestore();
  if (uid.isEmpty() || !db) return;
  listeningUid = uid;
  // The start time and the flag are set before listen, because handleSnapshot judges the first
  // snapshot by them.
  listenStart = kit::Clock::now();
  firstSnapshotSeen = false;
  // The descending order matters beyond the limit: handleSnapshot takes the front document as the
  // newest and walks the new ones backwards.
  const auto query = db->collection(QStringLiteral("notifications"))
                         .whereEqualTo(QStringLiteral("to"), uid)
                         .orderBy(QStringLiteral("createdAt"), true)
                         .limit(recentLimit);
  notifications = query.snapshots().listen(
      nullptr, [this](const cloud::QuerySnapshot &snapshot) { handleSnapshot(snapshot); },
      [](std::exception_ptr error) { recordNotificationError(error, listenContext); });
}

void NotificationService::handleSnapshot(const cloud::QuerySnapshot &snapshot) {
  // The first snapshot is what was there before the listener started: remembered, and only its newest
  // document is a candidate, shown unless its time says it was written before the start.
  const bool backlog = !firstSnapshotSeen;
  firstSnapshotSeen = true;
  std::vector<cloud::DocumentSnapshot> fresh;
  for (const auto &change : snapshot.docChanges()) {
    // Changed and removed documents are passed over, so editing a request does not show it again.
    if (change.type != cloud::DocumentChange::Type::added) continue;
    const QString id = change.doc.id();
    // A document that drops out of the limited query and comes back is reported as added again;
    // its remembered id keeps it from a second toast.
    if (seenIds.contains(id)) continue;
    seenIds.insert(id);
    // With C, B and A in the first snapshot, newest first, all three ids are remembered but only C
    // becomes a candidate. A document D added later is a candidate whatever its place.
    if (!backlog || (!snapshot.docs().empty() && snapshot.docs().front().id() == id)) fresh.push_back(change.doc);
  }
  // Newest first in the query; shown oldest first so that the newest toast ends on top.
  for (auto it = fresh.rbegin(); it != fresh.rend(); ++it) {
    const kit::Map data = it->data();
    // A document whose time is missing or unreadable gives no value here and is shown.
    const auto created = kit::parseIso(data["createdAt"].asString());
    if (created && *created < listenStart) continue;  // written before the listener started
    showNotification(data["title"].asString(QStringLiteral("Talvik")),
                     data["body"].asString(QStringLiteral("New message")), data["chatId"].asString(), data);
    if (!notifications.isActive()) return;  // an action above signed out
  }
}

void NotificationService::showNotification(const QString &title, const QString &body, const QString &chatId,
                                           const kit::Map &data) {
  if (data["type"].asString().trimmed() == QLatin1String("call_invite")) {
    showCallNotification(body, data, title);
    return;
  }
  // Built now and captured by value, since the click may come long after the snapshot's data is
  // gone.
  const QString payload = tapPayload(data, chatId);
  kit::detach(DesktopShell::toast(cutText(body, bodyLimit, QStringLiteral("...")),
                                  [payload] { instance().openFromNotificationPayload(payload); }, title),
              QStringLiteral("NotificationService._showNotification"));
}

void NotificationService::showCallNotification(const QString &body, const kit::Map &data, const QString &title) {
  const QString callId = data["callId"].asString();
  // Just these three keys are carried over: a `kind` in the original data would be tested before
  // the type and could lead the click away from the call.
  const kit::Map tap{{"type", QStringLiteral("call_invite")}, {"callId", callId}, {"chatId", data["chatId"].asString()}};
  const QString payload = kit::json::encodeToString(tap);
  kit::detach(DesktopShell::flash(), QStringLiteral("DesktopShell.flash"));
  kit::detach(DesktopShell::toast(body.isEmpty() ? QStringLiteral("Incoming Talvik call") : body,
                                  [payload] { instance().openFromNotificationPayload(payload); }, title),
              QStringLiteral("NotificationService._showCallNotification"));
  // With an empty call id this returns at once, so the toast is shown without a ring.
  startCallRingLoop(callId);
}

QString NotificationService::tapPayload(const kit::Map &data, const QString &chatId) {
  kit::Map texts;
  for (const auto &entry : data) {
    // Null entries are dropped, so a null `chatId` in the data is replaced by the argument below.
    // For example, a `postId` of "p1" and a null `chatId` give an object with "p1" and the chat id
    // passed in.
    if (entry.value.isNull()) continue;
    texts.insert(entry.key, payloadText(entry.value));
  }
  if (texts.isEmpty()) return chatId;
  if (!texts.contains(QStringLiteral("chatId"))) texts.insert(QStringLiteral("chatId"), chatId);
  return kit::json::encodeToString(texts);
}

bool NotificationService::callShouldKeepRinging(const kit::Map &callData) {
  const QString status = callData["status"].asString();
  // A group call goes on ringing here after somebody has answered it, while a one-to-one call
  // stops at "answered". A missing `isGroup` is read as one-to-one.
  if (callData["isGroup"].optBool() == true) return status == "started" || status == "answered";
  return status == "started";
}

void NotificationService::startCallRingLoop(const QString &callId) {
  // A repeated request for the call that already rings must not restart its minute.
  if (callId.isEmpty() || callId == ringingCall) return;
  stopRing({});
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) return;
  // Set before the listener starts, because stopRing ignores an id that is not the ringing one.
  ringingCall = callId;
  ringStart = kit::Clock::now();
  ringTimer.start(ringCheckInterval, true);
  auto subscription = db->doc(QStringLiteral("calls/") + callId)
                          .snapshots()
                          .listen(
                              nullptr,
                              [this, callId](const cloud::DocumentSnapshot &call) {
                                // A deleted call document ends the ring just as a changed status
                                // does.
                                if (call.exists() && callShouldKeepRinging(call.data())) return;
                                stopRing(callId);
                              },
                              // Without the call document the minute's limit still ends the ring.
                              [](std::exception_ptr error) {
                                recordNotificationError(error, QStringLiteral("NotificationService._startCallRingLoop"));
                              });
  // The first snapshot may already have ended the ring.
  if (ringingCall == callId) callDocument = std::move(subscription);
}

void NotificationService::onRingTick() {
  if (ringingCall.isEmpty()) {
    ringTimer.stop();
    return;
  }
  // The limit is checked on ticks, so the ring ends at the first tick at or after 60 s: with ticks
  // exactly 2.5 s apart, the 23rd at 57.5 s goes on and the 24th at 60 s stops it.
  if (ringStart.msecsTo(kit::Clock::now()) < std::chrono::milliseconds(ringLimit).count()) return;
  stopRing(ringingCall);
}

void NotificationService::stopRing(const QString &callId) {
  // A late answer about an earlier call must not silence the one that rings now. The id may be a
  // reference to ringingCall itself, as in onRingTick, so it is read here and not after the clear
  // below.
  if (!callId.isEmpty() && callId != ringingCall) return;
  ringTimer.stop();
  callDocument.cancel();
  ringingCall.clear();
}

kit::Task<void> NotificationService::stopCallRing(QString callId) {
  stopRing(callId);
  co_return;
}
