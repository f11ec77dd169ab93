#pragma once
// Enlarging or reducing every text size of a theme by one factor, as the desktop's text scale asks.

#include "kit/ui/theme.h"

namespace kit {

// `theme` with the size of each text style multiplied by `scale`.
ThemeData withTextScale(const ThemeData &theme, qreal scale);

}  // namespace kit
