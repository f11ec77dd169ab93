#pragma once

#include <QAbstractButton>
#include <QPolygonF>
#include <QWidget>

#include "kit/task.h"

class QLabel;
class QPainter;

// The drawn verified seal: a twelve-pointed blue star with a white ring and check mark.
class TalvikVerifiedSeal : public QWidget {
  Q_OBJECT
 public:
  explicit TalvikVerifiedSeal(int size = 22, QWidget *parent = nullptr);

  int side() const { return sealSize; }
  QSize sizeHint() const override { return QSize(sealSize, sealSize); }

  // The star's 24 corners around `centre`: even ones at r, odd ones at 0.86 r, clockwise from straight up.
  static QPolygonF starCorners(QPointF centre, double r);
  // Paints the seal into the square `box` (its side is the seal's size).
  static void paint(QPainter &painter, const QRectF &box);

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  int sealSize;
};

// The pill under a verified profile's name: the seal and "Verified" (or "Verified · Identity
// confirmed"); a tap explains what the seal means.
class TalvikVerifiedRibbon : public QAbstractButton {
  Q_OBJECT
 public:
  TalvikVerifiedRibbon(bool identityConfirmed, const QString &displayName, QWidget *parent = nullptr);

  QString label() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void elide();

  bool identity;
  QString name;
  QLabel *text;
};

// The explainer's body for this person ("This account" when the name is blank).
QString verifiedExplainerBody(bool identityConfirmed, const QString &displayName);

// A bottom sheet with the seal, "Verified on Talvik", the body and "The seal is earned, never sold.";
// completes when it closes.
kit::Task<void> showVerifiedExplainer(QWidget *context, bool identityConfirmed, QString displayName);
