#pragma once
// Replaces everything by the restricted-account screen while the account is suspended or closed.

#include <QDateTime>

#include <optional>

#include "app/shell/gates/account_gate.h"

class AccountStatusGate : public AccountGate {
  Q_OBJECT
 public:
  AccountStatusGate(QString uid, ChildFactory makeChild, QWidget *parent = nullptr);

  static inline const QString supportAddress = QStringLiteral("support@talvik.app");
  // The restricted screen's explanation.
  static QString restrictionText(bool banned, const std::optional<QDateTime> &until);

 protected:
  void decide() override;
};
