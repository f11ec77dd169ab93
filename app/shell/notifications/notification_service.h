#pragma once
// Turns the notification requests addressed to the signed-in user (the `notifications` collection)
// into desktop toasts while the program runs, and rings for an incoming call until the call stops
// ringing or a minute has passed. Sign-in starts it (initialize), sign-out stops it (dispose).

#include <QSet>
#include <QString>


#include "kit/clock.h"
#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"

#include "app/shell/notifications/notification_destinations.h"

namespace cloud {
class QuerySnapshot;
}

class NotificationService {
 public:
  static NotificationService &instance();

  // Starts the listener for the user signed in now; does nothing when already started. With nobody
  // signed in the service counts as started but listens to nothing until dispose and initialize.
  void initialize();
  // Stops the listener and any ring. The notifications already shown stay remembered.
  void dispose();
  // Push tokens do not exist on the desktop.
  void retryTokenRegistrationIfNeeded() {}
  // Ends the ring of `callId`, or of whatever rings when the id is empty.
  kit::Task<void> stopCallRing(QString callId = {});

  bool isInitialized() const { return initialized; }
  // The call that rings now; empty when silent.
  QString ringingCallId() const { return ringingCall; }

  static constexpr std::chrono::milliseconds ringCheckInterval{2500};
  static constexpr std::chrono::seconds ringLimit{60};
  static constexpr qsizetype bodyLimit = 200;

  // What a click on a toast carries: the data's non-null entries as text (with the chat id added) as
  // a JSON object, or the bare chat id when the data has none.
  static QString tapPayload(const kit::Map &data, const QString &chatId);
  // Whether a call document still asks this user's desktop to ring.
  static bool callShouldKeepRinging(const kit::Map &callData);

 private:
  NotificationService();

  // How many of the newest requests each snapshot covers: room for a burst written at one moment.
  static constexpr int recentLimit = 50;

  void listenForNotificationFallbacks();
  void handleSnapshot(const cloud::QuerySnapshot &snapshot);
  void showNotification(const QString &title, const QString &body, const QString &chatId, const kit::Map &data);
  void showCallNotification(const QString &body, const kit::Map &data, const QString &title);
  void startCallRingLoop(const QString &callId);
  void stopRing(const QString &callId);
  void openFromNotificationPayload(const QString &payload);
  // Opens what the data points to; throws when it cannot even start.
  void openFromData(const kit::Map &data);
  kit::Task<void> openChatFromPush(kit::Map data);
  // Staff-only screens: opened only when the user's own document marks them as staff.
  kit::Task<void> openAdminDestination(NotificationDestination destination);
  void onRingTick();

  bool initialized = false;
  QString listeningUid;
  QDateTime listenStart;
  bool firstSnapshotSeen = false;
  QSet<QString> seenIds;  // kept across sign-outs, so a document is shown once per run
  kit::Subscription notifications;

  QString ringingCall;
  QDateTime ringStart;
  kit::Timer ringTimer;
  kit::Subscription callDocument;
};
