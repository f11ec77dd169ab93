#pragma once
// The pictures of business health, painted by our own code: the score ring, the day-by-day bars of
// money in and out, and a factor's bar. Each animates its value with an ease-out curve (at once when
// the kit's motion is off) and repaints when what it shows changes.

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

#include "cloud/business/business_health.h"

class QVariantAnimation;

QColor healthGradeColor(BusinessGrade grade);
// A status colour for small text: as it is on a dark theme, deepened on a light one so that it reads.
QColor healthTextColor(const QColor &colour);

class HealthScoreRing : public QWidget {
  Q_OBJECT
 public:
  explicit HealthScoreRing(QWidget *parent = nullptr);
  void setScore(const BusinessScore &score);
  double target() const { return goal; }
  double value() const { return shown; }
  // What the middle reads: the grade code (empty without a score), the number and the caption.
  QString codeText() const;
  QString numberText() const;
  QString captionText() const;
  static double historyProgress(const BusinessScore &score);

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QVariantAnimation *motion;
  double goal = 0, shown = 0;
  std::optional<int> score;
  BusinessGrade grade = BusinessGrade::unrated;
};

class HealthTrendChart : public QWidget {
  Q_OBJECT
 public:
  explicit HealthTrendChart(QWidget *parent = nullptr);
  void setDays(const QList<DailyNet> &days);
  // The bars as painted at the current width: green rising, red hanging, one slot per day.
  struct Bar {
    QRectF rect;
    bool moneyIn = false;
  };
  QList<Bar> bars() const;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QList<DailyNet> days;
};

class HealthFactorBar : public QWidget {
  Q_OBJECT
 public:
  explicit HealthFactorBar(QWidget *parent = nullptr);
  void setPercent(std::optional<int> percent);
  double value() const { return shown; }
  QColor fillColor() const;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QVariantAnimation *motion;
  double shown = 0;
};
