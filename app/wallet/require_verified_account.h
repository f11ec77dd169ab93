#pragma once
// The check every money-moving action runs first: passes at once for an account with a verified phone
// number or e-mail address; otherwise explains why and offers the one-time code screen.

#include <QString>

#include "kit/task.h"

class QWidget;

inline const QString verifyAccountTitle = QStringLiteral("Verify your account");
inline const QString verifyAccountText = QStringLiteral(
    "For your security, verify your phone or email before sending, receiving, or withdrawing money. Chat and calls "
    "stay open either way - this is only needed for payments.");

// True when the caller may go on. A failed read of the user's document is thrown to the caller.
kit::Task<bool> requireVerifiedAccount(QWidget *context);
