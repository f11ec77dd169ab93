/*
 * Draws a person's round avatar, both for the widget and for callers that bring their own painter.
 * All drawing goes through the static paint, which paintEvent calls with the widget's own values.
 * It tries the network photo, then the stored preview, then the initial or fallback text. Decoded
 * preview bytes are kept in one cache for the process, so repaints do not decode the base64 text
 * again.
 */
#include "app/people/user_avatar.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>

#include <cmath>
#include <deque>

#include "app/common/text/display_text.h"
#include "app/common/media/app_network_image.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int previewCacheLimit = 128;

// Both containers hold the same keys: a key enters only after a miss, and eviction removes it from
// both. A hit does not move its key in the order.
struct PreviewCache {
  QHash<QString, std::optional<QByteArray>> entries;  // none: the text did not decode
  std::deque<QString> order;                           // insertion order
  int decodes = 0;
};

// Built at first use and held without a lock, so it belongs to the GUI thread.
PreviewCache &previews() {
  static PreviewCache cache;
  return cache;
}

// Decodes strictly: text that is not base64 gives none instead of whatever Qt salvages.
std::optional<QByteArray> decodeStrict(const QString &text) {
  const auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!result || result.decoded.isEmpty()) return std::nullopt;
  return result.decoded;
}

// The picture drawn to cover `box`, a little above centre as faces are.
void drawCover(QPainter &p, const QRectF &box, const QImage &image) {
  QSizeF drawn = image.size();
  // Scales until the box is full, and the clip cuts the rest. A 60x90 picture in a 60x60 box is 30
  // too tall: centred, y would be -15, but times 0.7 it is -10.5, so 10.5 pixels go at the top and
  // 19.5 at the bottom.
  drawn.scale(box.size(), Qt::KeepAspectRatioByExpanding);
  const double x = box.x() + (box.width() - drawn.width()) / 2;
  const double y = box.y() + (box.height() - drawn.height()) / 2 * (1 - 0.3);
  p.drawImage(QRectF(QPointF(x, y), drawn), image);
}

}  // namespace

UserAvatar::UserAvatar(UserModel user, double radius, QString fallback, QWidget *parent)
    : QWidget(parent), person(std::move(user)), radius(radius), fallback(std::move(fallback)) {
  setFixedSize(sizeHint());
}

// The size depends on the radius alone, so a repaint is enough.
void UserAvatar::setUser(UserModel user) {
  person = std::move(user);
  update();
}

QSize UserAvatar::sizeHint() const {
  const int side = int(std::lround(2 * radius));
  return {side, side};
}

// Turns an ending such as "=s96-c" into "=s256-c". Addresses of other hosts, or with another
// ending, come back unchanged.
QString UserAvatar::sharperPhotoUrl(const QString &url) {
  if (!url.contains(u"googleusercontent.com"_s)) return url;
  static const QRegularExpression suffix(u"=s\\d{2,3}-c$"_s);
  QString out = url;
  const auto match = suffix.match(out);
  if (match.hasMatch()) out.replace(match.capturedStart(), match.capturedLength(), u"=s256-c"_s);
  return out;
}

QString UserAvatar::initialFor(const UserModel &user, const QString &fallback) {
  return user.displayName.isEmpty() ? fallback : initialOf(user.displayName);
}

std::optional<QByteArray> UserAvatar::previewBytes(const QString &uid, const QString &previewBase64) {
  const QString text = previewBase64.trimmed();
  if (text.isEmpty()) return std::nullopt;
  // The text enters the key as hash and length, so a changed preview of the same person gets an
  // entry of its own.
  const QString key = uid + u':' + QString::number(qHash(text), 16) + u':' + QString::number(text.size());
  PreviewCache &cache = previews();
  const auto found = cache.entries.constFind(key);
  if (found != cache.entries.constEnd()) return *found;
  ++cache.decodes;
  const std::optional<QByteArray> bytes = decodeStrict(text);
  if (bytes && cache.entries.size() >= previewCacheLimit && !cache.order.empty()) {
    cache.entries.remove(cache.order.front());
    cache.order.pop_front();
  }
  cache.entries.insert(key, bytes);
  cache.order.push_back(key);
  return bytes;
}

int UserAvatar::previewCacheSize() { return int(previews().entries.size()); }
int UserAvatar::previewDecodeCount() { return previews().decodes; }

void UserAvatar::paint(QPainter &p, const QRect &box, const UserModel &user, const QString &fallback,
                       const QPalette &, QWidget *viewport) {
  // Clip, font, pen and render hints all change below; a list row goes on painting with this
  // painter, so its state must come back.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath circle;
  circle.addEllipse(QRectF(box));
  p.setClipPath(circle);
  const QString photo = sharperPhotoUrl(user.photoURL.value_or(QString()).trimmed());
  std::optional<QImage> picture;
  if (!photo.isEmpty()) {
    // The fetch may finish after the viewport is gone; the QPointer is null by then, as it is when
    // no viewport was given.
    QPointer<QWidget> target(viewport);
    picture = AppNetworkImage::cachedOrFetch(photo, box.width(), viewport, [target] {
      if (target) target->update();
    });
  }
  if (!picture) {
    if (const auto bytes = previewBytes(user.uid, user.photoPreviewBase64.value_or(QString()))) {
      QImage preview;
      // Valid base64 need not be a picture; if loading fails, the initial is drawn.
      if (preview.loadFromData(*bytes)) picture = preview;
    }
  }
  if (picture && !picture->isNull()) {
    drawCover(p, QRectF(box), *picture);
  } else {
    p.fillPath(circle, QColor(0xFFE3F5FC));
    QFont font = p.font();
    font.setBold(true);
    // The function takes a radius: a box 60 wide gives 30 and 20 pixel text, one 40 wide gives 20
    // and 16 pixel text.
    font.setPixelSize(initialFontSize(box.width() / 2.0));
    p.setFont(font);
    p.setPen(QColor(0xFF006D9C));
    p.drawText(box, Qt::AlignCenter, initialFor(user, fallback));
  }
  p.restore();
}

void UserAvatar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  paint(p, rect(), person, fallback, palette(), this);
}
