#pragma once
// The BVN check behind the verified check mark: the backend starts a confirmation that the user approves
// on a NIBSS page in the browser, and the app asks how it went. No state: each screen makes its own.

#include <QString>

#include "kit/task.h"
#include "kit/value.h"

enum class BvnVerificationState { pending, verified, review, failed };

struct BvnCheck {
  BvnVerificationState state = BvnVerificationState::pending;
  QString message{};
  static BvnCheck fromReply(const kit::Map &reply);
};

struct BvnStart {
  QString sessionId{};
  QString url{};  // the confirmation page to open in the browser
  bool alreadyVerified = false;
  static BvnStart fromReply(const kit::Map &reply);
};

class BvnVerificationService {
 public:
  static constexpr int startTimeoutMs = 45000;
  static constexpr int checkTimeoutMs = 30000;

  // Throws kit::UserError with the server's sentence or the general one; a time-out throws kit::TimeoutError.
  kit::Task<BvnStart> start(QString bvn, QString firstName, QString lastName);
  kit::Task<BvnCheck> check(QString sessionId);
};
