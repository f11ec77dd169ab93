#pragma once
// The signed-in steps of sign-up at the backend: one-time codes for the phone number or e-mail
// address, user-name availability, suggestions and reservation, and the final completion call. Every
// refusal becomes one sentence for the user, the reply's own when it has one.

#include <QString>
#include <QStringList>

#include <optional>

#include "kit/task.h"

struct OtpSendResult {
  QString channel;
  QString destinationHint;
  bool devMode = false;
};

struct OtpStatusResult {
  bool pending = false;
  QString channel;
  QString destinationHint;
  int remainingCooldownSeconds = 0;
  QStringList enabledChannels{QStringLiteral("email")};
};

struct UsernameReservationResult {
  bool reserved = false;
  std::optional<QString> username;
  std::optional<QString> message;
  QStringList suggestions;
};

class OnboardingService {
 public:
  // `purpose` "payment_pin_reset": a code that proves the account for a new payment PIN, sent only to a
  // contact the backend keeps for that.
  kit::Task<OtpSendResult> sendOtp(QString channel, QString purpose = {});
  // A new e-mail address or phone number for the profile: it takes the profile's place once the code
  // that sendOtp then sends to it is verified.
  kit::Task<void> requestContactChange(QString field, QString value);
  kit::Task<OtpStatusResult> fetchOtpStatus();
  kit::Task<void> verifyOtp(QString code);
  // False on any refusal or failure.
  kit::Task<bool> checkUsernameAvailable(QString username);
  kit::Task<QStringList> suggestUsernames(QString desired);
  // Never fails: a failure is a result that is not reserved.
  kit::Task<UsernameReservationResult> reserveUsername(QString username);
  kit::Task<void> completeOnboarding(bool termsAccepted);

  // The refusal sentence of a reply body: its message, or the waiting time when the backend asks for one.
  static QString messageFromErrorBody(const QByteArray &body, const QString &fallback);
  static QStringList suggestionsFromErrorBody(const QByteArray &body);
};
