#include "app/common/busy_button.h"

#include <QHBoxLayout>

#include "kit/ui/progress_ring.h"

BusyButton::BusyButton(const QString &text, QWidget *parent) : QPushButton(text, parent), idleText(text) {
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ring = new kit::ProgressRing;
  ring->setDiameter(20);
  ring->setStrokeWidth(2);
  ring->hide();
  layout->addWidget(ring, 0, Qt::AlignCenter);
}

void BusyButton::setBusy(bool on, const QString &announcement) {
  busy = on;
  ring->setVisible(on);
  ring->setAccessibleName(on ? announcement : QString());
  setText(on ? QString() : idleText);
  setAccessibleName(on ? announcement : QString());
}

void BusyButton::setLabel(const QString &text) {
  idleText = text;
  if (!busy) setText(text);
}
