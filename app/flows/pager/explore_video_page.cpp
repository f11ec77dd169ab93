/*
 * Shows one feed video edge to edge, with its title, author, view and age pills, reactor strip and
 * action rail laid over it by hand. build() makes the lasting widgets once; setRecord() then swaps
 * in the post's data and setState() the viewer's side, including the player controller. Both
 * refresh info, rail and media before layoutAll(), because the layout reads sizes and visibility
 * those refreshes set. The controller's change notifier drives the progress line and the choice
 * between video and placeholder, while a lazily made visibility object drives the rail's fade.
 * User actions leave through optional callbacks, so the page itself stores no like or repost.
 */
#include "app/flows/pager/explore_video_page.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

#include "app/common/adlam/translation_line.h"
#include "app/common/media/fitted_video.h"
#include "app/common/media/reaction_picker.h"
#include "app/common/text/talvik_time.h"
#include "app/common/text/text_lines.h"
#include "app/flows/flow_author_bar.h"
#include "app/flows/flow_reaction_views.h"
#include "app/flows/flow_rail_visibility.h"
#include "app/flows/pager/explore_post_page.h"
#include "app/flows/pager/flow_side_rail.h"
#include "kit/clock.h"
#include "kit/media.h"
#include "kit/ui/icons.h"
#include "kit/ui/motion.h"
#include "kit/ui/progress_ring.h"

using namespace Qt::StringLiterals;

namespace {

// Starts fast and slows to a stop, for the heart's growth. The curve is built on the first call
// and reused, and the clamp keeps input outside 0 to 1 at the end values.
double heartEaseOut(double t) {
  static const QEasingCurve curve = [] {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return c;
  }();
  return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

// The mirror case: starts slowly and gathers speed, for the heart settling back from its peak.
double heartEaseIn(double t) {
  static const QEasingCurve curve = [] {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
    return c;
  }();
  return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

// Wraps content in a rounded dark pill behind a small icon. The content is reparented, so the pill
// owns it from here on and deletes it with itself.
QWidget *videoInfoPill(const QString &icon, QWidget *content, QWidget *parent) {
  auto *pill = new QWidget(parent);
  pill->setAttribute(Qt::WA_StyledBackground);
  pill->setObjectName(u"videoInfoPill"_s);
  // Selecting by object name keeps the background and radius off the labels nested inside the
  // pill.
  pill->setStyleSheet(u"#videoInfoPill { background: rgba(0, 0, 0, 115); border-radius: 12px; }"_s);
  auto *row = new QHBoxLayout(pill);
  row->setContentsMargins(8, 4, 10, 4);
  row->setSpacing(4);
  auto *mark = new QLabel(pill);
  kit::Icons::show(mark, icon, Qt::white, 14);
  row->addWidget(mark);
  content->setParent(pill);
  row->addWidget(content);
  return pill;
}

// The thin line along the bottom that follows the player's position.
class FlowProgressLine : public QWidget {
 public:
  explicit FlowProgressLine(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
  void setValue(double v) {
    // The controller may report changes that leave the position alone; an equal value costs no
    // repaint.
    if (v == value) return;
    value = v;
    update();
  }
  // Played share from 0 to 1, which progressOf() has already clamped. At 0.25 on a 400 px wide
  // line, 100 px are white.
  double value = 0;

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(255, 255, 255, 50));
    p.fillRect(QRectF(0, 0, width() * value, height()), Qt::white);
  }
};

// The heart of a double tap, drawn from the page's heart value; it never takes pointer events.
class FlowHeartView : public QWidget {
 public:
  explicit FlowHeartView(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
  QPointF centre;
  // Starts at the end of the animation, where heartOpacity() gives 0, so nothing is drawn before a
  // double tap.
  double v = 1.0;

 protected:
  void paintEvent(QPaintEvent *) override {
    const double opacity = ExploreVideoPage::heartOpacity(v);
    if (opacity <= 0) return;
    const double scale = ExploreVideoPage::heartScale(v);
    const int side = int(96 * scale);
    // At v = 0 the scale is 0, so this leaves before asking for an icon of no size. At the peak, v
    // = 0.35, the side is int(96 * 1.2) = 115.
    if (side <= 0) return;
    QPainter p(this);
    p.setOpacity(opacity);
    const QPixmap heart = kit::Icons::pixmap(u"favorite"_s, Qt::white, side);
    p.drawPixmap(QRectF(centre.x() - side / 2.0, centre.y() - side / 2.0, side, side), heart, heart.rect());
  }
};

}  // namespace

ExploreVideoPage::ExploreVideoPage(ExploreVideoRecord record, ExploreVideoPageActions acts, QWidget *parent)
    : QWidget(parent), shown(std::move(record)), actions(std::move(acts)) {
  setObjectName(u"exploreVideoPage"_s);
  // Without tracking, Qt sends moves only while a button is held, and plain hovering would not
  // bring the rail back.
  setMouseTracking(true);
  // build() has to come first: setRecord() fills the slots and labels it creates without checking
  // them for null.
  build();
  setRecord(shown);
}

ExploreVideoPage::~ExploreVideoPage() {
  // The notifier belongs to the controller, not to the page, so the page only drops its own
  // connections to it.
  if (bound) disconnect(bound, nullptr, this, nullptr);
  if (railState) railState->dispose();
}

// Creates what stays for the page's whole life. Whatever depends on the post, such as the title,
// buy button, age and view count, gets only an empty slot or nothing here and is filled by
// setRecord(); positions are left to layoutAll().
void ExploreVideoPage::build() {
  video = new FittedVideo(nullptr, this);
  video->setObjectName(u"flowVideo"_s);
  // The video and the centre marks let the mouse through, so a press on them lands on the page,
  // and tap() decides whether it means retry or play.
  video->setAttribute(Qt::WA_TransparentForMouseEvents);
  retry = new QLabel(this);
  retry->setObjectName(u"flowRetry"_s);
  retry->setFixedSize(72, 72);
  retry->setAlignment(Qt::AlignCenter);
  retry->setStyleSheet(u"QLabel { background: rgba(0, 0, 0, 120); border-radius: 36px; }"_s);
  kit::Icons::show(retry, u"play_arrow"_s, Qt::white, 44);
  retry->setAttribute(Qt::WA_TransparentForMouseEvents);
  errorMark = new QLabel(this);
  errorMark->setObjectName(u"flowVideoError"_s);
  errorMark->setFixedSize(56, 56);
  errorMark->setAlignment(Qt::AlignCenter);
  kit::Icons::show(errorMark, u"error_outline"_s, QColor(255, 255, 255, 180), 44);
  errorMark->setAttribute(Qt::WA_TransparentForMouseEvents);
  spinner = new kit::ProgressRing(this);
  spinner->setObjectName(u"flowVideoSpinner"_s);
  spinner->setDiameter(36);
  spinner->setColor(QColor(Qt::white));
  spinner->setAttribute(Qt::WA_TransparentForMouseEvents);

  processing = new QWidget(this);
  processing->setObjectName(u"flowProcessing"_s);
  processing->setAttribute(Qt::WA_StyledBackground);
  processing->setStyleSheet(u"#flowProcessing { background: rgba(0, 0, 0, 150); border-radius: 14px; }"_s);
  {
    auto *row = new QHBoxLayout(processing);
    row->setContentsMargins(10, 6, 12, 6);
    row->setSpacing(6);
    auto *ring = new kit::ProgressRing(processing);
    ring->setDiameter(14);
    ring->setStrokeWidth(2);
    ring->setColor(QColor(Qt::white));
    row->addWidget(ring);
    auto *words = new QLabel(u"Finishing up…"_s, processing);
    words->setStyleSheet(u"QLabel { color: white; font-weight: 600; }"_s);
    row->addWidget(words);
  }
  processing->setAttribute(Qt::WA_TransparentForMouseEvents);

  info = new QWidget(this);
  info->setObjectName(u"flowVideoInfo"_s);
  auto *column = new QVBoxLayout(info);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  author = new QWidget(info);
  author->setObjectName(u"flowVideoAuthor"_s);
  {
    auto *row = new QVBoxLayout(author);
    row->setContentsMargins(0, 0, 0, 0);
    authorBar = new FlowAuthorBar(FlowAuthor::of(shown), author);
    row->addWidget(authorBar);
  }
  column->addWidget(author);
  buy = new QWidget(info);
  new QHBoxLayout(buy);
  buy->layout()->setContentsMargins(0, 0, 0, 0);
  column->addWidget(buy);
  auto *pills = new QWidget(info);
  auto *pillRow = new QHBoxLayout(pills);
  pillRow->setContentsMargins(0, 0, 0, 0);
  pillRow->setSpacing(8);
  viewsBox = new QWidget(pills);
  new QHBoxLayout(viewsBox);
  viewsBox->layout()->setContentsMargins(0, 0, 0, 0);
  pillRow->addWidget(videoInfoPill(u"play_arrow"_s, viewsBox, pills));
  when = new QWidget(pills);
  new QHBoxLayout(when);
  when->layout()->setContentsMargins(0, 0, 0, 0);
  pillRow->addWidget(videoInfoPill(u"schedule"_s, when, pills));
  pillRow->addStretch(1);
  column->addWidget(pills);
  reactors = new QWidget(info);
  reactors->setObjectName(u"flowReactorSlot"_s);
  new QVBoxLayout(reactors);
  reactors->layout()->setContentsMargins(0, 0, 0, 0);
  column->addWidget(reactors);

  railBox = new QWidget(this);
  railBox->setObjectName(u"flowVideoRail"_s);
  auto *stack = new QVBoxLayout(railBox);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(flowRailSpacing);
  react = new FlowReactionSideAction(std::nullopt, railBox);
  react->setObjectName(u"flowReact"_s);
  connect(react, &QAbstractButton::clicked, this, [this] { if (actions.onReact) actions.onReact(); });
  comment = new SideAction(u"chat_bubble_outline"_s, u"Comment"_s, [this] { if (actions.onComment) actions.onComment(); }, railBox);
  comment->setObjectName(u"flowComment"_s);
  // For the owner this is a figure and not a button: the click is dropped here, and refreshRail()
  // gives it an arrow cursor to match.
  repost = new SideAction(u"repeat"_s, u"Repost"_s, [this] {
    if (!inputs.isOwner && actions.onRepost) actions.onRepost();
  }, railBox);
  repost->setObjectName(u"flowRepost"_s);
  // Without a Repost its place stays empty: Comment and More keep theirs from page to page.
  QSizePolicy keepsPlace = repost->sizePolicy();
  keepsPlace.setRetainSizeWhenHidden(true);
  repost->setSizePolicy(keepsPlace);
  more = new SideAction(u"more_horiz"_s, u"More"_s, [this] { if (actions.onMore) actions.onMore(); }, railBox);
  more->setObjectName(u"flowMore"_s);
  stack->addWidget(react, 0, Qt::AlignHCenter);
  for (SideAction *a : {comment, repost, more}) stack->addWidget(a);
  railMotion = new QVariantAnimation(this);
  // Each step changes both opacity and place, since layoutAll() also derives the rail's sideways
  // offset from railShown.
  connect(railMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    railShown = v.toReal();
    applyRailOpacity();
    layoutAll();
  });

  progressLine = new FlowProgressLine(this);
  progressLine->setObjectName(u"flowProgress"_s);
  heartView = new FlowHeartView(this);
  heartView->hide();
}

// Replaces everything drawn from the post, and may be called again at any time for an updated or
// different one. Viewer state in inputs is kept.
void ExploreVideoPage::setRecord(ExploreVideoRecord record) {
  shown = std::move(record);
  // Cleared first so that a post without a thumbnail does not keep the previous one's picture.
  // Bytes that fail to decode also leave a null image, which media() treats as no preview.
  preview = QImage();
  if (auto bytes = shown.thumbnailBytes()) preview = QImage::fromData(*bytes);
  // Deleting the title also deletes its label, so both pointers are reset; a blank title leaves
  // them null and layoutAll() skips it.
  delete title;
  title = nullptr;
  titleText = nullptr;
  const QString text = shown.title.trimmed();
  if (!text.isEmpty()) {
    title = new QWidget(this);
    title->setObjectName(u"flowVideoTitle"_s);
    title->setAttribute(Qt::WA_StyledBackground);
    title->setStyleSheet(u"#flowVideoTitle { background: rgba(0, 0, 0, 115); border-radius: 14px; }"_s);
    auto *box = new QVBoxLayout(title);
    box->setContentsMargins(12, 8, 12, 8);
    box->setSpacing(2);
    const QColor colour = parseHexColor(shown.titleColor).value_or(QColor(Qt::white));
    titleText = new QLabel(title);
    titleText->setObjectName(u"flowVideoTitleText"_s);
    // Markup typed into a title is shown as typed and not interpreted as rich text.
    titleText->setTextFormat(Qt::PlainText);
    // The label itself holds text already cut to the current width. layoutAll() cuts afresh from
    // this property, so the title can grow again when the page widens.
    titleText->setProperty("fullText", text);
    QFont f = titleText->font();
    f.setWeight(QFont::DemiBold);
    titleText->setFont(f);
    titleText->setStyleSheet(u"QLabel { color: %1; }"_s.arg(colour.name(QColor::HexArgb)));
    box->addWidget(titleText);
    box->addWidget(new TranslationLine(text, TranslateKind::flowTitle, colour, title));
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    title->show();
  }
  // The old button goes even when the new record is not for sale; the price is fixed when the
  // button is made, so a new record gets a new button.
  if (auto *old = buy->findChild<BuyNowButton *>()) delete old;
  if (shown.isForSale())
    buy->layout()->addWidget(new BuyNowButton(shown.priceKobo, [this] { if (actions.onBuy) actions.onBuy(); }, buy));
  if (auto *old = when->findChild<TalvikTime *>()) delete old;
  // A creation time that cannot be parsed counts as now.
  auto *age = new TalvikTime(kit::parseIso(shown.createdAt).value_or(kit::Clock::now()), {}, {}, when);
  // White on the dark pill in either theme, as the view count beside it.
  age->label()->setStyleSheet(u"QLabel { color: white; }"_s);
  when->layout()->addWidget(age);
  authorBar->setAuthor(FlowAuthor::of(shown));
  delete views;
  views = new FlowViewCount(shown, viewsBox);
  viewsBox->layout()->addWidget(views);
  // A strip that exists is updated in place; refreshInfo() just after removes it if no reaction is
  // left.
  if (strip) strip->setRecord(shown);
  refreshInfo();
  refreshRail();
  refreshMedia();
  layoutAll();
  update();
}

void ExploreVideoPage::setState(const ExploreVideoPageState &state) {
  // Compared before inputs is overwritten. Going from no reaction to one starts a flight;
  // switching between two reactions or taking one back does not.
  const bool firstReaction = state.myReaction && !inputs.myReaction;
  inputs = state;
  bindController();
  refreshInfo();
  refreshRail();
  refreshMedia();
  layoutAll();
  if (firstReaction) {
    ++flown;
    emit reactionFlown(*state.myReaction);
    // After the frame, once the strip that the reaction flies to is laid out.
    QMetaObject::invokeMethod(this, [self = QPointer<ExploreVideoPage>(this), type = *state.myReaction] {
      // The type was copied when the call was queued, but the strip is read only now, so a strip
      // rebuilt in between is the one flown to.
      if (self) FlowReactionFlight::fly(self, self->react, self->strip, type);
    }, Qt::QueuedConnection);
  }
}

// Moves the page's subscription from the old controller to the new one. The same controller
// returns early, so repeated setState() calls never stack up connections.
void ExploreVideoPage::bindController() {
  if (inputs.controller == boundController) return;
  if (bound) disconnect(bound, nullptr, this, nullptr);
  boundController = inputs.controller;
  bound = nullptr;
  video->setController(boundController);
  if (boundController) {
    // Kept so that the next switch, or the destructor, can disconnect without going through the
    // controller.
    bound = &boundController->changes();
    connect(&boundController->changes(), &kit::ChangeNotifier::changed, this, [this] { onControllerTick(); });
  }
  // Brings rail, progress and media in line with the new controller at once, without waiting for
  // its first change.
  onControllerTick();
}

// Runs on each controller change and once after a switch. With no controller the rail is told that
// playback is on; the progress value moves only once the player is initialized.
void ExploreVideoPage::onControllerTick() {
  rail().setPlaying(boundController ? boundController->playing() : true);
  if (boundController && boundController->isInitialized())
    static_cast<FlowProgressLine *>(progressLine)->setValue(progressOf(boundController->position(), boundController->duration()));
  refreshMedia();
}

// Made on first use and owned by the page. railVisible() reads the pointer directly instead, so
// merely asking does not create it.
FlowRailVisibility &ExploreVideoPage::rail() {
  if (!railState) {
    railState = new FlowRailVisibility(this);
    connect(railState, &kit::ChangeNotifier::changed, this, [this] { onRailChanged(); });
  }
  return *railState;
}

void ExploreVideoPage::onRailChanged() {
  const bool visible = rail().visible();
  // Takes effect at once, before the fade ends, so clicks on a rail that is fading out already go
  // to the page below it.
  railBox->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
  railMotion->stop();
  if (!kit::Motion::enabled()) {
    railShown = visible ? 1 : 0;
    applyRailOpacity();
    layoutAll();
    return;
  }
  railMotion->setDuration(visible ? 260 : 320);
  railMotion->setEasingCurve(visible ? QEasingCurve::OutCubic : QEasingCurve::OutCubic);
  // Starts from where the rail is now, so turning round mid-fade does not jump: revealed again at
  // 0.4, it runs from 0.4 to 1 in 260 ms.
  railMotion->setStartValue(railShown);
  railMotion->setEndValue(visible ? 1.0 : 0.0);
  railMotion->start();
}

void ExploreVideoPage::applyRailOpacity() {
  const double v = std::clamp(railShown, 0.0, 1.0);
  // The opacity effect is there only while the rail fades. At rest it would hold the captions' shadow
  // effects inside another effect, and the pager's fade-in a third level: Qt then begins a second
  // painter on the pixmap the outer effect is still painting.
  if (v <= 0.0 || v >= 1.0) {
    // Qt deletes the effect when it is removed, so the next fade makes a new one below; steps
    // within one fade share it.
    if (railBox->graphicsEffect()) railBox->setGraphicsEffect(nullptr);
    railBox->setVisible(v > 0.0);
    return;
  }
  auto *fade = qobject_cast<QGraphicsOpacityEffect *>(railBox->graphicsEffect());
  if (!fade) {
    fade = new QGraphicsOpacityEffect(railBox);
    railBox->setGraphicsEffect(fade);
  }
  fade->setOpacity(v);
  railBox->setVisible(true);
}

// Before the visibility object exists, the rail counts as shown.
bool ExploreVideoPage::railVisible() const { return !railState || railState->visible(); }

bool ExploreVideoPage::hasPreview() const { return !preview.isNull(); }

// The first match wins. A ready player beats everything, and a blocked one shows retry even over a
// preview. With a preview and a plain failure the result is previewOnly, so the error mark appears
// only when there is no picture to show.
ExploreVideoPage::Media ExploreVideoPage::media() const {
  if (boundController && boundController->isInitialized()) return Media::video;
  if (inputs.blocked) return Media::retryButton;
  if (!hasPreview() && inputs.failed) return Media::errorMark;
  if (!hasPreview()) return Media::spinner;
  return Media::previewOnly;
}

// At most one of the four widgets is visible. For previewOnly none is, and paintEvent() draws the
// picture itself, hence the update().
void ExploreVideoPage::refreshMedia() {
  const Media m = media();
  video->setVisible(m == Media::video);
  retry->setVisible(m == Media::retryButton);
  errorMark->setVisible(m == Media::errorMark);
  spinner->setVisible(m == Media::spinner);
  progressLine->setVisible(boundController && boundController->isInitialized());
  update();
}

void ExploreVideoPage::refreshInfo() {
  processing->setVisible(shown.processingStatus == QLatin1String("processing"));
  buy->setVisible(shown.isForSale());
  // The viewer's own reaction counts even while the record's totals are still 0, so the strip
  // appears without waiting for a new record.
  const bool anyReaction = shown.totalReactions() > 0 || inputs.myReaction.has_value();
  // Only the owner's strip opens the list of everyone who reacted.
  if (strip && (!anyReaction || stripTappable != inputs.isOwner)) {
    // Whether the strip can be tapped is fixed when it is made, so a change of ownership needs a
    // new one; the next block builds it in the same call.
    delete strip;
    strip = nullptr;
  }
  if (anyReaction && !strip) {
    stripTappable = inputs.isOwner;
    strip = new FlowReactorStrip(shown, inputs.myReaction, stripTappable, reactors);
    connect(strip, &FlowReactorStrip::tapped, this, [this] {
      if (inputs.isOwner && actions.onShowReactors) actions.onShowReactors();
    });
    reactors->layout()->addWidget(strip);
  } else if (strip) {
    // Only a strip that was kept needs this; a new one received the reaction in its constructor.
    strip->setMyReaction(inputs.myReaction);
  }
  reactors->setVisible(anyReaction);
}

void ExploreVideoPage::refreshRail() {
  react->setMyReaction(inputs.myReaction);
  comment->setLabel(ExplorePostPage::countLabel(shown.commentCount, u"Comment"_s));
  repost->setLabel(ExplorePostPage::countLabel(shown.repostCount, u"Repost"_s));
  // An owner sees the count only once there is one, others see the button when the post allows
  // reposts. An owner with 0 reposts gets an empty place.
  repost->setVisible(inputs.isOwner ? shown.repostCount > 0 : shown.allowRepost);
  repost->setCursor(inputs.isOwner ? Qt::ArrowCursor : Qt::PointingHandCursor);
  more->setBusy(inputs.busy, inputs.progress);
}

// titleY is a share of the page height. At height 800, 0.5 gives 400, while 0.99 is held at 800 -
// 48 = 752. The upper limit grows from 12 to 52 while processing, which leaves room for the
// "Finishing up…" pill at the top left.
int ExploreVideoPage::titleTopFor(double titleY, int height, bool processing) {
  const int low = processing ? 52 : 12;
  // On a page too short for both bounds the title keeps clear of the top.
  return std::max(low, std::min(int(titleY * height), height - 48));
}

// Returns -1 when the post has no title.
int ExploreVideoPage::titleTop() const { return title ? title->y() : -1; }

double ExploreVideoPage::progressOf(qint64 positionMs, qint64 durationMs) {
  // A duration that is zero or negative gives no progress and avoids the division.
  if (durationMs < 1) return 0;
  return std::clamp(double(positionMs) / double(durationMs), 0.0, 1.0);
}

double ExploreVideoPage::progressValue() const { return static_cast<FlowProgressLine *>(progressLine)->value; }

// Grows from 0 to 1.2 over the first 35% of the run, then settles to 1.0 at the end. With the 600
// ms run the peak comes at 210 ms, and both branches meet at 1.2 there.
double ExploreVideoPage::heartScale(double v) {
  if (v < 0.35) return 1.2 * heartEaseOut(v / 0.35);
  return 1.2 - 0.2 * heartEaseIn((v - 0.35) / 0.65);
}

// Solid up to v = 0.7, then fades evenly: 0.85 gives about 0.5 and 1 gives 0.
double ExploreVideoPage::heartOpacity(double v) {
  if (v <= 0.7) return 1;
  return std::clamp(1 - (v - 0.7) / 0.3, 0.0, 1.0);
}

// Must come before tap(), which takes no position and uses the x stored here.
void ExploreVideoPage::tapDown(qreal x) { lastTapX = x; }

void ExploreVideoPage::tap() {
  // While playback is blocked a tap means retry and nothing else, with or without a callback.
  if (inputs.blocked) {
    if (actions.onRetry) actions.onRetry();
    return;
  }
  const int w = window() ? window()->width() : width();
  // With the rail hidden, a tap in the right 28% only brings it back, so reaching for a button
  // does not pause the video. In a window 400 wide that is from x = 288 on; elsewhere the tap
  // toggles playback and reveals the rail.
  if (!rail().visible() && w > 0 && lastTapX >= 0.72 * w) {
    rail().reveal();
    return;
  }
  togglePlayback();
  rail().reveal();
}

void ExploreVideoPage::togglePlayback() {
  if (!boundController || !boundController->isInitialized()) return;
  if (boundController->playing())
    boundController->pause();
  else
    boundController->play();
}

void ExploreVideoPage::doubleTap(QPointF at) {
  heart = at;
  if (actions.onDoubleTap) actions.onDoubleTap();
  auto *view = static_cast<FlowHeartView *>(heartView);
  view->centre = at;
  view->show();
  view->raise();
  // Made and connected once, so later double taps reuse it and do not add a second handler.
  if (!heartMotion) {
    heartMotion = new QVariantAnimation(this);
    heartMotion->setDuration(600);
    heartMotion->setStartValue(0.0);
    heartMotion->setEndValue(1.0);
    connect(heartMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
      heartValue = v.toReal();
      static_cast<FlowHeartView *>(heartView)->v = heartValue;
      heartView->update();
    });
  }
  // A double tap during a running animation starts over from 0 at the new spot. The view stays
  // shown afterwards, but at v = 1 it paints nothing.
  heartMotion->stop();
  heartValue = 0;
  view->v = 0;
  heartMotion->start();
  view->update();
}

// Moving over any part of the page, the right-hand edge included, brings the rail back: moves over
// children without tracking of their own come here.
void ExploreVideoPage::mouseMoveEvent(QMouseEvent *event) {
  rail().reveal();
  QWidget::mouseMoveEvent(event);
}

void ExploreVideoPage::enterEvent(QEnterEvent *event) {
  rail().reveal();
  QWidget::enterEvent(event);
}

void ExploreVideoPage::resizeEvent(QResizeEvent *) { layoutAll(); }

// Places each child by hand, so it has to run after any change of size, text, visibility or
// railShown. It can be repeated freely, as it works from current state alone.
void ExploreVideoPage::layoutAll() {
  video->setGeometry(rect());
  retry->move((width() - retry->width()) / 2, (height() - retry->height()) / 2);
  errorMark->move((width() - errorMark->width()) / 2, (height() - errorMark->height()) / 2);
  spinner->move((width() - spinner->width()) / 2, (height() - spinner->height()) / 2);
  processing->adjustSize();
  processing->move(12, 12);
  // The author line (and its repost note) and the caption end short of the screen's round "Post to Flow"
  // button, which stands over the bottom right of every page.
  const int spanWidth = std::max(0, width() - 16 - flowPostButtonClearance);
  if (title) {
    const QStringList lines =
        elidedLines(titleText->property("fullText").toString(), titleText->font(), std::max(0, spanWidth - 24), 3);
    titleText->setText(lines.join(u'\n'));
    title->setMaximumWidth(spanWidth);
    title->adjustSize();
    // isVisibleTo() also holds before the page itself is on screen, when isVisible() would be
    // false and the title would land on the processing pill.
    title->move(16, titleTopFor(shown.titleY, height(), processing->isVisibleTo(this)));
  }
  railBox->adjustSize();
  // A hidden rail sits 0.6 of its width further right. On a page 400 wide with a rail of 60, it is
  // at x = 330 when shown, 348 halfway and 366 when hidden.
  const int railX = width() - railBox->width() - 10 + int((1.0 - railShown) * 0.6 * railBox->width());
  const int railBottom = height() - flowRailBottom;
  railBox->move(railX, railBottom - railBox->height());
  // The width is fixed before adjustSize(), so the height, and with it the bottom-aligned
  // position, is worked out for that width.
  info->setFixedWidth(spanWidth);
  info->adjustSize();
  info->move(16, height() - info->height() - 24);
  progressLine->setGeometry(0, height() - 2, width(), 2);
  heartView->setGeometry(rect());
  // Bottom to top as the layers go.
  video->lower();
  // Each raise() puts a widget above the ones before it, so the order of these calls is the
  // stacking order, with the heart on top.
  processing->raise();
  if (title) title->raise();
  info->raise();
  railBox->raise();
  progressLine->raise();
  heartView->raise();
}

void ExploreVideoPage::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  // Once the player is initialized the video covers the page, so only the black ground is painted.
  if (preview.isNull() || (boundController && boundController->isInitialized())) return;
  // Fills the page and lets the excess run over the edges evenly. A 100 x 200 preview on a 400 x
  // 600 page becomes 400 x 800, drawn from y = -100.
  const QSizeF scaled = QSizeF(preview.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
  p.drawImage(QRectF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height()), preview);
}
