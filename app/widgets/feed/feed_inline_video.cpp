/*
 * Chooses which inline video may play and paints the video square of a post. Each FeedInlineVideo
 * passes its visible fraction to FeedAutoplay::report(), which keeps one list for the whole
 * process and publishes the best key through winner(); every widget listens there and compares
 * that key with its own. Painting goes through the static FeedVideoPoster, which needs no widget.
 * The shared list and notifier have no locking, so all of this belongs on the GUI thread.
 */
#include "app/widgets/feed/feed_inline_video.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

#include "app/services/destinations.h"
#include "app/widgets/app_network_image.h"
#include "kit/task.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

namespace {

// Visible fractions above 0, in the order keys first reported.
QList<QPair<QString, double>> &feedVisibleVideos() {
  static QList<QPair<QString, double>> v;
  return v;
}

// Keeps the largest centred part that matches the box's proportions. A 1080x1920 poster for a
// square box keeps 1080x1080, starting at y = 420.
QImage feedVideoCover(const QImage &image, const QSizeF &box) {
  if (image.isNull() || box.isEmpty()) return image;
  const qreal ratio = box.width() / box.height();
  QSizeF take = image.size();
  if (take.width() / take.height() > ratio) take.setWidth(take.height() * ratio);
  else take.setHeight(take.width() / ratio);
  return image.copy(QRect(int((image.width() - take.width()) / 2), int((image.height() - take.height()) / 2),
                          int(take.width()), int(take.height())));
}

QFont feedChipFont() {
  QFont f = kit::theme().font(kit::theme().text.labelMedium);
  f.setPixelSize(12);
  return f;
}

}  // namespace

void FeedAutoplay::report(const QString &key, double fraction) {
  auto &visible = feedVisibleVideos();
  // A known key is updated in place and so keeps its rank in the list. One that dropped to 0 and
  // comes back joins at the end, which matters for ties.
  auto it = std::find_if(visible.begin(), visible.end(), [&](const auto &e) { return e.first == key; });
  if (fraction > 0) {
    if (it == visible.end()) visible.push_back({key, fraction});
    else it->second = fraction;
  } else if (it != visible.end()) {
    visible.erase(it);
  }
  std::optional<QString> best;
  // Starting from the threshold with a strict comparison means exactly 0.55 doesn't win, and of
  // two equal fractions the earlier entry does. With A at 0.6, B at 0.8 and C at 0.5 the winner is
  // B; once B reports 0 it is A.
  double top = winningFraction;
  for (const auto &e : visible) {
    if (e.second > top) {
      top = e.second;
      best = e.first;
    }
  }
  winner().setValue(best);
}

kit::ValueNotifier<std::optional<QString>> &FeedAutoplay::winner() {
  // Allocated once and never deleted, so widgets destroyed late in shutdown can still report to
  // it.
  static auto *w = new kit::ValueNotifier<std::optional<QString>>();
  return *w;
}

void FeedAutoplay::reset() {
  feedVisibleVideos().clear();
  winner().setValue(std::nullopt);
}

QString FeedVideoPoster::formatDuration(qint64 ms) {
  if (ms < 1) return {};
  // Rounds to the nearest second before splitting, so 59,600 ms gives "1:00" and not "0:60". 400
  // ms gives "0:00", and 3,723,000 ms gives "1:02:03".
  const qint64 total = std::llround(double(ms) / 1000.0);
  const qint64 h = total / 3600, m = (total % 3600) / 60, s = total % 60;
  const auto two = [](qint64 v) { return QString::number(v).rightJustified(2, u'0'); };
  if (h == 0) return QString::number(m) + u':' + two(s);
  return QString::number(h) + u':' + two(m) + u':' + two(s);
}

QRectF FeedVideoPoster::chipRect(const QPointF &corner, const QString &icon, const QString &text, Qt::Corner anchor) {
  const QFontMetricsF m(feedChipFont());
  // Eight pixels of padding on each side, 16 for an icon and a gap of 4 when there is both icon
  // and text. With an icon and text 30 px wide that makes 66. paintChip() repeats these steps, so
  // the two must change together, font included.
  const qreal w = 16 + (icon.isEmpty() ? 0 : 16) + (icon.isEmpty() || text.isEmpty() ? 0 : 4) + m.horizontalAdvance(text);
  const qreal h = 24;
  const bool right = anchor == Qt::TopRightCorner || anchor == Qt::BottomRightCorner;
  const bool bottom = anchor == Qt::BottomLeftCorner || anchor == Qt::BottomRightCorner;
  // The corner is the point the pill touches; for right or bottom anchors the box extends back
  // from it.
  return QRectF(right ? corner.x() - w : corner.x(), bottom ? corner.y() - h : corner.y(), w, h);
}

void FeedVideoPoster::paintChip(QPainter &p, const QRectF &box, const QString &icon, const QString &text) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 255, 255, 46), 1));
  p.setBrush(QColor(0, 0, 0, 140));
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), box.height() / 2, box.height() / 2);
  p.setPen(Qt::white);
  qreal x = box.left() + 8;
  if (!icon.isEmpty()) {
    p.setFont(kit::Icons::font(16));
    p.drawText(QRectF(x, box.top(), 16, box.height()), Qt::AlignCenter, kit::Icons::glyph(icon));
    // Icon width plus gap, as counted in chipRect().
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
  // The dark ground goes down first, so a post without a poster, or with one still loading, shows
  // a plain square under the marks.
  p.fillRect(sq, QColor(0xFF0B141A));
  if (!post.videoPosterUrl.isEmpty()) {
    QPointer<QWidget> target(viewport);
    const auto poster = AppNetworkImage::cachedOrFetch(post.videoPosterUrl, sq.width(), viewport, [target] {
      if (target) target->update();
    });
    if (poster && !poster->isNull()) p.drawImage(sq, feedVideoCover(*poster, sq.size()));
  }
  // Darkens only the lower half, from clear at the centre to its strongest at the bottom edge, so
  // that the white duration stands out on a bright poster.
  QLinearGradient shade(QPointF(0, sq.center().y()), QPointF(0, sq.bottom()));
  shade.setColorAt(0, QColor(0, 0, 0, 0));
  shade.setColorAt(1, QColor(0, 0, 0, 150));
  p.fillRect(QRectF(sq.left(), sq.center().y(), sq.width(), sq.height() / 2), shade);
  if (playButton) {
    const QRectF disc(sq.center().x() - 28, sq.center().y() - 28, 56, 56);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawEllipse(disc);
    p.setPen(Qt::white);
    p.setFont(kit::Icons::font(34));
    p.drawText(disc, Qt::AlignCenter, kit::Icons::glyph(QStringLiteral("play_arrow")));
  }
  const QString flow = QStringLiteral("Flow");
  paintChip(p, chipRect(sq.topLeft() + QPointF(10, 10), QStringLiteral("water_drop"), flow, Qt::TopLeftCorner),
            QStringLiteral("water_drop"), flow);
  const QString duration = formatDuration(post.videoDurationMs);
  if (!duration.isEmpty())
    paintChip(p, chipRect(sq.bottomRight() - QPointF(10, 10), {}, duration, Qt::BottomRightCorner), {}, duration);
  p.restore();
}

FeedInlineVideo::FeedInlineVideo(FeedPost post, QWidget *parent) : QWidget(parent), video(std::move(post)) {
  setObjectName(QStringLiteral("FeedInlineVideo"));
  setCursor(Qt::PointingHandCursor);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Layouts ask for heightForWidth() only when the size policy carries this flag; without it the
  // square would not follow the width.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  connect(&FeedAutoplay::winner(), &kit::ChangeNotifier::changed, this, [this] {
    // An empty winner equals no key, so when nothing wins every widget turns its flag off.
    winning = FeedAutoplay::winner().value() == key();
    update();
  });
}

// Withdraws the key, or a destroyed widget would stay in the shared list and could go on winning.
// The key is built from video, which is still alive in the destructor body.
FeedInlineVideo::~FeedInlineVideo() { FeedAutoplay::report(key(), 0); }

void FeedInlineVideo::setVisibleFraction(double fraction) {
  visible = fraction;
  FeedAutoplay::report(key(), fraction);
}

void FeedInlineVideo::openFlow(QWidget *context, const FeedPost &post) {
  // Without a video id, a navigator or a route for the page, the tap opens nothing.
  if (post.videoId.isEmpty()) return;
  kit::Navigator *nav = context ? kit::Navigator::of(context) : nullptr;
  if (!nav) return;
  auto page = Destinations::routeOrRecord(QStringLiteral("FeedInlineVideo.openFlow"), destination::explore,
                                          destination::ExplorePage{post.videoId}, QStringLiteral("ExploreScreen"));
  if (!page) return;
  kit::detach(nav->push(std::move(page)), QStringLiteral("FeedInlineVideo.openFlow"));
}

void FeedInlineVideo::paintEvent(QPaintEvent *) {
  QPainter p(this);
  FeedVideoPoster::paint(p, QRectF(rect()), video, true, this);
}

void FeedInlineVideo::mouseReleaseEvent(QMouseEvent *event) {
  // Releasing outside the square cancels the tap. The signal goes out before openFlow(), so
  // listeners hear of a tap even when no page opens.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit flowOpened(video.videoId);
    openFlow(this, video);
  }
  QWidget::mouseReleaseEvent(event);
}
