/*
 * Measures and paints a link preview, and wraps it in a widget that opens the link.
 * FeedLinkPreviewLook does the layout in its constructor, for one fixed width, and paint() walks
 * down the same offsets, so a change of spacing has to be made in both. FeedLinkPreviewCard builds
 * a new look whenever it needs a height, paints or takes a tap, so it holds no layout that could
 * go stale.
 */
#include "app/feed/cards/feed_link_preview_card.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>

#include "app/common/text/text_lines.h"
#include "app/common/media/app_network_image.h"
#include "app/feed/feed_layout.h"
#include "app/feed/cards/feed_text.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

namespace {

constexpr qreal linkPad = 12;

QFont feedLinkFont(qreal px, int weight = 400) {
  QFont f = kit::theme().font(kit::theme().text.bodyMedium);
  f.setPixelSize(int(px));
  f.setWeight(QFont::Weight(weight));
  return f;
}

// The part of `image` that covers `box` when scaled, centred: drawn straight from the decoded picture
// with no copy, as rows paint on every frame.
QRectF feedLinkCover(const QImage &image, const QSizeF &box) {
  // With no picture or an empty box there is no ratio to work with, so the full picture rectangle
  // comes back and the divisions below are skipped.
  if (image.isNull() || box.isEmpty()) return QRectF(image.rect());
  const qreal ratio = box.width() / box.height();
  QSizeF take = image.size();
  // A picture wider than the box loses its sides, otherwise its top and bottom. A 1000 by 1000
  // picture for a 1.91:1 box keeps the full width and a height of 1000 / 1.91 = 523.6, starting
  // 238.2 down.
  if (take.width() / take.height() > ratio) take.setWidth(take.height() * ratio);
  else take.setHeight(take.width() / ratio);
  return QRectF((image.width() - take.width()) / 2, (image.height() - take.height()) / 2, take.width(), take.height());
}

}  // namespace

FeedLinkPreviewLook::FeedLinkPreviewLook(const FeedLinkPreview &preview, qreal width) : link(preview), w(width) {
  qreal y = 0;
  if (!link.imageUrl.isEmpty()) {
    imageH = w / 1.91;
    y = imageH;
  }
  // The padding, the 18 px site line and the 4 px under it, the same 12 + 22 that paint() steps
  // over. At width 360 with a picture the title starts at 188.5 + 34 = 222.5.
  y += linkPad + 18 + 4;
  title = elidedLines(titleShown(), feedLinkFont(15, 700), w - 2 * linkPad, 2);
  y += title.size() * QFontMetricsF(feedLinkFont(15, 700)).lineSpacing();
  description = elidedLines(link.description, feedLinkFont(13), w - 2 * linkPad, 2);
  if (!description.isEmpty()) y += 4 + description.size() * QFontMetricsF(feedLinkFont(13)).lineSpacing();
  h = y + linkPad;
}

QString FeedLinkPreviewLook::titleShown() const { return link.title.isEmpty() ? link.host() : link.title; }
QString FeedLinkPreviewLook::siteShown() const { return link.siteName.isEmpty() ? link.host() : link.siteName; }
QString FeedLinkPreviewLook::accessibleName() const {
  return QStringLiteral("Link preview: ") + titleShown() + QStringLiteral(", ") + link.host();
}

// Strict parsing plus a scheme and a host: text without a scheme can still parse as a relative
// address, and would have nothing to open.
bool FeedLinkPreviewLook::tappable() const {
  const QUrl url(link.url, QUrl::StrictMode);
  return url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty();
}

void FeedLinkPreviewLook::paint(QPainter &p, const QPointF &topLeft, bool dark, QWidget *viewport) const {
  const FeedTones tones = FeedTones::of(dark);
  p.save();
  p.translate(topLeft);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(0, 0, w, h);
  QPainterPath shape;
  shape.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
  QColor fill = tones.accent;
  fill.setAlphaF(dark ? 0.10f : 0.06f);
  p.fillPath(shape, fill);
  QColor edge = tones.accent;
  edge.setAlphaF(0.22f);
  p.setPen(QPen(edge, 1));
  p.drawPath(shape);
  p.setClipPath(shape);
  if (imageH > 0) {
    // The picture may arrive after the widget is gone, so the callback holds a guarded pointer and
    // repaints only what still exists.
    QPointer<QWidget> target(viewport);
    const auto picture = AppNetworkImage::cachedOrFetch(link.imageUrl, w, viewport, [target] {
      if (target) target->update();
    });
    if (picture && !picture->isNull()) p.drawImage(QRectF(0, 0, w, imageH), *picture, feedLinkCover(*picture, QSizeF(w, imageH)));
  }
  qreal y = imageH + linkPad;
  p.setFont(kit::Icons::font(16));
  p.setPen(tones.muted);
  p.drawText(QRectF(linkPad, y, 18, 18), Qt::AlignCenter, kit::Icons::glyph(QStringLiteral("link")));
  p.setFont(feedLinkFont(12, 600));
  p.drawText(QRectF(linkPad + 22, y, w - 2 * linkPad - 22, 18), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(p.font()).elidedText(siteShown(), Qt::ElideRight, w - 2 * linkPad - 22));
  y += 22;
  p.setFont(feedLinkFont(15, 700));
  p.setPen(tones.text);
  qreal lh = QFontMetricsF(p.font()).lineSpacing();
  for (const QString &l : title) {
    p.drawText(QRectF(linkPad, y, w - 2 * linkPad, lh), Qt::AlignLeft | Qt::AlignVCenter, l);
    y += lh;
  }
  if (!description.isEmpty()) {
    y += 4;
    p.setFont(feedLinkFont(13));
    p.setPen(tones.muted);
    lh = QFontMetricsF(p.font()).lineSpacing();
    for (const QString &l : description) {
      p.drawText(QRectF(linkPad, y, w - 2 * linkPad, lh), Qt::AlignLeft | Qt::AlignVCenter, l);
      y += lh;
    }
  }
  p.restore();
}

FeedLinkPreviewCard::FeedLinkPreviewCard(FeedLinkPreview preview, QWidget *parent)
    : QWidget(parent), link(std::move(preview)) {
  setObjectName(QStringLiteral("FeedLinkPreviewCard"));
  // Neither the spoken name nor the tap rule depends on the width, so 360 merely satisfies the
  // constructor.
  const FeedLinkPreviewLook l(link, 360);
  setAccessibleName(l.accessibleName());
  if (l.tappable()) setCursor(Qt::PointingHandCursor);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int FeedLinkPreviewCard::heightForWidth(int width) const {
  return int(std::ceil(FeedLinkPreviewLook(link, width).height()));
}

void FeedLinkPreviewCard::paintEvent(QPaintEvent *) {
  QPainter p(this);
  look().paint(p, {0, 0}, kit::theme().isDark(), this);
}

void FeedLinkPreviewCard::mouseReleaseEvent(QMouseEvent *event) {
  // The release must still be inside the card, so dragging off it before letting go cancels the
  // tap.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && look().tappable()) {
    emit opened(link.url);
    kit::detach(confirmThenOpenExternal(this, link.url), QStringLiteral("FeedLinkPreviewCard.open"));
  }
  QWidget::mouseReleaseEvent(event);
}
