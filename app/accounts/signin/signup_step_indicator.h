#pragma once
// Where the user is in the two sign-up steps: two bars, the current one wide, and "Step n of 2".

#include <QColor>
#include <QWidget>

class QLabel;

class SignupStepIndicator : public QWidget {
  Q_OBJECT
 public:
  static constexpr int stepCount = 2;

  explicit SignupStepIndicator(int step, QWidget *parent = nullptr);
  int step() const { return current; }
  QString text() const;
  // Index 0 is step 1.
  int barWidth(int index) const;
  QColor barColour(int index) const;

 private:
  int current;
  QLabel *label;
};
