#pragma once
// An account's standing as staff set it: active, suspended (for some days or until reinstated) or
// banned. The backend refuses a restricted account's sign-in, sends, posts, payments and calls with a
// sentence that says why; a suspension with an end passes at that instant of the server's clock.

#include <QDateTime>
#include <QString>

#include <optional>
#include <type_traits>
#include <utility>

#include "cloud/local/api/http_types.h"
#include "kit/task.h"
#include "kit/value.h"

namespace cloud::local {

class ServerTransaction;
class Store;

namespace admin {

// Why `user` (a users document) may not act now, or nothing.
std::optional<QString> restrictionOf(const kit::Map &user, const QDateTime &now);
// As above, for users/{uid} and the server's clock.
std::optional<QString> restrictionOf(Store &store, const QString &uid);
// For routes: 403 with the sentence, or nothing when the account may act.
std::optional<Response> refuseIfRestricted(Store &store, const QString &uid);
// For access rules, whose answer is a yes or no: throws FirestoreError "permission-denied" carrying
// the sentence.
void denyIfRestricted(Store &store, const QString &uid);

// A route's handler that a restricted caller never reaches: they are answered with the refusal.
template <class F>
auto unlessRestricted(Store *store, F handler) {
  return [store, h = std::move(handler)](Request r) -> kit::Task<Response> {
    if (std::optional<Response> refused = refuseIfRestricted(*store, r.uid)) co_return *refused;
    if constexpr (std::is_same_v<std::invoke_result_t<F &, Request>, Response>) {
      co_return h(std::move(r));
    } else {
      auto running = h(std::move(r));
      Response answer = co_await running;
      co_return answer;
    }
  };
}

// A decision's time: the server's clock in UTC, written with its "Z".
QString decisionTime();

inline constexpr qint64 longestSuspensionDays = 3650;

struct StatusChange {
  QString status;  // "active", "suspended" or "banned"
  QString reason;  // trimmed
  qint64 days = 0;  // a suspension's length; 0: until reinstated
};

// The change a staff member asked for, from the body's `status`, reason (`reasonKey`) and `days`.
// `refused` holds the answer when the body does not do.
struct StatusRequest {
  StatusChange change;
  std::optional<Response> refused;
};
StatusRequest statusRequestOf(const Request &request, const char *reasonKey = "reason");
// A suspension's length from a body's `days`: absent gives 0; nothing when it is not a whole number
// from 0 (until reinstated) to longestSuspensionDays.
std::optional<qint64> suspensionDaysOf(const kit::Value &days);
Response refuseDays();
// The reason staff give: at least 3 characters once trimmed, at most 240.
std::optional<Response> refuseReason(const QString &trimmed);

// Whether `adminId` may give `uid` (`user`, read in `tx`) the standing `change` asks: nobody their own;
// only a super administrator another administrator's; never the last super administrator who can act
// a restriction; and never the standing the account has already. The refusal, or nothing.
std::optional<Response> refuseStandingChange(ServerTransaction &tx, Store &store, const QString &adminId, const QString &uid,
                                             const kit::Map &user, const StatusChange &change);

// Writes the status onto users/{uid} (`uid` must exist) with its adminAudit record in `tx`, at `at`
// (the decision's UTC time). Returns the audit record's id. `context` joins the record's metadata.
QString writeAccountStatus(ServerTransaction &tx, const QString &adminId, const QString &uid, const kit::Map &user,
                           const StatusChange &change, const QString &at, const kit::Map &context = {});

}  // namespace admin
}  // namespace cloud::local
