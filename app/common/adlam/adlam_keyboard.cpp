/*
 * Draws the keys and turns taps into edits of the controller's text. Two flags, capitalsOn and
 * symbolsOn, choose the page, and rebuild() replaces all the keys whenever one of them changes.
 * Typing and deleting each read the text and selection afresh, write the new text and caret in one
 * setValue(), and then report through onChanged. Delete works on press and release with two
 * timers, so that a hold repeats while a tap removes one character.
 */
#include "app/common/adlam/adlam_keyboard.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/common/adlam/script_direction.h"
#include "app/common/text/text_field_controller.h"
#include "kit/clock.h"
#include "kit/ui/motion.h"

namespace app {
namespace {

using adlam::digitZero;
using adlam::letterCount;
using adlam::smallAlif;

constexpr char32_t firstMark = 0x1E944;
constexpr char32_t lastMark = 0x1E94A;
constexpr int keyHeight = 44;
const QColor keyboardBlue(0xFF006D9C);
const QColor keyboardLightBlue(0xFF00A6D6);

// Adlam code points lie above U+FFFF, so one letter becomes a string of two QChars, a surrogate
// pair. Lengths and carets in this code count QChars, not letters.
QString ch(char32_t cp) { return QString::fromUcs4(&cp, 1); }

// Compares whole code points, since a mark takes two QChars and the label's size() would be 2.
// Both ends of the range count, which gives seven marks.
bool isMarkLabel(const QString &label) {
  const auto cps = label.toUcs4();
  return cps.size() == 1 && cps[0] >= firstMark && cps[0] <= lastMark;
}

bool isDark(const QWidget *w) { return w->palette().color(QPalette::Window).lightness() < 128; }

// One key: painted face, pressed tint and shrink, one accessible button.
class Key : public QAbstractButton {
 public:
  // Highlighted wins over action when both are set, as on the capitals key while capitals are on.
  struct Style {
    bool action = false;
    bool highlighted = false;
    bool smallLabel = false;
  };

  Key(const QString &label, const QString &spoken, Style style, QWidget *parent = nullptr)
      : QAbstractButton(parent), style(style) {
    setText(label);
    setAccessibleName(spoken.isEmpty() ? label : spoken);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(keyHeight);
    setMinimumWidth(20);
    // The width hint is ignored, so the stretch factors alone share out a row and long labels do
    // not widen their keys.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    shrink.setDuration(90);
    connect(&shrink, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
      scale = v.toDouble();
      update();
    });
    connect(this, &QAbstractButton::pressed, this, [this] { animateTo(0.9); });
    connect(this, &QAbstractButton::released, this, [this] { animateTo(1.0); });
  }

  qreal currentScale() const { return scale; }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark(this);
    QColor fill;
    QColor labelColour = dark ? QColor(Qt::white) : QColor(0xFF1A1C1E);
    if (style.highlighted) {
      fill = keyboardBlue;
      labelColour = Qt::white;
    } else if (style.action) {
      fill = keyboardBlue;
      fill.setAlphaF(dark ? 0.35 : 0.16);
    } else {
      fill = QColor(Qt::white);
      if (dark) fill.setAlphaF(0.10);
    }
    // The pressed tint replaces the fill of every kind of key; the label keeps the colour chosen
    // above.
    if (isDown()) {
      QColor tint = keyboardLightBlue;
      tint.setAlphaF(0.35);
      fill = tint;
    }
    // The rows have no spacing, so this inset makes the gaps: 2 pixels on each side leave 4
    // between neighbouring keys.
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    // Moves the origin to the middle of the key, scales and moves back, so the face shrinks
    // towards its centre and not its top left corner.
    p.translate(r.center());
    p.scale(scale, scale);
    p.translate(-r.center());
    QPainterPath path;
    path.addRoundedRect(r, 8, 8);
    p.fillPath(path, fill);
    QFont f = font();
    f.setPointSize(style.smallLabel ? 14 : 20);
    f.setWeight(style.smallLabel ? QFont::Bold : QFont::Medium);
    p.setFont(f);
    p.setPen(labelColour);
    // A combining mark needs a base to sit on, so one is drawn before it. This changes only the
    // painting; text() and what the key types stay the bare mark.
    const QString shown = isMarkLabel(text()) ? QString(QChar(0x25CC)) + text() : text();
    p.drawText(r, Qt::AlignCenter, shown);
  }

 private:
  // Starts from the current scale, so a quick release does not jump: let go at 0.95 and the key
  // grows from 0.95 to 1.0. With motion off the target is set at once.
  void animateTo(qreal target) {
    shrink.stop();
    if (!kit::Motion::enabled()) {
      scale = target;
      update();
      return;
    }
    shrink.setStartValue(scale);
    shrink.setEndValue(target);
    shrink.start();
  }

  Style style;
  qreal scale = 1.0;
  QVariantAnimation shrink;
};

}  // namespace

AdlamKeyboard::AdlamKeyboard(TextFieldController *controller, std::function<void()> onClose,
                             std::function<void(const QString &)> onChanged, QWidget *parent)
    : QWidget(parent), controller(controller), onClose(std::move(onClose)), onChanged(std::move(onChanged)) {
  setAccessibleName(QStringLiteral("AdLaM keyboard"));
  setFocusPolicy(Qt::NoFocus);
  longPress = new kit::Timer(this);
  repeat = new kit::Timer(this);
  connect(longPress, &kit::Timer::timeout, this, [this] {
    // The long press has started: one delete now, then one per tick until release.
    deleteHeld = true;
    deleteBackward();
    repeat->stop();
    repeat->start(std::chrono::milliseconds(deleteRepeatMs), true);
  });
  connect(repeat, &kit::Timer::timeout, this, &AdlamKeyboard::deleteBackward);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(6, 0, 6, 8);  // no system inset on the desktop
  // Needs the timers and the outer layout made above, because rebuild() stops the former and adds
  // to the latter.
  rebuild();
}

// The timers are children and are deleted only by the base destructor, after this class's members
// are gone, so they are stopped first.
AdlamKeyboard::~AdlamKeyboard() {
  repeat->stop();
  longPress->stop();
}

void AdlamKeyboard::addKeyRow(QVBoxLayout *rows, const QStringList &keys) {
  // Rows run right to left whatever the ambient direction: mirror a left-to-right box.
  auto *row = new QWidget;
  row->setLayoutDirection(Qt::RightToLeft);
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(0);
  for (const QString &k : keys) {
    auto *key = new Key(k, QString(), {});
    connect(key, &QAbstractButton::clicked, this, [this, k] { type(k); });
    h->addWidget(key, 1);
  }
  rows->addWidget(row);
}

void AdlamKeyboard::rebuild() {
  // The delete key is about to be replaced, so a running repeat ends here and does not wait for a
  // release from a key that is gone.
  repeat->stop();
  longPress->stop();
  deleteHeld = false;
  if (content) {
    // Often reached from the click of a key inside content, which must not be destroyed while its
    // signal is still being delivered. It is hidden now and deleted later from the event loop.
    content->hide();
    content->deleteLater();
  }
  content = new QWidget(this);
  layout()->addWidget(content);
  auto *rows = new QVBoxLayout(content);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);

  if (!symbolsOn) {
    // The capitals lie letterCount code points before the small letters in the same order, so one
    // index gives either case of a letter.
    const char32_t base = capitalsOn ? smallAlif - letterCount : smallAlif;
    for (int start = 0; start < letterCount; start += 7) {
      QStringList keys;
      // The bound keeps a last row of fewer than seven from running past the alphabet.
      for (int i = start; i < std::min(start + 7, letterCount); ++i) keys << ch(base + i);
      addKeyRow(rows, keys);
    }
  } else {
    QStringList one, two, marks;
    for (int d = 1; d <= 5; ++d) one << ch(digitZero + d);
    for (int d = 6; d <= 9; ++d) two << ch(digitZero + d);
    two << ch(digitZero);
    for (char32_t m = firstMark; m <= lastMark; ++m) marks << ch(m);
    addKeyRow(rows, one);
    addKeyRow(rows, two);
    addKeyRow(rows, marks);
    addKeyRow(rows, {ch(0x1E95F), ch(0x1E95E), "?", "!", ".", ",", "-", "\""});
  }

  rows->addSpacing(6);
  auto *bottom = new QHBoxLayout;
  bottom->setSpacing(0);
  auto *close = new Key("ABC", "Back to your phone keyboard", {true, false, true});
  connect(close, &QAbstractButton::clicked, this, [this] {
    if (onClose) onClose();
  });
  bottom->addWidget(close, 3);
  auto *mode = new Key(symbolsOn ? ch(0x1E900) + ch(0x1E922) : ch(0x1E951) + ch(0x1E952) + ch(0x1E953),
                       symbolsOn ? "Letters" : "Digits, marks and punctuation", {true, false, true});
  connect(mode, &QAbstractButton::clicked, this, [this] {
    symbolsOn = !symbolsOn;
    rebuild();
  });
  bottom->addWidget(mode, 2);
  if (!symbolsOn) {
    auto *caps = new Key(QString(QChar(0x21E7)), capitalsOn ? "Capitals on" : "Capitals", {true, capitalsOn, false});
    connect(caps, &QAbstractButton::clicked, this, [this] {
      capitalsOn = !capitalsOn;
      rebuild();
    });
    bottom->addWidget(caps, 2);
  }
  auto *space = new Key(" ", "Space", {});
  connect(space, &QAbstractButton::clicked, this, [this] { type(" "); });
  bottom->addWidget(space, 6);
  auto *del = new Key(QString(QChar(0x232B)), "Delete", {true, false, false});
  // Uses pressed and released in place of clicked, because a tap and a hold are told apart by the
  // time between them.
  connect(del, &QAbstractButton::pressed, this, &AdlamKeyboard::deletePressed);
  connect(del, &QAbstractButton::released, this, &AdlamKeyboard::deleteReleased);
  bottom->addWidget(del, 3);
  rows->addLayout(bottom);
}

// Replaces the selection, or inserts at the caret. With "abcd", 1 to 3 selected and an Adlam
// letter of two QChars, the result is "a", the letter and "d", with the caret at 3. A negative
// selection means no caret is known, and the text goes at the end.
void AdlamKeyboard::type(const QString &s) {
  if (!controller) return;
  const QString text = controller->text();
  int start = controller->selectionStart();
  int end = controller->selectionEnd();
  if (start < 0 || end < 0) start = end = int(text.size());
  if (start > end) std::swap(start, end);
  const QString next = text.left(start) + s + text.mid(end);
  controller->setValue(next, start + int(s.size()));
  if (onChanged) onChanged(next);
  // One press of the capitals key gives one capital.
  if (capitalsOn && !symbolsOn) {
    capitalsOn = false;
    rebuild();
  }
}

void AdlamKeyboard::deleteBackward() {
  if (!controller) return;
  const QString text = controller->text();
  int start = controller->selectionStart();
  int end = controller->selectionEnd();
  if (start < 0 || end < 0) start = end = int(text.size());
  if (start > end) std::swap(start, end);
  QString next;
  int caret = start;
  if (start == end) {
    if (start == 0) return;
    int cut = start - 1;
    // Removes both halves of a surrogate pair, as half of one is not valid text. With a single
    // Adlam letter and the caret at 2, cut goes from 1 to 0 and the text becomes empty.
    if (cut > 0 && text.at(cut).isLowSurrogate() && text.at(cut - 1).isHighSurrogate()) --cut;
    next = text.left(cut) + text.mid(start);
    caret = cut;
  } else {
    next = text.left(start) + text.mid(end);
  }
  controller->setValue(next, caret);
  if (onChanged) onChanged(next);
}

// Nothing is deleted yet. A hold of 700 ms deletes at about 500, 590 and 680 ms; a release before
// 500 ms deletes once.
void AdlamKeyboard::deletePressed() {
  deleteHeld = false;
  longPress->start(std::chrono::milliseconds(longPressMs));
}

void AdlamKeyboard::deleteReleased() {
  // Must be read before the timers stop and the flag is cleared, or the end of a hold would delete
  // one character more.
  const bool wasHeld = deleteHeld || repeat->isActive();
  longPress->stop();
  repeat->stop();
  deleteHeld = false;
  if (!wasHeld) deleteBackward();  // a plain tap
}

}  // namespace app
