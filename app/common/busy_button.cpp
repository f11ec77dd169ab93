/*
 * Swaps the button's text, icon and accessible name when work starts and ends, and keeps a child
 * ring placed over or beside the text. setBusy() drives the change; busy text and resizing only
 * need the ring moved again, which placeRing() works out from the current size.
 */
#include "app/common/busy_button.h"

#include <QResizeEvent>

#include "kit/ui/progress_ring.h"

namespace {
constexpr int ringSize = 20;
constexpr int ringGap = 8;
}  // namespace

BusyButton::BusyButton(const QString &text, QWidget *parent) : QPushButton(text, parent), idleText(text) {
  ring = new kit::ProgressRing(this);
  ring->setDiameter(ringSize);
  ring->setStrokeWidth(2);
  ring->setFixedSize(ringSize, ringSize);
  // The ring lies on top of the button and would otherwise take clicks meant for it.
  ring->setAttribute(Qt::WA_TransparentForMouseEvents);
  ring->hide();
}

void BusyButton::setBusy(bool on, const QString &announcement) {
  // The ring takes the icon's place while busy.
  if (on && !busy) {
    // Saved only on the step from idle to busy: a repeated setBusy(true) would store the emptied
    // icon and lose the real one.
    idleIcon = icon();
    setIcon(QIcon());
  } else if (!on && busy && !idleIcon.isNull()) {
    setIcon(idleIcon);
  }
  busy = on;
  ring->setVisible(on);
  ring->setAccessibleName(on ? announcement : QString());
  setText(on ? busyText : idleText);
  setAccessibleName(on ? announcement : QString());
  placeRing();
}

void BusyButton::setLabel(const QString &text) {
  idleText = text;
  if (!busy) setText(text);
}

void BusyButton::setBusyText(const QString &text) {
  busyText = text;
  if (busy) setText(text);
  placeRing();
}

void BusyButton::resizeEvent(QResizeEvent *event) {
  QPushButton::resizeEvent(event);
  placeRing();
}

void BusyButton::placeRing() {
  const int y = (height() - ringSize) / 2;
  if (!busy || busyText.isEmpty()) {
    ring->move((width() - ringSize) / 2, y);
    return;
  }
  // The text stays centred as the style draws it; the ring stands just before it.
  const int textWidth = fontMetrics().horizontalAdvance(busyText);
  // At width 200 with 80 pixels of text the ring sits at 60 - 8 - 20 = 32; in a narrow button it
  // stops at 4.
  ring->move(std::max(4, (width() - textWidth) / 2 - ringGap - ringSize), y);
}
