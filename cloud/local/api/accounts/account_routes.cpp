/*
 * Answers signed-in requests for deleting an account, noting a device as seen, claiming a
 * partner's referral code and starting or checking a BVN verification. Registration hands the
 * router handlers that keep only pointers to the store and accounts, so both must outlive the
 * router. State passes between requests through store documents, keyed here by the caller's uid
 * rather than by an id from the body, apart from the device id. Deletion and referral claims
 * depend on their order of steps: they read and refuse first, then commit. The BVN routes store
 * nothing.
 */
#include <QRegularExpression>

#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/local/accounts/accounts.h"
#include "cloud/local/api/common/account_deletion.h"
#include "cloud/local/api/account_support.h"
#include "cloud/local/api/routes.h"

namespace cloud::local {

namespace {

// `reason` is the fixed word a client can branch on, while `message` is the sentence for the
// person; a new refusal needs both.
Response referralRefusal(int status, const char *reason, const QString &message) {
  return Response::ofJson(kit::Map{{"status", false}, {"reason", reason}, {"message", message}}, status);
}

// Upper-cases first and then keeps ASCII letters and digits only, so " ab-12 c" becomes "AB12C".
// Input made of nothing but spaces or punctuation comes out empty, which the claim route treats as
// no code.
QString normaliseReferralCode(const QString &code) {
  QString out;
  for (const QChar c : code.trimmed().toUpper())
    if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) out += c;
  return out;
}

}  // namespace

void registerAccountRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;
  Accounts *accounts = context.accounts;

  router.add("POST", QStringLiteral("/api/account/delete"), Access::SignedIn, [store, accounts](const Request &r) {
    const auto wallet = readDocument(*store, QStringLiteral("wallets/") + r.uid);
    const auto business = readDocument(*store, QStringLiteral("businesses/") + r.uid);
    // A missing wallet or business document counts as no money. Either balance alone blocks the
    // deletion: 1 kobo in the business is enough, while 0 lets it go on.
    if ((wallet && (*wallet)["balanceKobo"].asInt() > 0) || (business && (*business)["balanceKobo"].asInt() > 0))
      return Response::ofJson(kit::Map{{"status", false},
                                       {"code", "wallet_not_empty"},
                                       {"message", QStringLiteral("Withdraw your wallet balance before deleting your account.")}},
                              409);
    const QString userPath = QStringLiteral("users/") + r.uid;
    const auto user = readDocument(*store, userPath).value_or(kit::Map{});
    // Read before anything is removed, because the account's own address is the fallback for the
    // request record when the user document has no e-mail.
    const auto account = accounts->getUser(r.uid);
    const QString now = utcIsoNow();

    std::vector<Write> writes;
    // The record stays for support; being carried out at once, it is not left open for review.
    writes.push_back(Write::set(QStringLiteral("accountDeletionRequests/") + r.uid,
                                kit::Map{{"uid", r.uid},
                                         {"email", user["email"].asString(account ? account->email : QString())},
                                         {"displayName", user["displayName"].asString()},
                                         {"reason", QStringLiteral("Deleted by the account holder in the app.")},
                                         {"status", "reviewed"},
                                         {"requestedAt", now},
                                         {"reviewedAt", now},
                                         {"reviewedBy", r.uid},
                                         {"reviewNote", QStringLiteral("Deleted at once at the holder's request.")},
                                         {"updatedAt", now}}));
    // The clean-up writes join the request record in a single commit, so the record and the
    // removals are submitted together.
    for (const Write &w : accountDeletionWrites(*store, r.uid)) writes.push_back(w);
    // If this throws, the sign-in account below is untouched, so the holder can still sign in and
    // ask again.
    store->commit(writes, Caller::serverRights());
    // Last: the address is then free for a new account.
    accounts->deleteUser(r.uid);
    return Response::ofJson(kit::Map{{"status", true}});
  });

  router.add("POST", QStringLiteral("/api/devices/seen"), Access::SignedIn, [store](const Request &r) {
    const QString id = bodyText(r, "deviceId");
    static const QRegularExpression shape(QStringLiteral("^[0-9a-f]{16}$"));
    // The id becomes the last segment of a document path. The pattern admits no slash, so a caller
    // cannot point the write at another collection.
    if (!shape.match(id).hasMatch()) return Response::error(400, QStringLiteral("That is not a device id."));
    // Both values go into one `arg` call, which fills the places in a single pass; a "%2" inside
    // the first value would not be replaced. The merge leaves the device's other fields as they
    // were.
    mergeDocument(*store, QStringLiteral("users/%1/devices/%2").arg(r.uid, id), kit::Map{{"lastSeenAt", utcIsoNow()}});
    return Response::ofJson(kit::Map{{"status", true}});
  });

  router.add("POST", QStringLiteral("/api/partners/referral/claim"), Access::SignedIn, [store](const Request &r) {
    const QString code = normaliseReferralCode(bodyText(r, "code"));
    if (code.isEmpty()) return referralRefusal(400, "invalid_code", QStringLiteral("Enter a referral code."));
    QuerySpec spec;
    spec.collectionPath = QStringLiteral("partners");
    // This is an exact match against the normalised input, so a partner is found only if its
    // `referralCode` is stored in that same form, upper case without separators.
    spec.filters.push_back(Filter::where(QStringLiteral("referralCode"), FilterOp::Equal, code));
    spec.limit = 1;
    const auto found = store->query(spec, Caller::serverRights());
    if (found.empty()) return referralRefusal(404, "unknown_code", QStringLiteral("That referral code is not known."));
    const Document &partner = found.front();
    // Checked before the existing binding is looked at, so repeating a claim for a partner who is
    // no longer active answers partner_not_active, not alreadyBound.
    if (partner.data["status"].asString() != QLatin1String("active"))
      return referralRefusal(409, "partner_not_active", QStringLiteral("That partner is not taking sign-ups just now."));
    if (partner.data["ownerUid"].asString() == r.uid)
      return referralRefusal(409, "self_referral", QStringLiteral("You cannot use your own referral code."));

    // Using the uid as the document id gives an account at most one binding, whichever partner it
    // names.
    const QString bindingPath = QStringLiteral("partnerReferrals/") + r.uid;
    if (const auto bound = readDocument(*store, bindingPath)) {
      // Claiming the same partner again succeeds, so a client may repeat a request whose answer it
      // lost.
      if ((*bound)["partnerId"].asString() == partner.id())
        return Response::ofJson(kit::Map{{"status", true}, {"alreadyBound", true}, {"partnerId", partner.id()}});
      return referralRefusal(409, "already_bound", QStringLiteral("Your account is already linked to a partner."));
    }
    Write bind = Write::set(bindingPath, kit::Map{{"uid", r.uid},
                                                  {"partnerId", partner.id()},
                                                  {"referralCode", code},
                                                  {"claimedAt", utcIsoNow()}});
    // Two claims sent at once can both find no binding above. This precondition lets only the
    // first create it; the other lands in the catch and is told already_bound instead of
    // overwriting the partner.
    bind.precondition.exists = false;
    try {
      store->commit({bind}, Caller::serverRights());
    } catch (const FirestoreError &e) {
      if (!isPreconditionFailure(e)) throw;
      return referralRefusal(409, "already_bound", QStringLiteral("Your account is already linked to a partner."));
    }
    return Response::ofJson(kit::Map{{"status", true}, {"alreadyBound", false}, {"partnerId", partner.id()}});
  });

  router.add("POST", QStringLiteral("/api/kyc/bvn/start"), Access::SignedIn, [store](const Request &r) {
    static const QRegularExpression elevenDigits(QStringLiteral("^\\d{11}$"));
    // The number is checked for shape only and goes nowhere else: it is not stored or put in a
    // reply.
    if (!elevenDigits.match(bodyText(r, "bvn")).hasMatch())
      return Response::ofJson(kit::Map{{"status", false}, {"message", QStringLiteral("A BVN is 11 digits.")}}, 400);
    if (bodyText(r, "firstName").trimmed().isEmpty() || bodyText(r, "lastName").trimmed().isEmpty())
      return Response::ofJson(
          kit::Map{{"status", false}, {"message", QStringLiteral("Enter your first and last name as they are on your BVN.")}}, 400);
    const auto user = readDocument(*store, QStringLiteral("users/") + r.uid).value_or(kit::Map{});
    // Compared with an engaged `true`, so an absent flag, which gives an empty optional, does not
    // count as verified.
    if (user["bvnVerified"].optBool() == std::optional<bool>(true))
      return Response::ofJson(kit::Map{{"status", true}, {"alreadyVerified", true}, {"sessionId", ""}, {"url", ""}});
    // The local cloud has no link to NIBSS; the app then offers the written request.
    return Response::ofJson(
        kit::Map{{"status", false}, {"message", QStringLiteral("Verifying with BVN is not available yet.")}}, 503);
  });

  router.add("POST", QStringLiteral("/api/kyc/bvn/check"), Access::SignedIn, [](const Request &) {
    // No session is ever started here (see /start), so every id is unknown.
    return Response::ofJson(kit::Map{{"status", false}, {"message", QStringLiteral("That verification session was not found.")}},
                            404);
  });
}

}  // namespace cloud::local
