#pragma once
// The Flow video inside a post card: a square with the poster, a "Flow" mark and the duration; a tap
// opens the Flow pager on that video. FeedAutoplay picks the one inline video that may play: the most
// visible one above 55 %.

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <optional>

#include "app/models/feed_post.h"
#include "kit/notifier.h"

class QPainter;

class FeedAutoplay {
 public:
  FeedAutoplay() = delete;
  static constexpr double winningFraction = 0.55;
  // Records the visible fraction of `key`; 0 or less takes it out of the choice.
  static void report(const QString &key, double fraction);
  // The key of the video that plays, or none.
  static kit::ValueNotifier<std::optional<QString>> &winner();
  static void reset();  // tests
};

class FeedVideoPoster {
 public:
  FeedVideoPoster() = delete;
  // "1:05", "1:02:03"; empty below 1 ms.
  static QString formatDuration(qint64 milliseconds);
  // The square as a row paints it: dark ground, the poster cropped to cover, the gradient and the marks;
  // `playButton` when autoplay is off. A poster not loaded yet repaints `viewport` once it is in.
  static void paint(QPainter &painter, const QRectF &square, const FeedPost &post, bool playButton,
                    QWidget *viewport = nullptr);
  // A small dark pill over video: its text after an optional icon.
  static void paintChip(QPainter &painter, const QRectF &box, const QString &icon, const QString &text);
  static QRectF chipRect(const QPointF &corner, const QString &icon, const QString &text, Qt::Corner anchor);
};

class FeedInlineVideo : public QWidget {
  Q_OBJECT
 public:
  explicit FeedInlineVideo(FeedPost post, QWidget *parent = nullptr);
  ~FeedInlineVideo() override;

  static QString keyFor(const FeedPost &post) { return QStringLiteral("feed-video-") + post.id; }
  QString key() const { return keyFor(video); }
  bool isWinner() const { return winning; }
  // The part of the square on screen, as the list reports it.
  void setVisibleFraction(double fraction);
  // Opens the Flow pager on the post's video.
  static void openFlow(QWidget *context, const FeedPost &post);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return width; }
  QSize sizeHint() const override { return {320, 320}; }

 signals:
  void flowOpened(const QString &videoId);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  FeedPost video;
  bool winning = false;
  double visible = 0;
};
