/*
 * Plays statuses full screen, one page each, moving on by timer or when a video ends. Lists enter
 * through onList, which settles `current` and calls build, fillPages and refreshChrome in that
 * order: pages must exist before viewers fill them. A turned page goes through onPageChanged to
 * reached, which marks the status viewed, starts its clock and loads the reaction. Playback needs
 * both pausedFlag (hold, picker, sheets) and suspendedFlag (calls, covering routes, inactive app)
 * to be false. Cloud actions are coroutines that check kit::Alive before touching the screen again
 * after a wait.
 */
#include "app/stories/stories_screen.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QAbstractButton>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "app/calls/audio_routing_service.h"
#include "app/common/app_cloud.h"
#include "app/common/app_loading_states.h"
#include "app/common/errors/error_handler.h"
#include "app/common/media/media_focus_service.h"
#include "app/common/media/reaction_picker.h"
#include "app/common/media/swipe_to_dismiss.h"
#include "app/common/page_header.h"
#include "app/shell/navigation/destinations.h"
#include "app/stories/story_auto_advance.h"
#include "app/stories/story_page_chips.h"
#include "app/stories/story_page_layout.h"
#include "app/stories/story_reply_sheet.h"
#include "app/stories/story_audience_sheet.h"
#include "app/stories/story_rolling_page.h"
#include "app/stories/story_viewer.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/page_view.h"
#include "kit/ui/snack_bars.h"

using namespace Qt::StringLiterals;
using namespace std::chrono;

namespace {

// A name of blanks counts as missing: "  " gives the fallback, " Ann " gives "Ann".
QString storyNameOr(const QString &name, const QString &fallback) {
  const QString t = name.trimmed();
  return t.isEmpty() ? fallback : t;
}

kit::SheetOptions storySheet() {
  kit::SheetOptions o;
  o.showDragHandle = false;
  return o;
}

}  // namespace

StoriesScreen::StoriesScreen(QList<StoryRecord> stories, int initialIndex, std::optional<QString> authorId,
                             std::optional<QString> storyId, QWidget *parent)
    : QWidget(parent), initial(std::move(stories)), startIndex(initialIndex), author(std::move(authorId)),
      openAt(std::move(storyId)), current(initialIndex), holdTimer(this) {
  setObjectName(u"StoriesScreen"_s);
  // An empty id means none was asked for; kept, it would be searched for and match no real status.
  if (openAt && openAt->isEmpty()) openAt.reset();
  if (author && author->isEmpty()) author.reset();
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  setPalette(pal);
  stack = new QStackedLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);

  // Start, in order: lifecycle, the call state, the first status seen, audio, the live list.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &StoriesScreen::onApplicationState);
  connect(&MediaFocusService::callActive(), &kit::ChangeNotifier::changed, this, &StoriesScreen::onCallFocusChanged);
  // Read before the first list is handled, so that a screen opened during a call starts silent.
  suspendedFlag = MediaFocusService::callActive().value();
  if (initialIndex >= 0 && initialIndex < initial.size()) markViewed(initial.at(initialIndex));
  kit::detach(AudioRoutingService::restoreForPlayback(), u"StoriesScreen.restoreForPlayback"_s);

  // Fires when the button has been down long enough. A drag clears `pressing` first, so a swipe
  // does not pause.
  connect(&holdTimer, &kit::Timer::timeout, this, [this] {
    if (!pressing) return;
    holding = true;
    setPaused(true);
  });
  // Installed on the application because presses go to whichever child is under the pointer;
  // eventFilter narrows them to the viewer. The destructor takes it off again.
  qApp->installEventFilter(this);

  QPointer<StoriesScreen> self(this);
  live = service.watchActiveStories().listen(
      this, [self](const QList<StoryRecord> &list) { if (self) self->onList(list); },
      [self](std::exception_ptr error) { if (self) self->onListError(error); });

  // A list handed in is shown at once, without waiting for the stream; with none, build puts up
  // the loading page.
  if (!initial.isEmpty()) onList(initial);
  else build();
}

StoriesScreen::~StoriesScreen() {
  qApp->removeEventFilter(this);
  talvikRouteObserver().unsubscribe(this);
  timer.reset();
}

// An error wins over a list that is already there, until onList clears it with the next one.
StoriesScreen::State StoriesScreen::state() const {
  if (liveError) return State::error;
  if (!hasList) return State::loading;
  return shown.isEmpty() ? State::empty : State::viewing;
}

std::optional<StoryRecord> StoriesScreen::currentStory() const {
  if (current < 0 || current >= shown.size()) return std::nullopt;
  return shown.at(current);
}

// Gives null for a bad index and also for a page that fillPages has left empty, so callers have to
// test it.
StoryViewer *StoriesScreen::pageAt(int i) const {
  if (i < 0 || i >= shown.size()) return nullptr;
  StoryRollingPage *page = pageById.value(shown.at(i).id);
  return page ? qobject_cast<StoryViewer *>(page->child()) : nullptr;
}

bool StoriesScreen::isMine(const StoryRecord &story) const {
  // The first test keeps an ownerless status from counting as the user's own when nobody is signed
  // in and both ids are empty.
  return !story.ownerId.isEmpty() && story.ownerId == AppCloud::currentUid();
}

void StoriesScreen::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // The route is looked up on show, when the screen sits in one. If none is found, the next show
  // tries again; once subscribed, later shows change nothing.
  if (routeSubscribed) return;
  if (kit::Route *route = kit::Route::of(this)) {
    routeSubscribed = true;
    talvikRouteObserver().subscribe(this, route);
  }
}

void StoriesScreen::onListError(std::exception_ptr error) {
  liveArrived = true;
  liveError = error;
  // The clock must not run on behind the error page, where its end would turn a page that is gone.
  timer.reset();
  build();
}

void StoriesScreen::onList(const QList<StoryRecord> &raw) {
  // Compared by address: only the constructor passes `initial` itself, so the list handed in does
  // not count as an answer from the stream.
  if (&raw != &initial) liveArrived = true;
  liveError = nullptr;
  const QList<StoryRecord> previous = shown;
  const bool hadList = hasList;
  QList<StoryRecord> list = storiesGroupedByOwner(raw, author);
  hasList = true;
  bool jump = false;
  // The opening position is chosen once, on the first list that is not empty; later lists only
  // adjust it.
  if (!positioned && !list.isEmpty()) {
    int start = -1;
    if (openAt)
      for (int i = 0; i < list.size(); ++i)
        if (list.at(i).id == *openAt) start = i;
    // Without a match for `openAt`, the author's first status is next in line, then the given
    // index pulled into range: 9 in a list of 4 becomes 3.
    if (start < 0) start = author ? firstIndexForOwner(list, author) : std::clamp(startIndex, 0, int(list.size()) - 1);
    jump = start != current;
    current = start;
    positioned = true;
  } else if (positioned && hadList && !previous.isEmpty()) {
    // With the user at 2 and an answer of 1, `current` becomes 1 and the pager is told to jump. No
    // answer leaves `current` for the clamp below.
    const std::optional<int> kept = indexKeepingStory(previous, list, current);
    if (kept && *kept != current) {
      current = *kept;
      jump = true;
    }
  }
  // A list that shrank past the current page brings it back to the last one.
  if (!list.isEmpty()) current = std::clamp(current, 0, int(list.size()) - 1);
  // Assigned before build, because state() and syncPages both read it.
  shown = list;
  build();
  if (pageView && pageView->count() > 0 && (jump || pageView->currentPage() != current)) {
    // Marks the jump as the screen's own, so that onPageChanged neither resumes playback nor
    // treats it as a swipe.
    syncingPage = true;
    pageView->jumpToPage(current);
    syncingPage = false;
  }
  fillPages();
  refreshChrome();
  if (!started && !shown.isEmpty()) {
    started = true;
    // After the pages are in place, as if the first one had been swiped to.
    QMetaObject::invokeMethod(this, [this] {
      // A newer list may have come in before this queued call runs, so emptiness and range are
      // checked again.
      if (shown.isEmpty()) return;
      reached(shown.at(std::clamp(current, 0, int(shown.size()) - 1)));
    }, Qt::QueuedConnection);
  }
}

// Switches between the viewer and a plain page for loading, error or empty. The viewer is kept
// across list updates and only its pages are synced; the plain page is made anew each time.
void StoriesScreen::build() {
  const State now = state();
  if (now == State::viewing) {
    if (!viewer) buildViewer();
    syncPages();
    if (stateView) {
      stateView->deleteLater();
      stateView = nullptr;
    }
    stack->setCurrentWidget(viewer);
    return;
  }
  // Pager, bar, progress bar and picker live inside the viewer, so their pointers are cleared
  // along with it. Left set, they would dangle once the deferred delete has run.
  if (viewer) {
    viewer->deleteLater();
    viewer = nullptr;
    pageView = nullptr;
    bar = nullptr;
    progressView = nullptr;
    pickerView = nullptr;
    pageById.clear();
  }
  if (stateView) stateView->deleteLater();
  auto *page = new QWidget(this);
  auto *col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 0, 0);
  if (now == State::loading) {
    col->addWidget(new AppLoadingState(u"Loading statuses..."_s, page), 1);
  } else if (now == State::error) {
    col->addWidget(new PageHeader(u"Status"_s, page));
    col->addWidget(AppErrorState::fromError(liveError, AppErrorFromErrorOptions{.title = u"Could not load statuses"_s}, page), 1);
  } else {
    col->addWidget(new PageHeader(u"Status"_s, page));
    QPointer<StoriesScreen> self(this);
    col->addWidget(new AppEmptyState(AppEmptyStateOptions{
                                         .icon = kit::ThemedIcon(u"auto_stories"_s, &kit::ColorScheme::primary, 40),
                                         .title = u"No active statuses"_s,
                                         .message = u"Post a photo, video, or text update that disappears after 24 hours."_s},
                                     page),
                   1);
    auto *fab = new QPushButton(kit::Icons::icon(u"add_a_photo"_s, Qt::white, 20), u"Post status"_s, page);
    fab->setObjectName(u"storiesPostStatus"_s);
    fab->setStyleSheet(u"QPushButton { background: #006D9C; color: white; font-weight: 700; border: none;"
                       " border-radius: 16px; padding: 14px 20px; }"_s);
    connect(fab, &QPushButton::clicked, this, [self] { if (self) kit::detach(self->openComposer(), u"StoriesScreen.openComposer"_s); });
    auto *fabRow = new QHBoxLayout;
    fabRow->setContentsMargins(16, 16, 16, 16);
    fabRow->addStretch(1);
    fabRow->addWidget(fab);
    col->addLayout(fabRow);
  }
  stateView = page;
  stack->addWidget(page);
  stack->setCurrentWidget(page);
}

// Pager, bar and progress bar overlap, so no layout holds them; placeChrome sets their geometry
// whenever the content is resized.
void StoriesScreen::buildViewer() {
  auto *content = new QWidget;
  content->setObjectName(u"storiesViewer"_s);
  content->setAutoFillBackground(true);
  QPalette pal = content->palette();
  pal.setColor(QPalette::Window, Qt::black);
  content->setPalette(pal);
  pageView = new kit::PageView(Qt::Horizontal, content);
  connect(pageView, &kit::PageView::pageChanged, this, &StoriesScreen::onPageChanged);
  bar = new QWidget(content);
  bar->setObjectName(u"storiesBottomBar"_s);
  progressView = new StoryProgressBar(0, 0, &progressValue, content);

  // The layers: pager, bottom bar, progress bar; the hold is watched through the event filter.
  class Layers : public QObject {
   public:
    Layers(QWidget *content, StoriesScreen *screen) : QObject(content), content(content), screen(screen) {}
    // Reacts to resizes and lets the event continue to the widget.
    bool eventFilter(QObject *, QEvent *e) override {
      if (e->type() == QEvent::Resize) screen->placeChrome();
      return false;
    }
    QWidget *content;
    StoriesScreen *screen;
  };
  // Owned by `content`, so the filter disappears together with the widget it watches.
  content->installEventFilter(new Layers(content, this));
  viewer = new SwipeToDismiss(content, nullptr, this);
  stack->addWidget(viewer);
}

void StoriesScreen::syncPages() {
  if (!pageView) return;
  // The pager holds one page per status; a status that stays keeps its page (and its video).
  // Taking the pages out and back moves the pager through pages nobody turned to.
  const QSignalBlocker quiet(pageView);
  QHash<QString, StoryRollingPage *> kept;
  // Goes backwards so that removing a page does not shift the ones still to come. The ids are
  // looked up in pageById, which may therefore be cleared only after the loop.
  for (int i = pageView->count() - 1; i >= 0; --i) {
    auto *page = static_cast<StoryRollingPage *>(pageView->page(i));
    pageView->removePage(page);
    page->setParent(nullptr);
    kept.insert(pageById.key(page), page);
  }
  pageById.clear();
  for (const StoryRecord &s : shown) {
    // Going from A, B, C to B, C, D reuses the pages of B and C, makes an empty one for D and
    // leaves A in `kept` to be deleted below.
    StoryRollingPage *page = kept.take(s.id);
    if (!page) page = new StoryRollingPage;
    pageById.insert(s.id, page);
    pageView->addPage(page);
  }
  qDeleteAll(kept);
  // Still under the signal blocker, so onPageChanged does not hear of this jump; onList calls
  // fillPages itself afterwards.
  pageView->jumpToPage(current);
}

void StoriesScreen::fillPages() {
  // Pages are built around the current one; the neighbours are ready before they are swiped to.
  for (int i = 0; i < shown.size(); ++i) {
    StoryRollingPage *page = pageById.value(shown.at(i).id);
    if (!page) continue;
    // With `current` at 4, pages 3, 4 and 5 hold a viewer. The others give theirs up, which bounds
    // the number of viewers at three.
    const bool near = std::abs(i - current) <= 1;
    if (!near) {
      if (page->child()) page->setChild(nullptr);
      continue;
    }
    // A viewer already in place is left alone, so that a list update does not interrupt what it is
    // playing.
    if (page->child()) continue;
    const StoryRecord story = shown.at(i);
    const QString id = story.id;
    QPointer<StoriesScreen> self(this);
    StoryViewer::Actions actions;
    actions.onAdd = [self] { if (self) kit::detach(self->openComposer(), u"StoriesScreen.openComposer"_s); };
    actions.onVideoCompleted = [self, id] { if (self) self->onVideoCompleted(id); };
    actions.onVideoProgress = [self, id](double f) { if (self) self->onVideoProgress(id, f); };
    actions.onDelete = [self, story] { if (self) kit::detach(self->deleteStory(story), u"StoriesScreen.deleteStory"_s); };
    // The action stays unset for the user's own status and for one whose owner does not allow
    // reposts.
    if (story.allowRepost && !isMine(story))
      actions.onRepost = [self, story] { if (self) kit::detach(self->repostStory(story), u"StoriesScreen.repostStory"_s); };
    // Neighbours are built paused; the viewer of the current status plays at once unless the
    // screen is paused or suspended.
    page->setChild(new StoryViewer(contentOf(story), std::move(actions), pausedFlag || suspendedFlag || i != current));
  }
}

// Copies the fields and works out the type questions once, so the viewer needs no StoryRecord.
StoryPageContent StoriesScreen::contentOf(const StoryRecord &s) {
  StoryPageContent c;
  c.id = s.id;
  c.ownerId = s.ownerId;
  c.ownerName = s.ownerName;
  c.text = s.text;
  c.mediaUrl = s.mediaUrl;
  c.mediaPath = s.mediaPath;
  c.mediaPreviewBase64 = s.mediaPreviewBase64;
  c.backgroundColor = s.backgroundColor;
  c.backgroundColor2 = s.backgroundColor2;
  c.textAlign = s.textAlign;
  c.fontStyle = s.fontStyle;
  c.repostOfOwnerName = s.repostOfOwnerName;
  c.createdDate = s.createdDate();
  c.isImage = s.isImage();
  c.isVideo = s.isVideo();
  c.hasMedia = s.hasMedia();
  c.isRepost = s.isRepost();
  return c;
}

// Repeats the rule fillPages uses for new viewers on the ones that exist: all but the current one
// are paused.
void StoriesScreen::refreshPausedFlags() {
  for (int i = 0; i < shown.size(); ++i)
    if (StoryViewer *page = pageAt(i)) page->setPaused(pausedFlag || suspendedFlag || i != current);
}

void StoriesScreen::placeChrome() {
  if (!viewer || !pageView) return;
  QWidget *content = pageView->parentWidget();
  pageView->setGeometry(content->rect());
  progressView->setGeometry(12, 8, std::max(0, content->width() - 24), 4);
  progressView->raise();
  // The bar has no layout until refreshChrome first fills it, and then there is nothing to
  // measure.
  if (!bar->layout()) return;
  const int w = std::max(0, content->width() - 24);
  // heightForWidth is -1 when nothing in the layout depends on the width, and the size hint is
  // used instead.
  const int h = bar->layout()->heightForWidth(w) > 0 ? bar->layout()->heightForWidth(w) : bar->layout()->sizeHint().height();
  const int barHeight = std::min(h, content->height());
  // In a 400 by 800 viewer a bar 60 high gets x 12, y 724 and width 376.
  bar->setGeometry(12, content->height() - 16 - barHeight, w, barHeight);
  bar->raise();
}

void StoriesScreen::refreshChrome() {
  if (!viewer || !pageView) return;
  if (shown.isEmpty()) return placeChrome();
  const std::optional<StoryRecord> story = currentStory();
  if (!story) return placeChrome();

  // The progress bar: one segment per status of the current person.
  const OwnerRun run = ownerRunAt(shown, current);
  // Segments count within one person's run: at position 5 in a run that starts at 3, segment 2 is
  // the active one.
  progressView->setSegments(run.count, current - run.start);

  // The bottom bar, rebuilt for the current status.
  delete bar->layout();
  // The old chips may be the sender of what rebuilt the bar: they go once it has returned.
  for (QWidget *w : bar->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
    w->hide();
    // The name is dropped too, so that a search by name finds the new chip and not one waiting to
    // be deleted.
    w->setObjectName({});
    w->setParent(nullptr);
    w->deleteLater();
  }
  pickerView = nullptr;
  // A widget accepts one layout at a time, hence the delete of the old one further up.
  auto *col = new QVBoxLayout(bar);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  const StoryRecord s = *story;
  QPointer<StoriesScreen> self(this);
  if (picker) {
    pickerView = new ReactionPicker([self, s](const QString &id) {
      if (self) kit::detach(self->react(s, id), u"StoriesScreen.react"_s);
    }, reaction, bar);
    col->addWidget(pickerView);
  }
  auto *row = new QHBoxLayout;
  row->setSpacing(0);
  const bool mine = isMine(s);
  auto *views = new StoryViewCount(s.viewCount, s.repostCount, mine, bar);
  // Only the owner can open the audience list; for others the count has no click handler.
  if (mine) connect(views, &QAbstractButton::clicked, this, [self, s] {
    if (self) kit::detach(self->showAudience(s), u"StoriesScreen.showAudience"_s);
  });
  row->addWidget(views);
  row->addStretch(1);
  if (!mine) {
    auto *reply = new StoryReplyButton(bar);
    connect(reply, &QAbstractButton::clicked, this, [self, s] {
      if (self) kit::detach(self->replyToStory(s), u"StoriesScreen.replyToStory"_s);
    });
    row->addWidget(reply);
    row->addSpacing(8);
  }
  auto *react = new StoryReactionButton(reaction, picker, bar);
  connect(react, &QAbstractButton::clicked, this, [self] { if (self) self->togglePicker(); });
  row->addWidget(react);
  col->addLayout(row);
  // Shown now rather than on the layout's queued show, so that the bar is measured with them.
  for (QWidget *w : bar->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) w->show();
  placeChrome();
  bar->show();
}

// Runs for swipes, for the automatic advance and for the screen's own jumps. In each case viewers
// follow the page and play or pause by position; only the first two go on to count as reaching a
// status.
void StoriesScreen::onPageChanged(int i) {
  if (i < 0 || i >= shown.size()) return;
  current = i;
  fillPages();
  // Needed besides fillPages, which passes over viewers that exist: the page just left must stop
  // and the prepared neighbour must start.
  refreshPausedFlags();
  if (syncingPage) {
    refreshChrome();
    return;
  }
  if (picker) picker = false;
  // Before reached, because restartAutoAdvance starts the new clock only when the screen is not
  // paused.
  setPaused(false);
  reached(shown.at(i));
  refreshChrome();
}

// Each of the three steps remembers the id it last handled or has handled, so reaching the same
// status twice in a row neither marks it again nor restarts its clock.
void StoriesScreen::reached(const StoryRecord &story) {
  markViewed(story);
  restartAutoAdvance(story);
  kit::detach(loadMyReaction(story), u"StoriesScreen.loadMyReaction"_s);
}

double StoriesScreen::progress() const { return timer ? timer->value() : progressValue.value(); }

void StoriesScreen::restartAutoAdvance(const StoryRecord &story) {
  if (timedStoryId == story.id) return;
  timedStoryId = story.id;
  timer.reset();
  // One value feeds the progress bar for both kinds: the timer writes it for texts and pictures,
  // onVideoProgress for videos.
  progressValue.setValue(0);
  if (story.isVideo()) return;  // its page reports progress and completion
  timer = std::make_unique<StoryAutoAdvance>(story::durationMsFor(story.text));
  connect(timer.get(), &StoryAutoAdvance::valueChanged, this, [this](double v) { progressValue.setValue(v); });
  // Queued because the advance can end in timer.reset() for the next status, which would delete
  // the timer while it is still emitting.
  connect(timer.get(), &StoryAutoAdvance::completed, this, &StoriesScreen::advanceToNext, Qt::QueuedConnection);
  // When paused or suspended the clock waits at zero, and setPaused or setSuspended starts it
  // later.
  if (!pausedFlag && !suspendedFlag) timer->forward();
}

void StoriesScreen::advanceToNext() {
  if (current + 1 < shown.size()) {
    // The animation only moves the pager; `current` changes when it reports the new page to
    // onPageChanged.
    pageView->animateToPage(current + 1, advanceMs, QEasingCurve::OutCubic);
    return;
  }
  closeViewer();
}

void StoriesScreen::closeViewer() {
  kit::Navigator *nav = kit::Navigator::of(this);
  kit::Route *route = kit::Route::of(this);
  // Does nothing when there is no route below to return to.
  if (nav && route && nav->canPop()) route->close();
}

// Ending a pause restarts the clock only if nothing suspends the screen and the time has not run
// out. After a hold during a call, for instance, it stays stopped.
void StoriesScreen::setPaused(bool value) {
  if (value == pausedFlag) return;
  pausedFlag = value;
  if (timer) {
    if (value) timer->stop();
    else if (!suspendedFlag && timer->value() < 1) timer->forward();
  }
  refreshPausedFlags();
}

// The counterpart for outside causes: when a call ends while the reaction picker is open, the
// clock waits for the picker to close.
void StoriesScreen::setSuspended(bool value) {
  if (value == suspendedFlag) return;
  suspendedFlag = value;
  if (timer) {
    if (value) timer->stop();
    else if (!pausedFlag && !timer->isRunning()) timer->forward();
  }
  refreshPausedFlags();
}

void StoriesScreen::onCallFocusChanged() {
  if (MediaFocusService::callActive().value()) {
    setSuspended(true);
    return;
  }
  kit::Route *route = kit::Route::of(this);
  // Under another route the end of a call resumes nothing; didPopNext does so when that route
  // goes.
  if (route && !route->isCurrent()) return;
  setSuspended(false);
}

void StoriesScreen::onApplicationState(Qt::ApplicationState state) {
  // Coming back to the foreground must not start playback over a call, so the call state decides.
  if (state == Qt::ApplicationActive) setSuspended(MediaFocusService::callActive().value());
  else setSuspended(true);
}

void StoriesScreen::didPushNext() { setSuspended(true); }

void StoriesScreen::didPopNext() { setSuspended(MediaFocusService::callActive().value()); }

// Each wait on the cloud runs on a service of its own, so that it can finish after the screen has gone.
void StoriesScreen::markViewed(const StoryRecord &story) {
  if (viewedMarked.contains(story.id)) return;
  // Entered before the request, so each status is sent once per screen, even if the request fails.
  viewedMarked.insert(story.id);
  // Captures nothing and takes the record by value: the coroutine keeps its own copy and needs no
  // screen.
  const auto marking = [](StoryRecord s) -> kit::Task<void> {
    try {
      StoryService svc;
      auto work = svc.markViewed(s);
      co_await work;
    } catch (...) {
      ErrorHandler::recordError(std::current_exception(), {}, u"StoriesScreen.markViewed"_s);
    }
  };
  kit::detach(marking(story), u"StoriesScreen.markViewed"_s);
}

kit::Task<void> StoriesScreen::loadMyReaction(StoryRecord story) {
  if (reactionStoryId == story.id) co_return;
  // Claimed before the wait, both to stop a second load and to let a late answer see that the user
  // has moved on.
  reactionStoryId = story.id;
  // Cleared and redrawn at once, so the previous status's reaction is not shown on this one while
  // the answer is awaited.
  reaction.reset();
  refreshChrome();
  kit::Alive alive(this);
  std::optional<QString> found;
  try {
    StoryService svc;
    auto reading = svc.myReaction(story);
    found = co_await reading;
  } catch (...) {
    // A failed read is shown as no reaction and does not disturb the viewing.
    found.reset();
  }
  // An answer for a status already swiped away is dropped.
  if (!alive || reactionStoryId != story.id) co_return;
  reaction = found;
  refreshChrome();
}

void StoriesScreen::togglePicker() {
  picker = !picker;
  refreshChrome();
  // Keeps the status from advancing under the open picker; closing the picker resumes it.
  setPaused(picker);
}

kit::Task<void> StoriesScreen::react(StoryRecord story, QString typeId) {
  const std::optional<QString> previous = reaction;
  // Shown before the cloud has answered. Picking the reaction already set takes it off: "a" after
  // "a" gives none, "b" after "a" gives "b".
  reaction = previous == typeId ? std::nullopt : std::optional<QString>(typeId);
  picker = false;
  refreshChrome();
  setPaused(false);
  kit::Alive alive(this);
  try {
    StoryService svc;
    auto setting = svc.setReaction(story, typeId);
    co_await setting;
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, u"StoriesScreen.react"_s);
    if (!alive) co_return;
    // A failure restores the old reaction only while the same status is up; otherwise `reaction`
    // already belongs to another one.
    if (reactionStoryId == story.id) {
      reaction = previous;
      refreshChrome();
    }
  }
}

kit::Task<void> StoriesScreen::replyToStory(StoryRecord story) {
  // Held while the sheet is open, so that the status being answered does not advance.
  setPaused(true);
  kit::Alive alive(this);
  auto asking = kit::showSheet(this, [story] { return new StoryReplySheet(story); }, storySheet());
  const kit::Value answer = co_await asking;
  if (!alive) co_return;
  // Resumed before sending, so viewing goes on while the reply is under way.
  setPaused(false);
  const QString text = answer.asString().trimmed();
  // A sheet closed without an answer, or with blanks only, sends nothing and says nothing.
  if (text.isEmpty()) co_return;
  const QString name = storyNameOr(story.ownerName, u"them"_s);
  std::exception_ptr error;
  try {
    StoryService svc;
    auto sending = svc.replyToStory(story, text);
    co_await sending;
  } catch (...) {
    error = std::current_exception();
  }
  if (!alive) co_return;
  // Announced once the reply is stored in the chat, never before.
  if (!error) {
    if (kit::SnackBars *bars = kit::SnackBars::of(this)) bars->show(kit::SnackBarData{.text = u"Reply sent to %1."_s.arg(name)});
    co_return;
  }
  ErrorHandler::recordError(error, {}, u"StoriesScreen.replyToStory"_s);
  ErrorHandler::show(this, error, ShowOptions{.message = u"That reply to %1 did not send."_s.arg(name)});
}

kit::Task<void> StoriesScreen::showAudience(StoryRecord story) {
  setPaused(true);
  kit::Alive alive(this);
  // The sheet gets copies of the service and the status, so it does not depend on this screen's
  // members.
  const StoryService svc = service;
  kit::SheetOptions options = storySheet();
  options.heightFraction = 0.7;
  auto showing = kit::showSheet(this, [svc, story] { return new StoryAudienceSheet(svc, story); }, options);
  co_await showing;
  if (alive) setPaused(false);
}

kit::Task<void> StoriesScreen::repostStory(StoryRecord story) {
  const QString name = storyNameOr(story.ownerName, u"the original poster"_s);
  kit::Alive alive(this);
  std::exception_ptr error;
  try {
    StoryService svc;
    auto reposting = svc.repostStory(story);
    co_await reposting;
  } catch (...) {
    error = std::current_exception();
  }
  // If the screen is gone there is nowhere to show the outcome, so it ends without a message in
  // either case.
  if (!alive) co_return;
  if (!error) {
    ErrorHandler::success(this, u"Reposted, credited to %1."_s.arg(name));
    co_return;
  }
  ErrorHandler::recordError(error, {}, u"StoriesScreen.repostStory"_s);
  ErrorHandler::show(this, error, ShowOptions{.message = u"Could not repost this."_s});
}

kit::Task<void> StoriesScreen::deleteStory(StoryRecord story) {
  kit::Alive alive(this);
  std::exception_ptr error;
  try {
    StoryService svc;
    auto deleting = svc.deleteStory(story.id);
    co_await deleting;
  } catch (...) {
    error = std::current_exception();
  }
  if (!alive) co_return;
  if (!error) {
    // Deleting closes the whole viewer rather than moving to the next status.
    closeViewer();
    co_return;
  }
  // The status is still there: say so rather than leave the tap unanswered.
  ErrorHandler::recordError(error, {}, u"StoriesScreen.deleteStory"_s);
  ErrorHandler::show(this, error);
}

kit::Task<void> StoriesScreen::openComposer() {
  kit::Alive alive(this);
  auto composing = Destinations::push(this, u"StoriesScreen.openComposer"_s, destination::storyComposer);
  const kit::Value posted = co_await composing;
  // Only a result of true is announced; leaving the composer with any other value stays silent.
  if (alive && posted.isBool() && posted.asBool()) ErrorHandler::success(this, u"Status posted"_s);
}

void StoriesScreen::onVideoProgress(const QString &id, double fraction) {
  const std::optional<StoryRecord> s = currentStory();
  // Prepared neighbours have viewers too, and their reports must not move the bar of the current
  // status.
  if (!s || s->id != id) return;
  progressValue.setValue(std::clamp(fraction, 0.0, 1.0));
}

void StoriesScreen::onVideoCompleted(const QString &id) {
  const std::optional<StoryRecord> s = currentStory();
  // A completion from a page swiped away in the meantime would otherwise skip the status now on
  // screen.
  if (!s || s->id != id) return;
  advanceToNext();
}

bool StoriesScreen::eventFilter(QObject *watched, QEvent *event) {
  // A long press anywhere on the viewer pauses; the press still reaches what is under it.
  const QEvent::Type type = event->type();
  // The filter sees the events of the whole application, so the cheap test on the type comes
  // first.
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
    return false;
  auto *w = qobject_cast<QWidget *>(watched);
  if (!w || !viewer || !(w == viewer || viewer->isAncestorOf(w))) return false;
  auto *mouse = static_cast<QMouseEvent *>(event);
  const QPoint global = mouse->globalPosition().toPoint();
  // Only notes the press and starts the clock. The event still goes on, so buttons and swipes work
  // as usual.
  if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
    pressing = true;
    holding = false;
    pressAt = global;
    holdTimer.start(milliseconds(holdMs));
  } else if (type == QEvent::MouseMove && pressing && !holding) {
    // Distance is the sum of both axes: 10 across and 9 down makes 19 and turns the press into a
    // drag, which can no longer become a hold.
    if ((global - pressAt).manhattanLength() > 18) {
      pressing = false;
      holdTimer.stop();
    }
  } else if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
    pressing = false;
    holdTimer.stop();
    // A short press never set `holding`, so its release passes through untouched.
    if (holding) {
      holding = false;
      setPaused(false);
      // The hold was the gesture: the button it ended on is not clicked by it.
      if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        // The button saw the press but will not get the release, so its pressed look is reset by
        // hand.
        button->setDown(false);
        return true;
      }
    }
  }
  return false;
}

namespace {
// The initialiser does the work: it registers the factory for this destination during static
// initialisation, and the value itself is not read.
[[maybe_unused]] const bool storiesScreenDestination = Destinations::add<destination::StoriesPage>(
    destination::stories, [](const destination::StoriesPage &p) {
      // Stays 0 without an id or a match. The id is passed on as well, so that with an empty list
      // here the screen can look for it in the first one that arrives.
      int at = 0;
      for (int i = 0; p.storyId && i < p.stories.size(); ++i)
        if (p.stories.at(i).id == *p.storyId) at = i;
      return new StoriesScreen(p.stories, at, p.authorId, p.storyId);
    });
}  // namespace
