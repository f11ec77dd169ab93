/*
 * Matches a request's method and route pattern against a small table of costly routes and counts
 * each match per kind and account in the accounts' attempt counters. Routes outside the table, and
 * requests with no uid, pass uncounted. When the counter says no, the caller gets a 429 worded for
 * the kind.
 */
#include "server/call_limiter.h"

#include "cloud/local/accounts/accounts.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::server {

namespace {

struct Metered {
  const char *method;
  const char *pattern;
  const char *kind;
};

constexpr Metered metered[] = {
    {"POST", "/api/ai/export/pdf", "export"},      {"POST", "/api/ai/export/word", "export"},
    {"POST", "/api/ai/export/slides", "export"},   {"POST", "/api/voice/transcribe", "voice"},
    {"POST", "/api/ai/image/generate", "media"},   {"POST", "/api/ai/video/generate", "media"},
};

// A kind other than export and voice gets the pictures-and-videos wording, and check() picks its
// limit the same way, so a new kind needs a branch in both.
QString refusalOf(const QString &kind) {
  if (kind == u"export"_s) return u"You have exported a lot in the last few minutes. Wait a little, then export again."_s;
  if (kind == u"voice"_s) return u"You have sent a lot of voice prompts in the last few minutes. Wait a little, or type your question."_s;
  return u"You have asked for a lot of pictures and videos in the last few minutes. Wait a little, then try again."_s;
}

}  // namespace

CallLimiter::CallLimiter(local::Accounts &a, CallLimits l) : accounts(a), limits(l) {}

std::optional<local::Response> CallLimiter::check(const QByteArray &method, const QString &pattern, const QString &uid) {
  QString kind;
  for (const Metered &m : metered)
    if (method == m.method && pattern == QLatin1String(m.pattern)) kind = QString::fromLatin1(m.kind);
  if (kind.isEmpty() || uid.isEmpty()) return std::nullopt;
  const int limit = kind == u"export"_s ? limits.exports : kind == u"voice"_s ? limits.voice : limits.mediaJobs;
  // Image and video calls share one count: either one by account u1 counts under calls:media:u1,
  // apart from calls:voice:u1.
  const QString key = u"calls:"_s + kind + u':' + uid;
  if (accounts.countSignInAttempt(key, limit, limits.windowSecs, kit::Clock::nowUtc().toSecsSinceEpoch())) return std::nullopt;
  return local::Response::ofJson(kit::Map{{"status", false}, {"message", refusalOf(kind)}}, 429);
}

}  // namespace cloud::server
