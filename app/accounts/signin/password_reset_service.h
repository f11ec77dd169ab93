/*
 * Declares the two reset calls, whose tasks throw on failure, and the send result that the verify
 * screen keeps to word its description.
 */
#pragma once
// The signed-out password reset by a one-time code.

#include <QString>

#include <optional>

#include "kit/task.h"

struct PasswordResetSendResult {
  QString channel;
  QString destinationHint;
  bool devMode = false;
  // When set, it replaces the description naming channel and destination.
  std::optional<QString> genericMessage;
};

class PasswordResetService {
 public:
  kit::Task<PasswordResetSendResult> sendCode(QString identifier, std::optional<QString> channel = std::nullopt);
  kit::Task<void> verifyAndReset(QString code, QString identifier, QString newPassword);

  static QString messageFromErrorBody(const QByteArray &body, const QString &fallback);
};
