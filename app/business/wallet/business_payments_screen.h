#pragma once
// The payments a business has received into its wallet, newest first, each opening a shareable
// receipt.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include "app/business/payable_business.h"
#include "kit/stream.h"
#include "kit/value.h"

class QStackedWidget;
class QVBoxLayout;

struct BusinessPayment {
  QString reference;
  qint64 amountKobo = 0;
  QString createdAt;  // as stored

  static BusinessPayment fromDoc(const QString &id, const kit::Map &data);
  // The stored time in the device's local time; the current time when it cannot be read.
  QDateTime paidAt() const;
  kit::Map toReceipt(const QString &recipientName) const;
};

class BusinessPaymentsService {
 public:
  // The 100 newest credits of the business wallet, live; one empty list for an empty id.
  kit::Stream<QList<BusinessPayment>> watchReceived(const QString &businessId) const;
};

class BusinessPaymentsScreen : public QWidget {
  Q_OBJECT
 public:
  explicit BusinessPaymentsScreen(PayableBusiness business, QWidget *parent = nullptr);
  static QString whenText(const QDateTime &at);  // "5 Mar 2026, 14:07"

 private:
  void showList(const QList<BusinessPayment> &payments);
  void showState(QWidget *state);

  PayableBusiness business;
  kit::Subscription live;
  QStackedWidget *body = nullptr;
};
