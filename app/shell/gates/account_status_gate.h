#pragma once
// Replaces everything by the restricted-account screen while the account is suspended or closed, and
// opens the app again when the status is lifted or the suspension's end passes.

#include <QDateTime>

#include <optional>

#include "app/shell/gates/account_gate.h"

namespace kit {
class Timer;
}

class AccountStatusGate : public AccountGate {
  Q_OBJECT
 public:
  AccountStatusGate(QString uid, ChildFactory makeChild, QWidget *parent = nullptr);

  static inline const QString supportAddress = QStringLiteral("support@talvik.app");
  // The restricted screen's explanation.
  static QString restrictionText(bool banned, const std::optional<QDateTime> &until);

 protected:
  void decide() override;

 private:
  kit::Timer *lapse;
};
