/*
 * Decides whether a caller may use a staff route, and gives those routes their shared note check
 * and audit record. Rights come from flags on the caller's user document, read again at each
 * check. Refusals are returned as ready responses and an empty optional means go on, so callers
 * must test the result before acting.
 */
#include "cloud/local/api/admin/admin_access.h"

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/store/server_transaction.h"

using namespace Qt::StringLiterals;

namespace cloud::local::admin {

namespace {

bool flagOf(Store &store, const QString &uid, const QString &field) {
  // Without a caller there is no document to name, so the answer is no.
  if (uid.isEmpty()) return false;
  const std::optional<kit::Map> user = readDocument(store, u"users/"_s + uid);
  // Only a stored true counts; a missing user or field gives false.
  return user && user->value(field).optBool() == std::optional<bool>(true);
}

}  // namespace

bool isAdmin(Store &store, const QString &uid) { return flagOf(store, uid, u"isAdmin"_s); }

bool isPosOperator(Store &store, const QString &uid) { return flagOf(store, uid, u"posOperator"_s); }

bool isSuperAdmin(Store &store, const QString &uid) {
  // Both flags are needed, so isSuperAdmin left on a user who is no longer an admin grants
  // nothing.
  return isAdmin(store, uid) && flagOf(store, uid, u"isSuperAdmin"_s);
}

std::optional<Response> refuseUnlessAllowed(Store &store, Access access, const Request &request) {
  // Settled first and returned either way; falling through would let an ordinary admin pass the
  // check below.
  if (access == Access::SuperStaff) {
    if (isSuperAdmin(store, request.uid)) return std::nullopt;
    return wallet::refusal(403, u"Only a super administrator can do this."_s, u"FORBIDDEN"_s);
  }
  if (isAdmin(store, request.uid)) return std::nullopt;
  if (access == Access::PosDesk && isPosOperator(store, request.uid)) return std::nullopt;
  return wallet::refusal(403, u"Only Talvik staff can do this."_s, u"FORBIDDEN"_s);
}

// An empty emptySentence makes the note optional, though its length is still checked.
Note noteOf(const Request &request, const char *key, const QString &emptySentence) {
  Note note{bodyText(request, key).trimmed(), std::nullopt};
  if (note.text.isEmpty() && !emptySentence.isEmpty())
    note.refused = wallet::refusal(400, emptySentence, u"NOTE_REQUIRED"_s);
  else if (note.text.size() > noteLimit)
    note.refused = wallet::refusal(400, u"Admin note must be 240 characters or less."_s, u"NOTE_TOO_LONG"_s);
  return note;
}

// Written through the caller's transaction, so the record commits with the change it describes.
QString recordDecision(ServerTransaction &tx, const QString &adminId, const Decision &decision, const QString &at) {
  const QString id = wallet::randomId();
  tx.set(u"adminAudit/"_s + id, kit::Map{{"adminId", adminId},
                                         {"action", decision.action},
                                         {"targetType", decision.targetType},
                                         {"targetId", decision.targetId},
                                         {"createdAt", at},
                                         {"summary", decision.summary},
                                         {"metadata", decision.metadata}});
  return id;
}

}  // namespace cloud::local::admin
