#pragma once
// The chip under a bubble that counts its reactions: "👍 3  😂", highlighted when the viewer reacted.

#include <QRect>
#include <QSize>
#include <QString>

#include "kit/value.h"

class QPainter;

class ReactionSummary {
 public:
  // Each emoji with its count (alone for a count of 1), in order of first appearance, two blanks apart.
  static QString text(const kit::Map &reactions);
  static QString accessibleLabel(const kit::Map &reactions) { return QStringLiteral("Reactions: ") + text(reactions); }
  static bool highlighted(const kit::Map &reactions, const QString &currentUid);

  static QSize size(const kit::Map &reactions);
  // The chip at `box` (its size() placed by the bubble).
  static void paint(QPainter &painter, const QRect &box, const kit::Map &reactions, const QString &currentUid);
};
