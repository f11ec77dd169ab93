/*
 * Closes the page around a widget, and opens a user's profile above one. Both start from a widget
 * that sits on a navigator, and both guard with QPointer against objects that vanish midway: the
 * route while pop-ups above it are popped, the widget while the user is loaded.
 */
#include "app/shell/navigation/route_actions.h"

#include <QPointer>

#include "app/shell/navigation/destinations.h"
#include "app/chat/chat_service.h"
#include "app/common/errors/error_handler.h"
#include "kit/errors.h"
#include "kit/ui/navigator.h"

void closeRouteOf(QWidget *context) {
  kit::Route *route = context ? kit::Route::of(context) : nullptr;
  if (!route || !route->isActive()) return;
  QPointer<kit::Route> guard(route);
  kit::Navigator *nav = route->navigator();
  // Pops only non-opaque routes. With a dialog and a menu over the page, both go and the page is
  // then popped; with an opaque page on top the loop stops at once and removeRoute takes the page
  // out below it.
  while (guard && nav->current() && nav->current() != route && !nav->current()->opaque()) {
    const int before = nav->routes().size();
    nav->pop();
    // A pop that leaves the count unchanged was not carried out, and repeating it would loop
    // forever.
    if (nav->routes().size() == before) break;
  }
  if (!guard || !guard->isActive()) return;
  if (nav->current() == route) {
    nav->pop();
  } else {
    nav->removeRoute(route);
  }
}

kit::Task<bool> openUserProfile(QWidget *context, QString uid) {
  uid = uid.trimmed();
  if (uid.isEmpty()) co_return false;
  QPointer<QWidget> alive(context);
  std::optional<UserModel> user;
  std::exception_ptr failure;
  try {
    auto load = ChatService().getUser(uid);
    user = co_await load;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (alive) ErrorHandler::show(alive, failure);
    co_return false;
  }
  if (!alive) co_return false;
  if (!user) {
    const QString gone = QStringLiteral("This account is no longer on Talvik.");
    ShowOptions options;
    options.message = gone;
    ErrorHandler::show(alive, std::make_exception_ptr(kit::UserError(gone)), options);
    co_return false;
  }
  kit::Navigator *nav = kit::Navigator::of(alive);
  if (!nav) co_return false;
  auto page = Destinations::routeOrRecord(QStringLiteral("openUserProfile"), destination::contactProfile,
                                          destination::ContactProfilePage{*user}, QStringLiteral("ContactProfileScreen"));
  if (!page) co_return false;
  auto pushed = nav->push(std::move(page));
  co_await pushed;
  co_return true;
}
