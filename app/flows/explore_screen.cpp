/*
 * Runs the full-screen vertical pager of videos and image posts. The timeline supplies the items;
 * rebuild() picks the spinner, error, empty or pager view and calls syncPages(), which matches one
 * holder to each item and fills those near the current page. Page turns, loads and cloud watches
 * change the timeline or the current index and then refresh the pages from them. Coroutines test
 * whether the screen is still alive after a wait, and a timeline replaced by startOver() makes
 * loads of the old one stale. Pages draw players owned by the screen, so they must be deleted
 * first.
 */
#include "app/flows/explore_screen.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

#include "app/calls/audio_routing_service.h"
#include "app/common/app_cloud.h"
#include "app/common/app_loading_states.h"
#include "app/common/errors/error_handler.h"
#include "app/common/media/media_focus_service.h"
#include "app/common/media/video_playback_focus.h"
#include "app/flows/explore_upload_manager.h"
#include "app/flows/flow_timeline.h"
#include "app/flows/pager/explore_post_page.h"
#include "app/flows/pager/explore_video_page.h"
#include "app/flows/pager/flow_side_rail.h"
#include "app/shell/home/home_tabs.h"
#include "app/shell/navigation/destinations.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/media.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/page_view.h"
#include "kit/ui/progress_ring.h"

using namespace Qt::StringLiterals;

namespace {

// How far from the current page a page keeps its widgets; farther ones are empty holders.
constexpr int flowBuiltAround = 2;

// The radius of 21 is half the fixed size of 42, which makes the button round. A caller that
// changes the size must restyle the radius too, as build() does for the post button.
QToolButton *flowDiscButton(const QString &icon, const QString &tip, const QString &name, QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setObjectName(name);
  b->setToolTip(tip);
  b->setAccessibleName(tip);
  b->setIcon(kit::Icons::icon(icon, Qt::white, 24));
  b->setIconSize({24, 24});
  b->setFixedSize(42, 42);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(u"QToolButton { border: none; border-radius: 21px; background: rgba(0, 0, 0, 100); color: white; }"_s);
  return b;
}

// One page of the pager; it holds the item's page while that is near the current one.
class FlowPageHolder : public QWidget {
 public:
  // The key stays as it was when the holder was made; syncPages() compares it with the timeline to
  // see whether the holder still stands for the same item.
  explicit FlowPageHolder(QString key) : key(std::move(key)) {}
  QString key;
  QPointer<QWidget> content;

 protected:
  // The content sits in no layout, so it has to follow the holder's size here.
  void resizeEvent(QResizeEvent *) override {
    if (content) content->setGeometry(rect());
  }
};

// Thrown and caught inside loadMore() to leave the load without recording an error.
struct StaleFlowLoad {};

// Whether a video page would draw `b` as it draws `a`: a page keeps its widgets (and a translation
// that is showing) while nothing it shows changed.
bool sameShown(const ExploreVideoRecord &a, const ExploreVideoRecord &b) {
  // A field that the page starts to show must be compared here as well, or refreshPage() would
  // skip setRecord() when that field alone changes.
  return a.processingStatus == b.processingStatus && a.title == b.title && a.titleColor == b.titleColor &&
         a.titleY == b.titleY && a.viewCount == b.viewCount && a.commentCount == b.commentCount &&
         a.repostCount == b.repostCount && a.reactionCounts == b.reactionCounts && a.priceKobo == b.priceKobo &&
         a.businessId == b.businessId && a.businessName == b.businessName && a.ownerName == b.ownerName &&
         a.mediaPreviewBase64 == b.mediaPreviewBase64 && a.allowRepost == b.allowRepost && a.createdAt == b.createdAt;
}

// The unchecked cast holds because syncPages() puts nothing but FlowPageHolder objects in the
// list.
FlowPageHolder *flowHolderOf(QWidget *w) { return static_cast<FlowPageHolder *>(w); }

// The lambdas share ownership of the two services, so these live as long as the timeline keeps the
// lambdas, even after the screen has let go of it.
std::shared_ptr<FlowTimeline> makeFlowTimeline() {
  auto videos = std::make_shared<ExploreService>();
  auto posts = std::make_shared<FeedService>();
  return FlowTimeline::create(
      [videos](std::optional<cloud::DocumentSnapshot> after) { return videos->fetchFeedPage(after); },
      [posts](std::optional<cloud::DocumentSnapshot> after) { return posts->fetchFlowImagePostsPage(after); });
}

}  // namespace

ExploreScreen::ExploreScreen(ExploreScreenOptions options, QWidget *parent)
    : QWidget(parent), opts(std::move(options)), playbackToken(new QObject(this)), tabVisibleAlive(opts.tabVisible) {
  // An empty id is treated as no id, so that later tests of the optional alone tell whether a
  // video was asked for.
  if (opts.initialVideoId && opts.initialVideoId->isEmpty()) opts.initialVideoId.reset();
  timeline = makeFlowTimeline();
  uid = AppCloud::currentUid();
  // The widgets must exist before start(), which rebuilds the views and connects signals that act
  // on them.
  build();
  start();
}

ExploreScreen::ExploreScreen(std::optional<QString> initialVideoId, QWidget *parent)
    : ExploreScreen(ExploreScreenOptions{.initialVideoId = std::move(initialVideoId)}, parent) {}

ExploreScreen::ExploreScreen(kit::ValueNotifier<bool> *exploreVisible, QWidget *parent)
    : ExploreScreen(ExploreScreenOptions{.tabVisible = exploreVisible}, parent) {}

ExploreScreen::~ExploreScreen() {
  talvikRouteObserver().unsubscribe(this);
  // The home that owns the notifier is partly gone already when its pages are destroyed.
  if (tabVisibleAlive) disconnect(tabVisibleAlive.data(), nullptr, this, nullptr);
  disconnect(qApp, nullptr, this, nullptr);
  disconnect(&MediaFocusService::callActive(), nullptr, this, nullptr);
  VideoPlaybackFocus::release(playbackToken);
  handBack();
  // The pages only draw the players: they go first.
  for (QWidget *h : holders) delete flowHolderOf(h)->content.data();
  players.clear();
  watches.clear();
}

int ExploreScreen::itemCount() const { return timeline->size(); }
QString ExploreScreen::pageKey(int index) const { return timeline->pageKey(index); }
QString ExploreScreen::itemId(int index) const {
  return index >= 0 && index < timeline->size() ? timeline->items()[index].id() : QString();
}
// Null both for an index outside the list and for a page too far from the current one to have
// widgets.
QWidget *ExploreScreen::pageWidget(int index) const {
  return index >= 0 && index < holders.size() ? flowHolderOf(holders[index])->content.data() : nullptr;
}

void ExploreScreen::build() {
  setObjectName(u"ExploreScreen"_s);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  pal.setColor(QPalette::WindowText, Qt::white);
  setPalette(pal);

  body = new QStackedLayout(this);
  body->setContentsMargins(0, 0, 0, 0);

  spinnerView = new QWidget;
  {
    auto *box = new QVBoxLayout(spinnerView);
    auto *ring = new kit::ProgressRing(spinnerView);
    ring->setColor(QColor(Qt::white));
    box->addWidget(ring, 0, Qt::AlignCenter);
  }
  body->addWidget(spinnerView);

  errorView = new QWidget;
  errorView->setObjectName(u"flowErrorView"_s);
  // The layout stays empty until rebuild() has a load failure to show in it.
  new QVBoxLayout(errorView);
  body->addWidget(errorView);

  emptyView = new QWidget;
  emptyView->setObjectName(u"flowEmptyView"_s);
  {
    auto *box = new QVBoxLayout(emptyView);
    box->addStretch(1);
    auto *icon = new QLabel(emptyView);
    kit::Icons::show(icon, u"video_library"_s, QColor(255, 255, 255, 200), 56);
    box->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = new QLabel(u"No videos yet"_s, emptyView);
    title->setStyleSheet(u"QLabel { color: white; font-size: 18px; font-weight: 700; }"_s);
    box->addWidget(title, 0, Qt::AlignHCenter);
    auto *line = new QLabel(u"Be the first to post something to Flow."_s, emptyView);
    line->setStyleSheet(u"QLabel { color: rgba(255, 255, 255, 180); }"_s);
    box->addWidget(line, 0, Qt::AlignHCenter);
    auto *post = new QPushButton(kit::Icons::icon(u"videocam"_s, Qt::white, 20), u"Post a video"_s, emptyView);
    post->setObjectName(u"flowPostAVideo"_s);
    connect(post, &QPushButton::clicked, this, [this] { kit::detach(openComposer(), u"ExploreScreen._openComposer"_s); });
    box->addWidget(post, 0, Qt::AlignHCenter);
    box->addStretch(1);
  }
  body->addWidget(emptyView);

  pagerView = new QWidget;
  pager = new kit::PageView(Qt::Vertical, pagerView);
  pager->setObjectName(u"flowPager"_s);
  // Wheel and mouse events on the pager are seen by eventFilter() before the pager gets them; the
  // filter on its parent view follows that view's resizes.
  pager->installEventFilter(this);
  pagerView->installEventFilter(this);
  tapWait = std::make_unique<kit::Timer>(this);
  // A release in place starts this timer and a double click stops it, so a single tap is raised
  // only when the double-click interval has passed.
  connect(tapWait.get(), &kit::Timer::timeout, this, [this] {
    if (tapPage) tapPage->tap();
  });
  connect(pager, &kit::PageView::pageChanged, this, [this](int index) {
    // While quiet is set, the code itself is moving or rebuilding pages, and that is not a page
    // turn by the user.
    if (!quiet) onPageChanged(index);
  });
  if (opts.fromFeed) {
    feedPill = new QToolButton(pagerView);
    feedPill->setObjectName(u"flowFeedPill"_s);
    feedPill->setText(u"Feed"_s);
    feedPill->setIcon(kit::Icons::icon(u"arrow_back"_s, Qt::white, 18));
    feedPill->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    feedPill->setFixedHeight(42);
    feedPill->setCursor(Qt::PointingHandCursor);
    feedPill->setStyleSheet(u"QToolButton { border: none; border-radius: 21px; background: rgba(0, 0, 0, 100);"
                            " color: white; padding: 0 14px; font-weight: 600; }"_s);
    connect(feedPill, &QToolButton::clicked, this, [this] {
      if (auto *nav = kit::Navigator::of(this)) nav->pop();
    });
  }
  muteButton = flowDiscButton(u"volume_up"_s, u"Mute"_s, u"flowMute"_s, pagerView);
  connect(muteButton, &QToolButton::clicked, this, [this] { toggleMute(); });
  closeButton = flowDiscButton(u"close"_s, u"Close"_s, u"flowClose"_s, pagerView);
  connect(closeButton, &QToolButton::clicked, this, [this] { close(); });
  body->addWidget(pagerView);

  postButton = flowDiscButton(u"add"_s, u"Post to Flow"_s, u"flowPostButton"_s, this);
  postButton->setFixedSize(flowPostButtonSize, flowPostButtonSize);
  postButton->setStyleSheet(u"QToolButton { border: none; border-radius: 28px; background: #006D9C; }"_s);
  connect(postButton, &QToolButton::clicked, this, [this] { kit::detach(openComposer(), u"ExploreScreen._openComposer"_s); });
}

void ExploreScreen::resizeEvent(QResizeEvent *) { layoutChrome(); }

void ExploreScreen::layoutChrome() {
  if (!pager || !muteButton || !closeButton || !postButton) return;  // still being built
  pager->setGeometry(pagerView->rect());
  // The mute button comes after the Feed pill when there is one: a pill 90 wide puts it at 12 + 90
  // + 8 = 110, otherwise it sits at 12.
  int x = 12;
  if (feedPill) {
    feedPill->adjustSize();
    feedPill->move(x, 12);
    x += feedPill->width() + 8;
  }
  muteButton->move(x, 12);
  closeButton->move(pagerView->width() - closeButton->width() - 12, 12);
  feedPill ? feedPill->raise() : void();
  muteButton->raise();
  closeButton->raise();
  // This button belongs to the screen and not to the pager's view, so it is placed by the screen's
  // size and raised above whichever view the stack shows.
  postButton->move(width() - postButton->width() - 16, height() - postButton->height() - flowPostButtonBottom);
  postButton->raise();
}

void ExploreScreen::start() {
  if (opts.tabVisible) {
    connect(opts.tabVisible, &kit::ChangeNotifier::changed, this, [this] { onTabVisibility(); });
    // Suspension is settled before the first rebuild(), since syncPages() counts a view as soon as
    // there are items and the screen is not suspended. A tab built while hidden, or during a call,
    // thus counts none.
    if (!opts.tabVisible->value()) suspended = true;
  }
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) { onAppState(s); });
  connect(&MediaFocusService::callActive(), &kit::ChangeNotifier::changed, this, [this] { onCallFocusChanged(); });
  if (MediaFocusService::callActive().value()) suspended = true;
  claimPlayback();

  std::optional<FlowItem> seed;
  // The video record is used only when it is the one asked for by id. A record "a" with the id "b"
  // is not seeded; "b" is then looked for once the first page has loaded.
  if (opts.initialVideo && opts.initialVideoId && opts.initialVideo->videoId == *opts.initialVideoId)
    seed = FlowItem(*opts.initialVideo);
  else if (opts.initialPost && opts.initialPost->hasImages())
    seed = FlowItem(*opts.initialPost);
  if (seed) {
    timeline->seed(*seed);
    // With one item to show, the pager appears at once instead of the spinner while the first page
    // loads behind it.
    firstLoadPending = false;
    rebuild();
    primeControllersAround(0);
  }
  startLoad();
  kit::detach(AudioRoutingService::restoreForPlayback(false), u"ExploreScreen.restoreForPlayback"_s);
  rebuild();
}

bool ExploreScreen::event(QEvent *e) {
  // The route is known once the screen sits in a navigator.
  if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show) subscribeRoute();
  // Closed: its route has left the navigator, which hides it before the card that opened it goes on,
  // so the card's player must be parked now rather than when the screen is deleted later.
  if (e->type() == QEvent::Hide && subscribedRoute && !kit::Route::of(this)) {
    closed = true;
    keepDisplayAwake();
    handBack();
    refreshPage(current);
  }
  return QWidget::event(e);
}

void ExploreScreen::subscribeRoute() {
  kit::Route *route = kit::Route::of(this);
  // Parent changes and shows can come repeatedly for the same route; the observer is subscribed
  // once for it.
  if (!route || route == subscribedRoute) return;
  subscribedRoute = route;
  talvikRouteObserver().subscribe(this, route);
}

// ---- the timeline ----

void ExploreScreen::startLoad() { kit::detach(loadMore(), u"ExploreScreen.loadMore"_s); }

QString ExploreScreen::seedId() const {
  if (opts.initialVideoId) return *opts.initialVideoId;
  return opts.initialPost ? opts.initialPost->id : QString();
}

// True while the timeline holds nothing but the item it was opened with, which is how loadMore()
// recognises the first real page after a seed.
bool ExploreScreen::seedOnly() const {
  return (opts.initialVideo || opts.initialPost) && timeline->atStart() && timeline->size() == 1 &&
         timeline->items().first().id() == seedId();
}

kit::Task<void> ExploreScreen::loadMore() {
  // Callers may ask as often as they like: a request during a load, or one the timeline turns
  // down, ends here.
  if (loading) co_return;
  if (!timeline->beginLoad()) co_return;
  kit::Alive alive(this);
  // Keeps the old timeline alive through the await and lets the code afterwards see whether
  // startOver() has put another in its place.
  const std::shared_ptr<FlowTimeline> list = timeline;
  loading = true;
  rebuild();
  try {
    auto fetching = list->nextMergedPage();
    const QList<FlowItem> page = co_await fetching;
    if (!alive) co_return;
    // A load of a timeline that was started again meanwhile lists nothing.
    if (list != timeline) throw StaleFlowLoad();
    // Has to be read before append() and before the flag is cleared. A seeded timeline of one item
    // that receives eight more has nine, and seedOnly() would then be false.
    const bool jump = firstLoadPending || seedOnly();
    list->append(page);
    firstLoadPending = false;
    rebuild();
    primeControllersAround(current);
    watchProcessingVideos();
    if (jump && opts.initialVideoId) kit::detach(jumpToInitialVideo(), u"ExploreScreen._jumpToInitialVideo"_s);
  } catch (const StaleFlowLoad &) {
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, u"ExploreScreen.loadMore"_s);
    if (alive) {
      // The failure is shown by rebuild() only when the timeline is empty; with items already
      // listed the pager stays in view.
      loadFailure = std::current_exception();
      firstLoadPending = false;
    }
  }
  if (!alive) co_return;
  // A stale load leaves the flag alone, because it now belongs to the load of the new timeline.
  // Clearing it would let a second load of that timeline start beside the first.
  if (list == timeline) loading = false;
  rebuild();
}

kit::Task<void> ExploreScreen::jumpToInitialVideo() {
  // The caller has made sure that the id is set; it is dereferenced unchecked.
  const QString wanted = *opts.initialVideoId;
  kit::Alive alive(this);
  int at = timeline->indexOf(wanted);
  // The wanted video is not in the pages loaded so far, so its document is read once and put in
  // front. If that fails, or the video is missing or inactive, the timeline stays as it is.
  if (at < 0) {
    std::optional<ExploreVideoRecord> record;
    try {
      auto reading = explore.watchVideoDoc(wanted).first();
      record = co_await reading;
    } catch (...) {
      co_return;
    }
    if (!alive || !record || !record->active) co_return;
    // The page in front is about to be pushed back by the insert, so its player is paused while it
    // can still be reached as the current one.
    if (kit::VideoPlayer *before = currentPlayer(); before && current == 0) before->pause();
    timeline->insertFront(FlowItem(*record));
    rebuild();
    primeControllersAround(0);
    at = 0;
  }
  // The jump is queued, so it runs from the event loop after the rebuild in progress has finished.
  // The pager is tested again there, since it may have been emptied in between.
  QMetaObject::invokeMethod(this, [this, at] {
    if (pager->count() == 0) return;
    if (at == current) {
      // Page 0 was replaced in place: no page change, and no view counted.
      QScopedValueRollback guard(quiet, true);
      pager->jumpToPage(at);
      return;
    }
    // Not quiet: going from page 0 to page 3 is handled by onPageChanged() like a turn by the
    // user.
    pager->jumpToPage(at);
  }, Qt::QueuedConnection);
}

void ExploreScreen::watchProcessingVideos() {
  for (const FlowItem &item : timeline->items()) {
    const ExploreVideoRecord *v = item.video();
    // One watch per video: an id already in the map is passed over, so this can run after every
    // load.
    if (!v || v->processingStatus != QLatin1String("processing") || watches.count(v->videoId)) continue;
    const QString id = v->videoId;
    watches[id] = explore.watchVideoDoc(id).listen(
        this,
        [this, id](const std::optional<ExploreVideoRecord> &record) {
          if (!record) return;
          const int at = timeline->replaceVideo(*record);
          // A negative index means that the video is no longer listed, and there is no page to
          // refresh.
          if (at < 0) return;
          refreshPage(at);
          if (record->processingStatus == QLatin1String("processing")) return;
          // The processed media replaces what the player had.
          QMetaObject::invokeMethod(this, [this, id] {
            watches.erase(id);
            // watchCurrentVideo() passes over ids that are in the map, so it can take this video
            // over only after the erase.
            watchCurrentVideo();
            if (players.count(id)) {
              disposePlayer(id);
              // The failed mark goes before a new player is asked for, so the refreshed page does
              // not report the old media's failure.
              unplayable.remove(id);
              ensureController(id);
              refreshPage(timeline->indexOf(id));
            }
          }, Qt::QueuedConnection);
        },
        [](std::exception_ptr error) { ErrorHandler::recordError(error, {}, u"ExploreScreen.watchProcessing"_s); }, {});
  }
}

void ExploreScreen::onPageChanged(int index) {
  const int previous = current;
  // Set before the calls below: syncPages() decides by the current index which pages keep their
  // widgets.
  current = index;
  playbackOnPageChange(previous, index);
  syncPages();
  primeControllersAround(index);
  // Loading starts two items from the end: with 10 items, page 8 starts it and page 7 does not.
  // Repeated calls during a load are dropped by loadMore().
  if (index >= timeline->size() - 2) startLoad();
}

bool ExploreScreen::eventFilter(QObject *watched, QEvent *e) {
  // The stacked layout sizes the pager's view on its own first activation, after the screen's resize:
  // the pager and the buttons over it follow the view, not only the screen.
  if (watched == pagerView && e->type() == QEvent::Resize) layoutChrome();
  if (watched == pager && e->type() == QEvent::Wheel) {
    auto *wheel = static_cast<QWheelEvent *>(e);
    // A pixel delta where the device gives one, else the wheel's eighths of a degree as pixels.
    const int dy = !wheel->pixelDelta().isNull() ? wheel->pixelDelta().y() : wheel->angleDelta().y();
    // A positive delta turns to the next page: Qt's wheel deltas point the other way.
    handleWheel(-dy);
    // Consumed, so that the pager does not scroll by itself as well; handleWheel() alone decides
    // on the turn.
    return true;
  }
  if (watched == pager && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease ||
                           e->type() == QEvent::MouseButtonDblClick)) {
    // The pages leave presses to the pager, which drags; a press and release in place is a tap of the
    // video page, raised once it is clear that no double tap follows.
    auto *mouse = static_cast<QMouseEvent *>(e);
    // Null on an image post, whose presses then go straight on to the pager.
    auto *page = qobject_cast<ExploreVideoPage *>(pageWidget(current));
    if (page && mouse->button() == Qt::LeftButton) {
      const QPointF local = page->mapFrom(pager, mouse->position());
      if (e->type() == QEvent::MouseButtonPress) {
        pressedAt = mouse->position();
        page->tapDown(local.x());
      } else if (e->type() == QEvent::MouseButtonDblClick) {
        tapWait->stop();
        page->tapDown(local.x());
        page->doubleTap(local);
        pressedAt = QPointF(-1e6, -1e6);  // the release of a double tap is no tap
      } else if ((mouse->position() - pressedAt).manhattanLength() < 12) {
        tapPage = page;
        tapWait->start(std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval()));
      }
    }
  }
  // Mouse events are passed on even when they took part in a tap, since the pager needs them for
  // dragging.
  return QWidget::eventFilter(watched, e);
}

void ExploreScreen::handleWheel(int delta) {
  if (std::abs(delta) < 2) return;
  const qint64 now = kit::Clock::now().toMSecsSinceEpoch();
  // One swipe of a touchpad sends many events; within the gap after a turn they are dropped, so
  // that it turns one page. A negative time means that no turn has happened yet.
  if (lastWheelTurnMs >= 0 && now - lastWheelTurnMs < wheelGapMs) return;
  int target = current;
  if (delta > 0) {
    if (current >= timeline->size() - 1) return;
    target = current + 1;
  } else {
    if (current <= 0) return;
    target = current - 1;
  }
  // Stamped only when a page really turns, so pushing against either end of the list does not
  // delay a turn the other way.
  lastWheelTurnMs = now;
  pager->animateToPage(target, 320, QEasingCurve::OutCubic);
}

void ExploreScreen::close() {
  kit::Navigator *nav = kit::Navigator::of(this);
  if (nav && kit::Route::of(this) && nav->canPop()) {
    nav->pop();
    return;
  }
  // As a home tab the screen has no route to pop, so closing it means going to the first tab.
  HomeTabs::select(0);
}

kit::Task<void> ExploreScreen::openComposer() {
  kit::Alive alive(this);
  composerOpen = true;
  suspended = true;
  pauseEveryPlayer();
  // Failures are caught here so that the lines after the block still lift the suspension;
  // otherwise the screen would stay paused for good.
  try {
    kit::Navigator *nav = kit::Navigator::of(this);
    // The composer registers itself under this name.
    std::unique_ptr<kit::PageRoute> route =
        nav ? Destinations::routeOrRecord(u"ExploreScreen._openComposer"_s, destination::exploreComposer,
                                          destination::ExploreComposerPage{}, u"ExploreComposerScreen"_s)
            : nullptr;
    if (route) {
      auto pushing = nav->push<kit::Value>(std::move(route));
      const kit::Value posted = co_await pushing;
      // Only a boolean true from the composer counts as posted; leaving it in another way keeps
      // the timeline.
      if (alive && posted.isBool() && posted.asBool()) {
        // The video uploads in the background: the timeline starts over once it is stored, so that it
        // is listed.
        if (ExploreUploadManager::instance().busy()) {
          // Detached, not awaited, so that playback resumes now instead of after the upload.
          kit::detach(startOverAfterUpload(), u"ExploreScreen._startOverAfterUpload"_s);
        } else {
          auto over = startOver();
          co_await over;
        }
      }
    }
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, u"ExploreScreen._openComposer"_s);
  }
  if (!alive) co_return;
  composerOpen = false;
  suspended = false;
  resumeActiveVideo();
}

kit::Task<void> ExploreScreen::startOver() {
  kit::Alive alive(this);
  // Replacing the timeline is what makes a load already under way stale.
  timeline = makeFlowTimeline();
  // Without this, loadMore() would return at once while the old load is still running, and the new
  // timeline would get no first page.
  loading = false;
  current = 0;
  rebuild();  // the pages go before the players they draw
  players.clear();
  unplayable.clear();
  errored.clear();
  watches.clear();
  // This local hides the member of the same name in the rest of the function.
  auto loading = loadMore();
  co_await loading;
  if (alive && pager->count() > 0) {
    // Settling on the first page of the new list is no turn by the user, so onPageChanged() is
    // kept out of it.
    QScopedValueRollback guard(quiet, true);
    pager->jumpToPage(0);
  }
}

kit::Task<void> ExploreScreen::startOverAfterUpload() {
  kit::Alive alive(this);
  ExploreUploadManager &uploads = ExploreUploadManager::instance();
  if (uploads.busy()) {
    auto ended = std::make_shared<kit::Completer<>>();
    // The connection hangs on the upload manager and not on this screen, so the wait ends with the
    // upload even if the screen has gone; the lambda shares ownership of the completer for the
    // same reason.
    const QMetaObject::Connection watch = connect(&uploads, &kit::ChangeNotifier::changed, &uploads, [ended] {
      if (!ExploreUploadManager::instance().busy()) ended->complete();
    });
    auto waiting = ended->future();
    try {
      co_await waiting;
    } catch (const kit::AbandonedError &) {
    }
    disconnect(watch);
  }
  // After a failed upload there is no new video to list, and the timeline stays.
  if (!alive || uploads.error()) co_return;
  auto over = startOver();
  co_await over;
}

// ---- views ----

void ExploreScreen::rebuild() {
  // The order of the tests matters: a first load still pending wins over an error, and an error
  // over the empty view, as the timeline is empty in those cases too.
  QWidget *show = pagerView;
  if (firstLoadPending) {
    show = spinnerView;
  } else if (loadFailure && timeline->size() == 0) {
    // rebuild() runs often, so the error widget is made once and then found again.
    if (!errorView->findChild<AppErrorState *>()) {
      AppErrorState *state = AppErrorState::fromError(loadFailure, {.title = std::nullopt, .onRetry = [this] { startLoad(); }}, errorView);
      state->setStyleSheet(u"QLabel { color: white; }"_s);
      errorView->layout()->addWidget(state);
    }
    show = errorView;
  } else if (timeline->size() == 0) {
    show = emptyView;
  }
  body->setCurrentWidget(show);
  watchForFirstVideo(show == emptyView);
  syncPages();
  refreshOverlay();
  postButton->raise();
}

void ExploreScreen::syncPages() {
  // Adding, removing and jumping can make the pager report page changes; passed on, these would
  // lead back into this function through onPageChanged().
  QScopedValueRollback guard(quiet, true);
  const int count = timeline->size();
  bool same = holders.size() <= count;
  // Holders are kept while their keys match the start of the list. With holders a, b and items a,
  // b, c one holder is added; with items x, a, b the first key differs and they are all made anew.
  for (int i = 0; same && i < holders.size(); ++i) same = flowHolderOf(holders[i])->key == timeline->pageKey(i);
  if (!same) {
    // The list changed ahead of its end (an insert in front, a new start): the pages are made again.
    for (QWidget *h : holders) {
      pager->removePage(h);
      delete h;
    }
    holders.clear();
  }
  for (int i = int(holders.size()); i < count; ++i) {
    auto *holder = new FlowPageHolder(timeline->pageKey(i));
    holder->setObjectName(u"flowPage"_s);
    holders << holder;
    pager->addPage(holder);
  }
  // The inner max() keeps the upper bound at 0 for an empty list, since clamp() needs bounds in
  // order.
  current = std::clamp(current, 0, std::max(0, count - 1));
  if (pager->currentPage() != current && count > 0) pager->jumpToPage(current);
  for (int i = 0; i < holders.size(); ++i) {
    auto *holder = flowHolderOf(holders[i]);
    // With page 5 current, pages 3 to 7 have widgets.
    const bool near = std::abs(i - current) <= flowBuiltAround;
    if (near && !holder->content) {
      holder->content = makePage(i);
      holder->content->setParent(holder);
      holder->content->setGeometry(holder->rect());
      holder->content->show();
    } else if (!near && holder->content) {
      // The QPointer becomes null with the delete, so the content is made again when the page
      // comes near.
      delete holder->content.data();
    }
    // A page just made knows its record but not its player, reaction or progress; it gets them
    // here like the older ones.
    if (holder->content) refreshPage(i);
  }
  watchCurrentVideo();
  // The page shown first is viewed as much as one turned to.
  if (!suspended && count > 0) countCurrentView();
}

bool ExploreScreen::listIsSpent() const {
  // Spent means that no load is running or pending, the timeline has no further pages, and it is
  // shorter than FlowTimeline::loopMinimum.
  return !loading && !firstLoadPending && !timeline->hasMore() && timeline->size() < FlowTimeline::loopMinimum;
}

kit::Task<void> ExploreScreen::startOverWhenNewer() {
  kit::Alive alive(this);
  std::optional<QString> newest;
  try {
    auto reading = explore.watchNewestVideoId().first();
    newest = co_await reading;
  } catch (...) {
    co_return;  // the list stays as it is
  }
  // The list is judged after the await, since a load may have begun in the meantime. A newest
  // video that is already listed gives no reason to start over.
  if (!alive || !newest || timeline->indexOf(*newest) >= 0 || !listIsSpent()) co_return;
  auto over = startOver();
  co_await over;
}

void ExploreScreen::watchForFirstVideo(bool on) {
  if (!on) {
    // Assigning an empty watch ends the running one as soon as another view than the empty one is
    // shown.
    newestWatch = {};
    return;
  }
  if (newestWatch.isActive()) return;
  newestWatch = explore.watchNewestVideoId().listen(
      this,
      [this](const std::optional<QString> &id) {
        if (!id || timeline->size() > 0 || loading) return;
        // Starting over can lead to rebuild() ending this very watch, so it is queued until the
        // callback has returned. The conditions are tested again because a load may have started
        // by then.
        QMetaObject::invokeMethod(this, [this] {
          if (timeline->size() == 0 && !loading) kit::detach(startOver(), u"ExploreScreen._startOver"_s);
        }, Qt::QueuedConnection);
      },
      [](std::exception_ptr error) { ErrorHandler::recordError(error, {}, u"ExploreScreen.watchNewest"_s); }, {});
}

void ExploreScreen::watchCurrentVideo() {
  const ExploreVideoRecord *v = current < timeline->size() ? timeline->items()[current].video() : nullptr;
  QString id = v ? v->videoId : QString();
  // A video still processing has its own watch, until it is done.
  if (!id.isEmpty() && watches.count(id)) id.clear();
  // syncPages() calls this each time; the same video keeps its watch rather than being subscribed
  // anew.
  if (id == currentWatchId) return;
  currentWatchId = id;
  currentWatch = {};
  if (id.isEmpty()) return;
  // The counters the cloud keeps move while the video is watched: the page in view shows them as they are.
  currentWatch = explore.watchVideoDoc(id).listen(
      this,
      [this, id](const std::optional<ExploreVideoRecord> &record) {
        // A record that has become inactive is ignored, so the page in view keeps what it last
        // showed.
        if (!record || record->videoId != id || !record->active) return;
        const int at = timeline->replaceVideo(*record);
        if (at >= 0) refreshPage(at);
      },
      [](std::exception_ptr error) { ErrorHandler::recordError(error, {}, u"ExploreScreen.watchCurrent"_s); }, {});
}

QWidget *ExploreScreen::makePage(int index) {
  const FlowItem &item = timeline->items()[index];
  if (const ExploreVideoRecord *v = item.video()) {
    return new ExploreVideoPage(*v, videoActions(v->videoId));
  }
  const FeedPost &post = *item.post();
  // The image index belongs to the post the screen was opened with, and only while that is the
  // first page; other posts start at their first image.
  const bool first = index == 0 && opts.initialPost && opts.initialPost->id == post.id;
  return new ExplorePostPage(post, first ? opts.initialImageIndex : 0, postActions(post));
}

void ExploreScreen::refreshPage(int index) {
  QWidget *content = pageWidget(index);
  if (!content) return;
  const FlowItem &item = timeline->items()[index];
  if (auto *page = qobject_cast<ExploreVideoPage *>(content)) {
    const ExploreVideoRecord &v = *item.video();
    // The page was made for another video than the one now at this index; giving it this state
    // would mix the two.
    if (page->record().videoId != v.videoId) return;
    if (!sameShown(page->record(), v)) page->setRecord(v);
    // The state is put together afresh from the screen's own records on each call, so a caller
    // changes those first and then refreshes.
    ExploreVideoPageState state;
    state.controller = playerOf(v.videoId);
    state.failed = unplayable.contains(v.videoId);
    state.blocked = errored.contains(v.videoId);
    state.isOwner = !uid.isEmpty() && v.ownerId == uid;
    if (const auto it = reactions.find(v.videoId); it != reactions.end()) state.myReaction = it->second;
    state.busy = busyVideo == v.videoId;
    if (state.busy) state.progress = busyProgress;
    page->setState(state);
  } else if (auto *post = qobject_cast<ExplorePostPage *>(content)) {
    post->setLikeState(postLiked(*item.post()), shownLikeCount(*item.post()));
  }
}

void ExploreScreen::refreshOverlay() {
  // The icon shows the present state and the tooltip what a click will do: while muted, a crossed
  // speaker with "Unmute".
  muteButton->setIcon(kit::Icons::icon(muted ? u"volume_off"_s : u"volume_up"_s, Qt::white, 24));
  muteButton->setToolTip(muted ? u"Unmute"_s : u"Mute"_s);
  muteButton->setAccessibleName(muteButton->toolTip());
}

void ExploreScreen::toggleMute() {
  muted = !muted;
  refreshOverlay();
  // The choice is kept in the member, and only the player in view has its volume changed here.
  if (kit::VideoPlayer *p = currentPlayer()) p->setVolume(muted ? 0 : 1);
}

namespace {
// The initialiser of this namespace constant does the registering when the program's static
// objects are set up; its value is not read. The factory copies the destination's fields into the
// options, leaving tabVisible at its default because a pushed page is not a tab.
[[maybe_unused]] const bool exploreScreenDestination = Destinations::add<destination::ExplorePage>(
    destination::explore, [](const destination::ExplorePage &p) {
      return new ExploreScreen(ExploreScreenOptions{.initialVideoId = p.initialVideoId,
                                                    .initialVideo = p.initialVideo,
                                                    .fromFeed = p.fromFeed,
                                                    .initialPost = p.initialPost,
                                                    .initialImageIndex = p.initialImageIndex});
    });
}  // namespace
