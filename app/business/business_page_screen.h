#pragma once
// The public page of one verified business, as its customers and its team see it: who the business is
// and how many follow it, following it, paying it, where it is, the people behind it, its products and
// prices, and its posts; owners and managers also reach the shelf. Given the business as the directory
// lists it; it reads nothing else about the business itself.

#include <QList>
#include <QWidget>

#include <optional>

#include "app/business/payable_business.h"
#include "app/flows/explore_video_record.h"
#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"

class PageHeader;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class BusinessMenuSection;


class BusinessPageScreen : public QWidget {
  Q_OBJECT
 public:
  explicit BusinessPageScreen(PayableBusiness business, QWidget *parent = nullptr);
  ~BusinessPageScreen() override;

  const PayableBusiness &business() const { return shown; }
  QString title() const;
  // "Verified business", with the follower count once it is known.
  QString statusLine() const;
  // "The person behind …" or "The people behind …".
  QString peopleHeading() const;
  // The people listed, in order: their user ids and role lines.
  struct Person {
    QString uid;
    QString roleLine;
  };
  QList<Person> people() const { return listed; }

  // "Verified business", or "Verified business · 1 follower" / "· N followers" once counted.
  static QString statusLineFor(std::optional<qint64> followers);
  QPushButton *followButton() const { return follow; }
  QPushButton *payButton() const { return pay; }
  QPushButton *shelfButton() const { return shelf; }
  BusinessMenuSection *menuSection() const { return menu; }
  // The text where the posts go: "Loading posts...", "… has not posted anything yet." or empty once
  // the videos are shown.
  QString postsText() const;
  bool canManage() const { return manager; }
  bool isMember() const { return member; }

  // The follow button's action, given the state it showed.
  kit::Task<void> toggleFollow(bool shownFollowing);

  // The role line of a stored role: "Owner", "Manager" or "Team member".
  static QString roleLine(const QString &role);
  // The people a `public/team` document lists (role, uid); the owner alone when it lists nobody usable.
  static QList<Person> peopleOf(const std::optional<kit::Map> &team, const QString &businessId);

 private:
  void showPeople(const QList<Person> &people);
  void showFollowing(bool following);
  void reloadCount();
  void showPosts(const QList<ExploreVideoRecord> &videos);

  PayableBusiness shown;
  PageHeader *header;
  QLabel *status;
  QPushButton *follow;
  QPushButton *pay = nullptr;
  QPushButton *shelf;
  QWidget *manageRow;
  BusinessMenuSection *menu;
  QStackedWidget *posts;
  QWidget *postsState = nullptr;
  QWidget *postsGrid = nullptr;
  std::optional<qint64> followers;
  bool showsFollowing = false;
  bool followBusy = false;
  bool manager = false;
  bool member = false;
  kit::Subscription followingLive;
  kit::Subscription memberships;
  kit::Subscription postsLive;
  // The posts, read once for the page and shared by whoever shows them, the latest given to each at once.
  kit::StreamController<QList<ExploreVideoRecord>> postsHub{{.broadcast = true, .replayLast = true}};
  QLabel *peopleTitle;
  QVBoxLayout *peopleRows;
  QList<Person> listed;
  kit::Subscription team;
};
