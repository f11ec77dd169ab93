/*
 * Builds both glows from one green, at alpha 33 and 107 of 255, and both edges from white, at 140
 * and 18.
 */
#include "app/theme/business_colors.h"

#include "app/theme/color_mix.h"

const QColor BusinessColors::green(0xFF075E54);
const QColor BusinessColors::glowSoft = colorWithAlpha(QColor(0xFF075E54), 0.13);
const QColor BusinessColors::glowStrong = colorWithAlpha(QColor(0xFF075E54), 0.42);
const QColor BusinessColors::edgeLight = colorWithAlpha(Qt::white, 0.55);
const QColor BusinessColors::edgeDark = colorWithAlpha(Qt::white, 0.07);
