#pragma once
// The green glow and edges of business cards.

#include <QColor>

class BusinessColors {
 public:
  static const QColor green;
  static const QColor glowSoft;
  static const QColor glowStrong;
  static const QColor edgeLight;
  static const QColor edgeDark;
};
