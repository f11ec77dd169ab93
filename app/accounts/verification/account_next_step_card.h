#pragma once
// The card at the top of the home feed that proposes the account's one next step towards a usable
// wallet. Each step can be put aside on this device for 72 hours; the card reads its data once per load.

#include <QFrame>
#include <QString>

#include <optional>

#include "kit/task.h"

class QLabel;
class QPushButton;

enum class AccountNextStep { addEmail, verifyEmail, getNumber, addMoney };

QString accountNextStepName(AccountNextStep step);

// The one next step, or none when the account needs nothing more.
std::optional<AccountNextStep> accountNextStepFor(const QString &email, bool emailVerified, bool hasAccountNumber,
                                                  bool hasMoney, bool isPhoneAccount, const QString &verifiedAddress);

class AccountNextStepCard : public QFrame {
  Q_OBJECT
 public:
  static constexpr qint64 putAsideMs = 72LL * 60 * 60 * 1000;

  explicit AccountNextStepCard(QWidget *parent = nullptr);

  std::optional<AccountNextStep> shownStep() const { return step; }
  bool isLoading() const { return loading; }
  // "nextStepClosed_<step>_<uid>"
  QString closedKey(AccountNextStep step) const;
  // Reads the account afresh and shows its step; failures leave the card as it was.
  kit::Task<void> load();

 signals:
  void loaded();

 private:
  void showStep(std::optional<AccountNextStep> next);
  void close(AccountNextStep step);
  void act(AccountNextStep step);

  std::optional<AccountNextStep> step;
  QString uid;
  bool loading = false;
  QLabel *icon;
  QLabel *title;
  QLabel *text;
  QPushButton *button;
  QPushButton *closeButton;
};
