#pragma once
// A push button whose text gives way to a small progress ring while its action runs, or, given a busy
// text, reads that text with the ring beside it.

#include <QIcon>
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
  // What the button reads while busy ("Sending..."); empty: the ring alone.
  void setBusyText(const QString &text);
  kit::ProgressRing *progressRing() const { return ring; }

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  void placeRing();
  kit::ProgressRing *ring;
  QString idleText;
  QString busyText;
  QIcon idleIcon;
  bool busy = false;
};
