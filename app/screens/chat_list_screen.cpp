/*
 * Builds the inbox page from a header, a notifications banner and empty stretch, with the form
 * deciding the back button and the groups flag the title.
 */
#include "app/screens/chat_list_screen.h"

#include <QVBoxLayout>

#include "app/services/destinations.h"
#include "app/widgets/notifications_off_banner.h"
#include "app/widgets/page_header.h"

ChatListScreen::ChatListScreen(Form form, bool groupsOnly, QWidget *parent)
    : QWidget(parent), shownAs(form), groups(groupsOnly) {
  setObjectName(QStringLiteral("ChatListScreen"));
  auto *header = new PageHeader(groups ? QStringLiteral("Groups") : QStringLiteral("Chats"), this);
  header->setBackVisible(shownAs == Form::page);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(header);
  auto *notificationsOff = new NotificationsOffBanner(QStringLiteral("You will miss calls, messages and ride updates."), this);
  layout->addWidget(notificationsOff);
  layout->addStretch(1);
}

namespace {
// The initializer runs at program start and adds the screen under its destination. The default
// arguments give the page form with all chats.
[[maybe_unused]] const bool chatListScreenDestination = Destinations::add(
    destination::chats, [] { return new ChatListScreen(); });
}  // namespace
