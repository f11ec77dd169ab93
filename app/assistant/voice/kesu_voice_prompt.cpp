/*
 * Runs a spoken prompt from the microphone to the sent text and draws the controls for it.
 * KesuVoicePrompt holds the state in three flags and a language code; the button's press runs
 * toggleVoicePrompt, which either starts the recorder or stops it, has the bytes transcribed and
 * awaits the sender. Changes of state are announced by changed(), on which the button, the
 * language menu and the status line read the state afresh in their refresh methods. Those widgets
 * keep a plain pointer to the prompt, so it must live as long as they use it.
 */
#include "app/assistant/voice/kesu_voice_prompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QToolButton>
#include <QVariantAnimation>

#include "app/chat/media/voice_note_recorder.h"
#include "app/common/errors/error_handler.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

// Built once and returned by reference. The order here is the order of the menu, and the first
// code is the one a new prompt starts with.
const QList<KesuVoiceLanguage> &KesuVoicePrompt::languages() {
  static const QList<KesuVoiceLanguage> all{{u"auto"_s, u"Auto-detect"_s, u"your language"_s, u"AUTO"_s},
                                            {u"en-NG"_s, u"English"_s, u"English"_s, u"EN"_s},
                                            {u"ha-NG"_s, u"Hausa"_s, u"Hausa"_s, u"HA"_s},
                                            {u"ig-NG"_s, u"Igbo"_s, u"Igbo"_s, u"IG"_s},
                                            {u"yo-NG"_s, u"Yoruba"_s, u"Yoruba"_s, u"YO"_s},
                                            {u"ff-NG"_s, u"Fulfulde"_s, u"Fulfulde"_s, u"FF"_s}};
  return all;
}

// An unknown code is kept and only the wording falls back: fr-FR comes back as fr-FR with the name
// English and the label EN.
KesuVoiceLanguage KesuVoicePrompt::languageOf(const QString &code) {
  for (const KesuVoiceLanguage &l : languages())
    if (l.code == code) return l;
  return {code, u"English"_s, u"English"_s, u"EN"_s};
}

// Hausa alone has its own sentence; every other code, auto included, gets the English one.
QString KesuVoicePrompt::failureSentence(const QString &code) {
  return code == u"ha-NG"_s ? u"Ba a iya rubuta muryarka yanzu ba. A sake gwadawa."_s
                            : u"Kesu could not write down that voice prompt. Please try again."_s;
}

// The screen is also the QObject parent, so the prompt is deleted along with it. The member is a
// QPointer, which turns null once the screen is gone and is tested before an error is shown.
KesuVoicePrompt::KesuVoicePrompt(QWidget *screen, kit::AudioRecordingFacility *facility)
    : QObject(screen), screen(screen), recorder(new VoiceNoteRecorderImpl(facility, this)) {}

KesuVoicePrompt::~KesuVoicePrompt() { recorder->dispose(); }

// A repeated value returns early, so the listening widgets refresh only when something has
// changed.
void KesuVoicePrompt::setSending(bool sending) {
  if (awaitingAnswer == sending) return;
  awaitingAnswer = sending;
  emit changed();
}

void KesuVoicePrompt::setLanguage(const QString &languageCode) {
  if (recordingNow || transcribingNow || languageCode == code) return;
  code = languageCode;
  emit changed();
}

// The flags decide what a press means. The object may be destroyed during any co_await, so alive
// is tested after each one, in the catch blocks too, before a member is touched.
kit::Task<void> KesuVoicePrompt::toggleVoicePrompt() {
  if (awaitingAnswer || transcribingNow) co_return;
  kit::Alive alive(this);
  if (!recordingNow) {
    try {
      auto starting = recorder->start(true);
      co_await starting;
      if (!alive) co_return;
      // Set only once the recorder has started, so a failed start leaves the prompt idle with
      // nothing to undo.
      recordingNow = true;
      emit changed();
    } catch (...) {
      if (!alive || !screen) co_return;
      ShowOptions options;
      options.message = u"Kesu could not start the microphone."_s;
      ErrorHandler::show(screen, std::current_exception(), options);
    }
    co_return;
  }
  // Both flags change before the one signal, so no listener sees an idle moment between them, and
  // a further press is turned away at the top while the recorder is still stopping.
  recordingNow = false;
  transcribingNow = true;
  emit changed();
  // The language in force at the second press is the one written down in.
  const QString spokenIn = code;
  try {
    auto stopping = recorder->stop();
    const VoiceNoteRecording recording = co_await stopping;
    if (!alive) co_return;
    auto writing = ai.transcribeVoice(recording.bytes, recording.extension, spokenIn);
    const HausaTranscription heard = co_await writing;
    if (!alive) co_return;
    // transcribingNow stays set until the sender's task ends, so the spinner covers the sending as
    // well. With no sender set, the transcript goes no further.
    if (send) {
      auto sending = send(heard.transcript);
      co_await sending;
      if (!alive) co_return;
    }
  } catch (...) {
    if (!alive) co_return;
    if (screen) {
      ShowOptions options;
      // One sentence serves for stopping, transcribing and sending, since a failure in any of the
      // three lands here.
      options.message = failureSentence(spokenIn);
      ErrorHandler::show(screen, std::current_exception(), options);
    }
  }
  // Reached after success and failure alike, because the catch block returns only when the object
  // is gone. Without this the button would stay disabled.
  transcribingNow = false;
  emit changed();
}

// Translate and scale map grid units onto the box: a 26-pixel box scales by about 0.76. Both axes
// use the width, so the box is expected to be square. save and restore give the caller's pen,
// brush and transform back.
void paintVoiceMicrophoneMark(QPainter &painter, const QRectF &box) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(box.topLeft());
  painter.scale(box.width() / 34.0, box.width() / 34.0);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawRoundedRect(QRectF(QPointF(10, 2), QPointF(24, 21)), 7, 7);
  QPen grille(QColor(0xFF006D9C), 2.2, Qt::SolidLine, Qt::RoundCap);
  painter.setPen(grille);
  painter.drawLine(QPointF(13, 8), QPointF(21, 8));
  painter.drawLine(QPointF(14, 12), QPointF(20, 12));
  painter.drawLine(QPointF(13, 16), QPointF(21, 16));
  QPen white(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(white);
  // With a brush set, drawPath would fill the area inside the open curve.
  painter.setBrush(Qt::NoBrush);
  QPainterPath cradle(QPointF(6, 17));
  cradle.lineTo(6, 20);
  cradle.quadTo(QPointF(6, 26), QPointF(17, 26));
  cradle.quadTo(QPointF(28, 26), QPointF(28, 20));
  cradle.lineTo(28, 17);
  painter.drawPath(cradle);
  painter.drawLine(QPointF(17, 26), QPointF(17, 30));
  painter.drawLine(QPointF(12, 30), QPointF(22, 30));
  painter.restore();
}

KesuVoiceButton::KesuVoiceButton(KesuVoicePrompt *prompt, QWidget *parent) : QAbstractButton(parent), prompt(prompt) {
  setObjectName(u"voicePromptButton"_s);
  setFixedSize(46, 46);
  setCursor(Qt::PointingHandCursor);
  spin = new QVariantAnimation(this);
  spin->setStartValue(0.0);
  spin->setEndValue(360.0);
  spin->setDuration(900);
  spin->setLoopCount(-1);
  // Each step only asks for a repaint; paintEvent reads the current angle itself.
  connect(spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
  connect(this, &QAbstractButton::clicked, this, [this] { kit::detach(this->prompt->toggleVoicePrompt(), "KesuVoiceButton.toggle"); });
  connect(prompt, &KesuVoicePrompt::changed, this, &KesuVoiceButton::refresh);
  refresh();
}

// Recording leaves the button enabled, because the press that ends it comes through the same
// click.
void KesuVoiceButton::refresh() {
  // A press counts only while no answer is awaited and nothing is being written down.
  setEnabled(!prompt->sending() && !prompt->transcribing());
  if (prompt->transcribing()) {
    setToolTip(u"Kesu is writing your prompt"_s);
    if (spin->state() != QAbstractAnimation::Running) spin->start();
  } else {
    spin->stop();
    setToolTip(prompt->recording() ? u"Stop and send voice prompt"_s
                                   : u"Start "_s + KesuVoicePrompt::languageOf(prompt->language()).name + u" voice prompt"_s);
  }
  update();
}

void KesuVoiceButton::paintEvent(QPaintEvent *) {
  const kit::ThemeData &theme = kit::theme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset of 2 leaves room for the 2-pixel outline, so the disc is 42 across.
  const QRectF disc = QRectF(rect()).adjusted(2, 2, -2, -2);
  QColor glow;
  if (prompt->transcribing()) {
    glow = theme.colors.secondary;
    p.setBrush(glow);
  } else if (prompt->recording()) {
    glow = theme.colors.error;
    p.setBrush(glow);
  } else {
    QLinearGradient brand(disc.topLeft(), disc.bottomRight());
    brand.setColorAt(0, QColor(0xFF4F46E5));
    brand.setColorAt(1, QColor(0xFF312E81));
    glow = QColor(0xFF4F46E5);
    p.setBrush(brand);
  }
  glow.setAlphaF(isEnabled() ? 0.28 : 0.1);
  p.setPen(QPen(glow, 2));
  p.drawEllipse(disc);
  // Set after the disc is drawn, so only the mark fades while an answer is awaited. The spinner
  // keeps full strength, although the button is disabled then too.
  if (!isEnabled() && !prompt->transcribing()) p.setOpacity(0.5);
  if (prompt->transcribing()) {
    p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF ring = disc.adjusted(13, 13, -13, -13);
    // Qt measures arcs in sixteenths of a degree, anticlockwise, so the negated angle turns the
    // spinner clockwise: a value of 90 starts at -1440, the six o'clock point. The span of 270
    // degrees leaves a quarter open.
    p.drawArc(ring, int(-spin->currentValue().toDouble() * 16), 270 * 16);
  } else if (prompt->recording()) {
    // Centred by hand: 46 less 24 leaves 11 on each side, and the microphone's 26 below leaves 10.
    p.drawPixmap(QRect(11, 11, 24, 24), kit::Icons::pixmap(u"stop"_s, Qt::white, 24, devicePixelRatioF()));
  } else {
    paintVoiceMicrophoneMark(p, QRectF(10, 10, 26, 26));
  }
}

KesuVoicePromptControl::KesuVoicePromptControl(KesuVoicePrompt *prompt, QWidget *parent) : QWidget(parent), prompt(prompt) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  mic = new KesuVoiceButton(prompt, this);
  row->addWidget(mic);
  menuButton = new QToolButton(this);
  menuButton->setObjectName(u"voiceLanguage"_s);
  menuButton->setToolTip(u"Voice prompt language"_s);
  menuButton->setPopupMode(QToolButton::InstantPopup);
  menuButton->setAutoRaise(true);
  QFont bold = menuButton->font();
  bold.setBold(true);
  menuButton->setFont(bold);
  // Parented to the button because setMenu takes no ownership.
  auto *menu = new QMenu(menuButton);
  for (const KesuVoiceLanguage &l : KesuVoicePrompt::languages()) {
    QAction *entry = menu->addAction(l.menuEntry);
    entry->setCheckable(true);
    // refresh compares this stored code with the prompt's language to place the check mark.
    entry->setData(l.code);
    connect(entry, &QAction::triggered, this, [this, code = l.code] { this->prompt->setLanguage(code); });
  }
  menuButton->setMenu(menu);
  row->addWidget(menuButton);
  connect(prompt, &KesuVoicePrompt::changed, this, &KesuVoicePromptControl::refresh);
  refresh();
}

void KesuVoicePromptControl::refresh() {
  menuButton->setText(KesuVoicePrompt::languageOf(prompt->language()).label);
  kit::setThemedPalette(menuButton, QPalette::ButtonText, &kit::ColorScheme::primary);
  // Closed during recording as well, unlike the microphone, since setLanguage would ignore a
  // choice made then.
  menuButton->setEnabled(!prompt->sending() && !prompt->recording() && !prompt->transcribing());
  for (QAction *entry : menuButton->menu()->actions()) entry->setChecked(entry->data().toString() == prompt->language());
}

KesuVoicePromptStatus::KesuVoicePromptStatus(KesuVoicePrompt *prompt, QWidget *parent) : QWidget(parent), prompt(prompt) {
  setObjectName(u"voicePromptStatus"_s);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(4, 2, 4, 2);
  icon = new QLabel(this);
  row->addWidget(icon);
  words = new QLabel(this);
  row->addWidget(words, 1);
  auto *running = new QProgressBar(this);
  // A minimum and maximum of 0 make a busy bar, with no progress to report.
  running->setRange(0, 0);
  running->setTextVisible(false);
  running->setFixedSize(42, 4);
  bar = running;
  row->addWidget(bar);
  connect(prompt, &KesuVoicePrompt::changed, this, &KesuVoicePromptStatus::refresh);
  // Comes last because refresh uses the labels and the bar made above; with an idle prompt it also
  // hides the line from the start.
  refresh();
}

QString KesuVoicePromptStatus::text() const { return words->text(); }

void KesuVoicePromptStatus::refresh() {
  const kit::ThemeData &theme = kit::theme();
  setVisible(prompt->recording() || prompt->transcribing());
  if (prompt->recording()) {
    kit::Icons::show(icon, u"fiber_manual_record"_s, theme.colors.error, 14);
    words->setText(u"Listening in "_s + KesuVoicePrompt::languageOf(prompt->language()).name);
    words->setStyleSheet(u"color: "_s + theme.colors.error.name());
    bar->setVisible(true);
  } else if (prompt->transcribing()) {
    kit::Icons::show(icon, u"graphic_eq"_s, theme.colors.primary, 14);
    words->setText(u"Kesu is writing your voice prompt"_s);
    words->setStyleSheet(u"color: "_s + theme.colors.primary.name());
    bar->setVisible(false);
  } else {
    // Cleared so that text() returns an empty string while the line is hidden, not the last
    // sentence shown.
    words->clear();
  }
}
