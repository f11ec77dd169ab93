/*
 * Holds a row of one-digit fields that pass the focus along as digits come and go, and a separate
 * countdown. Each field reports its changes to digitChanged(), which moves the focus before it
 * emits, so a listener that sets the focus itself has the last word.
 */
#include "app/common/code_boxes.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "kit/ui/theme.h"

CodeBoxes::CodeBoxes(QWidget *parent) : QWidget(parent) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  const auto &theme = kit::ThemeHost::instance()->theme();
  QFont digitFont = theme.font(theme.text.titleLarge);
  digitFont.setBold(true);
  // The pattern also accepts nothing, so that a digit can be erased.
  auto *validator = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]?$")), this);
  for (int i = 0; i < length; ++i) {
    auto *edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("codeBox%1").arg(i));
    edit->setAccessibleName(QStringLiteral("Digit %1 of %2").arg(i + 1).arg(length));
    edit->setMaxLength(1);
    edit->setValidator(validator);
    edit->setAlignment(Qt::AlignCenter);
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
    edit->setFont(digitFont);
    edit->setFixedSize(46, 54);
    connect(edit, &QLineEdit::textChanged, this, [this, i](const QString &text) { digitChanged(i, text); });
    boxes << edit;
    row->addWidget(edit);
  }
}

QString CodeBoxes::code() const {
  QString joined;
  for (auto *edit : boxes) joined += edit->text();
  return joined;
}

void CodeBoxes::clear() {
  const QSignalBlocker quiet(this);
  for (auto *edit : boxes) {
    // An unblocked box would call digitChanged() with empty text and pull the focus backwards.
    const QSignalBlocker still(edit);
    edit->clear();
  }
  emit codeChanged();
}

void CodeBoxes::focusFirst() { boxes.first()->setFocus(); }

// Typing in box 2 moves to box 3; erasing box 2 moves to box 1, and box 0 keeps the focus when
// emptied.
void CodeBoxes::digitChanged(int index, const QString &text) {
  if (!text.isEmpty()) {
    if (index < length - 1) {
      boxes[index + 1]->setFocus();
    } else {
      boxes[index]->clearFocus();
    }
  } else if (index > 0) {
    boxes[index - 1]->setFocus();
  }
  emit codeChanged();
  // Tells only that the last box was filled; earlier boxes may still be empty, which complete()
  // reveals.
  if (!text.isEmpty() && index == length - 1) emit lastDigitEntered();
}

QString codeChannelLabel(const QString &channel) {
  if (channel == QLatin1String("email")) return QStringLiteral("email");
  if (channel == QLatin1String("whatsapp")) return QStringLiteral("WhatsApp");
  return QStringLiteral("text message");
}

ResendCooldown::ResendCooldown(QObject *parent) : QObject(parent) {
  connect(&timer, &kit::Timer::timeout, this, [this] { tick(); });
}

void ResendCooldown::start(int seconds) {
  timer.stop();
  // Zero or a negative count ends the cooldown at once: listeners are told, and the timer stays
  // stopped.
  left = std::max(0, seconds);
  emit changed();
  if (left > 0) timer.start(std::chrono::seconds(1), true);
}

// After start(3) listeners see 3, 2, 1 and 0; the timer stops before the final signal, so a
// listener may call start() from it.
void ResendCooldown::tick() {
  if (left > 1) {
    --left;
  } else {
    left = 0;
    timer.stop();
  }
  emit changed();
}
