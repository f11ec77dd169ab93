/*
 * Sets a page transition on a theme and computes the same motion frame by frame.
 */
#include "app/theme/talvik_waterfall_transitions_builder.h"

#include <algorithm>

void TalvikWaterfallTransitionsBuilder::applyTo(kit::ThemeData &theme) {
  theme.pageTransition = kit::PageTransition::FadeUp;
  theme.transitionMs = durationMs;
  theme.transitionOffset = slideFraction;
  theme.transitionCurve = QEasingCurve(QEasingCurve::OutCubic);
  theme.reverseTransitionCurve = QEasingCurve(QEasingCurve::InCubic);
}

// At progress 0.5 on an 800 pixel page, OutCubic gives opacity 0.875 and an offset of 0.125 *
// 0.035 * 800 = 3.5; reversed, InCubic gives 0.125 and 24.5.
TalvikWaterfallTransitionsBuilder::Frame TalvikWaterfallTransitionsBuilder::frameAt(qreal progress, qreal pageHeight,
                                                                                    bool reverse) {
  const QEasingCurve curve(reverse ? QEasingCurve::InCubic : QEasingCurve::OutCubic);
  const qreal eased = curve.valueForProgress(std::clamp(progress, 0.0, 1.0));
  return {eased, (1 - eased) * slideFraction * pageHeight};
}
