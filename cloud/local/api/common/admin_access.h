#pragma once
// Who may use the console, read from users/{uid} at each request (rights are server-only fields), and
// the audit record that every staff decision writes in the commit of the decision itself.

#include <QString>
#include <optional>

#include "cloud/local/api/http_types.h"
#include "cloud/local/api/router.h"
#include "kit/value.h"

namespace cloud::local {

class ServerTransaction;
class Store;

namespace admin {

inline constexpr qsizetype noteLimit = 240;

// Each holds only while the person's standing lets them act: a suspended or banned account has no rights.
bool isAdmin(Store &store, const QString &uid);
// Holds the card-terminal desk without being an administrator (granted on the desk's access page).
bool isPosOperator(Store &store, const QString &uid);
// A super administrator alone grants or removes admin rights.
bool isSuperAdmin(Store &store, const QString &uid);

// The router's staff check: 403 with a sentence unless the caller holds what `access` asks and is
// neither suspended nor banned.
std::optional<Response> refuseUnlessAllowed(Store &store, Access access, const Request &request);

// Whether `uid` owns the business or manages its team: staff decide nothing about such a business.
bool managesBusiness(Store &store, const QString &businessId, const QString &uid);
// 403 with `sentence` when `uid` manages the business, otherwise nothing.
std::optional<Response> refuseOwnBusiness(Store &store, const QString &businessId, const QString &uid, const QString &sentence);
// 403 when money held for `ownerUid` (or for a business `uid` manages) would be decided by `uid`.
std::optional<Response> refuseOwnMoney(Store &store, const QString &ownerUid, const QString &businessId, const QString &uid);

// A staff note or reason from the body: trimmed, required when `emptySentence` is given, at most 240
// characters. `refused` holds the answer when it does not do.
struct Note {
  QString text;
  std::optional<Response> refused;
};
Note noteOf(const Request &request, const char *key, const QString &emptySentence = {});

struct Decision {
  QString action;      // "report_resolved", "user_suspended", ...
  QString targetType;  // "report", "user", "group", ...
  QString targetId;
  QString summary;  // the staff member's note, trimmed
  kit::Map metadata;
};

// Adds the decision's adminAudit record to `tx`, so both commit together or neither does. `at` is the
// decision's time (written by the server, UTC with its zone) and is also what the caller writes into
// the changed record's ...At fields. Returns the record's id.
QString recordDecision(ServerTransaction &tx, const QString &adminId, const Decision &decision, const QString &at);

}  // namespace admin
}  // namespace cloud::local
