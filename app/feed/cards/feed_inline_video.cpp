/*
 * Plays a post's video inside the feed, muted and looping, and paints the poster shown in its
 * place otherwise. Views report how much of them is visible; the most visible one above a
 * threshold becomes the winner and plays, while others in sight may hold a paused player ready.
 * Lists shared by the whole process keep the visible videos, the fetched records and the views
 * with players, so preparing one view can cost another its player. A tap hands the player to the
 * Flow page and takes it back afterwards. Whatever resumes after a wait must check the view and
 * its player again.
 */
#include "app/feed/cards/feed_inline_video.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

#include <QGuiApplication>
#include <QHash>

#include "app/app_scope.h"
#include "app/common/media/playable_media.h"
#include "app/flows/explore_video_record.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/connectivity_service.h"
#include "app/shell/navigation/destinations.h"
#include "app/flows/explore_service.h"
#include "app/flows/flow_handoff.h"
#include "app/common/media/media_focus_service.h"
#include "app/common/media/fitted_video.h"
#include "app/common/media/video_playback_focus.h"
#include "app/common/media/video_start_timing.h"
#include "app/common/media/app_network_image.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/media.h"
#include "kit/platform.h"
#include "kit/task.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

class FeedInlineVideo;

namespace {

// Visible fractions above 0, in the order keys first reported.
QList<QPair<QString, double>> &feedVisibleVideos() {
  static QList<QPair<QString, double>> v;
  return v;
}

// The part of `image` that covers `box` when scaled, centred: drawn straight from the decoded picture
// with no copy, as rows paint on every frame.
QRectF feedVideoCover(const QImage &image, const QSizeF &box) {
  // An empty picture or box has no ratio to work with, so the whole image is returned before the
  // division below.
  if (image.isNull() || box.isEmpty()) return QRectF(image.rect());
  const qreal ratio = box.width() / box.height();
  QSizeF take = image.size();
  // The side that is too long is cut and the rest centred: a 1920 by 1080 picture for a square box
  // gives the 1080 by 1080 part that starts at x = 420.
  if (take.width() / take.height() > ratio) take.setWidth(take.height() * ratio);
  else take.setHeight(take.width() / ratio);
  return QRectF((image.width() - take.width()) / 2, (image.height() - take.height()) / 2, take.width(), take.height());
}

void feedPaintPlayButton(QPainter &p, const QRectF &sq) {
  const QRectF disc(sq.center().x() - 28, sq.center().y() - 28, 56, 56);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 140));
  p.drawEllipse(disc);
  p.setPen(Qt::white);
  p.setFont(kit::Icons::font(34));
  p.drawText(disc, Qt::AlignCenter, kit::Icons::glyph(u"play_arrow"_s));
  p.restore();
}

// Flow video records by video id, kept for the rest of the process once found.
QHash<QString, ExploreVideoRecord> &feedVideoRecords() {
  static QHash<QString, ExploreVideoRecord> r;
  return r;
}

using FeedRecordWait = kit::Completer<std::optional<ExploreVideoRecord>>;
// The one fetch in flight per video id.
QHash<QString, std::shared_ptr<FeedRecordWait>> &feedVideoFetches() {
  static QHash<QString, std::shared_ptr<FeedRecordWait>> f;
  return f;
}

// The views that hold a player, in the order they took it.
QList<QPair<QString, QPointer<FeedInlineVideo>>> &feedPreparedVideos() {
  static QList<QPair<QString, QPointer<FeedInlineVideo>>> p;
  return p;
}

// Fetches one record and answers everyone waiting for it. A found record is stored and the
// in-flight entry removed before the completer fires, so whoever resumes finds either the kept
// record or a free place for a new fetch. A failure is not stored.
kit::Task<void> feedFetchRecord(QString videoId, std::shared_ptr<FeedRecordWait> wait) {
  std::optional<ExploreVideoRecord> found;
  try {
    ExploreService service;
    auto first = service.watchVideoDoc(videoId).first();
    found = co_await first;
  } catch (...) {
    found.reset();  // fetched again at the next need
  }
  if (found) feedVideoRecords().insert(videoId, *found);
  feedVideoFetches().remove(videoId);
  wait->complete(found);
}

// The video's record: the kept one, the fetch in flight, or a new fetch; none when it cannot be had.
kit::Task<std::optional<ExploreVideoRecord>> feedVideoRecord(QString videoId) {
  if (const auto kept = feedVideoRecords().constFind(videoId); kept != feedVideoRecords().cend()) co_return *kept;
  if (videoId.isEmpty()) co_return std::nullopt;
  std::shared_ptr<FeedRecordWait> wait = feedVideoFetches().value(videoId);
  if (!wait) {
    wait = std::make_shared<FeedRecordWait>();
    // Entered before the fetch starts, because the fetch removes this entry at its end; entered
    // afterwards, a fetch that ended at once would leave a finished wait behind.
    feedVideoFetches().insert(videoId, wait);
    kit::detach(feedFetchRecord(videoId, wait), u"FeedInlineVideo.record"_s);
  }
  auto waiting = wait->future();
  std::optional<ExploreVideoRecord> found = co_await waiting;
  co_return found;
}

// Drops the result, so that a caller who only wants the record kept can detach the task.
kit::Task<void> feedWarmRecord(QString videoId) {
  auto fetching = feedVideoRecord(videoId);
  co_await fetching;
}

// A view that cannot be counted is ignored: the error ends here and playback goes on without a
// message.
kit::Task<void> feedCountView(ExploreVideoRecord record) {
  try {
    ExploreService service;
    auto counting = service.markViewed(record);
    co_await counting;
  } catch (...) {
  }
}

// Shared by chipRect() and paintChip(), since a chip measured in one font and drawn in another
// would cut its text or leave a hole.
QFont feedChipFont() {
  QFont f = kit::theme().font(kit::theme().text.labelMedium);
  f.setPixelSize(12);
  return f;
}

}  // namespace

// Records one view's visible fraction and picks the winner anew. An update keeps the entry's place
// in the list, and a fraction of 0 removes it.
void FeedAutoplay::report(const QString &key, double fraction) {
  auto &visible = feedVisibleVideos();
  auto it = std::find_if(visible.begin(), visible.end(), [&](const auto &e) { return e.first == key; });
  if (fraction > 0) {
    if (it == visible.end()) visible.push_back({key, fraction});
    else it->second = fraction;
  } else if (it != visible.end()) {
    visible.erase(it);
  }
  std::optional<QString> best;
  double top = winningFraction;
  for (const auto &e : visible) {
    // Strictly greater, so a fraction equal to the threshold does not win, and of two equal views
    // the one reported first does. With nothing above the threshold there is no winner.
    if (e.second > top) {
      top = e.second;
      best = e.first;
    }
  }
  winner().setValue(best);
}

kit::ValueNotifier<std::optional<QString>> &FeedAutoplay::winner() {
  // Made at the first call and never deleted, so references and connections to it hold until the
  // process ends.
  static auto *w = new kit::ValueNotifier<std::optional<QString>>();
  return *w;
}

void FeedAutoplay::reset() {
  feedVisibleVideos().clear();
  winner().setValue(std::nullopt);
}

// Rounds to whole seconds before splitting: 59,600 ms gives "1:00" and 3,725,000 ms gives
// "1:02:05". Anything below 1 ms counts as unknown and returns an empty string, which leaves out
// the chip.
QString FeedVideoPoster::formatDuration(qint64 ms) {
  if (ms < 1) return {};
  const qint64 total = std::llround(double(ms) / 1000.0);
  const qint64 h = total / 3600, m = (total % 3600) / 60, s = total % 60;
  const auto two = [](qint64 v) { return QString::number(v).rightJustified(2, u'0'); };
  if (h == 0) return QString::number(m) + u':' + two(s);
  return QString::number(h) + u':' + two(m) + u':' + two(s);
}

QRectF FeedVideoPoster::chipRect(const QPointF &corner, const QString &icon, const QString &text, Qt::Corner anchor) {
  const QFontMetricsF m(feedChipFont());
  // Eight pixels of padding on either side, 16 for the icon and 4 between icon and text.
  // paintChip() steps through the same numbers, so the two must change together; an icon alone
  // gives a width of 32.
  const qreal w = 16 + (icon.isEmpty() ? 0 : 16) + (icon.isEmpty() || text.isEmpty() ? 0 : 4) + m.horizontalAdvance(text);
  const qreal h = 24;
  const bool right = anchor == Qt::TopRightCorner || anchor == Qt::BottomRightCorner;
  const bool bottom = anchor == Qt::BottomLeftCorner || anchor == Qt::BottomRightCorner;
  return QRectF(right ? corner.x() - w : corner.x(), bottom ? corner.y() - h : corner.y(), w, h);
}

void FeedVideoPoster::paintChip(QPainter &p, const QRectF &box, const QString &icon, const QString &text) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 255, 255, 46), 1));
  p.setBrush(QColor(0, 0, 0, 140));
  // The half-pixel inset puts the middle of the one-pixel outline on pixel centres, which keeps
  // the line inside the box and crisp.
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), box.height() / 2, box.height() / 2);
  p.setPen(Qt::white);
  qreal x = box.left() + 8;
  if (!icon.isEmpty()) {
    p.setFont(kit::Icons::font(16));
    p.drawText(QRectF(x, box.top(), 16, box.height()), Qt::AlignCenter, kit::Icons::glyph(icon));
    x += 20;
  }
  p.setFont(feedChipFont());
  p.drawText(QRectF(x, box.top(), box.right() - x, box.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
  p.restore();
}

void FeedVideoPoster::paint(QPainter &p, const QRectF &sq, const FeedPost &post, bool playButton, QWidget *viewport) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The dark ground goes down first, so the square is filled even while the poster is loading or
  // when the post has none.
  p.fillRect(sq, QColor(0xFF0B141A));
  if (!post.videoPosterUrl.isEmpty()) {
    QPointer<QWidget> target(viewport);
    const auto poster = AppNetworkImage::cachedOrFetch(post.videoPosterUrl, sq.width(), viewport, [target] {
      if (target) target->update();
    });
    if (poster && !poster->isNull()) p.drawImage(sq, *poster, feedVideoCover(*poster, sq.size()));
  }
  paintMarks(p, sq, post, false);
  if (playButton) feedPaintPlayButton(p, sq);
  p.restore();
}

void FeedVideoPoster::paintMarks(QPainter &p, const QRectF &sq, const FeedPost &post, bool playing) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient shade(QPointF(0, sq.center().y()), QPointF(0, sq.bottom()));
  shade.setColorAt(0, QColor(0, 0, 0, 0));
  shade.setColorAt(1, QColor(0, 0, 0, 150));
  // Only the lower half is shaded, from clear at the middle to darkest at the bottom edge, so the
  // white chips there stand out from a bright picture.
  p.fillRect(QRectF(sq.left(), sq.center().y(), sq.width(), sq.height() / 2), shade);
  const QString flow = u"Flow"_s;
  paintChip(p, chipRect(sq.topLeft() + QPointF(10, 10), u"water_drop"_s, flow, Qt::TopLeftCorner), u"water_drop"_s, flow);
  if (playing)
    paintChip(p, chipRect(sq.bottomLeft() + QPointF(10, -10), u"volume_off"_s, {}, Qt::BottomLeftCorner),
              u"volume_off"_s, {});
  const QString duration = formatDuration(post.videoDurationMs);
  if (!duration.isEmpty())
    paintChip(p, chipRect(sq.bottomRight() - QPointF(10, 10), {}, duration, Qt::BottomRightCorner), {}, duration);
  p.restore();
}

// The gradient and the marks above the playing video, which covers what the card painted beneath.
class FeedVideoMarks : public QWidget {
 public:
  // Keeps a pointer, not a copy: the post belongs to the view that is this widget's parent.
  FeedVideoMarks(const FeedPost *post, QWidget *parent) : QWidget(parent), post(post) {
    // Clicks pass through to the view below, which would otherwise never see the tap that opens
    // the Flow page.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    FeedVideoPoster::paintMarks(p, QRectF(rect()), *post, true);
  }

 private:
  const FeedPost *post;
};

// ---- the view ----

FeedInlineVideo::FeedInlineVideo(FeedPost post, QWidget *parent)
    : QWidget(parent), video(std::move(post)), dropTimer(new kit::Timer(this)), viewTimer(new kit::Timer(this)),
      measureTimer(new kit::Timer(this)) {
  static quint64 made = 0;
  // The running number keeps two views of the same post apart; with the bare id they would
  // overwrite each other's fraction and both would win.
  ownKey = u"feed-video-"_s + video.id + u'#' + QString::number(++made);
  setObjectName(u"FeedInlineVideo"_s);
  setCursor(Qt::PointingHandCursor);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  picture = new VideoPicture(nullptr, this);
  picture->setObjectName(u"feedVideoPicture"_s);
  picture->hide();
  marks = new FeedVideoMarks(&video, this);
  marks->hide();
  winning = FeedAutoplay::winner().value() == key();
  connect(&FeedAutoplay::winner(), &kit::ChangeNotifier::changed, this, &FeedInlineVideo::onWinnerChanged);
  connect(&MediaFocusService::callActive(), &kit::ChangeNotifier::changed, this, &FeedInlineVideo::onCallChanged);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    // Leaving the foreground pauses whichever view has a player, but on return only the winner
    // resumes.
    if (state != Qt::ApplicationActive) {
      if (controller) controller->pause();
    } else if (winning) {
      play();
    }
  });
  connect(dropTimer, &kit::Timer::timeout, this, [this] {
    // Checked again when the time is up, because the view may have come back, won, or opened the
    // Flow page since the timer started.
    if (visible <= loadFraction && !winning && !openingFlow) dropController();
  });
  connect(viewTimer, &kit::Timer::timeout, this, [this] {
    const auto found = feedVideoRecords().constFind(video.videoId);
    // A view counts only if the video is still the winner and playing at this moment, with its
    // record known. Otherwise the flag stays unset, and a later play() starts the wait again.
    if (viewCounted || !winning || found == feedVideoRecords().cend() || !controller || !controller->playing()) return;
    viewCounted = true;
    kit::detach(feedCountView(*found), u"FeedInlineVideo.countView"_s);
  });
  connect(measureTimer, &kit::Timer::timeout, this, [this] { setVisibleFraction(measureVisibleFraction()); });
  // The video document is on its way before the square is seen.
  kit::detach(feedWarmRecord(video.videoId), u"FeedInlineVideo.record"_s);
}

FeedInlineVideo::~FeedInlineVideo() {
  // Taken off the visible list first, so that another view can win and a dead key cannot stay the
  // winner.
  FeedAutoplay::report(key(), 0);
  dropTimer->stop();
  viewTimer->stop();
  measureTimer->stop();
  dropController();
}

// The one test for loading and playing: no while the Flow page is open from here, during a call,
// or with the data saver mode set to never. A view outside an AppScope has no such setting and is
// allowed.
bool FeedInlineVideo::allowed() const {
  if (openingFlow || MediaFocusService::callActive().value()) return false;
  AppScope *scope = AppScope::of(this);
  return !scope || scope->connectivity().dataSaverMode() != DataSaverMode::never;
}

int FeedInlineVideo::preparedCount() {
  int n = 0;
  for (const auto &e : feedPreparedVideos())
    if (e.second) ++n;
  return n;
}

void FeedInlineVideo::forgetRecords() { feedVideoRecords().clear(); }

// Sets the loading in motion above loadFraction and the delayed drop at or below it. Coming back
// in time stops the timer and keeps the player.
void FeedInlineVideo::setVisibleFraction(double fraction) {
  visible = std::clamp(fraction, 0.0, 1.0);
  FeedAutoplay::report(key(), visible);
  if (visible > loadFraction) {
    dropTimer->stop();
    if (!controller && !openingFlow) kit::detach(prepare(), u"FeedInlineVideo.prepare"_s);
  } else if (controller && !dropTimer->isActive()) {
    dropTimer->start(std::chrono::milliseconds(dropAfterMs));
  }
}

void FeedInlineVideo::setMeasuresItself(bool on) {
  selfMeasured = on;
  // The timer runs only while the view is shown; for a hidden one, showEvent() starts it.
  if (on && isVisible()) measureTimer->start(std::chrono::milliseconds(measureEveryMs), true);
  if (!on) measureTimer->stop();
}

double FeedInlineVideo::measureVisibleFraction() const {
  if (!isVisible() || width() <= 0 || height() <= 0) return 0;
  QRect seen = rect();
  const QWidget *w = this;
  while (w->parentWidget() && !w->isWindow()) {
    // The rectangle is moved into the parent's coordinates and then cut by the parent, one
    // ancestor after another up to the window. A 400 by 400 view with its top 100 pixels scrolled
    // out gives 0.75.
    seen.translate(w->pos());
    w = w->parentWidget();
    seen = seen.intersected(w->rect());
    if (seen.isEmpty()) return 0;
  }
  return double(seen.width()) * seen.height() / (double(width()) * height());
}

// Gets the record, makes the player and loads the video. It can be started several times while the
// record is on its way; the check after that wait lets only the first to resume go on, as nothing
// suspends between it and the point where the controller is set.
kit::Task<void> FeedInlineVideo::prepare() {
  if (!allowed() || controller) co_return;
  kit::Alive alive(this);
  auto fetching = feedVideoRecord(video.videoId);
  const std::optional<ExploreVideoRecord> found = co_await fetching;
  // Scrolled away, handed over or given a player meanwhile: nothing to do.
  if (!alive || !allowed() || controller || visible <= loadFraction) co_return;
  const QString url = found ? found->mediaUrl.trimmed() : QString();
  kit::VideoPlaybackFacility *facility = AppCloud::platform().videoPlayback.get();
  if (url.isEmpty() || !facility) co_return;
  // Room is made before the new player exists, so the two need not be held at once.
  evictFor(this);
  std::unique_ptr<kit::VideoPlayer> made = facility->createPlayer();
  // Identifies the player this run made. If the controller differs after a wait, it was dropped,
  // handed over or replaced, and this run must leave the view alone.
  kit::VideoPlayer *raw = made.get();
  const std::shared_ptr<VideoStartTiming> timing = VideoStartTiming::begin(raw, u"mp4"_s, u"feed"_s, url);
  controller = std::move(made);
  feedPreparedVideos().append({key(), this});
  raw->setLooping(true);
  raw->setVolume(0);
  emit playerChanged();
  try {
    auto copying = PlayableMedia::url(url);
    const QUrl playable = co_await copying;
    if (!alive || controller.get() != raw) co_return;
    auto initializing = raw->initialize(playable);
    co_await initializing;
  } catch (...) {
    // Only its own player is dropped on a failure; a newer one is not this run's to remove.
    if (alive && controller.get() == raw) dropController();
    co_return;
  }
  timing->initialized();
  if (!alive || controller.get() != raw) co_return;
  showVideo(true);
  if (winning) play();
}

// Drops the least visible players until there is room for one more. The winner, a view opening the
// Flow page and the incoming view are spared, so the list can stay at or above maxPrepared when
// nobody else is left.
void FeedInlineVideo::evictFor(const FeedInlineVideo *incoming) {
  auto &prepared = feedPreparedVideos();
  prepared.removeIf([](const auto &e) { return !e.second; });
  while (prepared.size() >= maxPrepared) {
    FeedInlineVideo *victim = nullptr;
    for (const auto &e : prepared) {
      FeedInlineVideo *v = e.second;
      if (!v || v == incoming || v->winning || v->openingFlow) continue;
      if (!victim || v->visible < victim->visible) victim = v;
    }
    if (!victim) break;
    victim->dropController();
  }
}

void FeedInlineVideo::start() {
  if (!allowed()) return;
  // Nothing is played here yet: prepare() ends with play() if the view is still the winner by
  // then.
  if (!controller) kit::detach(prepare(), u"FeedInlineVideo.prepare"_s);
  else play();
}

void FeedInlineVideo::play() {
  // Called too early this does nothing, since prepare() calls it again once the player is
  // initialized.
  if (!controller || !controller->isInitialized() || !allowed()) return;
  // Whatever video plays now pauses; this one holds playback until another claims it.
  VideoPlaybackFocus::claim(&focusToken, [this] {
    if (controller) controller->pause();
  });
  controller->setVolume(0);
  VideoStartTiming::playRequested(controller.get());
  controller->play();
  countViewAfterAWhile();
}

void FeedInlineVideo::countViewAfterAWhile() {
  // A wait already under way goes on instead of starting over, so repeated calls to play() do not
  // push the count back.
  if (viewCounted || viewTimer->isActive()) return;
  viewTimer->start(std::chrono::milliseconds(countViewAfterMs));
}

void FeedInlineVideo::onWinnerChanged() {
  const bool now = FeedAutoplay::winner().value() == key();
  // The signal reaches every view, though a change concerns at most the old and the new winner.
  if (now == winning) return;
  winning = now;
  if (winning) {
    start();
    return;
  }
  // Losing before the time is up means no view is counted; winning again starts the full wait.
  viewTimer->stop();
  if (controller) controller->pause();
}

void FeedInlineVideo::onCallChanged() {
  // A call takes the player away altogether instead of pausing it. Afterwards the winner loads
  // again at once, the others at their next visibility report.
  if (MediaFocusService::callActive().value()) dropController();
  else if (winning) start();
  // Whether the play button shows depends on allowed(), which the call has just changed.
  update();
}

void FeedInlineVideo::dropController() {
  if (!controller) return;
  std::unique_ptr<kit::VideoPlayer> old = std::move(controller);
  feedPreparedVideos().removeIf([this](const auto &e) { return !e.second || e.second == this; });
  // The claim's callback captures this view, so the focus has to be given back along with the
  // player.
  VideoPlaybackFocus::release(&focusToken);
  old.reset();
  showVideo(false);
  emit playerChanged();
}

void FeedInlineVideo::showVideo(bool on) {
  // True only for an initialized player. paintEvent() reads this flag, so it must be set before
  // the repaint asked for below.
  ready = on && controller && controller->isInitialized();
  picture->setPlayer(ready ? controller.get() : nullptr);
  picture->setGeometry(rect());
  picture->setVisible(ready);
  // The marks have to stay above the picture, or the playing video would hide them.
  if (ready) picture->stackUnder(marks);
  marks->setGeometry(rect());
  marks->setVisible(ready);
  if (ready) marks->raise();
  update();
}

// Takes over a player that is already initialized, as it comes back from the Flow page; the caller
// must not pass null.
void FeedInlineVideo::takePlayer(std::unique_ptr<kit::VideoPlayer> player) {
  controller = std::move(player);
  feedPreparedVideos().append({key(), this});
  controller->setLooping(true);
  // Looping and silence are set again because the player has been in other hands meanwhile.
  controller->setVolume(0);
  showVideo(true);
  emit playerChanged();
  if (winning) play();
  else controller->pause();
}

kit::Task<void> FeedInlineVideo::openInFlow() {
  if (openingFlow) co_return;
  // Set before anything else: a second tap returns above, allowed() turns false so that no player
  // is loaded behind the page, and evictFor() passes over this view.
  openingFlow = true;
  kit::Alive alive(this);
  const QString videoId = video.videoId;
  std::optional<ExploreVideoRecord> record;
  if (const auto found = feedVideoRecords().constFind(videoId); found != feedVideoRecords().cend()) record = *found;
  if (controller && controller->isInitialized()) {
    // The viewer goes on with this player instead of loading the video again.
    std::unique_ptr<kit::VideoPlayer> handed = std::move(controller);
    feedPreparedVideos().removeIf([this](const auto &e) { return !e.second || e.second == this; });
    VideoPlaybackFocus::release(&focusToken);
    FlowHandoff::put(videoId, std::move(handed));
    emit playerChanged();
  } else {
    // A player still loading is not worth handing over. Dropping it also ends the prepare() that
    // waits on it.
    dropController();
  }
  showVideo(false);
  emit flowOpened(videoId);
  kit::Navigator *nav = kit::Navigator::of(this);
  try {
    if (nav) {
      auto page = FlowHandoff::route(Destinations::builder(
          destination::explore, destination::ExplorePage{.initialVideoId = videoId, .initialVideo = record, .fromFeed = true}));
      auto pushing = nav->push(std::move(page));
      co_await pushing;
    }
  } catch (...) {
    // Without this reset a failed push would leave the view barred from loading and from opening
    // again. The error then goes on to the detached task.
    if (alive) openingFlow = false;
    throw;
  }
  if (!alive) co_return;
  // Cleared before the check below, since allowed() is false as long as the flag is set.
  openingFlow = false;
  std::unique_ptr<kit::VideoPlayer> back = FlowHandoff::take(videoId);
  if (back && back->isInitialized() && allowed()) {
    takePlayer(std::move(back));
    co_return;
  }
  back.reset();
  // No usable player came back, so a view that is still the winner loads its video afresh.
  if (winning) start();
}

// Opens the Flow page for a post without a view, so there is no player to hand over, only the
// record if it is already known. A post without a video id or a context without a navigator opens
// nothing.
void FeedInlineVideo::openFlow(QWidget *context, const FeedPost &post) {
  if (post.videoId.isEmpty()) return;
  kit::Navigator *nav = context ? kit::Navigator::of(context) : nullptr;
  if (!nav) return;
  std::optional<ExploreVideoRecord> record;
  if (const auto found = feedVideoRecords().constFind(post.videoId); found != feedVideoRecords().cend()) record = *found;
  std::unique_ptr<kit::PageRoute> page;
  try {
    page = FlowHandoff::route(Destinations::builder(
        destination::explore, destination::ExplorePage{.initialVideoId = post.videoId, .initialVideo = record, .fromFeed = true}));
  } catch (...) {
    // The page is built outside any task, so an exception is recorded here instead of reaching the
    // caller.
    ErrorHandler::recordError(std::current_exception(), {}, u"FeedInlineVideo.openFlow"_s);
    return;
  }
  kit::detach(nav->push(std::move(page)), u"FeedInlineVideo.openFlow"_s);
}

void FeedInlineVideo::paintEvent(QPaintEvent *) {
  // The card beneath shows the poster and the marks; only the play button of a video that does not
  // load by itself is drawn here.
  if (ready || allowed()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  feedPaintPlayButton(p, QRectF(rect()));
}

void FeedInlineVideo::resizeEvent(QResizeEvent *) {
  // The two children are in no layout and have to be resized by hand.
  marks->setGeometry(rect());
  picture->setGeometry(rect());
}

void FeedInlineVideo::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // A widget can be shown many times; the flag keeps it to one connection, and if no scope is
  // found the next show tries again.
  if (!watchingSaver) {
    if (AppScope *scope = AppScope::of(this)) {
      watchingSaver = true;
      connect(&scope->connectivity(), &kit::ChangeNotifier::changed, this, [this] { update(); });
    }
  }
  if (selfMeasured) {
    measureTimer->start(std::chrono::milliseconds(measureEveryMs), true);
    // Measured at once, so that loading need not wait for the first tick of the timer.
    setVisibleFraction(measureVisibleFraction());
  }
}

void FeedInlineVideo::hideEvent(QHideEvent *event) {
  QWidget::hideEvent(event);
  if (!selfMeasured) return;
  measureTimer->stop();
  // A hidden view gives up its claim to play, and the drop timer starts if it holds a player.
  setVisibleFraction(0);
}

void FeedInlineVideo::mouseReleaseEvent(QMouseEvent *event) {
  // A release outside the square is a tap the user pulled away from, so it opens nothing and goes
  // to the base class like other buttons.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    // Taken here: passed on, the card beneath would open a second pager that loads the video again.
    event->accept();
    kit::detach(openInFlow(), u"FeedInlineVideo.openInFlow"_s);
    return;
  }
  QWidget::mouseReleaseEvent(event);
}
