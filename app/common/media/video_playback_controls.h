#pragma once
// The bar of controls under a video: a progress bar to scrub, play and pause, jumps of 10 seconds, the
// elapsed and total time and the playback speed. The compact form (inside a chat bubble) has no jumps
// and no speed button. It shows nothing until its player is loaded and follows every change of it.

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;
namespace kit {
class VideoPlayer;
}

// A media time: "7:05" below an hour, "1:02:03" from one; a negative time counts as zero.
QString formatMediaDuration(qint64 ms);

// The played, buffered and remaining parts of a video; a press or a drag seeks.
class VideoProgressBar : public QWidget {
  Q_OBJECT
 public:
  explicit VideoProgressBar(QWidget *parent = nullptr);
  void setPlayer(kit::VideoPlayer *player) { shown = player; update(); }
  // The position a press at x (in this widget) seeks to.
  qint64 positionAt(qreal x) const;
  QSize sizeHint() const override { return {200, 16}; }
  QSize minimumSizeHint() const override { return {40, 16}; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;

 private:
  kit::VideoPlayer *shown = nullptr;
};

class VideoPlaybackControls : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 jumpMs = 10'000;

  VideoPlaybackControls(kit::VideoPlayer *controller, bool compact, QWidget *parent = nullptr);
  // Moves the listener to another player (none: shows nothing).
  void setController(kit::VideoPlayer *controller);
  kit::VideoPlayer *controller() const { return shown; }
  bool isCompact() const { return compact; }
  // Runs before the play button starts the video, so that its surface can claim the playback focus.
  void setBeforePlay(std::function<void()> hook) { beforePlay = std::move(hook); }

  // The next speed of the cycle 0.5, 1, 1.5, 2 (then 0.5 again); any other speed goes to 0.5.
  static double nextSpeed(double current);
  // "0.5x", "1x", "1.5x", "2x".
  static QString speedLabel(double speed);

  void pressPlay();
  void jump(qint64 byMs);
  void pressSpeed();

  QToolButton *playButton() const { return play; }
  QToolButton *backButton() const { return back; }
  QToolButton *forwardButton() const { return forward; }
  QToolButton *speedButton() const { return speed; }
  QLabel *timeLabel() const { return time; }
  VideoProgressBar *progressBar() const { return bar; }

 private:
  void refresh();

  kit::VideoPlayer *shown = nullptr;
  bool compact;
  std::function<void()> beforePlay;
  QWidget *body = nullptr;
  VideoProgressBar *bar = nullptr;
  QToolButton *play = nullptr;
  QToolButton *back = nullptr;
  QToolButton *forward = nullptr;
  QToolButton *speed = nullptr;
  QLabel *time = nullptr;
};
