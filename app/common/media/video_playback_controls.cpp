/*
 * Shows a seek bar, buttons and a time label for a video player that it watches but does not own.
 * Presses go to the player as seek, play, pause or speed calls, and the player's change notifier
 * leads back to `refresh`, which redraws everything from the player's current state. The controls
 * therefore keep no playing state of their own. The player may be null, replaced or destroyed at
 * any time between calls, so each handler checks it first, and the controls stay hidden until it
 * is initialized.
 */
#include "app/common/media/video_playback_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "kit/media.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// `nextSpeed` steps through these in order, so their order is the order of the button.
constexpr double speeds[] = {0.5, 1.0, 1.5, 2.0};
constexpr int barHeight = 4;
constexpr int barSpace = 6;

QToolButton *roundButton(const QString &tip, const QString &name, QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setObjectName(name);
  b->setToolTip(tip);
  b->setAccessibleName(tip);
  b->setIconSize({22, 22});
  b->setMinimumSize(40, 40);
  b->setCursor(Qt::PointingHandCursor);
  b->setAutoRaise(true);
  b->setStyleSheet(u"QToolButton { border: none; background: transparent; color: white; font-weight: 600; }"_s);
  return b;
}

}  // namespace

// Part seconds are dropped and negative times count as zero. 65999 gives "1:05" and 3725000 gives
// "1:02:05"; hours appear only when there are some.
QString formatMediaDuration(qint64 ms) {
  const qint64 total = std::max<qint64>(0, ms) / 1000;
  const qint64 hours = total / 3600, minutes = total % 3600 / 60, seconds = total % 60;
  const auto two = [](qint64 n) { return QString::number(n).rightJustified(2, u'0'); };
  if (hours > 0) return QString::number(hours) + u':' + two(minutes) + u':' + two(seconds);
  return QString::number(minutes) + u':' + two(seconds);
}

// ---- VideoProgressBar --------------------------------------------------------------------------------

VideoProgressBar::VideoProgressBar(QWidget *parent) : QWidget(parent) {
  setObjectName(u"videoProgressBar"_s);
  setCursor(Qt::PointingHandCursor);
  // The line is 4 pixels high, but the 6 above and below it take clicks too, 16 in all.
  setFixedHeight(barHeight + 2 * barSpace);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

qint64 VideoProgressBar::positionAt(qreal x) const {
  if (!shown || width() <= 0) return 0;
  const qint64 length = std::max<qint64>(0, shown->duration());
  // The clamp matters while dragging, when the pointer can leave the bar: beyond either end means
  // the start or the end. On a bar 200 wide, x = 50 in a video of 60000 ms gives 15000.
  return qint64(std::lround(std::clamp(x / width(), 0.0, 1.0) * length));
}

void VideoProgressBar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track(0, barSpace, width(), barHeight);
  const qint64 length = shown ? shown->duration() : 0;
  // A length of zero, as before the duration is known, draws both parts empty instead of dividing
  // by it.
  const auto fraction = [length](qint64 at) { return length > 0 ? std::clamp(double(at) / length, 0.0, 1.0) : 0.0; };
  p.fillRect(track, QColor(255, 255, 255, int(255 * 0.18)));
  if (!shown) return;
  const double buffered = fraction(shown->buffered()), played = fraction(shown->position());
  // The buffered part goes first, so that the played part covers it.
  p.fillRect(QRectF(track.left(), track.top(), track.width() * buffered, track.height()), QColor(255, 255, 255, int(255 * 0.30)));
  p.fillRect(QRectF(track.left(), track.top(), track.width() * played, track.height()), kit::theme().colors.primary);
}

void VideoProgressBar::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || !shown || !shown->isInitialized()) return;
  shown->seek(positionAt(event->position().x()));
}

void VideoProgressBar::mouseMoveEvent(QMouseEvent *event) {
  // A move event has no button of its own, so the buttons held are tested. Each move seeks at
  // once, without waiting for the release.
  if (!(event->buttons() & Qt::LeftButton) || !shown || !shown->isInitialized()) return;
  shown->seek(positionAt(event->position().x()));
}

// ---- VideoPlaybackControls ---------------------------------------------------------------------------

VideoPlaybackControls::VideoPlaybackControls(kit::VideoPlayer *controller, bool compactForm, QWidget *parent)
    : QWidget(parent), compact(compactForm) {
  setObjectName(u"videoPlaybackControls"_s);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // Everything visible sits in this inner widget, so `refresh` can hide it all while the outer
  // widget itself stays shown.
  body = new QWidget(this);
  outer->addWidget(body);
  auto *column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar = new VideoProgressBar(body);
  column->addWidget(bar);
  auto *row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  play = roundButton(u"Play"_s, u"videoPlay"_s, body);
  row->addWidget(play);
  // The compact form leaves out the jump and speed buttons, so code outside this constructor must
  // allow for their absence, as `refresh` does for `speed`.
  if (!compact) {
    back = roundButton(u"Back 10 seconds"_s, u"videoBack10"_s, body);
    back->setIcon(kit::Icons::icon(u"replay_10"_s, Qt::white, 22));
    forward = roundButton(u"Forward 10 seconds"_s, u"videoForward10"_s, body);
    forward->setIcon(kit::Icons::icon(u"forward_10"_s, Qt::white, 22));
    row->addWidget(back);
    row->addWidget(forward);
    connect(back, &QToolButton::clicked, this, [this] { jump(-jumpMs); });
    connect(forward, &QToolButton::clicked, this, [this] { jump(jumpMs); });
  }
  time = new QLabel(body);
  time->setObjectName(u"videoTime"_s);
  QFont f = time->font();
  f.setPixelSize(12);
  f.setWeight(QFont::DemiBold);
  time->setFont(f);
  time->setStyleSheet(u"QLabel { color: white; }"_s);
  time->setContentsMargins(6, 0, 6, 0);
  row->addWidget(time, 1);
  if (!compact) {
    speed = roundButton(u"Playback speed"_s, u"videoSpeed"_s, body);
    row->addWidget(speed);
    connect(speed, &QToolButton::clicked, this, &VideoPlaybackControls::pressSpeed);
  }
  column->addLayout(row);
  connect(play, &QToolButton::clicked, this, &VideoPlaybackControls::pressPlay);
  // Comes last because it calls `refresh`, which needs the widgets made above.
  setController(controller);
}

void VideoPlaybackControls::setController(kit::VideoPlayer *controller) {
  if (shown) {
    // Drops both connections to the old player, or its changes would go on refreshing these
    // controls.
    QObject::disconnect(&shown->changes(), nullptr, this, nullptr);
  }
  shown = controller;
  bar->setPlayer(shown);
  if (shown) {
    connect(&shown->changes(), &kit::ChangeNotifier::changed, this, &VideoPlaybackControls::refresh);
    // `gone` is only compared, never followed, as the player is being destroyed by then. The
    // comparison keeps a late signal of a former player from clearing its successor.
    connect(&shown->changes(), &QObject::destroyed, this, [this, gone = shown] {
      if (shown != gone) return;
      // Cleared before `refresh`, which would otherwise call into the dying player.
      shown = nullptr;
      bar->setPlayer(nullptr);
      refresh();
    });
  }
  refresh();
}

double VideoPlaybackControls::nextSpeed(double current) {
  // Compares with a tolerance, as the player may report a slightly rounded speed. 1.0 leads to
  // 1.5, 2.0 wraps round to 0.5, and a speed not in the list, such as 1.25, also leads to 0.5.
  for (size_t i = 0; i < std::size(speeds); ++i)
    if (std::abs(speeds[i] - current) < 0.01) return speeds[(i + 1) % std::size(speeds)];
  return speeds[0];
}

// A whole number loses its decimal: 1.0 becomes "1x" and 1.5 stays "1.5x".
QString VideoPlaybackControls::speedLabel(double value) {
  QString text = QString::number(value, 'f', 1);
  if (text.endsWith(u".0"_s)) text.chop(2);
  return text + u'x';
}

void VideoPlaybackControls::pressPlay() {
  if (!shown || !shown->isInitialized()) return;
  if (shown->playing()) {
    shown->pause();
    return;
  }
  // A video that has reached its end starts over; with an unknown duration no seek is made.
  if (shown->duration() > 0 && shown->position() >= shown->duration()) shown->seek(0);
  if (beforePlay) beforePlay();
  // Tested again because the `beforePlay` callback runs outside code, which may have taken the
  // player away.
  if (shown) shown->play();
}

void VideoPlaybackControls::jump(qint64 byMs) {
  if (!shown || !shown->isInitialized()) return;
  const qint64 length = std::max<qint64>(0, shown->duration());
  // Keeps the target inside the video: 10000 ms back from 4000 goes to 0.
  shown->seek(std::clamp<qint64>(shown->position() + byMs, 0, length));
}

void VideoPlaybackControls::pressSpeed() {
  if (!shown || !shown->isInitialized()) return;
  shown->setSpeed(nextSpeed(shown->speed()));
  // Puts the new speed on the button right away, whether or not the player announces the change.
  refresh();
}

void VideoPlaybackControls::refresh() {
  const bool ready = shown && shown->isInitialized();
  body->setVisible(ready);
  if (!ready) return;
  const bool playing = shown->playing();
  play->setIcon(kit::Icons::icon(playing ? u"pause"_s : u"play_arrow"_s, Qt::white, 22));
  play->setToolTip(playing ? u"Pause"_s : u"Play"_s);
  play->setAccessibleName(play->toolTip());
  const qint64 length = std::max<qint64>(0, shown->duration());
  // The position is capped so that it never reads as later than the total.
  time->setText(formatMediaDuration(std::min(shown->position(), length)) + u" / "_s + formatMediaDuration(length));
  if (speed) speed->setText(speedLabel(shown->speed()));
  bar->update();
}
