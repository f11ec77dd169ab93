#pragma once
// The social feed: Everyone (every live post, newest first) and Following (the people the user follows
// and the user), grown by 15 posts as the list nears its end, with every action a reader takes on a
// post. The home shell builds it as its first page and places its own entries: an action in the top bar
// and a first entry above the posts.

#include <QHash>
#include <QSet>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

#include "app/business/payable_business.h"
#include "app/feed/feed_post.h"
#include "app/feed/feed_service.h"
#include "app/people/follow_service.h"
#include "kit/stream.h"

class FeedCardDelegate;
class FeedVideoOverlays;
class FeedColumn;
class FeedComposer;
class FeedListModel;
class FeedListView;
class FeedSkeleton;
class FeedViewSwitch;
class PageHeader;
class QHBoxLayout;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
struct FeedPostCardInputs;

class FeedScreen : public QWidget {
  Q_OBJECT
 public:
  enum class Form { home, page };
  static constexpr int pageSize = 15;
  static constexpr int loadMoreDistance = 1200;

  explicit FeedScreen(Form form = Form::home, QWidget *parent = nullptr);
  ~FeedScreen() override;
  Form form() const { return shownAs; }
  // Takes ownership; replaces an earlier one.
  void setTopBarAction(QWidget *action);
  void setLeadingEntry(QWidget *entry);

  bool followingShown() const { return following; }
  void showFollowing(bool on);
  int everyoneLimit() const { return everyoneCap; }
  int followingLimit() const { return followingCap; }
  // The posts the current view shows (later thread parts left out).
  QList<FeedPost> shownPosts() const;
  const QSet<QString> &openReplies() const { return replies; }
  QString followingKey() const { return followingQueryKey; }
  const QHash<QString, PayableBusiness> &verifiedBusinesses() const { return verified; }
  // What the card of `post` is given.
  FeedPostCardInputs inputsFor(const FeedPost &post) const;
  // The name a post is shown under in sheets and quotes.
  QString nameFor(const FeedPost &post) const;

  FeedListView *list() const { return listView; }
  FeedListModel *model() const { return rows; }
  FeedCardDelegate *delegate() const { return cards; }
  FeedVideoOverlays *videoOverlays() const { return videos; }
  QStackedWidget *states() const { return stack; }
  FeedViewSwitch *viewSwitch() const { return switcher; }
  // The composer at the head of the list, shown on a wide window.
  FeedComposer *inlineComposer() const { return composer; }
  // The round "New post" button, shown on a window that is not wide.
  QToolButton *newPostButton() const { return newPost; }

  // Back to 15 posts in both views and the verified businesses read again; the indicator at the top
  // shows until the first Everyone list is in (at most 8 s) and the businesses were read.
  void refresh();
  bool refreshing() const { return refreshWaits > 0; }
  // "Show older posts": the current view grows by 15 at once.
  void loadMoreNow();
  void toggleReplies(const QString &postId);
  // Closes every open reply panel; false when none was open.
  bool closeReplies();
  // A new post in the composer's sheet or page; the list goes back to the top once it posted.
  void compose();
  void scrollToTop();

 signals:
  // The list of the current view changed (tests, benches).
  void postsShown();

 protected:
  void resizeEvent(QResizeEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void buildTopBar();
  void watchEveryone();
  void watchFollowingIds();
  void watchFollowingFeed();
  void loadVerified(std::function<void()> done = {});
  void refreshStepDone(int round);
  void rebuild();
  void maybeLoadMore();
  void scheduleCheck();
  void placeReplies();
  // The inline composer on a wide window, the new-post button on a narrow one.
  void placeComposeEntries();
  void connectActions();
  void openPost(const FeedPost &post);
  void openOriginal(const FeedPost &post);
  void openBusiness(const QString &businessId);
  void toggleBookmark(const FeedPost &post, bool saved);
  void repost(const FeedPost &post);
  void quote(const FeedPost &post);
  void confirmDelete(const FeedPost &post);
  void like(const FeedPost &post);
  void showFailure(const QString &message, std::exception_ptr error);

  Form shownAs;
  FeedService feed;
  QHBoxLayout *topBar = nullptr;
  QWidget *action = nullptr;
  QWidget *leading = nullptr;
  QWidget *leadingRow = nullptr;  // the list's first row: the screen's own cards
  QVBoxLayout *leadingColumn = nullptr;
  FeedViewSwitch *switcher = nullptr;
  QStackedWidget *stack = nullptr;
  FeedSkeleton *skeleton = nullptr;
  QWidget *errorPage = nullptr;
  QWidget *notFollowing = nullptr;
  FeedListView *listView = nullptr;
  FeedListModel *rows = nullptr;
  FeedCardDelegate *cards = nullptr;
  FeedVideoOverlays *videos = nullptr;
  QWidget *emptyRow = nullptr;
  QWidget *olderRow = nullptr;
  QWidget *composerFrame = nullptr;
  FeedComposer *composer = nullptr;
  QToolButton *newPost = nullptr;

  QSet<QString> likedIds;
  QSet<QString> savedIds;
  int everyoneCap = pageSize;
  std::optional<QList<FeedPost>> everyonePosts;
  std::exception_ptr everyoneError;
  std::optional<QSet<QString>> followedIds;
  QString followingQueryKey;
  int followingCap = pageSize;
  std::optional<QList<FeedPost>> followingPosts;
  std::exception_ptr followingError;
  QHash<QString, PayableBusiness> verified;
  bool following = false;
  QSet<QString> replies;
  bool checkScheduled = false;
  QWidget *refreshIndicator = nullptr;
  int refreshWaits = 0;  // what the current refresh still waits for
  int refreshRound = 0;
  std::function<void()> onEveryoneList;  // once, with the next Everyone list or error

  kit::Subscription likedLive;
  kit::Subscription savedLive;
  kit::Subscription everyoneLive;
  kit::Subscription followedLive;
  kit::Subscription followingLive;
};
