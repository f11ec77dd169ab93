/*
 * Fetches, decodes, caches and paints the pictures of chat rows, and tells what a point on them
 * hits. Painting drives the loading: paintMediaArea() asks ChatPictures for a picture, request()
 * queues a job, pump() starts it when a slot is free, and fetch() stores the result and emits
 * changed(), after which a repaint finds the image. An entry's state and its decoded image are
 * kept apart, so an image may be evicted while its entry still says loaded; the next request()
 * then fetches it again. The painting and hit-testing functions share overlayButtons(), which
 * keeps buttons and their tap areas in the same place.
 */
#include "app/chat/bubbles/message_bubble_media.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>

#include "app/chat/media/stored_media.h"
#include "app/theme/color_mix.h"
#include "app/common/files/http_get.h"
#include "kit/clock.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Blank values count as missing. Messages with the same path share one entry and one download; the
// id as last resort keeps messages without any address from sharing an empty key.
QString chatMediaKey(const MessageModel &m) {
  const QString path = m.mediaPath.value_or(QString()).trimmed();
  if (!path.isEmpty()) return path;
  const QString url = m.mediaUrl.value_or(QString()).trimmed();
  if (!url.isEmpty()) return url;
  return m.id;
}

// ---------------------------------------------------------------------------------------------------
// The picture cache

ChatPictures &ChatPictures::instance() {
  // Made on first use and never deleted, so it is not torn down with the other statics at exit.
  static ChatPictures *made = new ChatPictures;
  return *made;
}

// Both limits are in kilobytes, because the inserts below give each image's cost as its bytes
// divided by 1024: 48 MB of pictures, 4 MB of previews.
ChatPictures::ChatPictures() : pictures(int(budgetKilobytes)), previews(4 * 1024) {}

namespace {

// The attempt is part of the key, so an image is found only under the attempt its entry currently
// stands at.
QString pictureCacheKey(const QString &key, int attempt) {
  return u"chat-image-"_s + key + u"-"_s + QString::number(attempt);
}

// Decoded no larger than `limit` at the picture's own proportions: a 12-megapixel photo is read at the
// size of its area, never in full.
QImage decodeChatPicture(const QByteArray &bytes, QSize limit) {
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  QSize full = reader.size();
  if (full.isValid() && limit.isValid()) {
    // A picture turned by its orientation tag is read before the turn.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    // The scaled size applies before the turn, so the bound is turned too: a photo stored as
    // 4000x3000 with a 90 degree tag and a limit of 600x800 is read at 800x600 and comes out
    // 600x800.
    const QSize bound = turned ? limit.transposed() : limit;
    // Only ever shrinks. A very long strip could round down to nothing, 10000x5 within 400x300
    // giving 400x0, so each side is held at one pixel or more.
    if (full.width() > bound.width() || full.height() > bound.height())
      reader.setScaledSize(full.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  }
  QImage image = reader.read();
  if (image.isNull()) return {};
  // Converted here, on the worker, to the formats QPainter draws fastest, so that drawing need not
  // convert on each paint.
  if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  return image;
}

}  // namespace

// Cheap to call on each paint: a known key returns its entry unless the image was evicted or the
// area has clearly grown. A failed entry is returned as it is, so repainting a broken picture does
// not download it over and over; only retry() starts it again.
ChatPictures::Entry ChatPictures::request(const QString &key, const QString &url, const QString &path, QSize limit) {
  auto it = entries.find(key);
  if (it != entries.end()) {
    const bool lost = it->state == State::loaded && !pictures.contains(pictureCacheKey(key, it->attempt));
    // The 25 percent margin keeps small width changes from downloading again: a picture decoded
    // for 400 pixels serves up to 500 and is fetched anew from 501.
    const bool bigger = it->state == State::loaded && (limit.width() > it->limit.width() * 1.25 ||
                                                       limit.height() > it->limit.height() * 1.25);
    if (!lost && !bigger) {
      if (it->state == State::loading) {
        // Asked for again: move it to the front of the queue.
        auto at = std::find(order.begin(), order.end(), key);
        // A key that is not in the queue while loading is already being fetched, so there is
        // nothing to move.
        if (at != order.end() && at != order.begin()) {
          order.erase(at);
          order.push_front(key);
        }
      }
      return *it;
    }
    it->state = State::loading;
  } else {
    it = entries.insert(key, Entry{});
  }
  it->limit = limit;
  it->url = url.trimmed();
  it->path = path.trimmed();
  // Without an address there is nothing to queue. The caller learns of the failure from the
  // returned entry, so changed() is not emitted.
  if (it->url.isEmpty() && it->path.isEmpty()) {
    it->state = State::failed;
    return *it;
  }
  waiting.insert(key, Job{key, url.trimmed(), path.trimmed(), limit, it->attempt});
  order.push_front(key);
  pump();
  // Looked up again rather than read through `it`, so the caller gets the entry as it stands after
  // pump() has run.
  return entries.value(key);
}

std::optional<ChatPictures::Entry> ChatPictures::entry(const QString &key) const {
  auto it = entries.constFind(key);
  if (it == entries.cend()) return std::nullopt;
  return *it;
}

QImage ChatPictures::image(const QString &key) const {
  auto it = entries.constFind(key);
  if (it == entries.cend() || it->state != State::loaded) return {};
  // Reading through object() also marks the image as recently used, so the pictures being painted
  // are the last to be evicted.
  const QImage *cached = pictures.object(pictureCacheKey(key, it->attempt));
  return cached ? *cached : QImage();
}

void ChatPictures::retry(const QString &key) {
  auto it = entries.find(key);
  // A second tap finds the entry loading and does nothing, so one failure starts one new attempt.
  if (it == entries.end() || it->state != State::failed) return;
  ++it->attempt;
  it->state = State::loading;
  if (!it->url.isEmpty() || !it->path.isEmpty()) {
    waiting.insert(key, Job{key, it->url, it->path, it->limit, it->attempt});
    order.push_front(key);
    pump();
  }
  emit changed(key);
}

QImage ChatPictures::preview(const MessageModel &m) {
  const QString base64 = m.mediaPreviewBase64.value_or(QString()).trimmed();
  if (base64.isEmpty()) return {};
  // The hash of the text is in the key, so a message whose preview changes is decoded afresh
  // instead of showing the old one.
  const QString key = m.id + u"|"_s + QString::number(qHash(base64));
  if (const QImage *cached = previews.object(key)) return *cached;
  QImage image;
  const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (decoded) image = QImage::fromData(*decoded);
  // A preview that does not decode is remembered as none.
  previews.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
  return image;
}

// `inFlight` is left alone: running fetches go on and each takes itself off the count when it
// ends. Resetting it here would drive it below zero and let too many downloads start.
void ChatPictures::clear() {
  entries.clear();
  waiting.clear();
  order.clear();
  pictures.clear();
  previews.clear();
}

// Full pictures and thumbnails only; the inline previews have their own cache and are not counted.
qint64 ChatPictures::cachedBytes() const { return qint64(pictures.totalCost()) * 1024; }

void ChatPictures::pump() {
  while (inFlight < maxInFlight && !order.empty()) {
    const QString key = order.front();
    order.pop_front();
    auto job = waiting.find(key);
    // A key without a job is skipped and takes up no slot.
    if (job == waiting.end()) continue;
    // Copied out before the erase, which invalidates the iterator.
    Job next = *job;
    waiting.erase(job);
    // The slot is taken before the fetch starts, so the loop condition already counts it; fetch()
    // gives it back.
    ++inFlight;
    kit::detach(fetch(std::move(next)), u"ChatPictures.fetch"_s);
  }
}

// The job is taken by value so that it lives in the coroutine's frame across the awaits. A stored
// path is resolved to an address only when the job has no URL.
kit::Task<void> ChatPictures::fetch(Job job) {
  QImage decoded;
  try {
    QString url = job.url;
    if (url.isEmpty() && !job.path.isEmpty()) {
      auto resolving = storedMediaUrl(job.path);
      url = (co_await resolving).trimmed();
    }
    if (!url.isEmpty()) {
      auto getting = httpGet(QUrl(url), 30s);
      HttpGetResult reply = co_await getting;
      if (reply.status >= 200 && reply.status < 300 && !reply.body.isEmpty()) {
        const QByteArray bytes = std::move(reply.body);
        const QSize limit = job.limit;
        // The worker gets its own copies of the bytes and the limit and touches none of the
        // cache's members, which have no lock.
        QFuture<QImage> decoding = QtConcurrent::run([bytes, limit] { return decodeChatPicture(bytes, limit); });
        co_await qCoro(decoding).waitForFinished();
        decoded = decoding.result();
      }
    }
  } catch (...) {
    decoded = QImage();  // an unresolvable path or a failed download is a broken picture, nothing to record
  }
  --inFlight;
  // Found anew because the hash may have changed during the awaits. The result is dropped when
  // clear() removed the entry, a retry moved it to another attempt, or it is no longer loading.
  auto it = entries.find(job.key);
  if (it != entries.end() && it->attempt == job.attempt && it->state == State::loading) {
    if (decoded.isNull()) {
      it->state = State::failed;
    } else {
      it->state = State::loaded;
      it->limit = job.limit;
      // Worked out before the image is moved away. An 800x600 picture at 4 bytes a pixel costs
      // 1875, so about 26 of them fit the budget.
      const qsizetype cost = std::max<qsizetype>(1, decoded.sizeInBytes() / 1024);
      pictures.insert(pictureCacheKey(job.key, job.attempt), new QImage(std::move(decoded)), cost);
    }
    // Comes after the state and the image are stored, since a listener may repaint at once and
    // read both.
    emit changed(job.key);
  }
  // Runs for dropped results too, as the slot is free either way.
  pump();
}

// ---------------------------------------------------------------------------------------------------
// Painting

namespace BubbleMedia {
namespace {

QFont mediaFont(int pixels, int weight = 400) {
  QFont f = kit::theme().font(kit::theme().text.bodyMedium);
  f.setPixelSize(pixels);
  f.setWeight(QFont::Weight(weight));
  return f;
}

// The prefix keeps a video's thumbnail apart from an entry under the media key itself.
QString thumbKey(const MessageModel &m) { return u"thumb:"_s + chatMediaKey(m); }

// Rounded up so the decoded picture is not short of the area: 272.5 wide at a ratio of 1.5 gives
// 409.
QSize deviceLimit(QPainter &p, const QRectF &area) {
  const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  return QSize(int(std::ceil(area.width() * ratio)), int(std::ceil(area.height() * ratio)));
}

// With `fill` the image covers the area and overhangs it, relying on the caller's clip: 400x300 in
// a 200x200 area is drawn about 267x200. Without it the image fits inside, at 200x150.
void drawFitted(QPainter &p, const QRectF &area, const QImage &image, bool fill) {
  const QSizeF s = QSizeF(image.size()).scaled(area.size(), fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
  const QRectF r(area.center() - QPointF(s.width() / 2, s.height() / 2), s);
  p.drawImage(r, image);
}

void drawSpinner(QPainter &p, const QPointF &centre, const QColor &colour) {
  p.save();
  p.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // The angle comes from the clock, one turn in 1440 ms, so no state is kept; the spinner moves
  // only as the area is repainted. Arc angles are in sixteenths of a degree, and the minus sign
  // turns it clockwise.
  const int turn = int(QDateTime::currentMSecsSinceEpoch() / 4 % 360);
  p.drawArc(QRectF(centre - QPointF(12, 12), QSizeF(24, 24)), -turn * 16, 270 * 16);
  p.restore();
}

void drawIcon(QPainter &p, const QRectF &r, const QString &name, const QColor &colour, int size) {
  p.setFont(kit::Icons::font(size));
  p.setPen(colour);
  p.drawText(r, Qt::AlignCenter, kit::Icons::glyph(name));
}

// The tap target of a picture or video that waits for a tap: a darkened cover or a muted fill, a disc
// with the icon and the label under it.
void drawTapToLoad(QPainter &p, const QRectF &area, const QImage &cover, const QString &label, const QString &icon) {
  const kit::ColorScheme &c = kit::theme().colors;
  if (!cover.isNull()) {
    drawFitted(p, area, cover, true);
    p.fillRect(area, QColor(0, 0, 0, 90));
  } else {
    p.fillRect(area, c.surfaceVariant);
  }
  const QPointF centre = area.center() - QPointF(0, 10);
  p.setPen(Qt::NoPen);
  p.setBrush(c.surface);
  p.drawEllipse(centre, 22, 22);
  drawIcon(p, QRectF(centre - QPointF(22, 22), QSizeF(44, 44)), icon, c.primary, 26);
  p.setFont(mediaFont(13, 600));
  // White reads on the darkened cover; on the muted fill the theme's own text colour is used.
  p.setPen(cover.isNull() ? c.onSurfaceVariant : QColor(Qt::white));
  p.drawText(QRectF(area.left(), centre.y() + 26, area.width(), 20), Qt::AlignHCenter | Qt::AlignTop, label);
}

void drawBroken(QPainter &p, const QRectF &area, const QString &label, const QString &icon, bool retry) {
  const kit::ColorScheme &c = kit::theme().colors;
  p.fillRect(area, c.surfaceVariant);
  const QPointF centre = area.center() - QPointF(0, retry ? 16 : 8);
  drawIcon(p, QRectF(centre - QPointF(16, 16), QSizeF(32, 32)), icon, c.onSurfaceVariant, 30);
  p.setFont(mediaFont(13, 600));
  p.setPen(c.onSurfaceVariant);
  p.drawText(QRectF(area.left(), centre.y() + 20, area.width(), 18), Qt::AlignHCenter | Qt::AlignTop, label);
  if (retry) {
    p.setPen(c.primary);
    p.drawText(QRectF(area.left(), centre.y() + 38, area.width(), 18), Qt::AlignHCenter | Qt::AlignTop, u"Tap to retry"_s);
  }
}

// Only a drawing: the chip is no tap target of its own, as hitMediaArea() answers with a retry for
// the whole failed picture outside the overlay buttons.
QRectF retryChipRect(const QRectF &area) {
  const QFontMetricsF metrics(mediaFont(12, 700));
  const qreal w = 16 + 4 + metrics.horizontalAdvance(u"Retry"_s) + 20;
  return QRectF(area.right() - buttonInset - w, area.bottom() - buttonInset - 26, w, 26);
}

void drawRetryChip(QPainter &p, const QRectF &area) {
  const QRectF r = retryChipRect(area);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 170));
  p.drawRoundedRect(r, 13, 13);
  drawIcon(p, QRectF(r.left() + 8, r.top(), 16, r.height()), u"refresh"_s, Qt::white, 15);
  p.setFont(mediaFont(12, 700));
  p.setPen(Qt::white);
  p.drawText(r.adjusted(28, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, u"Retry"_s);
}

enum class PictureLook { loading, preview, picture, broken, brokenWithPreview };

// A loaded entry whose image was evicted falls through to the preview or loading look until it has
// been fetched again. Used for painting and for mediaAreaState(), so both agree.
PictureLook pictureLook(const MessageModel &m, const ChatPictures::Entry &e, bool hasPreview, bool hasPicture) {
  (void)m;
  if (e.state == ChatPictures::State::loaded && hasPicture) return PictureLook::picture;
  if (e.state == ChatPictures::State::failed) return hasPreview ? PictureLook::brokenWithPreview : PictureLook::broken;
  return hasPreview ? PictureLook::preview : PictureLook::loading;
}

ChatPictures::Entry requestPicture(const MessageModel &m, QSize limit) {
  return ChatPictures::instance().request(chatMediaKey(m), m.mediaUrl.value_or(QString()),
                                          m.mediaPath.value_or(QString()), limit);
}

}  // namespace

// Depends on the message and the width, not on whether the picture has arrived, so the row keeps
// its height while loading. Without a known ratio 4:3 is used: 280.6 wide gives 280x210.
QSizeF mediaAreaSize(const MessageModel &m, qreal innerWidth) {
  const double ratio = m.mediaAspectRatio().value_or(4.0 / 3.0);
  const qreal w = std::floor(innerWidth);
  return QSizeF(w, std::round(w / ratio));
}

QSizeF audioAreaSize(qreal innerWidth) { return QSizeF(std::min(innerWidth, audioWidth), audioHeight); }

QList<OverlayButton> overlayButtons(const MessageModel &m, const QRectF &area) {
  QList<OverlayButton> buttons;
  const bool video = m.type == MessageType::video;
  // With the area's right edge at 300 the download button spans 264 to 294 and a video's
  // full-screen button 228 to 258.
  qreal right = area.right() - buttonInset;
  auto add = [&](QString icon, QString tip, MessageBubbleHit::Kind kind) {
    buttons << OverlayButton{QRectF(right - buttonSize, area.top() + buttonInset, buttonSize, buttonSize), icon, tip,
                             kind};
    right -= buttonSize + 6;
  };
  // Laid out from the right edge: the download button sits outermost, "Open full screen" before it.
  add(u"download"_s, video ? u"Download video"_s : u"Download photo"_s, MessageBubbleHit::Kind::mediaDownload);
  if (video) add(u"fullscreen"_s, u"Open full screen"_s, MessageBubbleHit::Kind::mediaOpen);
  // Turns the list into left-to-right order on screen.
  std::reverse(buttons.begin(), buttons.end());
  return buttons;
}

void paintMediaArea(QPainter &p, const QRectF &area, const MessageModel &m) {
  p.save();
  QPainterPath clip;
  clip.addRoundedRect(area, cornerRadius, cornerRadius);
  p.setClipPath(clip);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The black shows as bars beside a picture whose proportions differ from the area's.
  p.fillRect(area, Qt::black);
  ChatPictures &cache = ChatPictures::instance();
  const QSize limit = deviceLimit(p, area);
  if (m.type == MessageType::video) {
    const QString thumb = m.mediaThumbUrl.value_or(QString()).trimmed();
    QImage cover;
    if (!thumb.isEmpty()) {
      // The returned state is not looked at: a thumbnail still loading or failed leaves the cover
      // null, and the muted fill is drawn instead.
      cache.request(thumbKey(m), thumb, QString(), limit);
      cover = cache.image(thumbKey(m));
    }
    const QString duration = videoDurationLabel(m.mediaDurationMs);
    drawTapToLoad(p, area, cover, duration.isEmpty() ? u"Play"_s : duration, u"play_arrow"_s);
  } else {
    // Asked for before the image is read, so a request that starts a larger decode shows the
    // preview or spinner in this same paint.
    const ChatPictures::Entry e = requestPicture(m, limit);
    const QImage preview = cache.preview(m);
    const QImage picture = cache.image(chatMediaKey(m));
    switch (pictureLook(m, e, !preview.isNull(), !picture.isNull())) {
      case PictureLook::picture:
        drawFitted(p, area, picture, false);
        break;
      case PictureLook::preview:
        drawFitted(p, area, preview, false);
        break;
      case PictureLook::loading:
        p.fillRect(area, kit::theme().colors.surfaceVariant);
        drawSpinner(p, area.center(), kit::theme().colors.primary);
        break;
      case PictureLook::broken:
        drawBroken(p, area, u"Photo unavailable"_s, u"broken_image"_s, false);
        break;
      case PictureLook::brokenWithPreview:
        drawFitted(p, area, preview, true);
        drawRetryChip(p, area);
        break;
    }
  }
  for (const OverlayButton &b : overlayButtons(m, area)) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawEllipse(b.rect);
    drawIcon(p, b.rect, b.icon, Qt::white, 18);
  }
  p.restore();
}

void paintAudioRow(QPainter &p, const QRectF &area, const MessageModel &m, bool mine) {
  // What shows until the row's player lies over it: the button, the title, an empty track, the length.
  const kit::ColorScheme &c = kit::theme().colors;
  const QColor accent = mine ? c.onPrimaryContainer : c.primary;
  p.save();
  const QRectF disc(area.left() + 4, area.center().y() - 18, 36, 36);
  p.setPen(Qt::NoPen);
  p.setBrush(colorWithAlpha(accent, 0.14));
  p.drawEllipse(disc);
  drawIcon(p, disc, u"play_arrow"_s, accent, 22);
  QString label = m.text.trimmed();
  if (label.isEmpty()) label = u"Voice note"_s;
  const QString time = formatAudioDuration(m.mediaDurationMs.value_or(0));
  const QFont timeFont = mediaFont(12);
  const qreal timeW = QFontMetricsF(timeFont).horizontalAdvance(time) + 4;
  const qreal left = disc.right() + 8;
  // The length is measured first and the title and track get what is left. In a 260 wide area
  // starting at 0, a 30 wide length makes `timeW` 34, so they run from 48 to 220 and the length
  // starts at 224.
  const qreal right = area.right() - timeW - 6;
  const QFont titleFont = mediaFont(14, 800);
  p.setFont(titleFont);
  p.setPen(accent);
  p.drawText(QRectF(left, area.top() + 6, right - left, 20), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(titleFont).elidedText(label, Qt::ElideRight, right - left));
  p.fillRect(QRectF(left, area.top() + 33, right - left, 3), colorWithAlpha(accent, 0.16));
  p.setFont(timeFont);
  p.setPen(colorWithAlpha(accent, 0.78));
  p.drawText(QRectF(right + 4, area.top(), timeW + 2, area.height()), Qt::AlignLeft | Qt::AlignVCenter, time);
  p.restore();
}

std::optional<MessageBubbleHit> hitMediaArea(const QRectF &area, const QPointF &at, const MessageModel &m) {
  if (!area.contains(at)) return std::nullopt;
  MessageBubbleHit hit;
  // Buttons are tested first because they lie over the area, which otherwise takes the tap itself.
  for (const OverlayButton &b : overlayButtons(m, area))
    if (b.rect.contains(at)) {
      hit.kind = b.kind;
      return hit;
    }
  if (m.type == MessageType::video) {
    hit.kind = MessageBubbleHit::Kind::videoPlay;
    return hit;
  }
  // Uses entry(), which only looks, so a hit test never starts a download. A picture not yet asked
  // for counts as one to open.
  const std::optional<ChatPictures::Entry> e = ChatPictures::instance().entry(chatMediaKey(m));
  hit.kind = e && e->state == ChatPictures::State::failed ? MessageBubbleHit::Kind::mediaRetry
                                                          : MessageBubbleHit::Kind::mediaOpen;
  return hit;
}

QString mediaAreaState(const MessageModel &m) {
  if (m.type == MessageType::video) {
    const QString duration = videoDurationLabel(m.mediaDurationMs);
    return duration.isEmpty() ? u"Play"_s : duration;
  }
  ChatPictures &cache = ChatPictures::instance();
  const std::optional<ChatPictures::Entry> e = cache.entry(chatMediaKey(m));
  // Not painted yet, so there is no entry; asking for the state does not create one.
  if (!e) return cache.preview(m).isNull() ? u"Loading photo"_s : u"preview"_s;
  switch (pictureLook(m, *e, !cache.preview(m).isNull(), !cache.image(chatMediaKey(m)).isNull())) {
    case PictureLook::picture:
      return u"picture"_s;
    case PictureLook::preview:
      return u"preview"_s;
    case PictureLook::loading:
      return u"Loading photo"_s;
    case PictureLook::broken:
      return u"Photo unavailable"_s;
    case PictureLook::brokenWithPreview:
      return u"Retry"_s;
  }
  return {};
}

}  // namespace BubbleMedia
