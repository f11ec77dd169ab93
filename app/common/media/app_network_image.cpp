/*
 * Downloads pictures, decodes them on a worker and hands them to widgets and to painters of list
 * rows. An ask first looks in the memory cache under a key made of address and size; on a miss it
 * adds a waiter to the pending map, and only the first waiter of a key starts load(). When load()
 * ends it stores the picture, removes the pending entry and then calls the waiters with the
 * picture or with none. Failures are not cached, so a later ask downloads again.
 */
#include "app/common/media/app_network_image.h"

#include <QBuffer>
#include <QCache>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/common/app_cloud.h"
#include "app/common/files/http_get.h"
#include "cloud/api_client.h"

using namespace std::chrono_literals;

namespace {

constexpr int kCacheKilobytes = 96 * 1024;

// A side without a limit is written as 0, so an address limited to 400 wide ends in "|400x0". The
// limit is part of the key because the cached copy is already scaled down to it.
QString keyOf(const QString &url, const AppNetworkImage::CacheSize &size) {
  return QStringLiteral("%1|%2x%3").arg(url).arg(size.width.value_or(0)).arg(size.height.value_or(0));
}

quint64 &missCount() {
  static quint64 count = 0;
  return count;
}
quint64 &arrivalCount() {
  static quint64 count = 0;
  return count;
}

// A picture to be cut to cover a box once decoded: the box in logical pixels and its device pixel ratio.
struct Cover {
  QSizeF box;
  double ratio = 1;
  bool wanted() const { return !box.isEmpty(); }
};

QCache<QString, QImage> &memoryCache() {
  static QCache<QString, QImage> cache(kCacheKilobytes);
  return cache;
}

// Pictures on their way, so that every view of one address and size shares one download.
using Waiter = std::function<void(const std::optional<QImage> &)>;
// An entry exists exactly as long as its download runs: the first ask creates it and load() takes
// it out.
QHash<QString, std::vector<Waiter>> &pending() {
  static QHash<QString, std::vector<Waiter>> map;
  return map;
}

// Gives none when the bytes are not a readable picture. The limit is passed to the reader before
// reading, so a format that can scale while decoding need not build the full picture first.
std::optional<QImage> decode(const QByteArray &bytes, const AppNetworkImage::CacheSize &limit) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QSize full = reader.size();
  if (full.isValid() && (limit.width || limit.height)) {
    QSize scaled = full;
    // With one side limited the other follows the proportions: 3000x4000 limited to 400 wide
    // becomes 400x533. One-sided limits never enlarge, and max(1, ...) keeps a very thin picture
    // from rounding to a zero side.
    if (limit.width && limit.height)
      scaled = QSize(*limit.width, *limit.height);
    else if (limit.width && *limit.width < full.width())
      scaled = QSize(*limit.width, std::max(1, int(std::lround(double(full.height()) * *limit.width / full.width()))));
    else if (limit.height && *limit.height < full.height())
      scaled = QSize(std::max(1, int(std::lround(double(full.width()) * *limit.height / full.height()))), *limit.height);
    if (scaled != full) reader.setScaledSize(scaled);
  }
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  return image;
}

// The centred part of `image` that covers `box` once scaled, scaled to the box's device pixels.
std::optional<QImage> coverOf(const QImage &image, const Cover &cover) {
  const QSize px = (cover.box * cover.ratio).toSize();
  if (px.isEmpty()) return std::nullopt;
  const qreal aspect = cover.box.width() / cover.box.height();
  QSizeF take = image.size();
  // The wider of the two shapes loses its surplus. For a 100x50 box (aspect 2) a 400x300 picture
  // keeps its full width and a height of 400 / 2 = 200, cut 50 from the top; at ratio 2 that part
  // is then scaled to 200x100.
  if (take.width() / take.height() > aspect) take.setWidth(take.height() * aspect);
  else take.setHeight(take.width() / aspect);
  const QRectF crop((image.width() - take.width()) / 2, (image.height() - take.height()) / 2, take.width(), take.height());
  QImage scaled = image.copy(crop.toRect()).scaled(px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // In the format the screen is painted in, so drawing it never converts.
  scaled = scaled.convertToFormat(scaled.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  // Set last, so that the picture reports the box's logical size while holding the device pixels.
  scaled.setDevicePixelRatio(cover.ratio);
  return scaled;
}

// A picture the cloud's own API serves (a Flow video's poster) is for signed-in readers: the request
// carries the user's token, which no other address is ever sent.
kit::Task<HttpGetResult> fetchPicture(QString url) {
  cloud::ApiClient *api = AppCloud::api();
  const QString base = api ? api->baseUrl() : QString();
  // The slash makes the match end where the base ends; without it a base on port 80 would also
  // match an address on port 8080, and the token would go there.
  if (!base.isEmpty() && url.startsWith(base + u'/')) {
    cloud::ApiDownloadOptions options;
    options.withToken = true;
    options.timeout = 30s;
    auto getting = api->getBytes(url, options);
    const cloud::ApiReply reply = co_await getting;
    co_return HttpGetResult{reply.status, reply.raw};
  }
  auto getting = httpGet(QUrl(url), 30s);
  const HttpGetResult reply = co_await getting;
  co_return reply;
}

// Parameters are taken by value because the coroutine runs on after its caller has returned. Every
// outcome must reach the lines after the try: if the pending entry stayed behind, later asks for
// the key would wait on a download that has already ended.
kit::Task<void> load(QString url, AppNetworkImage::CacheSize limit, QString key, Cover cover = {}) {
  std::optional<QImage> image;
  try {
    auto getting = fetchPicture(url);
    const HttpGetResult reply = co_await getting;
    if (reply.status >= 200 && reply.status < 300 && !reply.body.isEmpty()) {
      // Decoding a photo takes longer than a frame: a worker does it, and the cut of a cover too.
      const QByteArray bytes = reply.body;
      // The worker gets its own copies and touches neither the cache nor the pending map; both are
      // used by the coroutine once the worker has finished.
      QFuture<std::optional<QImage>> decoding = QtConcurrent::run([bytes, limit, cover]() -> std::optional<QImage> {
        std::optional<QImage> decoded = decode(bytes, limit);
        if (decoded && cover.wanted()) return coverOf(*decoded, cover);
        return decoded;
      });
      co_await qCoro(decoding).waitForFinished();
      image = decoding.result();
    }
  } catch (...) {
    // A throw ends like a bad status or an empty body: the waiters are told there is no picture.
    image.reset();
  }
  // The cache owns the new QImage and counts its cost in kilobytes; a picture under 1024 bytes
  // still costs 1. It goes in before the waiters run, so that one which repaints at once finds it.
  if (image) memoryCache().insert(key, new QImage(*image), std::max<qsizetype>(1, image->sizeInBytes() / 1024));
  ++arrivalCount();
  // The entry is taken out before the calls, so a waiter may ask for the same key again without
  // changing the list being walked.
  const std::vector<Waiter> waiters = pending().take(key);
  for (const Waiter &w : waiters) w(image);
}

// The picture under `key` when it is in; otherwise none, and the caller told once it is.
std::optional<QImage> cachedOrStarted(const QString &url, AppNetworkImage::CacheSize limit, const QString &key,
                                      Cover cover, QObject *context, std::function<void()> onReady) {
  if (const QImage *cached = memoryCache().object(key)) return *cached;
  ++missCount();
  // Must be read before pending()[key] below, which creates the entry. The waiter is also added
  // before load() starts, so it is there however soon the load ends.
  const bool first = !pending().contains(key);
  QPointer<QObject> guard(context);
  pending()[key].push_back([guard, onReady](const std::optional<QImage> &image) {
    // A failed load does not call onReady, and neither does an ask whose context is null or
    // destroyed.
    if (guard && image && onReady) onReady();
  });
  if (first) kit::detach(load(url, limit, key, cover), QStringLiteral("AppNetworkImage.load"));
  return std::nullopt;
}

// An infinite, NaN, zero or negative side counts as not given, so it is never rounded into a pixel
// size.
bool known(std::optional<double> side) { return side && std::isfinite(*side) && *side > 0; }

}  // namespace

AppNetworkImage::CacheSize AppNetworkImage::cacheSizeFor(std::optional<double> width, std::optional<double> height,
                                                         double pixelRatio) {
  const bool w = known(width);
  const bool h = known(height);
  // With both sides known only the width is limited, to twice the longer side, which leaves pixels
  // to spare when the picture is cropped to cover. A 100x50 box at ratio 2 gives 2 * 100 * 2 =
  // 400.
  if (w && h) return {int(std::lround(2 * std::max(*width, *height) * pixelRatio)), std::nullopt};
  CacheSize size;
  if (w) size.width = int(std::lround(*width * pixelRatio));
  if (h) size.height = int(std::lround(*height * pixelRatio));
  return size;
}

AppNetworkImage::AppNetworkImage(const QString &url, AppNetworkImageOptions options, QWidget *parent)
    : QWidget(parent), address(url), opts(std::move(options)) {
  if (known(opts.width)) setFixedWidth(int(std::lround(*opts.width)));
  if (known(opts.height)) setFixedHeight(int(std::lround(*opts.height)));
  const QScreen *screen = QGuiApplication::primaryScreen();
  const double ratio = screen ? screen->devicePixelRatio() : 1.0;
  limit = cacheSizeFor(opts.width, opts.height, ratio);

  const QString key = keyOf(url, limit);
  // A cached picture is there from the first paint, with no placeholder and no stateChanged, so a
  // caller has to look at state() after construction. This path and the one below leave misses()
  // as it is.
  if (const QImage *cached = memoryCache().object(key)) {
    picture = *cached;
    current = State::loaded;
    return;
  }
  showStateView(opts.placeholder);
  QPointer<AppNetworkImage> self(this);
  const bool first = !pending().contains(key);
  pending()[key].push_back([self](const std::optional<QImage> &image) {
    // The download may outlive the widget, so the waiter holds a guarded pointer.
    if (self) self->settle(image);
  });
  if (first) kit::detach(load(url, limit, key), QStringLiteral("AppNetworkImage.load"));
}

AppNetworkImage::~AppNetworkImage() = default;

// Downloads under way are not stopped and still put their pictures into the cache when they
// arrive.
void AppNetworkImage::clearCache() { memoryCache().clear(); }

std::optional<QImage> AppNetworkImage::cachedOrFetch(const QString &url, double side, QObject *context,
                                                     std::function<void()> onReady) {
  if (url.isEmpty()) return std::nullopt;
  const QScreen *screen = QGuiApplication::primaryScreen();
  const CacheSize limit = cacheSizeFor(side, side, screen ? screen->devicePixelRatio() : 1.0);
  return cachedOrStarted(url, limit, keyOf(url, limit), {}, context, std::move(onReady));
}

std::optional<QImage> AppNetworkImage::cachedOrFetchCover(const QString &url, QSizeF box, double pixelRatio,
                                                          QObject *context, std::function<void()> onReady) {
  if (url.isEmpty() || box.isEmpty()) return std::nullopt;
  // Decoded as the plain ask for the box's longer side would be, then cut: the same pixels, made once.
  const CacheSize limit = cacheSizeFor(std::max(box.width(), box.height()), std::max(box.width(), box.height()), pixelRatio);
  // The suffix keeps a cut picture apart from the plain one of the same address and limit, and
  // apart from cuts for other boxes or ratios.
  const QString key = keyOf(url, limit) + QStringLiteral("|cover|%1x%2@%3")
                                              .arg(box.width(), 0, 'f', 2)
                                              .arg(box.height(), 0, 'f', 2)
                                              .arg(pixelRatio);
  return cachedOrStarted(url, limit, key, Cover{box, pixelRatio}, context, std::move(onReady));
}

quint64 AppNetworkImage::misses() { return missCount(); }
quint64 AppNetworkImage::arrivals() { return arrivalCount(); }

void AppNetworkImage::settle(const std::optional<QImage> &image) {
  // The placeholder has to go before showStateView() can put the error view in the same pointer.
  // stateChanged comes last, when state, picture and overlay agree.
  delete overlay;
  overlay = nullptr;
  if (image) {
    picture = *image;
    current = State::loaded;
  } else {
    current = State::failed;
    showStateView(opts.errorBuilder);
  }
  update();
  emit stateChanged();
}

void AppNetworkImage::showStateView(const std::function<QWidget *(QWidget *)> &builder) {
  if (!builder) return;
  overlay = builder(this);
  if (!overlay) return;
  // No layout manages the overlay, so it is sized here and again in resizeEvent(). A child added
  // to a widget already on screen stays hidden until show().
  overlay->setGeometry(rect());
  overlay->show();
}

QSize AppNetworkImage::sizeHint() const {
  // Each side falls back on its own: the asked size, else the picture's logical size, else 48
  // while there is no picture.
  const int w = known(opts.width) ? int(std::lround(*opts.width)) : (picture.isNull() ? 48 : int(picture.deviceIndependentSize().width()));
  const int h = known(opts.height) ? int(std::lround(*opts.height)) : (picture.isNull() ? 48 : int(picture.deviceIndependentSize().height()));
  return {w, h};
}

void AppNetworkImage::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  if (overlay) overlay->setGeometry(rect());
}

void AppNetworkImage::paintEvent(QPaintEvent *) {
  if (picture.isNull() || width() <= 0 || height() <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QSizeF box = size();
  QSizeF drawn = picture.size();
  switch (opts.fit) {
    case ImageFit::fill:
      drawn = box;
      break;
    case ImageFit::cover:
      drawn.scale(box, Qt::KeepAspectRatioByExpanding);
      break;
    case ImageFit::contain:
      drawn.scale(box, Qt::KeepAspectRatio);
      break;
  }
  double x = (box.width() - drawn.width()) / 2;
  double y = (box.height() - drawn.height()) / 2;
  // Centring is the default and a flag replaces it on its own axis. A 200x100 picture covering a
  // 100x100 box starts at x = -50; AlignLeft moves it to 0, so only the right half is cut off by
  // the clip.
  if (opts.alignment & Qt::AlignLeft) x = 0;
  if (opts.alignment & Qt::AlignRight) x = box.width() - drawn.width();
  if (opts.alignment & Qt::AlignTop) y = 0;
  if (opts.alignment & Qt::AlignBottom) y = box.height() - drawn.height();
  p.setClipRect(rect());
  p.drawImage(QRectF(QPointF(x, y), drawn), picture);
}
