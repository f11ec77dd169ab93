/*
 * Pushes the notifications page from a detached task that waits until the page closes and then has
 * the bell count again.
 */
#include "app/shell/notifications/notifications_opener.h"

#include <QPointer>

#include "app/chat/inbox/home_actions.h"
#include "app/shell/navigation/destinations.h"
#include "kit/task.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;

void openNotificationsFromBell(QWidget *context, HomeNotificationsAction *bell, QString where) {
  kit::Navigator *nav = kit::Navigator::of(context);
  if (!nav) return;
  // The lambda captures nothing and takes its values as parameters: those are kept in the
  // coroutine, while the lambda object is gone before the page closes.
  kit::detach([](kit::Navigator *nav, QPointer<HomeNotificationsAction> bell) -> kit::Task<void> {
    auto pushing = nav->push(Destinations::route(destination::notifications, {}, u"NotificationsScreen"_s));
    co_await pushing;
    // The bell's page may have been destroyed in the meantime, which leaves the pointer null.
    if (bell) bell->recount();
  }(nav, QPointer<HomeNotificationsAction>(bell)), where);
}
