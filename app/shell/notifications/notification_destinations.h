#pragma once
// Which screen a clicked notification opens, decided from the notification's data alone. Every kind
// written by this system or by the backend goes through here.

#include <QString>

#include "kit/value.h"

enum class NotificationDestination {
  callInvite,
  callHistory,
  transactionHistory,
  kesu,
  stories,
  flow,
  profile,
  chat,
  feedPost,
  flowVideo,
  none,
  billReceipt,
  business,
  chats,
  adminPos,
  adminDashboard,
  ride,
  driverMode,
  adminDrive,
  notifications,
};

// "NotificationDestination.chat" and so on.
QString toString(NotificationDestination destination);

// Missing keys read as empty text, so any data gives a destination; unknown kinds open the
// notifications screen.
NotificationDestination notificationDestinationFor(const kit::Map &data);

// The administration's screens, which only staff may open.
bool isAdminDestination(NotificationDestination destination);

// The business a notification is about: `businessId` when that key holds a value, else `merchantUid`.
QString notificationBusinessId(const kit::Map &data);
