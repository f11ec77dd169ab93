#pragma once
// The keeper of written requests for the verified check mark: one document per user at
// verificationRequests/{uid}, replaced whole by each submission and deleted by a withdrawal. The
// decision fields are written by the administration console, never here.

#include <QString>

#include <optional>

#include "app/accounts/verification/verification_request.h"
#include "cloud/firestore/firestore.h"
#include "kit/stream.h"
#include "kit/task.h"

class VerificationRequestService {
 public:
  using RequestStream = kit::Stream<std::optional<VerificationRequest>>;

  static constexpr int minReasonLength = 20;
  static constexpr int maxReasonLength = 600;
  static constexpr int maxLinksLength = 400;

  // The signed-in user's request, none while there is no document; read errors reach the listener.
  RequestStream watchMyRequest();
  // Any user's request; read errors are dropped.
  RequestStream watchRequestFor(const QString &uid);
  // Throws kit::UserError with the sentence for the user.
  kit::Task<void> submit(QString reason, QString links);
  kit::Task<void> withdraw();

 private:
  cloud::DocumentReference docFor(const QString &uid) const;
};
