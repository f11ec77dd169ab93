#pragma once
// "Get a POS": what a card terminal gives, the state of the business's newest request, the earlier
// ones, and, while none is open, a short form to ask for one. The server writes every request; this
// screen sends one and watches them.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/business/counter/pos_application_service.h"
#include "kit/stream.h"
#include "kit/task.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kit {
class ProgressRing;
}

namespace destination {
inline const QString posApplication = QStringLiteral("posApplication");  // PayableBusiness: "Get a POS"
}

class PosApplicationScreen : public QWidget {
  Q_OBJECT
 public:
  PosApplicationScreen(QString businessId, QString businessName, QWidget *parent = nullptr);

  QString introTitle() const;
  // The newest request's card: title and text; empty when there is no request.
  QString statusTitle() const;
  QString statusText() const;
  bool formShown() const;
  QStringList earlierTitles() const;
  QLineEdit *addressField() const { return address; }
  QLineEdit *holderNameField() const { return holderName; }
  QLineEdit *holderPhoneField() const { return holderPhone; }
  QLineEdit *volumeField() const { return volume; }
  QPushButton *sendButton() const { return send; }
  QString chosenPlan() const { return plan; }
  void choosePlan(const QString &next);
  bool isSending() const { return sending; }

  // The monthly volume of a typed text: its digits only; none, or too many, give 0.
  static qint64 volumeOf(const QString &text);

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  kit::Task<void> sendRequest();
  void render();
  QWidget *statusCard(const PosApplication &newest);
  QWidget *form();

  QString businessId;
  QString businessName;
  PosApplicationService service;
  QList<PosApplication> requests;
  kit::Subscription live;
  bool opened = false;
  QString plan = QStringLiteral("deposit");
  bool sending = false;

  QVBoxLayout *content = nullptr;
  QWidget *formBox = nullptr;
  QLabel *introHeading = nullptr;
  QLabel *statusHeading = nullptr;
  QLabel *statusBody = nullptr;
  QList<QLabel *> earlier;
  QLineEdit *address = nullptr;
  QLineEdit *holderName = nullptr;
  QLineEdit *holderPhone = nullptr;
  QLineEdit *volume = nullptr;
  QPushButton *send = nullptr;
  QList<QPushButton *> planTiles;
  kit::ProgressRing *ring = nullptr;
};
