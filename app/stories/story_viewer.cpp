/*
 * Stacks one status page from child widgets over a painted background: the media, a shade, the top
 * bar and the words. The constructor builds all but the words, since their layout depends on the
 * page size; resizeEvent places every layer and has the words built anew for each new size.
 * Buttons and the video report through the callbacks in act, and an empty callback is skipped. The
 * paused flag is kept here and passed on to the video when there is one.
 */
#include "app/stories/story_viewer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/common/app_cloud.h"
#include "app/common/media/app_network_image.h"
#include "app/common/text/talvik_time.h"
#include "app/common/verified_tick.h"
#include "app/stories/story_page_layout.h"
#include "app/stories/story_record.h"
#include "app/stories/story_text.h"
#include "app/stories/story_video.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;

namespace {

QColor storyWhite(qreal alpha) {
  QColor c(Qt::white);
  c.setAlphaF(alpha);
  return c;
}

// Gives a null image for an empty string, for malformed base64 and for bytes that are no readable
// picture, so callers need only test isNull.
QImage storyDecodedPreview(const QString &base64) {
  if (base64.isEmpty()) return {};
  const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return {};
  return QImage::fromData(*decoded);
}

// A picture fitted inside its space, centred.
class StoryFittedPicture : public QWidget {
 public:
  StoryFittedPicture(QImage image, QWidget *parent) : QWidget(parent), image(std::move(image)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    if (image.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A picture of 600 by 800 in a space of 400 by 400 is drawn 300 by 400, starting at x = 50.
    const QSizeF size = QSizeF(image.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    p.drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), image);
  }

 private:
  QImage image;
};

// The dark shade over the whole page that keeps the bars readable on any picture.
class StoryPageShade : public QWidget {
 public:
  explicit StoryPageShade(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    // Darkest at the top edge (166 of 255), clear at the middle and dark again at the bottom
    // (148), so the centre of the picture keeps its own colours.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0, 0, 0, 166));
    g.setColorAt(0.5, QColor(0, 0, 0, 0));
    g.setColorAt(1, QColor(0, 0, 0, 148));
    p.fillRect(rect(), g);
  }
};

// The rounded dark box behind a caption or a long text.
class StoryTextBox : public QWidget {
 public:
  StoryTextBox(bool boxed, QWidget *parent) : QWidget(parent), boxed(boxed) {}

 protected:
  void paintEvent(QPaintEvent *) override {
    // An unboxed text keeps the same widget and layout and merely goes without the dark ground.
    if (!boxed) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 112));
    p.drawRoundedRect(QRectF(rect()), 16, 16);
  }

 private:
  bool boxed;
};

QToolButton *storyBarButton(const QString &icon, const QString &tip, QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setIcon(kit::Icons::icon(icon, Qt::white, 24));
  b->setIconSize(QSize(24, 24));
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(u"QToolButton { background: transparent; border: none; padding: 8px; }"_s);
  // The tip doubles as the name that screen readers speak, as the button shows only an icon.
  if (!tip.isEmpty()) {
    b->setToolTip(tip);
    b->setAccessibleName(tip);
  }
  return b;
}

// Any key other than left or right, the empty one included, centres the text.
Qt::Alignment storyAlignmentOf(const QString &key) {
  if (key == u"left"_s) return Qt::AlignLeft;
  if (key == u"right"_s) return Qt::AlignRight;
  return Qt::AlignHCenter;
}

}  // namespace

StoryViewer::StoryViewer(StoryPageContent story, Actions actions, bool paused, QWidget *parent)
    : QWidget(parent), record(std::move(story)), act(std::move(actions)), pausedFlag(paused) {
  setObjectName(u"storyViewer"_s);
  // Siblings created later lie above earlier ones, so this order puts the shade over the media and
  // the bar over the shade.
  buildMedia();
  shade = new StoryPageShade(this);
  buildTopBar();
}

QColor StoryViewer::backgroundColor() const { return story::parseColor(record.backgroundColor); }

// A second colour that is empty or only spaces means a plain background in the first colour.
bool StoryViewer::showsGradient() const { return !record.backgroundColor2.trimmed().isEmpty(); }

void StoryViewer::paintEvent(QPaintEvent *) {
  QPainter p(this);
  if (showsGradient()) {
    // Runs from the top left corner to the bottom right, so its slope follows the shape of the
    // page.
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, backgroundColor());
    g.setColorAt(1, story::parseColor(record.backgroundColor2));
    p.fillRect(rect(), g);
  } else {
    p.fillRect(rect(), backgroundColor());
  }
}

// A record marked as video is treated as one even if it is also marked as image. A text status
// leaves mediaView null, which resizeEvent allows for.
void StoryViewer::buildMedia() {
  if (record.isVideo) {
    StoryViewer *self = this;
    videoView = new StoryVideo(
        record, [self] { if (self->act.onVideoCompleted) self->act.onVideoCompleted(); },
        [self](double f) { if (self->act.onVideoProgress) self->act.onVideoProgress(f); }, pausedFlag, this);
    mediaView = videoView;
    return;
  }
  if (!record.isImage) return;
  const QString url = record.mediaUrl.trimmed();
  const QImage preview = storyDecodedPreview(record.mediaPreviewBase64);
  if (!url.isEmpty()) {
    AppNetworkImageOptions options;
    options.fit = ImageFit::contain;
    // The preview is captured by value because the image widget may call this builder after this
    // method has returned. It serves both while loading and after an error; a null preview gives a
    // widget that paints nothing.
    const auto previewView = [preview](QWidget *parent) -> QWidget * { return new StoryFittedPicture(preview, parent); };
    options.placeholder = previewView;
    options.errorBuilder = previewView;
    mediaView = new AppNetworkImage(url, options, this);
  } else if (!preview.isNull()) {
    // Without an address the small preview itself stands as the photo.
    mediaView = new StoryFittedPicture(preview, this);
  }
  if (mediaView) mediaView->setObjectName(u"storyPhoto"_s);
}

void StoryViewer::buildTopBar() {
  topBar = new QWidget(this);
  topBar->setObjectName(u"storyTopBar"_s);
  auto *row = new QHBoxLayout(topBar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto *back = storyBarButton(u"arrow_back"_s, u"Back"_s, topBar);
  back->setObjectName(u"storyBack"_s);
  connect(back, &QToolButton::clicked, this, [this] {
    // The route is looked up at the click, not at construction, when the page may not yet be
    // inside one.
    if (kit::Route *route = kit::Route::of(this)) route->close();
  });
  row->addWidget(back);

  auto *column = new QVBoxLayout;
  column->setSpacing(2);
  auto *nameRow = new QHBoxLayout;
  nameRow->setSpacing(0);
  name = new QLabel(topBar);
  name->setObjectName(u"storyOwner"_s);
  QFont nameFont = name->font();
  nameFont.setWeight(QFont::ExtraBold);
  name->setFont(nameFont);
  name->setStyleSheet(u"color: white;"_s);
  const QString owner = record.ownerName.isEmpty() ? u"Talvik user"_s : record.ownerName;
  name->setText(owner);
  // Its own width while there is room, less on a narrow page (an ignored width was no width at all).
  name->setMinimumWidth(1);
  name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  nameRow->addWidget(name, 0);
  VerifiedTick::Options tick;
  tick.onDark = true;
  tick.size = 15;
  nameRow->addWidget(new VerifiedTick(record.ownerId, tick, topBar));
  nameRow->addSpacing(6);
  auto *time = new TalvikTime(record.createdDate, u"· "_s, {}, topBar);
  QFont timeFont = time->label()->font();
  timeFont.setPixelSize(12);
  timeFont.setWeight(QFont::DemiBold);
  time->label()->setFont(timeFont);
  time->label()->setStyleSheet(u"color: rgba(255, 255, 255, 179);"_s);
  nameRow->addWidget(time);
  nameRow->addStretch(1);
  column->addLayout(nameRow);
  // A repost without a usable owner name gets no line, so reposted stays null and repostLine
  // returns an empty string.
  if (record.isRepost && !record.repostOfOwnerName.trimmed().isEmpty()) {
    auto *repostRow = new QHBoxLayout;
    repostRow->setSpacing(4);
    auto *icon = new QLabel(topBar);
    icon->setPixmap(kit::Icons::pixmap(u"repeat"_s, storyWhite(0.7), 12));
    repostRow->addWidget(icon);
    reposted = new QLabel(u"Reposted from "_s + record.repostOfOwnerName.trimmed(), topBar);
    reposted->setObjectName(u"storyRepostedFrom"_s);
    QFont f = reposted->font();
    f.setPixelSize(11);
    reposted->setFont(f);
    reposted->setStyleSheet(u"color: rgba(255, 255, 255, 179);"_s);
    repostRow->addWidget(reposted, 1);
    column->addLayout(repostRow);
  }
  // The English locale is fixed, so the month reads the same on every system, as in "Mar 5,
  // 14:07".
  auto *date = new QLabel(QLocale(QLocale::English).toString(record.createdDate, u"MMM d, HH:mm"_s), topBar);
  date->setObjectName(u"storyDate"_s);
  date->setStyleSheet(u"color: rgba(255, 255, 255, 179);"_s);
  column->addWidget(date);
  row->addLayout(column, 1);

  // Decided once: the button exists only if the callback was given at construction.
  if (act.onRepost) {
    repost = storyBarButton(u"repeat"_s, u"Repost to your status"_s, topBar);
    repost->setObjectName(u"storyRepost"_s);
    connect(repost, &QToolButton::clicked, this, [this] { if (act.onRepost) act.onRepost(); });
    row->addWidget(repost);
  }
  auto *add = storyBarButton(u"add_circle_outline"_s, u"Add status"_s, topBar);
  add->setObjectName(u"storyAdd"_s);
  connect(add, &QToolButton::clicked, this, [this] { if (act.onAdd) act.onAdd(); });
  row->addWidget(add);
  // The test for an empty owner keeps a record without one from matching an empty user id. Only
  // the owner's own page gets the menu.
  if (!record.ownerId.isEmpty() && record.ownerId == AppCloud::currentUid()) {
    menu = storyBarButton(u"more_vert"_s, u"More"_s, topBar);
    menu->setObjectName(u"storyMenu"_s);
    auto *popup = new QMenu(menu);
    popup->addAction(u"Delete status"_s, this, [this] { chooseDelete(); });
    menu->setMenu(popup);
    menu->setPopupMode(QToolButton::InstantPopup);
    row->addWidget(menu);
  }
}

// On another person's status menu is null, so this does nothing there, even with a delete callback
// set.
void StoryViewer::chooseDelete() {
  if (menu && act.onDelete) act.onDelete();
}

QString StoryViewer::ownerLine() const { return name ? name->text() : QString(); }

QString StoryViewer::repostLine() const { return reposted ? reposted->text() : QString(); }

void StoryViewer::setPaused(bool paused) {
  pausedFlag = paused;
  if (videoView) videoView->setPaused(paused);
}

// Builds the words for the current page size if needed, then places their box. StoryText measures
// only in its constructor, so a new size needs a new widget, while a call at the same size just
// sets the position again. A status without words never gets a box.
void StoryViewer::placeText() {
  if (record.text.isEmpty()) return;
  const QSizeF page(size());
  const bool withMedia = record.hasMedia;
  const story::TextPlacement at = story::textPlacement(page, withMedia, story::isLongStatus(record.text));
  // builtFor starts as an invalid size, which no real page size equals, so the first call with
  // words builds them.
  if (builtFor != size()) {
    // This deletes the old StoryText too, as a child of the box; words is pointed at the new one a
    // few lines below.
    delete wordsBox;
    wordsBox = new StoryTextBox(at.boxed, this);
    wordsBox->setObjectName(u"storyTextBox"_s);
    auto *box = new QVBoxLayout(wordsBox);
    box->setContentsMargins(int(at.padding), int(at.padding), int(at.padding), int(at.padding));
    words = new StoryText(record.text, at.maxWidth, at.maxHeight, at.fontSize, record.fontStyle,
                          storyAlignmentOf(record.textAlign), wordsBox);
    box->addWidget(words);
    // A child added to a parent that is already visible stays hidden until it is shown.
    wordsBox->show();
    builtFor = size();
  }
  const QRectF room = QRectF(QPointF(0, 0), page).marginsRemoved(at.margin);
  // A box cut down to the room left by the margins makes the text inside it shrink, unless it
  // scrolls.
  QSizeF want = QSizeF(wordsBox->sizeHint()).boundedTo(room.size());
  // In a room from y = 100 to 700, a box 200 high starts at 500 when placed at the bottom and at
  // 300 when centred.
  QPointF topLeft(room.center().x() - want.width() / 2,
                  at.atBottom ? room.bottom() - want.height() : room.center().y() - want.height() / 2);
  wordsBox->setGeometry(QRectF(topLeft, want).toRect());
  wordsBox->raise();
}

void StoryViewer::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  if (mediaView) mediaView->setGeometry(rect());
  shade->setGeometry(rect());
  const int barHeight = topBar->sizeHint().height();
  // A margin of 12 on each side: a page 360 wide gives a bar of 336, and a page narrower than 24
  // gives zero, not a negative width.
  topBar->setGeometry(12, 26, std::max(0, width() - 24), barHeight);
  placeText();
  topBar->raise();
  // Raised after the bar, so the words stay on top where the two overlap.
  if (wordsBox) wordsBox->raise();
}
