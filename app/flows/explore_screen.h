#pragma once
// The Flow screen: a full-screen, black, vertical pager over Flow videos and the feed's picture posts,
// newest first, that starts again from the newest once both run out. The current video plays, a few
// neighbours keep players ready, and playback pauses for pages pushed above, a hidden tab, calls and
// the application leaving the foreground. As the home's Flow tab it follows the tab's visibility;
// pushed as a page it may open on one video or one post's pictures.

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

#include "app/feed/feed_post.h"
#include "app/feed/feed_service.h"
#include "app/flows/explore_service.h"
#include "app/flows/explore_video_downloads.h"
#include "app/flows/explore_video_record.h"
#include "app/shell/screen_context_service.h"
#include "kit/notifier.h"
#include "kit/stream.h"
#include "kit/task.h"

class ExploreVideoPage;
struct ExplorePostPageActions;
struct ExploreVideoPageActions;
class FlowTimeline;
class QLabel;
class QStackedLayout;
class QToolButton;
class VideoStartTiming;
namespace kit {
class PageView;
class Timer;
class VideoPlayer;
}

struct ExploreScreenOptions {
  std::optional<QString> initialVideoId{};           // the video to open on
  std::optional<ExploreVideoRecord> initialVideo{};  // its record, already read by the caller
  bool fromFeed = false;  // opened from a feed card: the Feed pill, the hand-back
  std::optional<FeedPost> initialPost{};  // a picture post to open on
  int initialImageIndex = 0;
  kit::ValueNotifier<bool> *tabVisible = nullptr;  // only as the home's Flow tab
};

class ExploreScreen : public QWidget, public RouteAware {
  Q_OBJECT
 public:
  explicit ExploreScreen(ExploreScreenOptions options, QWidget *parent = nullptr);
  // A pushed page, optionally on one video (an empty id counts as none).
  explicit ExploreScreen(std::optional<QString> initialVideoId = std::nullopt, QWidget *parent = nullptr);
  // The home's Flow tab: `exploreVisible` is true while the tab is shown.
  explicit ExploreScreen(kit::ValueNotifier<bool> *exploreVisible, QWidget *parent = nullptr);
  ~ExploreScreen() override;

  bool isTabForm() const { return opts.tabVisible != nullptr; }
  const std::optional<QString> &initialVideoId() const { return opts.initialVideoId; }
  // Whether the current video may play (false while suspended).
  bool isActive() const { return !suspended; }

  // What the screen holds, for its views and tests.
  int currentIndex() const { return current; }
  int itemCount() const;
  QString pageKey(int index) const;
  QString itemId(int index) const;
  QWidget *pageWidget(int index) const;  // the built page, none outside the window
  kit::VideoPlayer *playerOf(const QString &videoId) const;
  QStringList playerIds() const;
  bool isMuted() const { return muted; }
  bool isLoading() const { return loading; }
  static constexpr int wheelGapMs = 420;

  // The per-screen caches the actions read and change. A reaction entry that is absent (none of the
  // outer optional) is loaded; one of none is known.
  std::optional<std::optional<QString>> cachedReaction(const QString &videoId) const;
  bool postLiked(const FeedPost &post) const;
  qint64 shownLikeCount(const FeedPost &post) const;
  // The video being downloaded or shared, none while idle; one at a time for the whole screen.
  std::optional<QString> busyTransfer() const { return busyVideo; }
  std::optional<double> transferProgress() const { return busyProgress; }

  // The product web site's address of a video.
  static QString publicLink(const QString &videoId);
  // What a plain repost shares its like with: the post it reposts.
  static QString likeKeyOf(const FeedPost &post);

  // The transfers the screen runs, replaceable so that a test can hold one open.
  struct Transfers {
    std::function<kit::Task<QString>(QString fileName, ExploreTransferProgress, QString videoId)> download;
    std::function<kit::Task<bool>(QString fileName, QString text, ExploreTransferProgress, QString videoId)> share;
  };
  static void setTransfers(std::optional<Transfers> transfers);

  // The prefetch window around the current page, from the data-saver choice.
  int prefetchBehind() const;
  int prefetchAhead() const;

  // RouteAware
  void didPushNext() override;
  void didPopNext() override;

 protected:
  bool event(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  struct Player {
    std::unique_ptr<kit::VideoPlayer> player;
    std::shared_ptr<VideoStartTiming> timing;
    bool advanced = false;  // the advance guard: at most one automatic page turn per player
    quint64 serial = 0;     // tells a player from a later one made for the same video
  };

  void build();
  void layoutChrome();
  void start();
  void subscribeRoute();

  // Timeline
  kit::Task<void> loadMore();
  void startLoad();
  bool seedOnly() const;
  QString seedId() const;
  kit::Task<void> jumpToInitialVideo();
  void watchProcessingVideos();
  void onPageChanged(int index);
  void handleWheel(int deltaY);
  void close();
  kit::Task<void> openComposer();
  // The timeline from the newest again, on page 0.
  kit::Task<void> startOver();
  // The same once the background upload has ended with the new video stored.
  kit::Task<void> startOverAfterUpload();
  void watchCurrentVideo();
  // Nothing listed, or a short list that has run out: what was posted since is not in it.
  bool listIsSpent() const;
  void watchForFirstVideo(bool on);
  kit::Task<void> startOverWhenNewer();

  // Actions on a video page
  std::optional<ExploreVideoRecord> videoOf(const QString &videoId) const;
  ExploreVideoPageActions videoActions(const QString &videoId);
  kit::Task<void> showMoreActions(QString videoId);
  kit::Task<void> sendVideoToChat(ExploreVideoRecord record);
  kit::Task<void> shareVideo(ExploreVideoRecord record);
  kit::Task<void> downloadVideo(ExploreVideoRecord record);
  kit::Task<void> editTitle(ExploreVideoRecord record);
  kit::Task<void> deleteVideo(QString videoId);
  kit::Task<void> reportVideo(ExploreVideoRecord record);
  kit::Task<void> repostVideo(ExploreVideoRecord record);
  kit::Task<void> buy(ExploreVideoRecord record);
  void ensureReactionLoaded(const QString &videoId);
  kit::Task<void> loadReaction(QString videoId);
  kit::Task<void> setReaction(ExploreVideoRecord record, std::optional<QString> typeId);
  kit::Task<void> showReactionPicker(ExploreVideoRecord record);
  kit::Task<void> showReactors(ExploreVideoRecord record);
  void setTransferProgress(const QString &videoId, std::optional<double> fraction);
  // The one running download or share: marks the video busy and gives its progress callback.
  ExploreTransferProgress beginTransfer(const QString &videoId);
  void endTransfer();
  void refreshVideo(const QString &videoId);
  // Actions on a picture-post page
  ExplorePostPageActions postActions(const FeedPost &post);
  void ensurePostLikeLoaded(const FeedPost &post);
  kit::Task<void> loadPostLike(QString key);
  kit::Task<void> togglePostLike(FeedPost post, bool onlyLike);
  void refreshPostsOf(const QString &likeKey);
  void openPost(const FeedPost &post);
  kit::Task<void> sharePost(FeedPost post);

  // Views
  void rebuild();
  void syncPages();
  QWidget *makePage(int index);
  void refreshPage(int index);
  void refreshOverlay();
  void toggleMute();

  // Playback
  void primeControllersAround(int index);
  void ensureController(const QString &videoId, std::optional<qint64> startAt = std::nullopt);
  kit::Task<void> initializePlayer(QString videoId, quint64 serial, std::optional<qint64> startAt);
  bool holdsPlayer(const QString &videoId, quint64 serial) const;
  void attachPlayer(const QString &videoId, kit::VideoPlayer *player);
  void disposePlayer(const QString &videoId);
  void retryBlocked(const QString &videoId);
  void onPlayerChanged(const QString &videoId, kit::VideoPlayer *player);
  bool advanceToNextVideo();
  void playbackOnPageChange(int previous, int index);
  // Counts one view of the video on the current page, once while it stays there.
  void countCurrentView();
  void pauseEveryPlayer();
  void pauseActiveVideo();
  void resumeActiveVideo();
  void recoverActiveVideo();
  void claimPlayback();
  void onTabVisibility();
  void onAppState(Qt::ApplicationState state);
  void onCallFocusChanged();
  void releaseControllersForCall();
  kit::Task<void> recoverAfterCall();
  void rebuildPlayersAfterCall();
  void handBack();
  // The display stays awake while the current video plays.
  void keepDisplayAwake();
  kit::VideoPlayer *currentPlayer() const;
  bool isCurrentVideo(const QString &videoId) const;
  bool routeIsCurrent() const;
  bool dataSaving() const;

  ExploreScreenOptions opts;
  std::shared_ptr<FlowTimeline> timeline;
  ExploreService explore;
  FeedService feed;
  QString uid;
  int current = 0;
  bool loading = false;
  bool firstLoadPending = true;
  std::exception_ptr loadFailure;
  std::unordered_map<QString, kit::Subscription> watches;
  // While nothing is listed: the newest video, whose arrival starts the timeline over.
  kit::Subscription newestWatch;
  // The live document of the video on the current page.
  kit::Subscription currentWatch;
  QString currentWatchId;

  std::unordered_map<QString, Player> players;
  quint64 playerSerial = 0;
  QSet<QString> unplayable;
  QSet<QString> errored;
  bool suspended = false;
  bool leftForeground = false;
  QString viewCountedOn;  // the page whose view was counted last, so that a page shown first counts too
  bool muted = false;
  bool awaitingRecovery = false;
  bool composerOpen = false;
  bool closed = false;  // its route has left the navigator
  QObject *playbackToken;
  QPointer<QObject> tabVisibleAlive;  // opts.tabVisible while its owner lives
  QPointer<kit::Route> subscribedRoute;

  std::unordered_map<QString, std::optional<QString>> reactions;
  QSet<QString> reactionLoads;
  QHash<QString, bool> likes;
  QHash<QString, qint64> likeAdjustments;
  std::optional<QString> busyVideo;
  std::optional<double> busyProgress;

  qint64 lastWheelTurnMs = -1;
  QPointF pressedAt;
  std::unique_ptr<kit::Timer> tapWait;
  QPointer<ExploreVideoPage> tapPage;
  bool quiet = false;  // the pager moves made while syncing are not page changes

  QStackedLayout *body = nullptr;
  QWidget *spinnerView = nullptr;
  QWidget *errorView = nullptr;
  QWidget *emptyView = nullptr;
  QWidget *pagerView = nullptr;
  kit::PageView *pager = nullptr;
  QList<QWidget *> holders;  // one holder per item, parallel to the timeline
  QToolButton *feedPill = nullptr;
  QToolButton *muteButton = nullptr;
  QToolButton *closeButton = nullptr;
  QToolButton *postButton = nullptr;
};
