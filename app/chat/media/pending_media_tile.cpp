/*
 * Draws a chat's unsent pictures and videos as a row of small tiles and keeps them in step with
 * the process-wide queue. The strip reads its chat's items when built and again whenever the queue
 * names that chat, reusing the tiles whose item is still listed. Each tile listens to its own
 * item's progress and failure, so an advancing upload touches one tile and not the strip. Retry
 * and Remove go to the queue by client id. Thumbnails are cached on the item itself, so repaints
 * do not decode again.
 */
#include "app/chat/media/pending_media_tile.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

// Gives a null image for a video, an empty size or bytes that cannot be decoded; the tile then
// paints a plain surface.
QImage pendingMediaThumbnail(const PendingMedia &item, QSize size) {
  if (item.isVideo || size.isEmpty()) return {};
  // Width in the upper 32 bits, height in the lower, so 240×120 and 120×240 get different keys.
  const quint64 key = (quint64(quint32(size.width())) << 32) | quint32(size.height());
  auto &cache = const_cast<PendingMedia &>(item).thumbnails;
  if (auto found = cache.constFind(key); found != cache.constEnd()) return *found;
  // The decoder scales while it reads: a large photo never lands in memory whole.
  QByteArray bytes = item.bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Size and scaling both refer to the picture before its stored rotation is applied: a 4000×3000
  // photo with a quarter turn, asked for at 240×240, is read at 320×240 and returned as 240×320.
  reader.setAutoTransform(true);
  QSize full = reader.size();
  QImage image;
  if (full.isValid() && !full.isEmpty()) {
    reader.setScaledSize(full.scaled(size, Qt::KeepAspectRatioByExpanding));
    image = reader.read();
  } else {
    // A format that cannot tell its size up front is decoded whole and scaled afterwards.
    image = reader.read();
    if (!image.isNull()) image = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  }
  // A null result is stored too, so bytes that fail to decode are tried once per size and not on
  // each repaint.
  cache.insert(key, image);
  return image;
}

// ---------------------------------------------------------------------------------------------------
// The tile

PendingMediaTile::PendingMediaTile(PendingMediaQueue::Item item, QWidget *parent)
    : QWidget(parent), pending(std::move(item)) {
  setObjectName(u"pendingMedia:"_s + pending->clientId);
  setFixedSize(120, 120);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(2);
  column->addStretch();
  spinner = new kit::ProgressRing(this);
  spinner->setDiameter(44);
  spinner->setStrokeWidth(3);
  spinner->setColor(Qt::white);
  column->addWidget(spinner, 0, Qt::AlignCenter);
  retry = new QPushButton(u"⟳ Retry"_s, this);
  retry->setObjectName(u"pendingRetry"_s);
  retry->setStyleSheet(u"QPushButton { background: rgba(255,255,255,0.85); color: #191C1E; border-radius: 14px;"
                       " padding: 4px 10px; font-weight: 600; }"_s);
  column->addWidget(retry, 0, Qt::AlignCenter);
  remove = new QPushButton(u"Remove"_s, this);
  remove->setObjectName(u"pendingRemove"_s);
  remove->setFlat(true);
  remove->setStyleSheet(u"QPushButton { color: white; border: none; padding: 2px 8px; }"_s);
  column->addWidget(remove, 0, Qt::AlignCenter);
  column->addStretch();
  // The queue owns the upload: the buttons reach it, never the screen that queued the item.
  const QString id = pending->clientId;
  connect(retry, &QPushButton::clicked, this, [id] { PendingMediaQueue::instance().retryPending(id); });
  connect(remove, &QPushButton::clicked, this, [id] { PendingMediaQueue::instance().discardPending(id); });
  connect(&pending->progress, &kit::ChangeNotifier::changed, this, &PendingMediaTile::follow);
  connect(&pending->failed, &kit::ChangeNotifier::changed, this, &PendingMediaTile::follow);
  // The notifiers report only later changes, so the starting state is applied here.
  follow();
}

// Failure outranks progress: an upload that stopped at 0.4 reads "failed", not "progress".
QString PendingMediaTile::state() const {
  if (pending->failed.value()) return u"failed"_s;
  return pending->progress.value() <= 0.0 ? u"spinning"_s : u"progress"_s;
}

void PendingMediaTile::follow() {
  const bool failed = pending->failed.value();
  retry->setVisible(failed);
  remove->setVisible(failed);
  spinner->setVisible(!failed && pending->progress.value() <= 0.0);
  const QString kind = pending->isVideo ? u"Video"_s : u"Photo"_s;
  setAccessibleName(failed ? kind + u", not sent"_s
                           : kind + u", sending %1%"_s.arg(qRound(std::clamp(pending->progress.value(), 0.0, 1.0) * 100)));
  // The arc is painted by the tile itself, so new progress shows only after a repaint.
  update();
}

void PendingMediaTile::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath box;
  box.addRoundedRect(QRectF(rect()), 14, 14);
  p.setClipPath(box);
  // Asks for device pixels: at a ratio of 2 the 120×120 tile needs a 240×240 picture.
  const QImage picture = pendingMediaThumbnail(*pending, size() * devicePixelRatioF());
  if (picture.isNull()) {
    p.fillRect(rect(), kit::theme().colors.surfaceVariant);
  } else {
    // Cropped to fill the tile.
    QSizeF shownSize = QSizeF(picture.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    const QRectF target((width() - shownSize.width()) / 2, (height() - shownSize.height()) / 2, shownSize.width(),
                        shownSize.height());
    p.drawImage(target, picture);
  }
  p.fillRect(rect(), QColor(0, 0, 0, 71));  // 28 %
  if (!pending->caption.isEmpty()) {
    p.setPen(Qt::white);
    const QRect line = rect().adjusted(8, height() - 22, -8, -4);
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(pending->caption, Qt::ElideRight, line.width()));
  }
  // Retry and Remove take the middle of a failed tile, so no ring or icon goes there.
  if (pending->failed.value()) return;
  const QPointF c = QRectF(rect()).center();
  const QRectF ring(c.x() - 20, c.y() - 20, 40, 40);
  const double value = pending->progress.value();
  if (value > 0.0) {
    p.setPen(QPen(QColor(255, 255, 255, 60), 3));
    p.drawEllipse(ring);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree from three o'clock, and a negative span runs clockwise:
    // the arc starts at the top, and 0.25 gives -1440. The floor of 0.02 keeps a sliver visible at
    // the very start.
    p.drawArc(ring, 90 * 16, -int(std::clamp(value, 0.02, 1.0) * 360 * 16));
  }
  QFont icon = font();
  icon.setPixelSize(18);
  p.setFont(icon);
  p.setPen(Qt::white);
  p.drawText(ring, Qt::AlignCenter, pending->isVideo ? u"🎥"_s : u"↑"_s);
}

// ---------------------------------------------------------------------------------------------------
// The strip

PendingMediaStrip::PendingMediaStrip(QString chatId, QWidget *parent) : QWidget(parent), chat(std::move(chatId)) {
  setObjectName(u"pendingMediaStrip"_s);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(8, 4, 8, 4);
  scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The row fills the viewport, so its leading stretch can push a few tiles to the right; many
  // tiles make it wider and scrollable.
  scroll->setWidgetResizable(true);
  scroll->setFixedHeight(128);
  scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
  row = new QWidget(scroll);
  rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->setSpacing(6);
  // Own messages sit on the right: so do the unsent ones, the newest last.
  rowLayout->addStretch(1);
  scroll->setWidget(row);
  outer->addWidget(scroll);
  connect(&PendingMediaQueue::instance(), &PendingMediaQueue::pendingChanged, this, [this](const QString &changed) {
    if (changed == chat) sync();
  });
  sync();
}

PendingMediaTile *PendingMediaStrip::tileFor(const QString &clientId) const {
  for (PendingMediaTile *t : shown)
    if (t->item()->clientId == clientId) return t;
  return nullptr;
}

// Matches tiles to items, not to positions, so a tile survives others leaving before it.
void PendingMediaStrip::sync() {
  const QList<PendingMediaQueue::Item> items = PendingMediaQueue::instance().pendingForChat(chat);
  QList<PendingMediaTile *> kept;
  for (PendingMediaTile *t : shown) {
    if (items.contains(t->item())) {
      kept << t;
    } else {
      t->hide();
      t->deleteLater();  // its own Remove button may be what called
    }
  }
  QList<PendingMediaTile *> ordered;
  for (const PendingMediaQueue::Item &item : items) {
    auto found = std::find_if(kept.begin(), kept.end(), [&](PendingMediaTile *t) { return t->item() == item; });
    ordered << (found != kept.end() ? *found : new PendingMediaTile(item, row));
  }
  for (int i = 0; i < ordered.size(); ++i) {
    // Slot 0 is the stretch, so tile i goes to slot 1 + i; taking it out first lets a kept tile
    // change place.
    rowLayout->removeWidget(ordered[i]);
    rowLayout->insertWidget(1 + i, ordered[i]);
    ordered[i]->show();
  }
  // Compared before `shown` is replaced. One item leaving as another arrives keeps the count, and
  // the scroll position stays.
  const bool grew = ordered.size() > shown.size();
  shown = ordered;
  setVisible(!shown.isEmpty());
  // Queued, because the scroll range grows only once the new tiles have been laid out.
  if (grew)
    QMetaObject::invokeMethod(this, [this] { scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum()); },
                              Qt::QueuedConnection);
}
