/*
 * Shows a list of video records as vertical full-screen pages and keeps one player, which moves to
 * whichever page is current. A page change goes through goToPage to load, which drops the old
 * player, takes a parked one or creates one, and passes it to playOnPage. Each load takes a new
 * loadNumber and gives up after a wait if a later number has been handed out. Playing is tied to a
 * shared claim under focusOwner, whose callback pauses this screen. The buttons and texts are
 * drawn from records, index, muted and reaction, so a change to these has to be followed by
 * refresh.
 */
#include "app/flows/flow_video_viewer_screen.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/common/media/display_awake_hold.h"
#include "app/common/media/playable_media.h"
#include "app/flows/flow_author_bar.h"
#include "app/flows/flow_comments_sheet.h"
#include "app/flows/flow_handoff.h"
#include "app/flows/flow_reaction_views.h"
#include "app/flows/pager/explore_post_page.h"
#include "app/flows/pager/flow_side_rail.h"
#include "app/shell/navigation/destinations.h"
#include "app/common/media/fitted_video.h"
#include "app/common/media/video_playback_focus.h"
#include "app/common/text/text_lines.h"
#include "app/common/media/reaction_picker.h"
#include "kit/platform.h"
#include "kit/completer.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/page_view.h"
#include "kit/ui/progress_ring.h"

using namespace Qt::StringLiterals;

// One page: the preview (or a spinner) until the current video's picture takes its place, and the title
// over it.
class FlowViewerPage : public QWidget {
 public:
  FlowViewerPage(const ExploreVideoRecord &record, QWidget *parent) : QWidget(parent) {
    setObjectName(u"flowViewerPage"_s);
    if (auto bytes = record.thumbnailBytes()) preview = QImage::fromData(*bytes);
    // The spinner exists just for pages without a usable picture: bytes that cannot be decoded
    // give a null image and count as none. Later code therefore tests the pointer before using it.
    if (preview.isNull()) {
      spinner = new kit::ProgressRing(this);
      spinner->setDiameter(32);
      spinner->setColor(Qt::white);
    }
    const QString text = record.title.trimmed();
    if (!text.isEmpty()) {
      titleText = text;
      title = new QLabel(this);
      title->setObjectName(u"flowViewerTitle"_s);
      title->setTextFormat(Qt::PlainText);
      title->setWordWrap(false);
      title->setContentsMargins(10, 6, 10, 6);
      const QColor colour = parseHexColor(record.titleColor).value_or(QColor(Qt::white));
      QFont f = title->font();
      f.setWeight(QFont::DemiBold);
      title->setFont(f);
      title->setStyleSheet(u"QLabel { color: %1; background: rgba(0, 0, 0, 115); border-radius: 16px; }"_s.arg(
          colour.name(QColor::HexArgb)));
    }
    titleY = record.titleY;
  }

  // The current video's player, or none to show the preview again.
  void setVideo(kit::VideoPlayer *player) {
    // The page borrows the player and never owns it. The view holding the pointer has to be gone
    // before the screen destroys the player or gives it away, which is what a call with null is
    // for.
    if (!player) {
      delete video;
      video = nullptr;
    } else if (!video) {
      // A child created after its parent is on screen stays hidden until show is called. Lowering
      // it keeps the title and spinner above the picture.
      video = new FittedVideo(player, this);
      video->setGeometry(rect());
      video->lower();
      video->show();
    } else {
      video->setController(player);
    }
    if (spinner) spinner->setVisible(!video);
    update();
  }
  FittedVideo *fitted() const { return video; }

 protected:
  void resizeEvent(QResizeEvent *) override {
    if (video) video->setGeometry(rect());
    if (spinner) spinner->move((width() - spinner->width()) / 2, (height() - spinner->height()) / 2);
    if (title) {
      // The width leaves 16 on the left and 72 on the right for the button column, so a 400 wide
      // page gives a title of 312. The text is cut to 20 less, which is the label's left and right
      // margins of 10 each.
      const int w = std::max(0, width() - 16 - 72);
      title->setFixedWidth(w);
      // At most three lines, the last one cut with an ellipsis.
      title->setText(elidedLines(titleText, title->font(), std::max(0, w - 20), 3).join(u'\n'));
      title->adjustSize();
      // titleY is a fraction of the page height, kept below the top buttons and off the bottom
      // edge. On a page 800 high, 0.06 gives 48 and is raised to 64, 0.5 gives 400, and 1.0 is
      // held at 752. On a very low page the 64 wins.
      const int top = std::max(64, std::min(int(titleY * height()), height() - 48));
      title->move(16, top);
      title->raise();
    }
  }

  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (video || preview.isNull()) return;
    // The preview covers the page and is cropped evenly. A 100 by 200 picture on a 400 by 600 page
    // is scaled by 4 to 400 by 800 and drawn from y = -100.
    const QSizeF scaled = QSizeF(preview.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRectF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height()),
                      preview);
  }

 private:
  QImage preview;
  kit::ProgressRing *spinner = nullptr;
  QLabel *title = nullptr;
  QString titleText;
  FittedVideo *video = nullptr;
  double titleY = 0.06;
};

namespace {

QToolButton *viewerButton(const QString &icon, const QString &tip, const QString &name, QWidget *parent, bool disc) {
  auto *b = new QToolButton(parent);
  b->setObjectName(name);
  b->setToolTip(tip);
  b->setAccessibleName(tip);
  b->setIcon(kit::Icons::icon(icon, Qt::white, 26));
  b->setIconSize({26, 26});
  // The radius of 22 in the style is half of this size, which makes the background a circle;
  // change them together.
  b->setFixedSize(44, 44);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(disc ? u"QToolButton { border: none; border-radius: 22px; background: rgba(0, 0, 0, 90); }"_s
                        : u"QToolButton { border: none; background: transparent; }"_s);
  return b;
}

}  // namespace

FlowVideoViewerScreen::FlowVideoViewerScreen(QList<ExploreVideoRecord> videos, int initialIndex, QWidget *parent)
    : QWidget(parent), records(std::move(videos)) {
  setObjectName(u"FlowVideoViewerScreen"_s);
  // A member may have a parent here because members are destroyed before the QWidget base, and a
  // QObject leaves its parent's child list as it goes, so it is not deleted twice.
  focusOwner.setParent(this);  // the route observer tells the screen's own claim from the one beneath
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::black);
  setPalette(p);
  // With five records an initial index of 9 becomes 4. The empty list is handled apart because
  // std::clamp must not get an upper bound of -1.
  index = records.isEmpty() ? 0 : std::clamp(initialIndex, 0, int(records.size()) - 1);

  pages = new kit::PageView(Qt::Vertical, this);
  pages->setObjectName(u"flowViewerPages"_s);
  for (const ExploreVideoRecord &r : records) {
    auto *page = new FlowViewerPage(r, pages);
    pages->addPage(page);
    pageWidgets << page;
  }
  // The jump comes before the connection, so it cannot reach goToPage while the buttons that
  // refresh touches are still null. The first load is started at the end of the constructor
  // instead.
  if (!records.isEmpty()) pages->jumpToPage(index);
  connect(pages, &kit::PageView::pageChanged, this, [this](int i) { goToPage(i); });
  // A click plays or pauses while a drag still pages: the pager's presses are only watched.
  pages->installEventFilter(this);

  back = viewerButton(u"arrow_back"_s, u"Back"_s, u"flowViewerBack"_s, this, true);
  connect(back, &QToolButton::clicked, this, [this] {
    if (kit::Route *route = kit::Route::of(this)) route->close();
  });
  sound = viewerButton(u"volume_up"_s, u"Mute"_s, u"flowViewerSound"_s, this, true);
  connect(sound, &QToolButton::clicked, this, &FlowVideoViewerScreen::toggleMute);

  // The Flow screen's rail, action for action in the same places, so that a click meant for one
  // lands on it in either view: the reaction, Comment, the third place (Repost there) left empty, and
  // the owner's Delete where More is there.
  sideColumn = new QWidget(this);
  sideColumn->setObjectName(u"flowViewerRail"_s);
  auto *side = new QVBoxLayout(sideColumn);
  side->setContentsMargins(0, 0, 0, 0);
  side->setSpacing(flowRailSpacing);
  react = new FlowReactionSideAction(std::nullopt, sideColumn);
  react->setObjectName(u"flowViewerReact"_s);
  comments = new SideAction(u"chat_bubble_outline"_s, u"Comment"_s, [this] { openComments(); }, sideColumn);
  comments->setObjectName(u"flowViewerComments"_s);
  // An empty widget as large as the Comment button holds the third place open.
  auto *repostPlace = new QWidget(sideColumn);
  repostPlace->setFixedSize(comments->sizeHint());
  remove = new SideAction(u"delete_outline"_s, u"Delete"_s, [this] {
    kit::detach(confirmDelete(), u"FlowVideoViewerScreen.delete"_s);
  }, sideColumn);
  remove->setObjectName(u"flowViewerDelete"_s);
  // The rail is anchored at its bottom, so a Delete button that gave up its space when hidden
  // would let the buttons above it slide down.
  QSizePolicy keepsPlace = remove->sizePolicy();
  keepsPlace.setRetainSizeWhenHidden(true);
  remove->setSizePolicy(keepsPlace);
  side->addWidget(react, 0, Qt::AlignHCenter);
  side->addWidget(comments);
  side->addWidget(repostPlace);
  side->addWidget(remove);
  connect(react, &QAbstractButton::clicked, this, [this] { kit::detach(pickReaction(), u"FlowVideoViewerScreen.react"_s); });
  author = new FlowAuthorBar(records.isEmpty() ? FlowAuthor{} : FlowAuthor::of(records.at(index)), this);
  author->setObjectName(u"flowViewerAuthor"_s);

  // The claim has to stand before the first load reaches playOnPage, which starts a player just
  // for the current claim holder. refresh comes after the last widget is built, since it touches
  // nearly all of them.
  claimFocus();
  refresh();
  if (!records.isEmpty()) kit::detach(load(index), u"FlowVideoViewerScreen.load"_s);
}

FlowVideoViewerScreen::~FlowVideoViewerScreen() {
  // The claim's callback captures this screen, so it is given up before the members go.
  VideoPlaybackFocus::release(&focusOwner);
  ++loadNumber;  // a load still running installs nothing
  controller.reset();
}

QString FlowVideoViewerScreen::reactionCountText() const { return react->label(); }
QString FlowVideoViewerScreen::commentCountText() const { return comments->labelText(); }

void FlowVideoViewerScreen::claimFocus() {
  // The callback looks up the controller when it runs, so it pauses the player of that moment and
  // not the one there was when the claim was made.
  VideoPlaybackFocus::claim(&focusOwner, [this] {
    if (controller) controller->pause();
  });
}

void FlowVideoViewerScreen::dropController() {
  if (!controller) return;
  // The player is moved out first, so the change handler no longer sees it as current and cannot
  // switch the display hold on again. Then the pages delete their views of it, and last of all the
  // player itself is destroyed.
  std::unique_ptr<kit::VideoPlayer> old = std::move(controller);
  DisplayAwakeHold::set(this, false);
  for (FlowViewerPage *page : pageWidgets) page->setVideo(nullptr);
  old.reset();
}

kit::Task<void> FlowVideoViewerScreen::load(int i) {
  // The screen can be destroyed during any wait below. alive is tested ahead of loadNumber each
  // time because loadNumber is a member and must not be read once the screen is gone.
  kit::Alive alive(this);
  // If page 2 loads as number 3 and the user swipes on, page 3 loads as number 4. When the first
  // load resumes it finds 3 against 4 and ends, and a player it had made is destroyed along with
  // its locals.
  const int mine = ++loadNumber;
  const ExploreVideoRecord record = records.at(i);
  dropController();
  // A player a feed card handed over goes on where it is, without loading again.
  std::unique_ptr<kit::VideoPlayer> handed = FlowHandoff::take(record.videoId);
  try {
    // A parked player that never finished initializing is thrown away, and the video is loaded
    // afresh.
    if (handed && handed->isInitialized()) {
      playOnPage(std::move(handed), i);
    } else {
      handed.reset();
      kit::VideoPlaybackFacility *facility = AppCloud::platform().videoPlayback.get();
      // This lands in the catch below and does not end the load: the view count and the reaction
      // still follow for a record that cannot be played.
      if (!facility || record.mediaUrl.isEmpty()) throw std::runtime_error("No video to play.");
      std::unique_ptr<kit::VideoPlayer> made = facility->createPlayer();
      kit::VideoPlayer *raw = made.get();
      auto copying = PlayableMedia::url(record.mediaUrl);
      const QUrl playable = co_await copying;
      if (!alive || mine != loadNumber) co_return;
      auto initializing = raw->initialize(playable);
      co_await initializing;
      // Until this point the new player belongs to this coroutine alone; here the screen takes
      // ownership.
      if (alive && mine == loadNumber) playOnPage(std::move(made), i);
    }
  } catch (...) {
    // No message: the page keeps its preview or spinner.
  }
  // An exception jumps past the tests inside the block, so they are made again before the members
  // are used.
  if (!alive || mine != loadNumber) co_return;
  // Counting and reading the reaction each have their own try block, so that a failed count does
  // not keep the reaction from being read. A failed read leaves found empty, which shows as no
  // reaction.
  try {
    auto counting = service.markViewed(record);
    co_await counting;
  } catch (...) {
  }
  if (!alive || mine != loadNumber) co_return;
  std::optional<QString> found;
  try {
    auto reading = service.myReactionType(record.videoId);
    found = co_await reading;
  } catch (...) {
  }
  if (!alive || mine != loadNumber) co_return;
  reaction = found;
  refresh();
}

void FlowVideoViewerScreen::playOnPage(std::unique_ptr<kit::VideoPlayer> player, int i) {
  // The pointer stays valid after the move below, since controller then owns the same object.
  kit::VideoPlayer *raw = player.get();
  raw->setLooping(true);
  raw->setVolume(muted ? 0 : 1);
  // The controller is set before the page gets its view and before play, so the change handler
  // recognises the player from its first report on.
  controller = std::move(player);
  // The display stays awake while the video plays.
  connect(&raw->changes(), &kit::ChangeNotifier::changed, this, [this, raw] {
    DisplayAwakeHold::set(this, controller.get() == raw && raw->playing());
  });
  pageWidgets.at(i)->setVideo(raw);
  // Another surface that claimed playback meanwhile keeps it.
  if (!covered && VideoPlaybackFocus::owner().value() == &focusOwner) raw->play();
  refresh();
}

void FlowVideoViewerScreen::goToPage(int i) {
  if (i < 0 || i >= records.size()) return;
  index = i;
  // The previous video's reaction must not show on the new page while load is still asking for the
  // right one. The refresh then brings the new author and comment count at once, without waiting
  // for the player.
  reaction.reset();
  refresh();
  kit::detach(load(i), u"FlowVideoViewerScreen.load"_s);
}

void FlowVideoViewerScreen::openComments() {
  if (records.isEmpty()) return;
  kit::detach(FlowCommentsSheet::show(this, service, records.at(index)), u"FlowVideoViewerScreen.comments"_s);
}

void FlowVideoViewerScreen::toggleMute() {
  muted = !muted;
  // A player that arrives later picks up the choice in playOnPage, so muting also works while
  // nothing is loaded and carries over from page to page.
  if (controller) controller->setVolume(muted ? 0 : 1);
  refresh();
}

void FlowVideoViewerScreen::togglePlay() {
  if (!controller || !controller->isInitialized()) return;
  if (controller->playing()) {
    controller->pause();
  } else {
    // Another surface may have taken the claim since the last play, so it is taken back before the
    // player starts.
    claimFocus();
    controller->play();
  }
}

kit::Task<void> FlowVideoViewerScreen::pickReaction() {
  if (records.isEmpty()) co_return;
  kit::Alive alive(this);
  // The record is copied because the page may change while the sheet is open; the choice still
  // goes to the video it was made for.
  const ExploreVideoRecord record = records.at(index);
  const std::optional<QString> current = reaction;
  kit::SheetOptions options;
  options.showDragHandle = false;
  auto picking = kit::showSheet(
      this,
      [current]() -> QWidget * {
        auto *holder = new QWidget;
        auto *box = new QVBoxLayout(holder);
        box->setContentsMargins(16, 16, 16, 16);
        box->addWidget(new ReactionPicker(
            [holder](const QString &id) {
              // The route is looked up from the sheet's content, so this closes the sheet and not
              // the viewer. The chosen id travels back as the route's result.
              if (kit::Route *route = kit::Route::of(holder)) route->close(kit::Value(id));
            },
            current, holder));
        return holder;
      },
      options);
  const kit::Value picked = co_await picking;
  // A sheet closed without a choice gives no string, and nothing is sent.
  if (!alive || !picked.isString()) co_return;
  const QString type = picked.asString();
  try {
    auto setting = service.setReaction(record, type);
    co_await setting;
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception());
    co_return;
  }
  // If the user has paged on, the answer belongs to another video. The stored reaction is then
  // left alone, as the new page's load fills it.
  if (!alive || records.at(index).videoId != record.videoId) co_return;
  // Picking the reaction already set takes it away: with "love" set, "love" again clears it, while
  // another type replaces it.
  reaction = reaction == type ? std::nullopt : std::optional<QString>(type);
  refresh();
}

kit::Task<void> FlowVideoViewerScreen::confirmDelete() {
  if (records.isEmpty()) co_return;
  kit::Alive alive(this);
  // The id is taken before the question is asked, so the confirmed deletion applies to the video
  // that was showing then.
  const QString videoId = records.at(index).videoId;
  auto asking = kit::showConfirm(this, u"Delete this video?"_s, u"This removes it from Flow and your profile."_s,
                                 u"Delete"_s, u"Cancel"_s, true);
  const bool confirmed = co_await asking;
  if (!alive || !confirmed) co_return;
  try {
    auto deleting = service.deleteExploreVideo(videoId);
    co_await deleting;
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception());
    co_return;
  }
  if (!alive) co_return;
  // records still holds the deleted video, so the screen closes as a whole.
  if (kit::Route *route = kit::Route::of(this)) route->close();
}

void FlowVideoViewerScreen::refresh() {
  sound->setIcon(kit::Icons::icon(muted ? u"volume_off"_s : u"volume_up"_s, Qt::white, 26));
  sound->setToolTip(muted ? u"Unmute"_s : u"Mute"_s);
  sound->setAccessibleName(sound->toolTip());
  react->setMyReaction(reaction);
  const bool any = !records.isEmpty();
  comments->setLabel(ExplorePostPage::countLabel(any ? records.at(index).commentCount : 0, u"Comment"_s));
  if (any) author->setAuthor(FlowAuthor::of(records.at(index)));
  const QString me = AppCloud::currentUid();
  // The test for an empty uid keeps a record with an empty ownerId from matching when there is no
  // current user.
  remove->setVisible(any && !me.isEmpty() && me == records.at(index).ownerId);
  sideColumn->adjustSize();
  // New texts can change the height of the author bar and the width of the rail, so the layout is
  // run again by hand. This works with null because the handler never reads its event.
  resizeEvent(nullptr);
}

void FlowVideoViewerScreen::resizeEvent(QResizeEvent *) {
  pages->setGeometry(rect());
  back->move(12, 12);
  sound->move(width() - 12 - sound->width(), 12);
  sideColumn->adjustSize();
  sideColumn->move(width() - sideColumn->width() - 10, height() - flowRailBottom - sideColumn->height());
  const int authorWidth = std::max(0, width() - 16 - 72);
  // heightForWidth gives -1 for a widget whose height does not depend on its width; the size hint
  // serves then.
  const int authorHeight = author->heightForWidth(authorWidth) > 0 ? author->heightForWidth(authorWidth)
                                                                   : author->sizeHint().height();
  author->setGeometry(16, height() - 32 - authorHeight, authorWidth, authorHeight);
  // The overlays are raised above the pager, the rail last, so that it wins a click where it
  // overlaps the author bar.
  author->raise();
  back->raise();
  sound->raise();
  sideColumn->raise();
}

void FlowVideoViewerScreen::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Spontaneous events come from the window system, such as restoring a minimized window, and
  // change nothing here. On the first show covered is still false, and starting the video is left
  // to load. A player that became ready while the screen was covered is started below.
  if (event->spontaneous() || !covered) return;
  // Back from a page that lay on top.
  covered = false;
  claimFocus();
  if (controller && controller->isInitialized()) controller->play();
}

void FlowVideoViewerScreen::hideEvent(QHideEvent *event) {
  QWidget::hideEvent(event);
  if (event->spontaneous()) return;
  // The navigator hides a page only under another full page; dialogs and sheets leave it shown.
  covered = true;
  if (controller) controller->pause();
  // Closing (its route has left the navigator): the card it came from takes the player back.
  if (handsBack && !kit::Route::of(this) && controller && controller->isInitialized() && !records.isEmpty()) {
    // A load still waiting for the count or the reaction stops here. The pages drop their views
    // and the claim is released while the player is still owned, because the move into FlowHandoff
    // leaves controller empty.
    ++loadNumber;
    for (FlowViewerPage *page : pageWidgets) page->setVideo(nullptr);
    VideoPlaybackFocus::release(&focusOwner);
    // The player lives on after this screen, so its later changes must no longer reach the handler
    // that captured it.
    disconnect(&controller->changes(), nullptr, this, nullptr);
    DisplayAwakeHold::set(this, false);
    FlowHandoff::put(records.at(index).videoId, std::move(controller));
  }
}

bool FlowVideoViewerScreen::eventFilter(QObject *watched, QEvent *event) {
  if (watched != pages) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::MouseButtonPress) {
    auto *mouse = static_cast<QMouseEvent *>(event);
    // A press with another button clears the flag, so its release does not toggle playback.
    pressed = mouse->button() == Qt::LeftButton;
    pressAt = mouse->position().toPoint();
  } else if (event->type() == QEvent::MouseButtonRelease && pressed) {
    pressed = false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    // A movement of 3 across and 4 down adds up to 7 and counts as a click; 4 and 4 make 8 and
    // count as a drag.
    if ((mouse->position().toPoint() - pressAt).manhattanLength() < 8) togglePlay();
  }
  // The pager still receives each press and release, which it needs for dragging.
  return false;
}

namespace {
// The constant exists for its initializer, which registers the destination during static
// initialization. A viewer opened this way has a single page.
[[maybe_unused]] const bool flowVideoScreenDestination = Destinations::add<destination::FlowVideoPage>(
    destination::flowVideo, [](const destination::FlowVideoPage &p) {
      auto *viewer = new FlowVideoViewerScreen({p.video}, 0);
      viewer->setHandsPlayerBack(p.handsPlayerBack);
      return viewer;
    });
}  // namespace
