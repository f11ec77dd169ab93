#pragma once
// The Flow video inside a post card: a square with the poster, a "Flow" mark and the duration, over
// which the video plays muted and looping while it is the most visible one. FeedAutoplay picks the one
// inline video that may play: the most visible one above 55 %.

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "app/feed/feed_post.h"
#include "kit/notifier.h"
#include "kit/task.h"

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
  // The gradient and the marks over the square: "Flow", the muted speaker while the video shows, and
  // the duration.
  static void paintMarks(QPainter &painter, const QRectF &square, const FeedPost &post, bool playing);
  static void paint(QPainter &painter, const QRectF &square, const FeedPost &post, bool playButton,
                    QWidget *viewport = nullptr);
  // A small dark pill over video: its text after an optional icon.
  static void paintChip(QPainter &painter, const QRectF &box, const QString &icon, const QString &text);
  static QRectF chipRect(const QPointF &corner, const QString &icon, const QString &text, Qt::Corner anchor);
};

class FeedVideoMarks;
class VideoPicture;
namespace kit {
class Timer;
class VideoPlayer;
}  // namespace kit

// The square that plays the video in place: over a painted card it is transparent until its player is
// ready, then shows the muted, looping video with the marks. It loads a player while more than 5 % of it
// is on screen, plays while it is the FeedAutoplay winner, drops the player 1.5 s after it left the
// screen, counts one view after 2 s of playing, and hands its loaded player to the Flow pager on a tap
// and takes it back when that closes. At most 3 views hold a player at a time.
class FeedInlineVideo : public QWidget {
  Q_OBJECT
 public:
  static constexpr double loadFraction = 0.05;
  static constexpr int maxPrepared = 3;
  static constexpr int dropAfterMs = 1500;
  static constexpr int countViewAfterMs = 2000;
  static constexpr int measureEveryMs = 120;

  explicit FeedInlineVideo(FeedPost post, QWidget *parent = nullptr);
  ~FeedInlineVideo() override;

  // One entry per square: the same post can show in two places, and one of them leaving the screen
  // must not take the other out of the choice.
  QString key() const { return ownKey; }
  const FeedPost &post() const { return video; }
  bool isWinner() const { return winning; }
  bool isReady() const { return ready; }
  bool isOpeningFlow() const { return openingFlow; }
  bool hasCountedView() const { return viewCounted; }
  kit::VideoPlayer *player() const { return controller.get(); }
  double visibleFraction() const { return visible; }
  // Whether it may load and play now: not while Flow is open from it, nor during a call, nor with the
  // data saver set to never load media by themselves.
  bool allowed() const;

  // The part of the square on screen, as its host measures it.
  void setVisibleFraction(double fraction);
  // Measures its own part on screen every 120 ms while shown (a card outside the feed list).
  void setMeasuresItself(bool on);
  // The part of the square inside every ancestor's bounds; 0 while hidden.
  double measureVisibleFraction() const;

  // Opens the Flow pager on the video, handing it the loaded player; back from it, takes the player
  // back. Nothing while it is already opening.
  kit::Task<void> openInFlow();
  // Opens the Flow pager on the post's video, with nothing to hand over.
  static void openFlow(QWidget *context, const FeedPost &post);
  // How many views hold a player.
  static int preparedCount();
  static void forgetRecords();  // tests

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return width; }
  QSize sizeHint() const override { return {320, 320}; }

 signals:
  void flowOpened(const QString &videoId);
  // It took or lost a player.
  void playerChanged();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  kit::Task<void> prepare();
  void start();
  void play();
  void countViewAfterAWhile();
  void onWinnerChanged();
  void onCallChanged();
  void dropController();
  void takePlayer(std::unique_ptr<kit::VideoPlayer> player);
  void showVideo(bool on);
  static void evictFor(const FeedInlineVideo *incoming);

  FeedPost video;
  QString ownKey;
  std::unique_ptr<kit::VideoPlayer> controller;
  bool ready = false;
  bool winning = false;
  bool openingFlow = false;
  bool viewCounted = false;
  bool selfMeasured = false;
  double visible = 0;
  QObject focusToken;
  kit::Timer *dropTimer = nullptr;
  kit::Timer *viewTimer = nullptr;
  kit::Timer *measureTimer = nullptr;
  VideoPicture *picture = nullptr;
  FeedVideoMarks *marks = nullptr;
  bool watchingSaver = false;
};
