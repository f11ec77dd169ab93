/*
 * Shows the latest followers with a heading that counts the new ones, and stays hidden while there
 * are none. Each load reads a page of followers, compares their dates with the stored seen time,
 * renders, and only then moves the seen time forward. Rendering throws all rows away and builds
 * them again, so work started by a row has to survive that row. Closing the full list loads the
 * card again.
 */
#include "app/shell/notifications/new_followers_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "app/people/follow_list_screen.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/notifications/notification_center_service.h"
#include "app/shell/navigation/route_actions.h"
#include "app/people/user_avatar.h"
#include "cloud/auth/auth.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// One follower: avatar, name, how long ago, and "Follow back" until followed.
class FollowerRow : public QWidget {
 public:
  explicit FollowerRow(const FollowEntry &entry, QWidget *parent) : QWidget(parent), entry(entry) {
    setObjectName(u"followerRow"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    UserModel person;
    person.uid = entry.uid;
    person.displayName = entry.displayName;
    if (!entry.photoURL.isEmpty()) person.photoURL = entry.photoURL;
    row->addWidget(new UserAvatar(person, 18, u"?"_s, this));
    auto *column = new QVBoxLayout;
    auto *name = new QLabel(entry.displayName.isEmpty() ? u"Talvik user"_s : entry.displayName, this);
    name->setStyleSheet(u"font-weight: 600;"_s);
    column->addWidget(name);
    auto *since = new QLabel(u"Started following you"_s + NewFollowersCard::ageOf(entry.createdAt, kit::Clock::now()), this);
    since->setObjectName(u"since"_s);
    column->addWidget(since);
    row->addLayout(column, 1);
    following = new QLabel(u"Following"_s, this);
    following->hide();
    row->addWidget(following);
    back = new QPushButton(u"Follow back"_s, this);
    back->setObjectName(u"followBack"_s);
    back->setFlat(true);
    row->addWidget(back);
    connect(back, &QPushButton::clicked, this, [this] { kit::detach(followBack(), u"NewFollowersCard.followBack"_s); });
    // The watch alone decides between the label and the button. followBack therefore changes
    // neither, and a follow made elsewhere shows up here too.
    state = follows.watchFollowState(entry.uid).listen(this, [this](const FollowState &s) {
      following->setVisible(s.following);
      back->setVisible(!s.following);
    }, [](std::exception_ptr) {});
  }

 protected:
  // A release on the row opens the profile. The button handles its own mouse events, so "Follow
  // back" does not open it as well.
  void mouseReleaseEvent(QMouseEvent *) override { kit::detach(openUserProfile(this, entry.uid), u"NewFollowersCard.open"_s); }

 private:
  kit::Task<void> followBack() {
    if (busy) co_return;
    // A reload can delete this row while the request runs, so members are touched after the await
    // only if the row is still there.
    kit::Alive alive(this);
    busy = true;
    back->setEnabled(false);
    try {
      auto setting = follows.setFollowing(entry.uid, true);
      co_await setting;
    } catch (...) {
      if (alive) {
        ShowOptions o;
        o.message = u"Could not follow."_s;
        ErrorHandler::show(this, std::current_exception(), o);
      }
    }
    if (!alive) co_return;
    busy = false;
    back->setEnabled(true);
  }

  FollowEntry entry;
  FollowService follows;
  kit::Subscription state;
  QLabel *following;
  QPushButton *back;
  bool busy = false;
};

}  // namespace

// Returns the text with its leading separator, so that an unknown age adds nothing to "Started
// following you". Division rounds down: 59 seconds is "just now", 119 seconds is "1m ago", 7200 is
// "2h ago". A date slightly in the future gives a negative number and also reads "just now"; from
// 30 days on the result is empty.
QString NewFollowersCard::ageOf(const std::optional<QString> &createdAt, const QDateTime &now) {
  if (!createdAt) return {};
  const auto at = kit::parseIso(*createdAt);
  if (!at) return {};
  const qint64 seconds = at->secsTo(now);
  if (seconds < 60) return u" · just now"_s;
  if (seconds < 3600) return u" · %1m ago"_s.arg(seconds / 60);
  if (seconds < 86400) return u" · %1h ago"_s.arg(seconds / 3600);
  if (seconds < 30 * 86400) return u" · %1d ago"_s.arg(seconds / 86400);
  return {};
}

NewFollowersCard::NewFollowersCard(std::function<void(bool)> onContentChanged, QWidget *parent)
    : QWidget(parent), onContentChanged(std::move(onContentChanged)) {
  setObjectName(u"NewFollowersCard"_s);
  auto *box = new QVBoxLayout(this);
  auto *top = new QHBoxLayout;
  title = new QLabel(this);
  title->setObjectName(u"heading"_s);
  title->setStyleSheet(u"font-weight: 700;"_s);
  top->addWidget(title, 1);
  header = top;
  box->addLayout(top);
  rowsBox = new QVBoxLayout;
  box->addLayout(rowsBox);
  // Hidden until a load has brought entries. The load comes last because render needs the title,
  // header and rows box made above.
  hide();
  reload();
}

void NewFollowersCard::reload() { kit::detach(load(), u"NewFollowersCard.load"_s); }

QString NewFollowersCard::heading() const {
  if (fresh == 0) return u"Your followers"_s;
  return QString::number(fresh) + (fresh == 1 ? u" new follower"_s : u" new followers"_s);
}

// Finds rows by the object name that FollowerRow sets, so the two strings must stay the same or
// render would no longer remove old rows.
QList<QWidget *> NewFollowersCard::rows() const { return findChildren<QWidget *>(u"followerRow"_s); }

kit::Task<void> NewFollowersCard::load() {
  const QString me = AppCloud::currentUid();
  if (me.isEmpty()) co_return;
  kit::Alive alive(this);
  try {
    auto reading = follows.followers(me, std::nullopt, 10);
    const FollowPage page = co_await reading;
    // Read before this load marks anything as seen, otherwise nobody would count as new.
    const std::optional<QDateTime> seen = NotificationCenterService::followersSeenAt();
    if (!alive) co_return;
    std::optional<QDateTime> newest;
    int count = 0;
    for (const FollowEntry &e : page.entries) {
      const auto at = e.createdAt ? kit::parseIso(*e.createdAt) : std::nullopt;
      // An entry without a readable date is still listed, but it neither counts as new nor moves
      // the seen time.
      if (!at) continue;
      if (!newest || *at > *newest) newest = *at;
      // With followers at 10:00, 9:00 and 8:00 and a seen time of 8:30, the count is 2 and the
      // newest is 10:00. With no seen time, every dated entry counts.
      if (!seen || *at > *seen) ++count;
    }
    entries = page.entries;
    fresh = count;
    loaded = true;
    render();
    if (onContentChanged) onContentChanged(!entries.isEmpty());
    // The heading is already drawn and keeps its count until the next load. From here on only
    // locals are used, so the card may go away while the mark is being stored.
    if (newest) {
      auto marking = NotificationCenterService::markFollowersSeen(*newest);
      co_await marking;
    }
  } catch (...) {
    // A failed read keeps the entries and the visibility of the last load, since render is not
    // reached.
    if (alive) loaded = true;
  }
}

void NewFollowersCard::render() {
  // Made with the first follower: a hidden card holds no buttons.
  if (!seeAll && !entries.isEmpty()) {
    seeAll = new QPushButton(u"See all"_s, this);
    seeAll->setObjectName(u"seeAll"_s);
    seeAll->setFlat(true);
    connect(seeAll, &QPushButton::clicked, this, [this] { kit::detach(openAll(), u"NewFollowersCard.seeAll"_s); });
    header->addWidget(seeAll);
  }
  // Deleted at once rather than later, so old rows are out of the layout and out of rows() before
  // new ones are added.
  for (QWidget *row : rows()) delete row;
  title->setText(heading());
  for (int i = 0; i < entries.size() && i < 5; ++i) rowsBox->addWidget(new FollowerRow(entries[i], this));
  setVisible(loaded && !entries.isEmpty());
}

kit::Task<void> NewFollowersCard::openAll() {
  kit::Navigator *nav = kit::Navigator::of(this);
  if (!nav) co_return;
  kit::Alive alive(this);
  const QString me = AppCloud::currentUid();
  QString name;
  if (auto *auth = AppCloud::auth())
    if (const auto user = auth->currentUser()) name = user->displayName;
  // The builder holds copies of the id and name and does not depend on the card.
  auto pushed = nav->push(std::make_unique<kit::PageRoute>([me, name] { return new FollowListScreen(me, name, false); }));
  co_await pushed;
  // The push completes when the list is closed, by which time the card itself may be gone.
  if (alive) reload();
}
