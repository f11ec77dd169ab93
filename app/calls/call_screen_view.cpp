/*
 * Shows a call as a body with a top bar and a controls bar over it. refresh() reads the
 * controller's state and brings all three in line, while the buttons call back into the
 * controller. refreshBody makes the tile list, picks a layout kind and joins what calls for new
 * widgets into a key: a changed key leads to buildBody and fillBody, an unchanged one only to
 * updateSpeaking. On the video stage SpeakerStageChoice decides who is shown large, and because
 * its answer depends on time, a timer runs refreshBody again while someone speaks. placeBars has
 * to record the bars' rest positions before callAnimateBar slides them.
 */
#include "app/calls/call_screen_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/calls/call_screen.h"
#include "app/calls/call_screen_tiles.h"
#include "kit/media_room.h"
#include "kit/ui/icons.h"
#include "kit/ui/motion.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace call_tiles;

namespace call_view {

const QColor callAmber(0xF5, 0x9E, 0x0B);

QColor callFaint(double opacity) {
  QColor c(Qt::white);
  c.setAlphaF(opacity);
  return c;
}

QString callRgba(const QColor &c) {
  return u"rgba(%1,%2,%3,%4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QToolButton *callRoundButton(const QString &name, const QString &tooltip, int size, QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setObjectName(name);
  b->setToolTip(tooltip);
  b->setAccessibleName(tooltip);
  // The size has to be fixed before callStyleDisc runs, which takes half the width as corner
  // radius to get a circle: 54 gives 27.
  b->setFixedSize(size, size);
  return b;
}

// Restyles only on a change: the page refreshes on every audio level the room reports.
void callStyleDisc(QToolButton *b, const QColor &colour, const QString &icon, int iconSize, bool enabled = true) {
  // The look covers the icon, the enabled state and the colour. iconSize is not part of it, so a
  // new size alone leaves the button as it is. An unset property reads as an empty string, so the
  // first call always styles.
  const QString look = icon + QString::number(enabled) + callRgba(colour);
  if (b->property("look").toString() == look) return;
  b->setProperty("look", look);
  b->setIcon(kit::Icons::icon(icon, enabled ? QColor(Qt::white) : callFaint(0.3), iconSize));
  b->setIconSize(QSize(iconSize, iconSize));
  b->setStyleSheet(u"QToolButton { background: %1; border-radius: %2px; border: none; }"_s.arg(callRgba(colour)).arg(b->width() / 2));
}

void callStyleBadge(QLabel *badge, const QColor &colour, double pointSize) {
  // The colour alone decides: a call with the same colour and another point size changes nothing.
  // The first call gets through because the unset property yields an invalid colour.
  if (badge->property("colour").value<QColor>() == colour) return;
  badge->setProperty("colour", colour);
  QColor fill = colour, edge = colour;
  fill.setAlphaF(0.18);
  edge.setAlphaF(0.55);
  badge->setStyleSheet(u"QLabel { color: %1; background: %2; border: 0.8px solid %3; border-radius: 9px; padding: 1px 7px; "
                       "font-weight: 700; font-size: %4pt; }"_s
                           .arg(colour.name(), callRgba(fill), callRgba(edge))
                           .arg(pointSize));
}

// A round control with its caption under it.
QWidget *callCaptioned(QToolButton *button, QLabel *caption, QWidget *parent) {
  auto *cell = new QWidget(parent);
  auto *col = new QVBoxLayout(cell);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  col->addWidget(button, 0, Qt::AlignHCenter);
  caption->setAlignment(Qt::AlignHCenter);
  caption->setStyleSheet(u"color: white; font-size: 12pt; font-weight: 600;"_s);
  col->addWidget(caption);
  return cell;
}

// The microphone drawn on a 28 x 28 canvas, crossed out when muted.
QIcon callMicrophoneGlyph(bool muted) {
  const qreal ratio = 2;
  // Twice the pixels with a device pixel ratio of 2 keep the glyph sharp on dense screens, while
  // the coordinates below still count in 28 x 28.
  QPixmap pixmap(QSize(28, 28) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = 28, h = 28;
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(0.34 * w, 0.12 * h, 0.32 * w, 0.46 * h), 0.16 * w, 0.16 * w);
  QPen stroke(Qt::white, 2.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(stroke);
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(0.22 * w, 0.35 * h, 0.56 * w, 0.36 * h), 0, -180 * 16);  // the lower half
  p.drawLine(QPointF(0.5 * w, 0.71 * h), QPointF(0.5 * w, 0.84 * h));
  p.drawLine(QPointF(0.38 * w, 0.84 * h), QPointF(0.62 * w, 0.84 * h));
  if (muted) p.drawLine(QPointF(0.18 * w, 0.18 * h), QPointF(0.82 * w, 0.82 * h));
  p.end();
  return QIcon(pixmap);
}

// Fades a bar in or out over 240 ms while it slides by its own height (`up`: towards the top).
void callAnimateBar(QWidget *bar, bool show, bool up) {
  bar->setAttribute(Qt::WA_TransparentForMouseEvents, !show);  // a hidden bar takes no taps
  // Without motion, or while the parent is not on screen, the bar just changes its visibility.
  // Dropping the effect also brings a bar that had been faded out back to full opacity.
  if (!kit::Motion::enabled() || !bar->parentWidget() || !bar->parentWidget()->isVisible()) {
    bar->setGraphicsEffect(nullptr);
    bar->setVisible(show);
    return;
  }
  auto *fade = qobject_cast<QGraphicsOpacityEffect *>(bar->graphicsEffect());
  if (!fade) {
    fade = new QGraphicsOpacityEffect(bar);
    // A new effect starts from the state the bar is in now: transparent before it appears, opaque
    // before it goes. The effect stays on the bar after the run and the next run uses it again.
    fade->setOpacity(show ? 0 : 1);
    bar->setGraphicsEffect(fade);
  }
  // A run stopped midway doesn't emit `finished`, so an interrupted hide can't hide the bar later.
  // As the new run starts from the current opacity, a reversal goes on from where the bar is
  // instead of jumping.
  if (auto *running = bar->findChild<QVariantAnimation *>(u"barMotion"_s, Qt::FindDirectChildrenOnly)) running->stop();
  bar->setVisible(true);
  // placeBars stores the bar's normal y in restY. One opacity value then drives both the fade and
  // the slide: for the top bar with rest 0 and a height of 56, `away` is -56, and at opacity 0.25
  // the bar lies at -56 + 56 * 0.25 = -42.
  const int rest = bar->property("restY").toInt();
  const int away = up ? rest - bar->height() : rest + bar->height();
  auto *motion = new QVariantAnimation(bar);
  motion->setObjectName(u"barMotion"_s);
  motion->setDuration(240);
  motion->setEasingCurve(QEasingCurve::OutCubic);
  motion->setStartValue(fade->opacity());
  motion->setEndValue(show ? 1.0 : 0.0);
  QObject::connect(motion, &QVariantAnimation::valueChanged, bar, [bar, fade, rest, away](const QVariant &v) {
    const double t = v.toDouble();
    fade->setOpacity(t);
    bar->move(bar->x(), int(away + (rest - away) * t));
  });
  QObject::connect(motion, &QVariantAnimation::finished, bar, [bar, show] {
    if (!show) bar->hide();
  });
  motion->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace call_view

using namespace call_view;

// ---- the speaker stage ----

std::optional<QString> SpeakerStageChoice::choose(const QList<CallTile> &tiles, const QDateTime &now) {
  // Decides in a fixed order: nobody remote, then the pin, then a first pick, then a possible
  // change of speaker. Each exit goes through `feature`, which keeps `current` and `lastSwitch` in
  // step.
  QList<CallTile> remotes;
  for (const CallTile &t : tiles)
    if (!t.local) remotes << t;
  auto feature = [&](std::optional<QString> id) {
    // The switch time moves only on a real change, so choosing the same person again doesn't
    // restart the hold time.
    if (id != current) lastSwitch = now;
    current = id;
    return current;
  };
  if (remotes.isEmpty()) return feature(tiles.isEmpty() ? std::nullopt : std::optional<QString>(tiles.front().identity));
  for (const CallTile &t : tiles) {
    // Remembers when each person's unbroken speech began. The time is set only if missing, so
    // repeated calls keep the start; one call in which the person is quiet removes it, and their
    // count begins anew.
    if (t.speaking && !speakingSince.contains(t.identity)) speakingSince.insert(t.identity, now);
    if (!t.speaking) speakingSince.remove(t.identity);
  }
  const auto isRemote = [&](const QString &id) {
    return std::any_of(remotes.begin(), remotes.end(), [&](const CallTile &t) { return t.identity == id; });
  };
  // A pin beats any speaker, but only while its person is among the remote tiles. Once they are
  // missing the pin is dropped for good and doesn't come back when they rejoin.
  if (pin && isRemote(*pin)) return feature(pin);
  pin.reset();
  const std::optional<QString> shown = current && isRemote(*current) ? current : std::nullopt;
  std::optional<QString> candidate;
  std::optional<QDateTime> candidateSince;
  for (const CallTile &t : remotes) {
    if (!speakingSince.contains(t.identity)) continue;
    const QDateTime since = speakingSince.value(t.identity);
    // Of the remote people who have spoken without a break for at least speechMs, the one who
    // began earliest becomes the candidate; on a tie the first in the list stays. A short noise
    // doesn't qualify.
    if (since.msecsTo(now) < speechMs) continue;
    if (!candidateSince || since < *candidateSince) {
      candidate = t.identity;
      candidateSince = since;
    }
  }
  // With nobody valid on the stage there is no waiting: the first remote who speaks right now is
  // taken, else the first with video, else the first in the list.
  if (!shown) {
    for (const CallTile &t : remotes)
      if (t.speaking) return feature(t.identity);
    for (const CallTile &t : remotes)
      if (t.hasVideo) return feature(t.identity);
    return feature(remotes.front().identity);
  }
  if (!candidate || candidate == shown) return feature(shown);
  const qint64 elapsed = lastSwitch.msecsTo(now);
  const bool shownSpeaking = speakingSince.contains(*shown);
  // The hold time depends on the person shown: silentHoldMs once they are quiet, speakingHoldMs
  // while they still talk. If A is shown and quiet and B is the candidate, B takes over when A has
  // been on the stage for silentHoldMs. The time counts from A's appearance, not from the moment A
  // fell silent.
  if ((!shownSpeaking && elapsed >= silentHoldMs) || (shownSpeaking && elapsed >= speakingHoldMs)) return feature(candidate);
  return feature(shown);
}

void SpeakerStageChoice::togglePin(const QString &identity) {
  // Only stores the choice: the same person again removes the pin, another one replaces it. The
  // stage changes at the next choose(), which tapThumbnail brings about through refreshBody.
  if (pin == identity) pin.reset();
  else pin = identity;
}

// ---- the tile lists ----

QList<CallTile> CallScreenView::voiceTiles(const CallScreen &page) {
  const auto &st = page.state();
  const CallProfiles profiles = page.visibleProfiles();
  kit::MediaRoom *room = page.room();
  QString own = room ? room->localParticipant().identity : QString();
  if (own.isEmpty()) own = page.myUid();
  const auto has = [](const QList<CallTile> &list, const QString &id) {
    return std::any_of(list.begin(), list.end(), [&](const CallTile &t) { return t.identity == id; });
  };
  QList<CallTile> out;
  // A group call lists the own tile first. In any other call it is left out here, so that the
  // other person is the one shown as the full photo.
  if (st.groupCall && !own.isEmpty()) {
    const auto mine = profileOf(profiles, own);
    out << CallTile{u"You"_s, own, mine.photoUrl, mine.photoPreviewBase64, false, true, room && room->localParticipant().speaking};
  }
  if (room) {
    for (const auto &p : room->remoteParticipants()) {
      const auto prof = profileOf(profiles, p.identity);
      out << CallTile{remoteLabel(p, profiles), p.identity, prof.photoUrl, prof.photoPreviewBase64, false, false, p.speaking};
    }
  }
  // In a group call people with a profile but no tile so far are added as quiet ones; `has` keeps
  // those already taken from the room from showing twice.
  if (st.groupCall) {
    for (const auto &[id, prof] : profiles)
      if (!has(out, id)) out << CallTile{prof.name, id, prof.photoUrl, prof.photoPreviewBase64, false, false, false};
  }
  if (out.isEmpty()) {
    for (const auto &[id, prof] : profiles) {
      if (id == own) continue;
      out << CallTile{prof.name.isEmpty() ? page.title() : prof.name, id, prof.photoUrl, prof.photoPreviewBase64, false, false, false};
    }
  }
  // The list is never empty: fillBody and refreshBody use tiles.front() without asking.
  if (out.isEmpty()) out << CallTile{page.title(), {}, {}, {}, false, false, false};
  return out;
}

QList<CallTile> CallScreenView::videoTiles(const CallScreen &page) {
  kit::MediaRoom *room = page.room();
  const CallProfiles profiles = page.visibleProfiles();
  QList<CallTile> out;
  if (room) {
    const auto local = room->localParticipant();
    const auto mine = profileOf(profiles, local.identity);
    // The own tile is always the first in a room's list. A camera that is published but muted
    // counts as no video, so the tile falls back to the photo.
    out << CallTile{u"You"_s, local.identity, mine.photoUrl, mine.photoPreviewBase64, local.videoPublished && !local.videoMuted,
                    true, local.speaking};
    for (const auto &p : room->remoteParticipants()) {
      const auto prof = profileOf(profiles, p.identity);
      out << CallTile{remoteLabel(p, profiles), p.identity, prof.photoUrl, prof.photoPreviewBase64,
                      p.videoPublished && !p.videoMuted, false, p.speaking};
    }
  }
  if (out.isEmpty()) out << CallTile{page.title(), {}, {}, {}, false, false, false};
  return out;
}

// ---- the page ----

CallScreenView::CallScreenView(CallScreen *controller) : QWidget(controller), page(controller) {
  setObjectName(u"callScreenView"_s);
  auto *outer = new QVBoxLayout(controller);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(this);

  body = new QWidget(this);
  body->setObjectName(u"callBody"_s);

  topBar = new QWidget(this);
  topBar->setObjectName(u"callTopBar"_s);
  // Keeps a click on an empty spot of the bar from travelling up to this view's mouseReleaseEvent,
  // where it would count as a tap on the body. The controls bar does the same.
  topBar->setAttribute(Qt::WA_NoMousePropagation);
  auto *top = new QHBoxLayout(topBar);
  top->setContentsMargins(12, 8, 12, 8);
  top->setSpacing(8);
  auto *minimize = callRoundButton(u"callMinimize"_s, u"Minimize"_s, 40, topBar);
  callStyleDisc(minimize, callFaint(0.12), u"keyboard_arrow_down"_s, 22);
  connect(minimize, &QToolButton::clicked, this, [this] { page->openChatWhileCalling(); });
  top->addWidget(minimize);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  titleLabel = new QLabel(topBar);
  titleLabel->setObjectName(u"callTitle"_s);
  titleLabel->setStyleSheet(u"color: white; font-weight: 700; font-size: 13pt;"_s);
  texts->addWidget(titleLabel);
  auto *line = new QHBoxLayout;
  line->setSpacing(6);
  statusLabel = new QLabel(topBar);
  statusLabel->setObjectName(u"callStatus"_s);
  statusLabel->setStyleSheet(u"color: rgba(255,255,255,200);"_s);
  line->addWidget(statusLabel);
  qualityBadge = new QLabel(topBar);
  qualityBadge->setObjectName(u"qualityBadge"_s);
  line->addWidget(qualityBadge);
  encryptionBadge = new QLabel(topBar);
  encryptionBadge->setObjectName(u"encryptionBadge"_s);
  callStyleBadge(encryptionBadge, encryptedGreen, 10.5);
  line->addWidget(encryptionBadge);
  microphoneBadge = new QLabel(u"No microphone"_s, topBar);
  microphoneBadge->setObjectName(u"noMicrophone"_s);
  microphoneBadge->setToolTip(u"No microphone was found on this computer: the others hear nothing from you. You still hear them."_s);
  callStyleBadge(microphoneBadge, callAmber, 10.5);
  microphoneBadge->hide();
  line->addWidget(microphoneBadge);
  line->addStretch(1);
  texts->addLayout(line);
  top->addLayout(texts, 1);
  flipButton = callRoundButton(u"flipCamera"_s, u"Flip camera"_s, 40, topBar);
  connect(flipButton, &QToolButton::clicked, this, [this] { kit::detach(page->switchCamera(), u"CallScreen.switchCamera"_s); });
  top->addWidget(flipButton);
  addPeople = callRoundButton(u"addPeople"_s, u"Add people"_s, 40, topBar);
  connect(addPeople, &QToolButton::clicked, this, [this] { kit::detach(page->inviteParticipants(), u"CallScreen.inviteParticipants"_s); });
  top->addWidget(addPeople);
  managePeople = callRoundButton(u"managePeople"_s, u"Manage people"_s, 40, topBar);
  callStyleDisc(managePeople, callFaint(0.12), u"shield"_s, 22);
  connect(managePeople, &QToolButton::clicked, this, [this] { kit::detach(page->showModerationSheet(), u"CallScreen.showModerationSheet"_s); });
  top->addWidget(managePeople);

  controlsBar = new QWidget(this);
  controlsBar->setObjectName(u"callControls"_s);
  controlsBar->setAttribute(Qt::WA_NoMousePropagation);
  controlsBar->setAttribute(Qt::WA_StyledBackground);
  controlsBar->setStyleSheet(u"#callControls { background: rgba(0,0,0,179); border-radius: 28px; }"_s);
  auto *controls = new QHBoxLayout(controlsBar);
  controls->setContentsMargins(12, 12, 12, 12);
  videoButton = callRoundButton(u"callVideo"_s, {}, 54, controlsBar);
  videoCaption = new QLabel(controlsBar);
  connect(videoButton, &QToolButton::clicked, this, [this] { kit::detach(page->toggleVideo(), u"CallScreen.toggleVideo"_s); });
  devicesButton = callRoundButton(u"callDevices"_s, u"Choose microphone and speaker"_s, 54, controlsBar);
  callStyleDisc(devicesButton, callFaint(0.1), u"headset_mic"_s, 26);
  connect(devicesButton, &QToolButton::clicked, this, [this] { kit::detach(page->showAudioDevices(), u"CallScreen.showAudioDevices"_s); });
  micButton = callRoundButton(u"callMic"_s, {}, 54, controlsBar);
  micCaption = new QLabel(controlsBar);
  connect(micButton, &QToolButton::clicked, this, [this] { kit::detach(page->toggleAudio(), u"CallScreen.toggleAudio"_s); });
  endButton = callRoundButton(u"callEnd"_s, u"End call"_s, 54, controlsBar);
  callStyleDisc(endButton, hangUpRed, u"call_end"_s, 26);
  connect(endButton, &QToolButton::clicked, this, [this] { page->endCall(); });
  controls->addWidget(callCaptioned(videoButton, videoCaption, controlsBar), 1);
  controls->addWidget(callCaptioned(devicesButton, new QLabel(u"Devices"_s, controlsBar), controlsBar), 1);
  controls->addWidget(callCaptioned(micButton, micCaption, controlsBar), 1);
  controls->addWidget(callCaptioned(endButton, new QLabel(u"End"_s, controlsBar), controlsBar), 1);

  // A change of the elapsed time touches the status text alone, without a full refresh. Until the
  // call counts as connected the label holds statusText(), which must not be overwritten by a
  // duration.
  connect(&page->elapsedNotifier(), &kit::ChangeNotifier::changed, this, [this] {
    if (page->connectedView()) statusLabel->setText(CallScreen::formatDuration(page->elapsed()));
  });
  connect(&stageRefresh, &kit::Timer::timeout, this, [this] { refreshBody(); });
  refresh();
}

CallScreenView::~CallScreenView() = default;

QToolButton *CallScreenView::control(const QString &name) const { return findChild<QToolButton *>(name); }
QString CallScreenView::topTitle() const { return titleLabel->text(); }
QString CallScreenView::topStatus() const { return statusLabel->text(); }
// isHidden() tells whether the badge itself was hidden. isVisible() would also be false whenever
// the window is not on screen, and the text would then read as empty.
QString CallScreenView::encryptionBadgeText() const { return encryptionBadge->isHidden() ? QString() : encryptionBadge->text(); }
QString CallScreenView::qualityBadgeText() const { return qualityBadge->isHidden() ? QString() : qualityBadge->text(); }
QStringList CallScreenView::banners() const { return shownBanners; }
bool CallScreenView::controlsShown() const { return barsShown; }
std::optional<QString> CallScreenView::featured() const {
  return speakerStage ? speakerStage->featured() : std::nullopt;
}

void CallScreenView::tapThumbnail(const QString &identity) {
  if (!speakerStage) return;
  speakerStage->togglePin(identity);
  refreshBody();
}

void CallScreenView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), pageBackground);
}

void CallScreenView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  placeBars();
  bodyKey.clear();  // the layouts depend on the width
  refreshBody();
}

void CallScreenView::placeBars() {
  body->setGeometry(rect());
  topBar->setGeometry(0, 0, width(), topBar->sizeHint().height());
  topBar->setProperty("restY", 0);
  const int h = controlsBar->sizeHint().height();
  controlsBar->setGeometry(16, height() - 24 - h, std::max(0, width() - 32), h);
  // The same y as in the geometry above, kept for callAnimateBar to slide to and from. In a view
  // 800 high with a bar of 90, that is 800 - 24 - 90 = 686.
  controlsBar->setProperty("restY", height() - 24 - h);
  if (auto *content = body->findChild<QWidget *>(u"callBodyContent"_s, Qt::FindDirectChildrenOnly)) content->setGeometry(body->rect());
  topBar->raise();
  controlsBar->raise();
}

void CallScreenView::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) page->handleBodyTap();
}

void CallScreenView::refresh() {
  refreshTopBar();
  refreshControls();
  refreshBody();
  const auto &st = page->state();
  // Outside video mode the bars always show; in video mode they follow controlsVisible. The
  // comparison with barsShown starts the animation once per change, not again on each refresh.
  const bool shown = !st.videoMode || st.controlsVisible;
  if (shown != barsShown) {
    barsShown = shown;
    callAnimateBar(topBar, shown, true);
    callAnimateBar(controlsBar, shown, false);
  }
}

void CallScreenView::refreshTopBar() {
  const auto &st = page->state();
  titleLabel->setText(st.groupCall ? u"Group call"_s : page->title());
  const bool connectedView = page->connectedView();
  const QString status = connectedView ? CallScreen::formatDuration(page->elapsed()) : page->statusText();
  statusLabel->setText(status);
  statusLabel->setVisible(!status.isEmpty());

  const auto quality = page->worstConnectionQuality();
  if (quality == kit::MediaConnectionQuality::poor) {
    qualityBadge->setText(u"Poor connection"_s);
    qualityBadge->setToolTip(u"Weak connection - video quality has been lowered to keep the call going"_s);
    callStyleBadge(qualityBadge, callAmber, 11);
    qualityBadge->show();
  } else if (quality == kit::MediaConnectionQuality::lost) {
    qualityBadge->setText(u"Connection lost"_s);
    qualityBadge->setToolTip(u"Connection lost - trying to reconnect"_s);
    callStyleBadge(qualityBadge, hangUpRed, 11);
    qualityBadge->show();
  } else {
    qualityBadge->hide();
  }

  // This screen never claims a failed end-to-end set-up: the media are still encrypted in transit.
  if (st.endToEnd == std::optional<bool>(true)) {
    // Reached only for a value that is set and true. An unset one, with the set-up not decided,
    // and a false one both take the plainer wording below.
    encryptionBadge->setText(u"End-to-end"_s);
    encryptionBadge->setToolTip(u"End-to-end encrypted. Only the people on this call can hear or see it - not Talvik, not the call server."_s);
  } else {
    encryptionBadge->setText(u"Encrypted"_s);
    encryptionBadge->setToolTip(
        u"Encrypted between your device and the Talvik call server, so nobody on the network in between can listen. It is "
        "not yet end-to-end, which would keep the server out too."_s);
  }
  encryptionBadge->setVisible(connectedView);
  microphoneBadge->setVisible(st.noMicrophone && !st.ended);

  flipButton->setVisible(st.videoMode);
  flipButton->setEnabled(!st.switchingCamera);
  flipButton->setToolTip(st.switchingCamera ? u"Flip camera (turn on video first)"_s : u"Flip camera"_s);
  callStyleDisc(flipButton, callFaint(0.12), u"flip_camera_android"_s, 22, !st.switchingCamera);
  addPeople->setEnabled(!st.inviting);
  callStyleDisc(addPeople, callFaint(0.12), u"person_add"_s, 22, !st.inviting);
  managePeople->setVisible(st.groupCall && st.canModerate);
}

void CallScreenView::refreshControls() {
  const auto &st = page->state();
  if (st.videoMode) {
    videoButton->setToolTip(st.cameraOff ? u"Turn camera on"_s : u"Turn camera off"_s);
    callStyleDisc(videoButton, callFaint(0.1), st.cameraOff ? u"videocam_off"_s : u"videocam"_s, 26);
    videoCaption->setText(u"Video"_s);
  } else {
    videoButton->setToolTip(u"Switch to video call"_s);
    callStyleDisc(videoButton, callFaint(0.1), u"video_call"_s, 26);
    videoCaption->setText(u"Video call"_s);
  }
  videoButton->setAccessibleName(videoButton->toolTip());
  micButton->setToolTip(st.micMuted ? u"Unmute microphone"_s : u"Mute microphone"_s);
  micButton->setAccessibleName(micButton->toolTip());
  micCaption->setText(st.micMuted ? u"Unmute"_s : u"Mute"_s);
  if (micButton->property("muted") != QVariant(st.micMuted)) {  // the glyph is drawn only when it changes
    micButton->setProperty("muted", st.micMuted);
    micButton->setStyleSheet(u"QToolButton { background: %1; border-radius: 27px; border: none; }"_s.arg(
        callRgba(st.micMuted ? callFaint(0.1) : brandBlue)));
    micButton->setIcon(callMicrophoneGlyph(st.micMuted));
    micButton->setIconSize(QSize(28, 28));
  }
}

void CallScreenView::refreshBody() {
  const auto &st = page->state();
  // The video layouts need both video mode and a room. Until the room exists, a video call is
  // shown with the voice tiles.
  const bool videoLayout = st.videoMode && page->room();
  QList<CallTile> tiles = videoLayout ? videoTiles(*page) : voiceTiles(*page);
  const bool wide = width() >= (videoLayout ? 720 : 700);
  QString newKind;
  std::optional<QString> featuredId;
  if (videoLayout) {
    if (tiles.size() == 2) {
      newKind = u"video-two"_s;
      speakerStage.reset();
    } else {
      newKind = u"video-stage"_s;
      // The stage starts over whenever the number of tiles changes.
      if (!speakerStage || shownTiles.size() != tiles.size() || kind != newKind) speakerStage = std::make_unique<SpeakerStageChoice>();
      featuredId = speakerStage->choose(tiles, kit::Clock::now());
      stageRefresh.stop();
      // The choice can change merely because time passes, without any news from the room: someone
      // reaches speechMs or a hold time runs out. So refreshBody is run again after 700 ms while
      // somebody speaks; in silence there is no candidate to wait for.
      if (speakerStage->anyoneSpeaking()) stageRefresh.start(700ms);
    }
  } else {
    speakerStage.reset();
    stageRefresh.stop();
    const bool anySpeaking = std::any_of(tiles.begin(), tiles.end(), [](const CallTile &t) { return t.speaking; });
    // A call that is no group, or a single tile, gets the full photo. A group of 2 to 6 gets the
    // spotlight while someone speaks; a silent group of 4 and a talking group of 7 both get the
    // grid.
    if (!st.groupCall || tiles.size() == 1) newKind = u"voice-photo"_s;
    else if (anySpeaking && tiles.size() >= 2 && tiles.size() <= 6) newKind = u"voice-spotlight"_s;
    else newKind = u"voice-grid"_s;
  }

  // Banners over the video.
  QStringList bannerTexts;
  if (videoLayout) {
    const QString message = page->bodyMessage();
    // While ringing or connecting the message is shown, and alone in the room a waiting text. With
    // a problem text the first case is skipped and the message is added last, so if the waiting
    // text is there too, the message lies on top of it.
    if ((page->ringing() || !st.connected) && !st.problemText) bannerTexts << message;
    else if (tiles.size() == 1 && tiles.front().local)
      bannerTexts << (st.groupCall ? u"Waiting for other participants to join."_s
                                   : u"Waiting for video from "_s + page->title() + u"."_s);
    if (st.problemText) bannerTexts << message;
  }

  // The key gathers what a built body can't change in place: the kind, the width class, the
  // featured and pinned people, and each tile's name, picture and flags. Who speaks is left out on
  // purpose, as the rooms report it often and updateSpeaking handles it. The preview counts with
  // its first 16 characters, which keeps the key short.
  QStringList keyParts{newKind, QString::number(wide), featuredId.value_or(QString()), speakerStage && speakerStage->pinned() ? *speakerStage->pinned() : QString()};
  for (const CallTile &t : tiles)
    keyParts << t.identity + u"|"_s + t.label + u"|"_s + t.photoUrl + u"|"_s + QString::number(t.hasVideo) + QString::number(t.local) +
                    t.photoPreview.left(16);
  if (newKind == u"voice-spotlight"_s) {
    const auto first = std::find_if(tiles.begin(), tiles.end(), [](const CallTile &t) { return t.speaking; });
    // fillBody gives the large tile to the first speaker by the same search, so a new first
    // speaker needs a rebuild, while a second person joining in does not.
    keyParts << first->identity;
  }
  if (newKind == u"voice-photo"_s || newKind == u"voice-grid"_s || newKind == u"voice-spotlight"_s)
    keyParts << (st.groupCall ? u"group"_s : QString()) << page->bodyMessage();
  keyParts << bannerTexts;
  // A control character as separator keeps neighbouring parts apart: "ab" and "c" must not give
  // the same key as "a" and "bc".
  const QString key = keyParts.join(QChar(0x1f));
  shownBanners = bannerTexts;
  if (key != bodyKey) {
    bodyKey = key;
    kind = newKind;
    // Updated on both paths, because the next refreshBody compares the number of tiles with this
    // list to decide whether the stage starts over.
    shownTiles = tiles;
    buildBody(tiles, newKind);
  } else {
    // Only who speaks changed: the tiles repaint in place.
    shownTiles = tiles;
    updateSpeaking(body, tiles);
  }
}

void CallScreenView::buildBody(const QList<CallTile> &tiles, const QString &newKind) {
  const auto &st = page->state();
  BodyContent content;
  content.kind = newKind;
  content.tiles = tiles;
  // The same limits as `wide` in refreshBody, whose result is part of the key. If only one of the
  // two changed, crossing a limit might not rebuild the body.
  content.wide = width() >= (newKind.startsWith(u"video"_s) ? 720 : 700);
  content.title = st.groupCall ? u"Group call"_s : st.videoMode ? u"Video call"_s : u"Voice call"_s;
  content.message = page->bodyMessage();
  content.featured = speakerStage ? speakerStage->featured() : std::nullopt;
  content.pinned = speakerStage ? speakerStage->pinned() : std::nullopt;
  content.banners = shownBanners;
  content.room = page->room();
  content.topInset = topBar->sizeHint().height();
  // The callback is copied into the thumbnails, which are deleted on their own schedule. The
  // QPointer makes a late tap do nothing once this view is gone.
  QPointer<CallScreenView> self(this);
  content.onThumbnail = [self](const QString &identity) {
    if (self) self->tapThumbnail(identity);
  };
  fillBody(body, content);
  placeBars();
}
