/*
 * Lays out a header above empty space; title() reads the text back from that header, so there is
 * no second copy to keep in step.
 */
#include "app/screens/payment_pin_screen.h"

#include <QVBoxLayout>

#include "app/widgets/page_header.h"

PaymentPinScreen::PaymentPinScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PaymentPinScreen"));
  header = new PageHeader(QStringLiteral("Payment PIN"), this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(header);
  layout->addStretch(1);
}

QString PaymentPinScreen::title() const { return header->title(); }
