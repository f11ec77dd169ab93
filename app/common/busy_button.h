#pragma once
// A push button whose text gives way to a small progress ring while its action runs.

#include <QPushButton>

namespace kit {
class ProgressRing;
}

class BusyButton : public QPushButton {
  Q_OBJECT
 public:
  explicit BusyButton(const QString &text, QWidget *parent = nullptr);

  // `announcement` is what screen readers hear while busy.
  void setBusy(bool busy, const QString &announcement = {});
  bool isBusy() const { return busy; }
  void setLabel(const QString &text);
  QString label() const { return idleText; }

 private:
  kit::ProgressRing *ring;
  QString idleText;
  bool busy = false;
};
