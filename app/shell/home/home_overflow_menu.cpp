/*
 * Builds the menu behind the feed's "More options" button and carries out its entries. Each action
 * holds a string value and hands it to choose(), which pushes a page, opens a destination or signs
 * out. The same strings appear in the default list, the item table and choose(), so a new entry
 * needs all three.
 */
#include "app/shell/home/home_overflow_menu.h"

#include <QMenu>

#include "app/app_scope.h"
#include "app/people/discover_people_screen.h"
#include "app/feed/feed_bookmarks_screen.h"
#include "app/accounts/settings/profile_screen.h"
#include "app/chat/conversation/starred_messages_screen.h"
#include "app/stories/stories_screen.h"
#include "app/shell/navigation/talvik_destinations.h"
#include "app/chat/payments/transaction_history_screen.h"
#include "app/accounts/auth_service.h"
#include "app/common/talvik_icons.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

namespace {
// Does nothing when the widget has no navigator. The route takes over the builder, and the push
// runs detached, so the caller does not wait for the page to close.
void pushPage(QWidget *context, std::function<QWidget *()> build, const char *where) {
  if (auto *nav = kit::Navigator::of(context)) kit::detach(nav->push(std::make_unique<kit::PageRoute>(std::move(build))), where);
}
}  // namespace

HomeOverflowMenu::HomeOverflowMenu(QWidget *parent)
    : HomeOverflowMenu(QStringList{QStringLiteral("status"), QStringLiteral("discover"), QStringLiteral("groups"),
                                   QStringLiteral("saved"), QStringLiteral("transactions"), QStringLiteral("starred"),
                                   QStringLiteral("profile"), QStringLiteral("settings"), QStringLiteral("logout")},
                       parent) {}

HomeOverflowMenu::HomeOverflowMenu(const QStringList &values, QWidget *parent) : QToolButton(parent) {
  setToolTip(QStringLiteral("More options"));
  setAccessibleName(QStringLiteral("More options"));
  setAutoRaise(true);
  kit::Icons::showThemed(this, [](const kit::ThemeData &t) { return TalvikIcons::icon(QStringLiteral("more"), t.colors.onSurface, true); });
  // Opens the menu on a plain press, with no separate default action.
  setPopupMode(QToolButton::InstantPopup);
  // Set again with each theme: a widget's own style sheet keeps its menu on the theme it was made in.
  kit::setThemedStyleSheet(this, [](const kit::ThemeData &) {
    return QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }");
  });
  entries = new QMenu(this);
  // This table sets the labels and the order; the caller's list only filters it. Asking for
  // "logout" and "groups" still gives Groups first and Logout last, and a value not found here
  // adds nothing.
  const std::pair<const char *, const char *> items[] = {
      {"status", "Status updates"},   {"discover", "Find people"},
      {"groups", "Groups"},           {"saved", "Saved posts"},
      {"transactions", "Transaction history"}, {"starred", "Starred messages"},
      {"profile", "Profile"},         {"settings", "Account settings"},
      {"logout", "Logout"},
  };
  for (const auto &[value, label] : items) {
    if (!values.contains(QString::fromLatin1(value))) continue;
    QAction *action = entries->addAction(QString::fromUtf8(label));
    action->setData(QString::fromLatin1(value));
    // The value is copied into a QString of the lambda's own, since the loop variable is gone by
    // the time the entry is triggered.
    connect(action, &QAction::triggered, this, [this, v = QString::fromLatin1(value)] { choose(v); });
  }
  setMenu(entries);
}

// Also callable directly, without the menu being open. An unknown value falls through all the
// branches and does nothing.
void HomeOverflowMenu::choose(const QString &value) {
  if (value == QLatin1String("status")) {
    pushPage(this, [] { return new StoriesScreen({}, 0, {}); }, "HomeOverflowMenu.status");
  } else if (value == QLatin1String("discover")) {
    pushPage(this, [] { return new DiscoverPeopleScreen; }, "HomeOverflowMenu.discover");
  } else if (value == QLatin1String("groups")) {
    // Groups is opened by its path through the shared navigation helper rather than pushed here as
    // a page.
    kit::detach(openDestination(this, QStringLiteral("/groups")), "HomeOverflowMenu.groups");
  } else if (value == QLatin1String("saved")) {
    pushPage(this, [] { return new FeedBookmarksScreen; }, "HomeOverflowMenu.saved");
  } else if (value == QLatin1String("transactions")) {
    pushPage(this, [] { return new TransactionHistoryScreen; }, "HomeOverflowMenu.transactions");
  } else if (value == QLatin1String("starred")) {
    pushPage(this, [] { return new StarredMessagesScreen; }, "HomeOverflowMenu.starred");
  } else if (value == QLatin1String("profile")) {
    // Profile and settings are one screen class, opened with a different view.
    pushPage(this, [] { return new ProfileScreen(ProfileView::profile, ProfileScreen::Form::page); }, "HomeOverflowMenu.profile");
  } else if (value == QLatin1String("settings")) {
    pushPage(this, [] { return new ProfileScreen(ProfileView::settings, ProfileScreen::Form::page); }, "HomeOverflowMenu.settings");
  } else if (value == QLatin1String("logout")) {
    if (auto *auth = AppScope::authService(this)) kit::detach(auth->signOut(), "HomeOverflowMenu.logout");
  }
}
