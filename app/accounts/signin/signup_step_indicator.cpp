/*
 * Builds a centred row of bars above a line of text, all worked out from the step given at
 * construction. barWidth and barColour decide how a bar looks from its index, and text supplies
 * both the visible label and the accessible name.
 */
#include "app/accounts/signin/signup_step_indicator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "kit/ui/theme.h"

namespace {

constexpr int barHeight = 4;
constexpr int barGap = 6;
constexpr int currentWidth = 26;
constexpr int otherWidth = 14;

}  // namespace

SignupStepIndicator::SignupStepIndicator(int step, QWidget *parent) : QWidget(parent), current(step) {
  setObjectName(QStringLiteral("SignupStepIndicator"));
  const kit::ThemeData &theme = kit::theme();
  auto *bars = new QHBoxLayout;
  bars->setSpacing(barGap);
  bars->addStretch(1);
  for (int i = 0; i < stepCount; ++i) {
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("stepBar%1").arg(i + 1));
    // The width is fixed here once, while the colour is asked for inside the style function below.
    bar->setFixedSize(barWidth(i), barHeight);
    bar->setAttribute(Qt::WA_StyledBackground);
    kit::setThemedStyleSheet(bar, [this, i](const kit::ThemeData &) {
      return QStringLiteral("background: %1; border-radius: 2px;").arg(barColour(i).name());
    });
    bars->addWidget(bar);
  }
  bars->addStretch(1);
  label = new QLabel(text(), this);
  label->setAlignment(Qt::AlignCenter);
  label->setFont(theme.font(theme.text.labelMedium));
  kit::setThemedColor(label, &kit::ColorScheme::onSurfaceVariant);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addLayout(bars);
  column->addWidget(label);
  // Announced as one element.
  setAccessibleName(text());
  label->setAccessibleName(QString());
}

QString SignupStepIndicator::text() const { return QStringLiteral("Step %1 of %2").arg(current).arg(stepCount); }

// Indexes start at 0 and steps at 1: for step 2, index 0 gives 14 and index 1 gives 26.
int SignupStepIndicator::barWidth(int index) const { return index + 1 == current ? currentWidth : otherWidth; }

// Bars up to and including the current step are filled: step 1 colours only index 0, step 2
// colours both.
QColor SignupStepIndicator::barColour(int index) const {
  const kit::ThemeData &theme = kit::theme();
  return index + 1 <= current ? theme.colors.primary : theme.colors.outlineVariant;
}
