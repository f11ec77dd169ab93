#pragma once
// The page to set, change or recover the payment PIN.

#include <QWidget>

class PageHeader;

class PaymentPinScreen : public QWidget {
  Q_OBJECT
 public:
  explicit PaymentPinScreen(QWidget *parent = nullptr);
  QString title() const;

 private:
  PageHeader *header;
};
