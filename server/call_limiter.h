#pragma once
// The assistant's costly work counted per account in fixed windows on the network server: exports of
// answers, voice prompts transcribed, pictures and videos made. Each costs a program run of seconds or
// minutes; one account calling them in a loop would hold the cloud for everyone else. The counters are
// rows of the accounts' tables, as the sign-in attempts' are, so every node shares them.

#include <QByteArray>
#include <QString>

#include <optional>

#include "cloud/local/api/http_types.h"

namespace cloud::local {
class Accounts;
}

namespace cloud::server {

struct CallLimits {
  int exports = 30;    // PDF, Word and slides
  int voice = 30;      // transcriptions
  int mediaJobs = 10;  // pictures and videos
  int windowSecs = 10 * 60;
};

class CallLimiter {
 public:
  CallLimiter(local::Accounts &accounts, CallLimits limits);
  // None while the caller may go on (or the route is not limited); the 429 refusal in words otherwise.
  std::optional<local::Response> check(const QByteArray &method, const QString &pattern, const QString &uid);

 private:
  local::Accounts &accounts;
  CallLimits limits;
};

}  // namespace cloud::server
