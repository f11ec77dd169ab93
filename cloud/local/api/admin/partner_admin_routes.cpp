// The growth-partner programme as staff run it: pending applications, the roster with figures counted
// here, partners created for an owner account named by its user id, and the welcome e-mail with the
// partner's code and link. Every decision commits with its audit record; a referral code is held by a
// reservation document created in the same commit, so two partners never share one.

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include "cloud/local/accounts/accounts.h"
#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/admin_access.h"
#include "cloud/local/api/common/partner_figures.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/store/server_transaction.h"
#include "cloud/local/store/store.h"
#include "cloud/wallet_status.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace partner_admin {

const QString siteJoin = u"https://talvik.app/join?ref="_s;
const QString programPath = u"platformConfig/partnerProgram"_s;
const QString codesCollection = u"partnerCodes"_s;
constexpr qint64 rosterCeiling = 200;
constexpr qint64 applicationsCeiling = 200;
// What the bounty payments are written as in the ledger; a programme that never paid shows 0.
const QString commissionType = u"partner_commission"_s;

// A missing field or one of another type reads as empty text, so callers need just one test for
// "not given". Numbers are not converted.
QString textOf(const kit::Map &m, const char *key) {
  const kit::Value &v = m.value(QString::fromLatin1(key));
  return v.isString() ? v.toString() : QString();
}

// Reads run with the server's rights and not the staff member's; what limits them to staff is the
// access level set where the routes are registered.
std::vector<Document> queryOf(Store &store, const QuerySpec &spec) { return store.query(spec, Caller::serverRights()); }

// "Ikeja, Lagos" and "ikeja,  LAGOS" are one territory.
QString territoryKey(const QString &type, const QString &state, const QString &lga) {
  // Ikeja in Lagos becomes "lga|lagos|ikeja" and the whole state "state|lagos", so an application
  // for a state doesn't compete with one for an area inside it. Any type other than "state" is
  // keyed as an area.
  const QString s = state.simplified().toLower();
  return type == "state"_L1 ? u"state|"_s + s : u"lga|"_s + s + u'|' + lga.simplified().toLower();
}

QString normalisedCode(const QString &code) {
  // Keeps A to Z and 0 to 9 after upper-casing, so "chidi-48 21" becomes "CHIDI4821". Accented
  // letters are dropped, not replaced. Codes are compared and stored in this form, which is why
  // typed codes must pass through here first.
  QString out;
  for (const QChar c : code.trimmed().toUpper())
    if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) out += c;
  return out;
}

// Letters of the name and four digits: "CHIDI4821".
QString generatedCode(const QString &name) {
  // "Chidinma Okoro" gives the stem CHIDIN, while "Al" leaves two letters and falls back to the
  // fixed stem. `bounded(9000)` yields 0 to 8999, so the number has four digits, from 1000 to
  // 9999. The result is 7 to 10 characters long, within the limits set for typed codes.
  QString stem = normalisedCode(name);
  stem.remove(QRegularExpression(u"[0-9]"_s));
  stem = stem.left(6);
  if (stem.size() < 3) stem = u"TALVIK"_s;
  return stem + QString::number(1000 + QRandomGenerator::system()->bounded(9000));
}

// Looks at the partners themselves, so a code is also found when it has no reservation document.
// It runs outside any transaction and serves as an early answer; the reservation read in the
// commit settles a race.
bool codeTaken(Store &store, const QString &code) {
  QuerySpec spec;
  spec.collectionPath = u"partners"_s;
  spec.filters.push_back(Filter::where(u"referralCode"_s, FilterOp::Equal, code));
  spec.limit = 1;
  return !queryOf(store, spec).empty();
}

// Builds what the console shows of one partner, counting referrals afresh on each call. `counted`
// hands those figures back so the roster can add them up without counting twice.
kit::Map partnerView(Store &store, const QString &id, const kit::Map &p, partners::Figures *counted = nullptr) {
  const partners::Terms terms = partners::Terms::of(p);
  const partners::Figures f = partners::count(store, id, terms);
  if (counted) *counted = f;
  const QString code = textOf(p, "referralCode");
  QString link = textOf(p, "referralLink");
  return kit::Map{{"partnerId", id},
                  {"name", textOf(p, "name")},
                  {"type", textOf(p, "type")},
                  {"state", textOf(p, "state")},
                  {"lga", textOf(p, "lga")},
                  {"status", textOf(p, "status")},
                  {"referralCode", code},
                  {"referralLink", link},
                  {"welcomeEmailStatus", textOf(p, "welcomeEmailStatus").isEmpty() ? u"not_sent"_s : textOf(p, "welcomeEmailStatus")},
                  {"ownerUid", textOf(p, "ownerUid")},
                  {"referredCount", f.referred},
                  {"activationCount", f.activated},
                  {"totalEarnedKobo", f.activated * terms.bountyKobo},
                  {"tier", partners::tierOf(p, terms, f)}};
}

Response roster(Store &store, const Request &r) {
  // Text that isn't a number reads as 0, and 0 or less means no wish was given. So 50 lists 50
  // partners, while 500, "abc" or nothing lists up to 200.
  const qint64 asked = r.queryValue(u"limit"_s).toLongLong();
  QuerySpec spec;
  spec.collectionPath = u"partners"_s;
  spec.orderBy.push_back(OrderBy{u"createdAt"_s, true});
  spec.limit = asked > 0 ? std::min(asked, rosterCeiling) : rosterCeiling;
  // Partners made before the console kept a creation time are listed too: the order falls back to
  // the id for them.
  QuerySpec all;
  all.collectionPath = u"partners"_s;
  std::vector<Document> docs = queryOf(store, spec);
  QSet<QString> seen;
  for (const Document &d : docs) seen.insert(d.id());
  // Partners without a creation time go after the dated ones and only fill the room left: with a
  // limit of 200 and 180 dated partners, 20 of them fit. The `seen` set keeps a partner from being
  // listed twice.
  for (const Document &d : queryOf(store, all))
    if (qint64(docs.size()) < spec.limit && !seen.contains(d.id()) && !d.data.contains(u"createdAt"_s)) docs.push_back(d);

  kit::List list;
  // Activations are totalled over the listed partners, so this figure depends on the limit, while
  // the paid total below does not.
  qint64 activations = 0;
  for (const Document &d : docs) {
    partners::Figures f;
    list.push_back(partnerView(store, d.id(), d.data, &f));
    activations += f.activated;
  }
  // What was actually paid: the commission credits in the ledger.
  QuerySpec paid;
  paid.collectionPath = u"walletTransactions"_s;
  paid.filters.push_back(Filter::where(u"type"_s, FilterOp::Equal, commissionType));
  qint64 paidKobo = 0;
  // Only completed credits count, so a payment still under way or a debit in the ledger doesn't
  // raise the paid total.
  for (const Document &d : queryOf(store, paid))
    if (cloud::wallet_status::isCompleted(d.data.value(u"status"_s)) && textOf(d.data, "direction") == "credit"_L1)
      paidKobo += d.data.value(u"amountKobo"_s).asInt();
  const kit::Map program = readDocument(store, programPath).value_or(kit::Map{});
  const kit::Value bounty = program.value(u"bountyKobo"_s);
  // A programme document that is missing or has no numeric bounty shows the default bounty from
  // the terms, and the programme counts as off unless `enabled` is explicitly true.
  return Response::ofJson(kit::Map{{"status", true},
                                   {"partners", list},
                                   {"totals", kit::Map{{"partners", qint64(list.size())}, {"activations", activations}, {"paidKobo", paidKobo}}},
                                   {"bountyKobo", bounty.isNumber() ? bounty.asInt() : partners::Terms{}.bountyKobo},
                                   {"programEnabled", program.value(u"enabled"_s).optBool().value_or(false)}});
}

// An application with no status is still open. The list, the decline and the creation of a partner
// share this test, so whatever is listed as pending can also be decided.
bool pending(const kit::Map &application) {
  const QString status = textOf(application, "status");
  return status.isEmpty() || status == "submitted"_L1 || status == "pending"_L1;
}

Response applications(Store &store, const Request &r) {
  const QString status = r.queryValue(u"status"_s).trimmed();
  // Blank and "pending" mean the same list. Another status is refused, so nobody takes a list of
  // pending applications for, say, the declined ones.
  if (!status.isEmpty() && status != "pending"_L1)
    return wallet::refusal(400, u"Only pending applications can be listed here."_s);
  QuerySpec spec;
  spec.collectionPath = u"partnerApplications"_s;
  spec.orderBy.push_back(OrderBy{u"createdAt"_s, true});
  QList<Document> open;
  for (const Document &d : queryOf(store, spec))
    if (pending(d.data)) open << d;
  // Counted over all pending applications before the list is cut at its ceiling, so rivals that
  // are not shown still count.
  QHash<QString, qint64> perTerritory;
  for (const Document &d : open)
    ++perTerritory[territoryKey(textOf(d.data, "type"), textOf(d.data, "state"), textOf(d.data, "lga"))];
  kit::List list;
  for (const Document &d : open) {
    if (qint64(list.size()) >= applicationsCeiling) break;
    const kit::Map &a = d.data;
    const QString type = textOf(a, "type");
    list.push_back(kit::Map{{"applicationId", d.id()},
                            {"name", textOf(a, "name")},
                            {"phone", textOf(a, "phone")},
                            {"email", textOf(a, "email")},
                            {"type", type},
                            {"state", textOf(a, "state")},
                            {"lga", textOf(a, "lga")},
                            {"about", textOf(a, "about")},
                            {"createdAt", textOf(a, "createdAt")},
                            {"competingApplications",
                             perTerritory.value(territoryKey(type, textOf(a, "state"), textOf(a, "lga"))) - 1}});
  }
  return Response::ofJson(kit::Map{{"status", true}, {"applications", list}});
}

Response applicationGone() { return wallet::refusal(404, u"That application no longer exists."_s); }
Response applicationDecided() { return wallet::refusal(409, u"This application was already decided."_s, u"ALREADY_DECIDED"_s); }

Response decline(Store &store, const Request &r) {
  const QString id = r.param(u"applicationId"_s);
  // A note that fails its own checks comes back with a ready refusal, which is returned before
  // anything is read or written.
  const admin::Note reason = admin::noteOf(r, "reason");
  if (reason.refused) return *reason.refused;
  const QString path = u"partnerApplications/"_s + id;
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    // The application is read inside the transaction, so the check that it is still pending and
    // the write that decides it belong to one commit. Checked beforehand, two staff members could
    // both decide it.
    const auto application = tx.get(path);
    if (!application) return applicationGone();
    if (!pending(*application)) return applicationDecided();
    // One timestamp serves the application and its audit record, so the two can be matched.
    const QString at = utcIsoNow();
    tx.update(path, kit::Map{{"status", "declined"}, {"decidedBy", r.uid}, {"decidedAt", at}, {"decisionNote", reason.text}});
    admin::recordDecision(tx, r.uid,
                          admin::Decision{u"partner_application_declined"_s, u"partnerApplication"_s, id, reason.text,
                                          kit::Map{{"name", textOf(*application, "name")},
                                                   {"territory", territoryKey(textOf(*application, "type"),
                                                                              textOf(*application, "state"),
                                                                              textOf(*application, "lga"))}}},
                          at);
    return Response::ofJson(kit::Map{{"status", true}});
  });
}

// Creates a partner in three stages: the input is checked without touching the store, then the
// owner and code are looked up for a quick answer, and last a transaction checks again what others
// may have changed and writes everything at once. A refusal at any stage leaves nothing written.
Response create(Store &store, const Request &r) {
  const QString name = bodyText(r, "name").simplified();
  const QString type = bodyText(r, "type").trimmed();
  const QString state = bodyText(r, "state").simplified();
  // The area is read only for an area partner, so one sent along with a whole state is ignored and
  // never stored.
  const QString lga = type == "lga"_L1 ? bodyText(r, "lga").simplified() : QString();
  const QString ownerUid = bodyText(r, "ownerUid").trimmed();
  const QString applicationId = bodyText(r, "applicationId").trimmed();
  const QString typedCode = bodyText(r, "referralCode");
  if (name.isEmpty() || name.size() > 100) return wallet::refusal(400, u"Give the partner a name."_s);
  if (type != "lga"_L1 && type != "state"_L1) return wallet::refusal(400, u"Choose a local government area or a whole state."_s);
  if (state.isEmpty() || state.size() > 60) return wallet::refusal(400, u"Name the partner's state."_s);
  if (type == "lga"_L1 && (lga.isEmpty() || lga.size() > 80)) return wallet::refusal(400, u"Name the partner's local government area."_s);
  // The id is joined into document paths such as users/ and partnerOwners/, where a slash would
  // point to a different document.
  if (ownerUid.isEmpty() || ownerUid.contains(u'/')) return wallet::refusal(400, u"Choose the owner account."_s);
  QString code = normalisedCode(typedCode);
  // Blank input asks for a generated code, but input that merely normalises to nothing is refused:
  // "--" has length 0 and "a-b" becomes AB with 2, both under the minimum of 4.
  if (!typedCode.trimmed().isEmpty() && (code.size() < 4 || code.size() > 16))
    return wallet::refusal(400, u"A referral code has 4 to 16 letters and digits."_s);

  // The owner is an account by its user id: a name could belong to anyone.
  const auto owner = readDocument(store, u"users/"_s + ownerUid);
  if (!owner) return wallet::refusal(404, u"There is no Talvik account with that user id."_s);
  // An early look for a partnership of this owner, including one that has no partnerOwners
  // document. The document read in the transaction covers two creates at the same moment.
  QuerySpec owned;
  owned.collectionPath = u"partners"_s;
  owned.filters.push_back(Filter::where(u"ownerUid"_s, FilterOp::Equal, ownerUid));
  owned.limit = 1;
  if (!queryOf(store, owned).empty()) return wallet::refusal(409, u"That account already runs a partnership."_s, u"OWNER_TAKEN"_s);

  const bool generated = code.isEmpty();
  // The empty code gets the loop started, and it stops at the first candidate no partner holds. At
  // most 20 are tried, so a crowded stem can't hold the request up; the reservation check in the
  // commit still applies to whichever code comes out.
  for (int attempt = 0; generated && attempt < 20 && (code.isEmpty() || codeTaken(store, code)); ++attempt)
    code = generatedCode(name);
  if (!generated && codeTaken(store, code))
    return wallet::refusal(409, u"That referral code is already taken. Choose another or leave it blank."_s, u"CODE_TAKEN"_s);

  // Drawn before the transaction because the partner, both reservations, the application and the
  // audit record all refer to it.
  const QString partnerId = wallet::randomId();
  const QString applicationPath = u"partnerApplications/"_s + applicationId;
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    // The reservation is read in the commit: of two creates racing for one code, the second finds it.
    if (tx.get(codesCollection + u'/' + code))
      return wallet::refusal(409, u"That referral code is already taken. Choose another or leave it blank."_s, u"CODE_TAKEN"_s);
    // One document per owner works like the code reservation: its path is the owner's id, so a
    // second create for the same account finds it here even when the earlier lookup saw nothing.
    if (tx.get(u"partnerOwners/"_s + ownerUid))
      return wallet::refusal(409, u"That account already runs a partnership."_s, u"OWNER_TAKEN"_s);
    std::optional<kit::Map> application;
    if (!applicationId.isEmpty()) {
      application = tx.get(applicationPath);
      if (!application) return applicationGone();
      if (!pending(*application)) return applicationDecided();
    }
    // All refusals lie above this point, so the writes below happen together or not at all.
    const QString at = utcIsoNow();
    kit::Map partner{{"name", name},
                     {"type", type},
                     {"state", state},
                     {"status", "active"},
                     {"ownerUid", ownerUid},
                     {"referralCode", code},
                     {"referralLink", siteJoin + code},
                     {"welcomeEmailStatus", "not_sent"},
                     {"tier", 1},
                     {"createdAt", at},
                     {"createdBy", r.uid}};
    if (!lga.isEmpty()) partner.insert(u"lga"_s, lga);
    // Set only when an application was read and found pending, so a partner made directly by staff
    // carries no such field.
    if (application) partner.insert(u"applicationId"_s, applicationId);
    tx.set(u"partners/"_s + partnerId, partner);
    tx.set(codesCollection + u'/' + code, kit::Map{{"partnerId", partnerId}, {"createdAt", at}});
    tx.set(u"partnerOwners/"_s + ownerUid, kit::Map{{"partnerId", partnerId}, {"createdAt", at}});
    // Approving in the same commit takes the application off the pending list exactly when its
    // partner comes to exist, and keeps it from being used for a second partner.
    if (application)
      tx.update(applicationPath, kit::Map{{"status", "approved"}, {"partnerId", partnerId}, {"decidedBy", r.uid}, {"decidedAt", at}});
    admin::recordDecision(tx, r.uid,
                          admin::Decision{u"partner_created"_s, u"partner"_s, partnerId, name,
                                          kit::Map{{"ownerUid", ownerUid},
                                                   {"referralCode", code},
                                                   {"codeGenerated", generated},
                                                   {"applicationId", applicationId}}},
                          at);
    return Response::ofJson(kit::Map{{"status", true}, {"partner", partnerView(store, partnerId, partner)}});
  });
}

// An area partner reads "Ikeja, Lagos", a state partner just "Lagos". If an area partner has no
// state on record, the area stands alone without a stray comma.
QString welcomeText(const kit::Map &partner, const QString &link) {
  const QString type = textOf(partner, "type");
  QString territory = textOf(partner, "state");
  if (type != "state"_L1 && !textOf(partner, "lga").isEmpty())
    territory = territory.isEmpty() ? textOf(partner, "lga") : textOf(partner, "lga") + u", "_s + territory;
  // Passing all four texts to one `arg` call fills the places in a single pass, so a name
  // containing "%2" is left as it is; chained calls would replace it. The space before the full
  // stop keeps the stop from being read as part of the link.
  return u"Welcome to the Talvik partner programme, %1. Your territory is %2. Your referral code is %3 and your link is %4 ."_s
      .arg(textOf(partner, "name"), territory, textOf(partner, "referralCode"), link);
}

// Sends the welcome to the owner of a partnership and then records it. The stored e-mail status is
// not consulted, so each call sends another message and writes another audit record.
Response resendWelcome(Store &store, Accounts *accounts, const QString &outbox, const Request &r) {
  const QString id = r.param(u"partnerId"_s);
  const QString path = u"partners/"_s + id;
  const auto partner = readDocument(store, path);
  if (!partner) return wallet::refusal(404, u"That partner no longer exists."_s);
  const QString ownerUid = textOf(*partner, "ownerUid");
  // The address in the user's profile document comes first; the sign-in account is asked only when
  // that is blank and an accounts service was supplied, since the pointer may be null.
  QString email = readDocument(store, u"users/"_s + ownerUid).value_or(kit::Map{}).value(u"email"_s).asString().trimmed();
  if (email.isEmpty() && accounts)
    if (const auto account = accounts->getUser(ownerUid)) email = account->email.trimmed();
  // An address that exists only for phone sign-in counts as no address at all.
  if (email.isEmpty() || Accounts::isPhoneSignInEmail(email))
    return wallet::refusal(409, u"The partner's account has no e-mail address to send to."_s, u"NO_EMAIL"_s);
  const QString code = textOf(*partner, "referralCode");
  // The stored link wins, and a partner without one gets a link built from the code, in the same
  // form that creation stores.
  const QString link = textOf(*partner, "referralLink").isEmpty() ? siteJoin + code : textOf(*partner, "referralLink");

  // Sent first: a partner is marked as told only once the message went out.
  appendToOutbox(outbox, u"email"_s, email, welcomeText(*partner, link), &store,
                 OutboxPurpose{u"partner_welcome"_s, ownerUid});
  runServerTransaction(store, [&](ServerTransaction &tx) {
    // The partner is read again because it may have been deleted since the first read; then there
    // is nothing to mark and neither the status nor an audit record is written.
    if (!tx.get(path)) return;
    const QString at = utcIsoNow();
    tx.update(path, kit::Map{{"welcomeEmailStatus", "sent"}, {"welcomeEmailSentAt", at}});
    // The audit record keeps the address masked, so the full one doesn't spread into the audit
    // trail.
    admin::recordDecision(tx, r.uid,
                          admin::Decision{u"partner_welcome_sent"_s, u"partner"_s, id, textOf(*partner, "name"),
                                          kit::Map{{"to", maskEmail(email)}}},
                          at);
  });
  return Response::ofJson(kit::Map{{"status", true}, {"to", email}});
}

}  // namespace partner_admin

// The handlers hold copies of the pointers and the outbox path, so the context itself may go away,
// but the store and the accounts service must outlive the router's use of them.
void registerPartnerAdminRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;
  Accounts *accounts = context.accounts;
  const QString outbox = context.outboxPath;
  router.add("GET", u"/api/admin/partners"_s, Access::Staff, [store](const Request &r) { return partner_admin::roster(*store, r); });
  router.add("POST", u"/api/admin/partners"_s, Access::Staff, [store](const Request &r) { return partner_admin::create(*store, r); });
  router.add("GET", u"/api/admin/partners/applications"_s, Access::Staff,
             [store](const Request &r) { return partner_admin::applications(*store, r); });
  router.add("POST", u"/api/admin/partners/applications/{applicationId}/decline"_s, Access::Staff,
             [store](const Request &r) { return partner_admin::decline(*store, r); });
  router.add("POST", u"/api/admin/partners/{partnerId}/resend-welcome"_s, Access::Staff,
             [store, accounts, outbox](const Request &r) { return partner_admin::resendWelcome(*store, accounts, outbox, r); });
}

}  // namespace cloud::local
