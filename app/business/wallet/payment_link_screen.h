#pragma once
// A business's payment link: the public address /pay/{businessId} through which anyone pays it by
// card or bank transfer, with an optional fixed amount and purpose, shown as a QR and shared.

#include <QString>
#include <QWidget>

#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"

class QLabel;
class QLineEdit;
class BusyButton;
class QPushButton;
class QStackedWidget;

class BusinessPaymentLink {
 public:
  BusinessPaymentLink() = delete;
  // The link on `site` (the product web site's base address).
  static QString build(const QString &businessId, const QString &note, qint64 amountKobo = 0);
  static QString build(const QString &site, const QString &businessId, const QString &note, qint64 amountKobo);
  // A typed amount in kobo; 0 unless it reads as digits with at most two decimals (commas, spaces, ₦ dropped).
  static qint64 parseAmount(const QString &text);
  // "Pay {name} ₦1,500.00 for {note} by card or bank transfer:\n{link}"
  static QString message(qint64 amountKobo, const QString &businessName, const QString &link, const QString &note);
};

class PaymentLinkScreen : public QWidget {
  Q_OBJECT
 public:
  PaymentLinkScreen(QString businessId, QString businessName, QWidget *parent = nullptr);
  QString link() const;
  QString shownName() const { return name; }

 private:
  void showProfile(const kit::Map &profile);
  void refreshLink();
  kit::Task<void> sendToChat();

  QString businessId;
  QString givenName;
  QString name;
  kit::Subscription profile;
  QStackedWidget *pages = nullptr;
  QWidget *linkView = nullptr;
  QWidget *notYetView = nullptr;
  QWidget *verifyView = nullptr;
  QLineEdit *amount = nullptr;
  QLineEdit *purpose = nullptr;
  QLabel *linkText = nullptr;
  QLabel *heroName = nullptr;
  QWidget *qrHolder = nullptr;
  BusyButton *send = nullptr;
  bool sending = false;
};
