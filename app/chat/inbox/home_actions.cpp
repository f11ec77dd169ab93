#include "app/chat/inbox/home_actions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "app/business/business_team_service.h"
#include "app/common/app_cloud.h"
#include "cloud/auth/auth.h"
#include "app/shell/notifications/notification_center_service.h"
#include "app/people/user_avatar.h"
#include "kit/clock.h"
#include "kit/ui/icons.h"

using namespace Qt::StringLiterals;

namespace {

std::function<kit::Stream<int>()> &pendingInvitesSource() {
  static std::function<kit::Stream<int>()> source;
  return source;
}

}  // namespace

HomeProfileAction::HomeProfileAction(std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), onTap(std::move(onTap)) {
  setObjectName(u"HomeProfileAction"_s);
  auto *h = new QHBoxLayout(this);
  h->setContentsMargins(0, 0, 0, 0);
  tapTarget = new QToolButton;
  tapTarget->setObjectName(u"homeProfile"_s);
  tapTarget->setToolTip(u"Profile"_s);
  tapTarget->setText(u"👤"_s);
  tapTarget->setAutoRaise(true);
  h->addWidget(tapTarget);
  connect(tapTarget, &QToolButton::clicked, this, [this] {
    if (this->onTap) this->onTap();
  });
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty()) return;
  ChatService chats;
  userSub = chats.watchUser(uid).listen(this, [this, uid](const std::optional<UserModel> &doc) {
    const QString now = kit::isoUtc(kit::Clock::nowUtc());
    UserModel user = doc ? *doc : UserModel::fromMap({{"uid", uid}, {"lastSeen", now}, {"createdAt", now}});
    if (!doc) {
      cloud::Auth *auth = AppCloud::auth();
      if (const auto account = auth ? auth->currentUser() : std::nullopt) {
        user.email = account->email;
        user.displayName = account->displayName;
      }
    }
    show(user);
  });
}

void HomeProfileAction::show(const UserModel &user) {
  // The avatar replaces the outline icon.
  tapTarget->setText(QString());
  if (auto *old = tapTarget->findChild<UserAvatar *>()) old->deleteLater();
  auto *avatar = new UserAvatar(user, 15, u"U"_s, tapTarget);
  avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
  avatar->show();
  tapTarget->setFixedSize(34, 34);
  tapTarget->setProperty("avatarFor", user.uid);
}

void HomeNotificationsAction::setPendingInvitesSource(std::function<kit::Stream<int>()> source) {
  pendingInvitesSource() = std::move(source);
}

HomeNotificationsAction::HomeNotificationsAction(ChatService service, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), service(service) {
  setObjectName(u"HomeNotificationsAction"_s);
  auto *h = new QHBoxLayout(this);
  h->setContentsMargins(0, 0, 0, 0);
  bell = new QToolButton;
  bell->setObjectName(u"homeNotifications"_s);
  bell->setIconSize(QSize(24, 24));
  // The home bars are drawn on the page's surface, not in the brand colour of the inner pages' bars.
  kit::Icons::showThemed(bell, {u"notifications_none"_s, &kit::ColorScheme::onSurface, 24});
  bell->setAutoRaise(true);
  h->addWidget(bell);
  badge = new QLabel(bell);
  badge->setObjectName(u"notificationsBadge"_s);
  badge->setAlignment(Qt::AlignCenter);
  badge->setMinimumSize(15, 15);
  badge->setStyleSheet(u"background: #DC2626; color: white; font-weight: 800; border-radius: 7px; padding: 0 3px;"_s);
  badge->setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(bell, &QToolButton::clicked, this, [onTap = std::move(onTap)] {
    if (onTap) onTap();
  });
  {
    // The team's pending invitations, from those already known; a test may stand in its own count.
    BusinessTeamService team;
    invites = int(team.cachedPendingInvites().size());
    kit::Stream<int> counts = pendingInvitesSource()
                                  ? pendingInvitesSource()()
                                  : team.watchPendingInvites().map([](const QList<BusinessMember> &l) { return int(l.size()); });
    invitesSub = counts.listen(
        this, [this](const int &n) {
          invites = n;
          refresh();
        },
        [this](std::exception_ptr) {
          invites = 0;  // a failing part counts nothing; the bell stays usable
          refresh();
        });
  }
  chatsSub = this->service.getUserChats().listen(
      this, [this](const QList<ChatModel> &list) {
        chats = list;
        recount();
      },
      [this](std::exception_ptr) {
        chats.reset();
        recount();
      });
  refresh();
}

void HomeNotificationsAction::recount() {
  unseen = chats ? int(NotificationCenterService::unseenFrom(*chats, AppCloud::currentUid()).size()) : 0;
  refresh();
}

QString HomeNotificationsAction::badgeText() const {
  const int n = count();
  if (n <= 0) return {};
  return n < 10 ? QString::number(n) : u"9+"_s;
}

void HomeNotificationsAction::refresh() {
  const int n = count();
  bell->setToolTip(n > 0 ? u"Notifications, %1 unread"_s.arg(n) : u"Notifications"_s);
  badge->setText(badgeText());
  badge->setVisible(n > 0);
  badge->adjustSize();
  badge->move(qMax(0, bell->width() - badge->width()), 0);
}
