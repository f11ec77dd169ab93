/*
 * Shows one button with two jobs, chosen by whether the signed-in user is on the business's team,
 * and a ring while a chat opens. The flags member and messaging hold the state; code that changes
 * either calls showState, which redraws text, icon and ring from them. A click goes through tapped
 * to the customer search for a member, or to messageBusiness for a visitor.
 */
#include "app/business/business_message_button.h"

#include <QHBoxLayout>

#include "app/business/business_inbox_service.h"
#include "app/business/business_new_chat_screen.h"
#include "app/business/business_team_service.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/navigation/navigation_service.h"
#include "kit/completer.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

BusinessMessageButton::BusinessMessageButton(PayableBusiness shown, QWidget *parent)
    : QPushButton(parent), business(std::move(shown)), ring(new kit::ProgressRing(this)) {
  setObjectName(u"businessMessage"_s);
  setMinimumHeight(44);
  ring->setDiameter(18);
  ring->setStrokeWidth(2);
  ring->setColor(kit::ThemeColor(&kit::ColorScheme::onPrimary));
  ring->hide();
  // The owner is on the team by definition; everyone else by an active roster entry.
  member = !business.id.isEmpty() && AppCloud::currentUid() == business.id;
  showState();
  // Membership is worked out afresh from each list, so losing the roster entry turns a member back
  // into a visitor, while the owner stays a member with no entry at all.
  memberships = BusinessTeamService().watchActiveMemberships().listen(this, [this](const QList<BusinessMember> &list) {
    bool now = !business.id.isEmpty() && AppCloud::currentUid() == business.id;
    for (const BusinessMember &m : list) now = now || m.businessId == business.id;
    if (now == member) return;
    member = now;
    showState();
  });
  connect(this, &QPushButton::clicked, this, &BusinessMessageButton::tapped);
}

BusinessMessageButton::~BusinessMessageButton() = default;

void BusinessMessageButton::showState() {
  setText(member ? u"Message a customer"_s : u"Message"_s);
  // Drawn again on a theme switch, as the button's own colours are.
  kit::Icons::showThemed(this, messaging ? kit::ThemedIcon()
                                         : kit::ThemedIcon(member ? u"person_search"_s : u"chat"_s, &kit::ColorScheme::onPrimary, 18));
  ring->setVisible(messaging);
  if (messaging) ring->move(16, (height() - ring->sizeHint().height()) / 2);
}

void BusinessMessageButton::tapped() {
  if (messaging) return;
  if (member) {
    // Copied into the page builder so that it holds no pointer to this button.
    const QString id = business.id, name = business.businessName;
    if (kit::Navigator *nav = kit::Navigator::of(this))
      kit::detach(nav->push(std::make_unique<kit::PageRoute>([id, name] { return new BusinessNewChatScreen(id, name); },
                                                             u"BusinessNewChatScreen"_s)),
                  u"BusinessPageScreen._openNewChat"_s);
    return;
  }
  kit::detach(messageBusiness(), u"BusinessPageScreen._messageBusiness"_s);
}

kit::Task<void> BusinessMessageButton::messageBusiness() {
  // Set before the first wait, so a second click during the request returns at the top of tapped.
  messaging = true;
  showState();
  kit::Alive alive(this);
  try {
    auto opening = BusinessInboxService().openChat(business.id);
    const QString chatId = co_await opening;
    if (!alive) co_return;
    auto showing = NavigationService::openChatById(chatId);
    co_await showing;
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception());
  }
  // The button may be gone after either wait; its fields are touched only past this check.
  if (!alive) co_return;
  messaging = false;
  showState();
}
