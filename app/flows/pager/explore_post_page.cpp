/*
 * Shows one post's pictures in a horizontal pager, with a shade, the author and caption, and a
 * column of buttons laid over them. The constructor builds everything from the post and leaves out
 * the badge, dots and caption when there is nothing for them to show, so later methods test those
 * pointers first. A page change reaches showIndex, which updates the badge and dots. Clicks leave
 * through the callbacks in actions, each of which may be empty. resizeEvent and layoutOverlay
 * place the parts and cut the caption again for the new width.
 */
#include "app/flows/pager/explore_post_page.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

#include "app/common/media/app_network_image.h"
#include "app/common/text/text_lines.h"
#include "app/feed/feed_markup.h"
#include "app/flows/flow_author_bar.h"
#include "app/flows/pager/flow_side_rail.h"
#include "kit/ui/icons.h"
#include "kit/ui/page_view.h"

using namespace Qt::StringLiterals;

namespace {

// Below the screen's close button, which takes the top-right corner.
void placeBadge(QLabel *badge, int pageWidth) { badge->move(pageWidth - badge->width() - 12, 12 + 42 + 8); }

const QColor dotBlue(0xFF006D9C);

// One picture, contained in the page; Control and the wheel zoom it between 1x and 4x around the
// pointer, and a drag pans it while zoomed (else the drag pages the pictures).
class FlowZoomPicture : public QWidget {
 public:
  FlowZoomPicture(const QString &url, kit::PageView *pager, QWidget *parent) : QWidget(parent), pager(pager) {
    AppNetworkImageOptions o;
    o.fit = ImageFit::contain;
    o.errorBuilder = [](QWidget *p) {
      auto *broken = new QLabel(p);
      broken->setObjectName(u"brokenPicture"_s);
      broken->setAlignment(Qt::AlignCenter);
      kit::Icons::show(broken, u"broken_image"_s, QColor(255, 255, 255, 138), 40);
      return broken;
    };
    image = new AppNetworkImage(url, o, this);
    // The image covers the whole widget, so without this the wheel and drag handlers below would
    // not be the first to get the events.
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void resizeEvent(QResizeEvent *) override { place(); }
  void wheelEvent(QWheelEvent *e) override {
    // Without Control the base class ignores the event, which lets it travel on to the parent.
    if (!(e->modifiers() & Qt::ControlModifier)) return QWidget::wheelEvent(e);
    // One step in multiplies by 1.25 and one step out by 0.8, its inverse, so 1 goes to 1.25 and
    // back to 1.
    const qreal next = std::clamp(zoom * (e->angleDelta().y() > 0 ? 1.25 : 0.8), 1.0, 4.0);
    // Keeps the point under the pointer in place.
    const QPointF at = e->position();
    // With the pointer at 200, no shift and a step from 1 to 1.25, the shift becomes 200 - 200 *
    // 1.25 = -50, and the point that was at 200 lands on -50 + 250 = 200 again. This needs the old
    // zoom, so it comes before the assignment.
    shift = at - (at - shift) * (next / zoom);
    zoom = next;
    place();
    e->accept();
  }
  void mousePressEvent(QMouseEvent *e) override {
    if (zoom <= 1.0) return QWidget::mousePressEvent(e);
    // This is the pointer's place measured from the scaled picture's corner. Moving subtracts it
    // again, so the grabbed spot follows the pointer.
    grabbed = e->position() - shift;
    e->accept();
  }
  void mouseMoveEvent(QMouseEvent *e) override {
    if (zoom <= 1.0) return QWidget::mouseMoveEvent(e);
    shift = e->position() - grabbed;
    place();
    e->accept();
  }

 private:
  void place() {
    // At normal size the picture fills the widget exactly, so what is left of an earlier pan is
    // cleared.
    if (zoom <= 1.0) {
      zoom = 1.0;
      shift = {};
    }
    const QSizeF big = QSizeF(size()) * zoom;
    // The picture may not be pulled away from an edge: 400 wide at zoom 2 it is 800 wide, and the
    // shift stays between -400 and 0. As zoom is at least 1 here, the lower bound never exceeds
    // the upper.
    shift.setX(std::clamp(shift.x(), width() - big.width(), 0.0));
    shift.setY(std::clamp(shift.y(), height() - big.height(), 0.0));
    image->setGeometry(QRectF(shift, big).toRect());
    // A zoomed picture is panned, not paged away.
    if (pager) pager->setInteractive(zoom <= 1.0);
  }
  kit::PageView *pager;
  AppNetworkImage *image;
  qreal zoom = 1.0;
  // The scaled picture's top-left corner in widget coordinates, zero or negative after place.
  QPointF shift;
  QPointF grabbed;
};

// One dot per picture; the current one wider and brand blue, the change animated over 180 ms.
class FlowPositionDots : public QWidget {
 public:
  FlowPositionDots(int count, int current, QWidget *parent) : QWidget(parent), count(count), at(current) {
    setObjectName(u"flowPostDots"_s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(8);
    // At rest one dot is 18 wide and the others 6, each followed by a gap of 6, which takes 12 per
    // dot plus 12. Three dots need 48 of the 50 reserved.
    setFixedWidth(count * 12 + 14);
    motion = new QVariantAnimation(this);
    motion->setDuration(180);
    connect(motion, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
      shown = v.toReal();
      update();
    });
    shown = current;
  }
  void setCurrent(int current) {
    if (current == at) return;
    at = current;
    // The new run starts from the value last drawn, so a change in the middle of an animation goes
    // on without a jump.
    motion->stop();
    motion->setStartValue(shown);
    motion->setEndValue(qreal(current));
    motion->start();
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    qreal x = 0;
    for (int i = 0; i < count; ++i) {
      // At shown = 1.25, dot 1 has 0.75 and is 15 wide and blue, while dot 2 has 0.25 and is 9
      // wide and pale. The shares of the two neighbours add up to 1, so the row keeps its length
      // while it moves.
      const qreal near = std::max(0.0, 1.0 - std::abs(shown - i));  // 1 on the current dot
      const qreal w = 6 + 12 * near;
      QColor c = near > 0.5 ? dotBlue : QColor(255, 255, 255, 110);
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawRoundedRect(QRectF(x, 1, w, 6), 3, 3);
      x += w + 6;
    }
  }

 private:
  int count;
  int at;
  // The animated position, a fraction between two dots during a change; at holds the target.
  qreal shown = 0;
  QVariantAnimation *motion;
};

// The dark shade along the bottom that keeps the white texts readable.
class FlowBottomShade : public QWidget {
 public:
  // The shade lies over the lower part of the pictures and must let clicks and drags through to
  // them.
  explicit FlowBottomShade(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0, 0, 0, 0));
    g.setColorAt(1, QColor(0, 0, 0, 150));
    p.fillRect(rect(), g);
  }
};

QLabel *postPositionPill(QWidget *parent) {
  auto *l = new QLabel(parent);
  l->setStyleSheet(u"QLabel { color: white; background: rgba(0, 0, 0, 115); border-radius: 12px; padding: 4px 10px;"
                   " font-weight: 600; }"_s);
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  return l;
}

}  // namespace

ExplorePostPage::ExplorePostPage(FeedPost post, int initialIndex, ExplorePostPageActions acts, QWidget *parent)
    : QWidget(parent), shown(std::move(post)), actions(std::move(acts)) {
  setObjectName(u"explorePostPage"_s);
  const int pictureCount = int(shown.imageUrls.size());
  // An index past the end falls on the last picture. No pictures is a case of its own, since
  // std::clamp must not get an upper bound of -1.
  index = pictureCount == 0 ? 0 : std::clamp(initialIndex, 0, pictureCount - 1);

  pictures = new kit::PageView(Qt::Horizontal, this);
  pictures->setObjectName(u"flowPostPictures"_s);
  for (const QString &url : shown.imageUrls) pictures->addPage(new FlowZoomPicture(url, pictures, nullptr));
  if (pictureCount == 0) {
    // Nothing to page through: the broken-picture mark alone.
    auto *none = new QLabel;
    none->setObjectName(u"brokenPicture"_s);
    none->setAlignment(Qt::AlignCenter);
    kit::Icons::show(none, u"broken_image"_s, QColor(255, 255, 255, 138), 40);
    pictures->addPage(none);
  }
  // The pager is moved before the signal is connected, because the badge and dots do not exist
  // yet. The constructor ends with its own showIndex call.
  pictures->jumpToPage(index);
  pictures->installEventFilter(this);
  connect(pictures, &kit::PageView::pageChanged, this, [this](int at) { showIndex(at); });

  shade = new FlowBottomShade(this);
  if (pictureCount > 1) {
    badge = postPositionPill(this);
    badge->setObjectName(u"flowPostPosition"_s);
  }

  info = new QWidget(this);
  auto *column = new QVBoxLayout(info);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  author = new QWidget(info);
  author->setObjectName(u"flowPostAuthor"_s);
  {
    auto *row = new QHBoxLayout(author);
    row->setContentsMargins(0, 0, 0, 0);
    // A post with a businessId appears under the business's name, one without under the author's.
    // The photo is the author's in both cases.
    FlowAuthor by;
    by.ownerId = shown.authorId;
    by.ownerName = shown.businessId.isEmpty() ? shown.authorName : shown.businessName;
    by.ownerPhotoUrl = shown.authorPhotoUrl;
    by.businessId = shown.businessId;
    by.businessName = shown.businessName;
    row->addWidget(new FlowAuthorBar(by, author));
    row->addStretch(1);
  }
  column->addWidget(author);
  // A text that is blank once its markup is removed gets no caption at all.
  const QString plain = FeedMarkup::plain(shown.text).trimmed();
  if (!plain.isEmpty()) {
    caption = new QLabel(info);
    caption->setObjectName(u"flowPostCaption"_s);
    caption->setTextFormat(Qt::PlainText);
    caption->setWordWrap(true);
    // The label itself holds the shortened text. Cutting that again after a resize would lose
    // words for good, so each layout starts from this full copy.
    caption->setProperty("fullText", plain);
    caption->setCursor(Qt::PointingHandCursor);
    caption->setStyleSheet(u"QLabel { color: white; }"_s);
    auto *shadow = new QGraphicsDropShadowEffect(caption);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 1);
    shadow->setColor(QColor(0, 0, 0, 160));
    caption->setGraphicsEffect(shadow);
    caption->installEventFilter(this);
    column->addWidget(caption);
  }
  if (pictureCount > 1) {
    dots = new FlowPositionDots(pictureCount, index, info);
    column->addWidget(dots);
  }

  rail = new QWidget(this);
  rail->setObjectName(u"flowPostRail"_s);
  auto *stack = new QVBoxLayout(rail);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(14);
  like = new SideAction(u"favorite_border"_s, u"Like"_s, [this] { if (actions.onLike) actions.onLike(); }, rail);
  like->setObjectName(u"flowPostLike"_s);
  auto *comment = new SideAction(u"chat_bubble_outline"_s, countLabel(shown.commentCount, u"Comment"_s),
                                 [this] { if (actions.onComment) actions.onComment(); }, rail);
  comment->setObjectName(u"flowPostComment"_s);
  auto *share = new SideAction(u"share"_s, u"Share"_s, [this] { if (actions.onShare) actions.onShare(); }, rail);
  share->setObjectName(u"flowPostShare"_s);
  auto *open = new SideAction(u"open_in_full"_s, u"Post"_s, [this] { if (actions.onOpen) actions.onOpen(); }, rail);
  open->setObjectName(u"flowPostOpen"_s);
  for (SideAction *a : {like, comment, share, open}) stack->addWidget(a);
  // The page starts as not liked, with the post's own count, until setLikeState is called with
  // something else.
  setLikeState(false, shown.likeCount);
  showIndex(index);
}

QString ExplorePostPage::countLabel(qint64 count, const QString &word) {
  // Zero and negative counts show the word: 0 gives "Comment", 12 gives "12".
  return count < 1 ? word : QString::number(count);
}

void ExplorePostPage::setLikeState(bool liked, qint64 likeCount) {
  like->setIcon(liked ? u"favorite"_s : u"favorite_border"_s);
  // The count is shown as given; nothing is added or taken away for liked.
  like->setLabel(countLabel(likeCount, u"Like"_s));
  like->setProperty("liked", liked);
}

void ExplorePostPage::showIndex(int at) {
  index = at;
  const int count = int(shown.imageUrls.size());
  if (badge) {
    // The second of five pictures reads "2/5". The badge is sized and placed again because a
    // longer text has to grow leftwards from the right edge.
    badge->setText(QString::number(index + 1) + u'/' + QString::number(count));
    badge->adjustSize();
    placeBadge(badge, width());
  }
  // The cast holds because the constructor stores nothing but a FlowPositionDots in dots.
  if (dots) static_cast<FlowPositionDots *>(dots)->setCurrent(index);
}

bool ExplorePostPage::eventFilter(QObject *watched, QEvent *event) {
  if (watched == pictures && event->type() == QEvent::MouseButtonDblClick) {
    if (actions.onDoubleTap) actions.onDoubleTap();
    // Ending the event here keeps it from climbing on to mouseDoubleClickEvent, which would call
    // onDoubleTap a second time.
    return true;
  }
  if (watched == caption && event->type() == QEvent::MouseButtonRelease) {
    if (actions.onOpen) actions.onOpen();
    return true;
  }
  // The press is taken as well, so it does not pass through the caption to the widgets behind it.
  if (watched == caption && event->type() == QEvent::MouseButtonPress) return true;
  return QWidget::eventFilter(watched, event);
}

void ExplorePostPage::mouseDoubleClickEvent(QMouseEvent *event) {
  // Double clicks that an overlay such as the author row ignores come up to the page and count as
  // well.
  event->accept();
  if (actions.onDoubleTap) actions.onDoubleTap();
}

void ExplorePostPage::resizeEvent(QResizeEvent *) {
  pictures->setGeometry(rect());
  const int shadeHeight = std::min(height(), 260);
  shade->setGeometry(0, height() - shadeHeight, width(), shadeHeight);
  layoutOverlay();
}

void ExplorePostPage::layoutOverlay() {
  // The rail is sized first because the width left for the texts depends on it.
  rail->adjustSize();
  rail->move(width() - rail->width() - 12, height() - rail->height() - flowRailBottom);
  // On a page 400 wide with a rail of 48, and a clearance of no more than 72, the texts get 400 -
  // 16 - 72 = 312.
  const int infoWidth = std::max(0, width() - 16 - std::max(rail->width() + 24, flowPostButtonClearance));
  if (caption) {
    const QStringList lines = elidedLines(caption->property("fullText").toString(), caption->font(), infoWidth, 4);
    caption->setText(lines.join(u'\n'));
  }
  // The width is fixed before adjustSize works out the height, and the height is needed to place
  // the block. Its bottom stays 24 above the page's, so a longer caption grows upwards.
  info->setFixedWidth(infoWidth);
  info->adjustSize();
  info->move(16, height() - info->height() - 24);
  if (badge) placeBadge(badge, width());
  // The order of these calls is the stacking order: the shade over the pictures, the texts over
  // the shade, then the rail and the badge.
  shade->raise();
  info->raise();
  rail->raise();
  if (badge) badge->raise();
}

void ExplorePostPage::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // Contained pictures seldom match the page's shape, and this black is the ground behind them.
  p.fillRect(rect(), Qt::black);
}
