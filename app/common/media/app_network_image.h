#pragma once
// A picture from a web address, decoded no larger than the box it is shown in and kept in a memory
// cache that every picture of the process shares.

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

enum class ImageFit { cover, contain, fill };

struct AppNetworkImageOptions {
  ImageFit fit = ImageFit::cover;
  Qt::Alignment alignment = Qt::AlignCenter;
  std::optional<double> width{};   // logical pixels
  std::optional<double> height{};
  std::function<QWidget *(QWidget *parent)> placeholder{};   // while loading
  std::function<QWidget *(QWidget *parent)> errorBuilder{};  // when loading failed
};

class AppNetworkImage : public QWidget {
  Q_OBJECT
 public:
  explicit AppNetworkImage(const QString &url, AppNetworkImageOptions options = {}, QWidget *parent = nullptr);
  ~AppNetworkImage() override;

  // The pixel size the decoded copy is limited to; a side without a value is not limited.
  struct CacheSize {
    std::optional<int> width;
    std::optional<int> height;
    bool operator==(const CacheSize &) const = default;
  };
  static CacheSize cacheSizeFor(std::optional<double> width, std::optional<double> height, double pixelRatio);

  enum class State { loading, loaded, failed };
  State state() const { return current; }
  QImage image() const { return picture; }
  const QString &url() const { return address; }
  CacheSize cacheSize() const { return limit; }
  QWidget *stateView() const { return overlay; }  // the placeholder or the error view, when showing

  QSize sizeHint() const override;

  // Drops every cached picture.
  static void clearCache();
  // For list rows that paint their pictures: the cached picture of `url` at a `side` logical pixels
  // square, else none, and the download started; `onReady` runs (while `context` lives) once it is in.
  static std::optional<QImage> cachedOrFetch(const QString &url, double side, QObject *context,
                                             std::function<void()> onReady);
  // The same for a picture that fills a box: cropped to cover `box` (logical pixels) and scaled to the
  // box at `pixelRatio`, so that painting it only copies pixels. Decoding and scaling run off the UI thread.
  static std::optional<QImage> cachedOrFetchCover(const QString &url, QSizeF box, double pixelRatio, QObject *context,
                                                  std::function<void()> onReady);
  // How many asks of the two above have found their picture not ready: a painting during which this
  // stayed put drew every picture it asked for.
  static quint64 misses();
  // How many downloads have ended, in a picture or in a failure.
  static quint64 arrivals();

 signals:
  void stateChanged();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void settle(const std::optional<QImage> &image);
  void showStateView(const std::function<QWidget *(QWidget *)> &builder);

  QString address;
  AppNetworkImageOptions opts;
  CacheSize limit;
  State current = State::loading;
  QImage picture;
  QWidget *overlay = nullptr;
};
