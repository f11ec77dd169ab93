/*
 * Registers a factory for NotificationsScreen under destination::notifications while static
 * objects are being initialised.
 */
#include "app/screens/notifications_screen.h"
#include "app/services/destinations.h"

namespace {
[[maybe_unused]] const bool notificationsScreenDestination =
    Destinations::add(destination::notifications, [] { return new NotificationsScreen(); });
}  // namespace
