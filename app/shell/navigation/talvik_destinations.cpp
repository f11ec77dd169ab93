/*
 * Maps destination paths to screens and opens them from any widget. While the home shell is shown,
 * a path that belongs to a home tab switches tabs and completes at once with an empty value.
 * Otherwise the path is looked up in a table built on first use, and the task completes when the
 * pushed page gives its result.
 */
#include "app/shell/navigation/talvik_destinations.h"

#include <QPointer>

#include "app/calls/call_history_screen.h"
#include "app/chat/inbox/chat_list_screen.h"
#include "app/flows/explore_screen.h"
#include "app/shell/home/home_shell_view.h"
#include "app/shell/home/home_tabs.h"
#include "app/business/kesu_business_context_screen.h"
#include "app/accounts/settings/profile_screen.h"
#include "app/rides/ride_screen.h"
#include "app/stories/stories_screen.h"
#include "app/wallet/wallet_screen.h"
#include "kit/ui/navigator.h"

const QHash<QString, TalvikDestination> &talvikDestinations() {
  static const QHash<QString, TalvikDestination> table = [] {
    QHash<QString, TalvikDestination> t;
    auto add = [&t](const char *path, std::function<QWidget *()> build) {
      t.insert(QString::fromLatin1(path), {QString::fromLatin1(path), std::move(build)});
    };
    add("/business", [] { return new KesuBusinessContextScreen(std::nullopt, KesuBusinessContextScreen::Form::page); });
    add("/wallet", [] { return new WalletScreen; });
    add("/updates", [] { return new StoriesScreen({}, 0, {}); });
    add("/flow", [] { return new ExploreScreen(std::optional<QString>()); });
    add("/chats", [] { return new ChatListScreen(ChatListScreen::Form::page); });
    add("/calls", [] { return new CallHistoryScreen; });
    // The same screen as "/chats", told apart only by the extra flag.
    add("/groups", [] { return new ChatListScreen(ChatListScreen::Form::page, true); });
    add("/you", [] { return new ProfileScreen(ProfileView::profile, ProfileScreen::Form::page); });
    add("/ride", [] { return new RideScreen(RideScreen::Form::standalone); });
    return t;
  }();
  return table;
}

kit::Task<kit::Value> openDestination(QWidget *context, QString path) {
  kit::Navigator *nav = kit::Navigator::of(context);
  const auto tab = HomeTabs::indexForPath(path);
  // Without the home shell there is no tab to select, so a tab path falls through to the table and
  // opens as a page of its own.
  if (tab && HomeShellView::isShown()) {
    // A missing navigator skips only the popping; the tab is still selected.
    if (nav) nav->popToFirst();
    HomeTabs::select(*tab);
    co_return kit::Value();
  }
  const auto &table = talvikDestinations();
  const auto it = table.constFind(path);
  // Checked before any route is made, so an unknown path and a missing navigator both end in an
  // empty value.
  if (it == table.constEnd() || !nav) co_return kit::Value();
  auto route = std::make_unique<kit::PageRoute>(it->build, path);
  auto pushed = nav->push(std::move(route));
  kit::Value result = co_await pushed;
  co_return result;
}
