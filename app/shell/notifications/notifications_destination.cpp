/*
 * Registers, during static initialization, the factory that builds the screen for the
 * notifications destination.
 */
#include "app/shell/notifications/notifications_screen.h"
#include "app/shell/navigation/destinations.h"

namespace {
[[maybe_unused]] const bool notificationsScreenDestination =
    Destinations::add(destination::notifications, [] { return new NotificationsScreen(); });
}  // namespace
