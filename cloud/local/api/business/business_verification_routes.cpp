// Verification of a business: the owner sends the details and documents, staff decide. The public
// profile carries the outcome; the owner's identity numbers stay in businessKyc/{businessId}, which only
// the owner and staff read; the registration number, contacts, documents and the reviewers' note stay
// in the profile's private part, which the business's team and staff read. The contacts reach the public
// profile once staff have checked them.

#include <QRegularExpression>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/admin_access.h"
#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/files/files.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace business_verification_routes {

using wallet::refusal;

const QString termsVersion = u"2026-11-04.1"_s;

QString digitsOf(const QString &text) {
  static const QRegularExpression nonDigit(u"\\D"_s);
  return QString(text).remove(nonDigit);
}

bool matches(const char *pattern, const QString &text, bool ignoreCase = false) {
  const QRegularExpression re(QString::fromLatin1(pattern),
                              ignoreCase ? QRegularExpression::CaseInsensitiveOption : QRegularExpression::NoPatternOption);
  return re.match(text).hasMatch();
}

// The same checks the form makes, in its order; the first that fails is the answer.
std::optional<QString> firstProblem(const kit::Map &d) {
  const auto field = [&](const char *key) { return d.value(QString::fromLatin1(key)).asString(); };
  if (field("businessName").trimmed().isEmpty()) return u"Add your business name."_s;
  if (field("address").trimmed().isEmpty()) return u"Add your business address."_s;
  QString phone = digitsOf(field("phoneNumber"));
  if (phone.startsWith(u"234"_s)) phone = u"0"_s + phone.mid(3);
  if (!matches("^0[789][01]\\d{8}$", phone)) return u"Enter a Nigerian phone number, like 08031234567."_s;
  if (!matches("^[^@\\s]+@[^@\\s]+\\.[^@\\s]{2,}$", field("contactEmail").trimmed())) return u"Enter a working email address."_s;
  if (!matches("^(RC|BN|IT|LP|LLP)?\\s*-?\\s*\\d{4,8}$", field("rcNumber").trimmed(), true))
    return u"Enter your CAC number, like RC1234567 or BN1234567."_s;
  const qsizetype tin = digitsOf(field("taxId")).size();
  if (tin < 8 || tin > 14) return u"Enter your TIN, 8 to 14 digits."_s;
  if (digitsOf(field("nin")).size() != 11) return u"A NIN is 11 digits."_s;
  return std::nullopt;
}

// What of a submission no outsider reads, and the contacts that the public profile shows once checked.
const QStringList privateKeys{u"rcNumber"_s, u"phoneNumber"_s, u"contactEmail"_s, u"documentPaths"_s,
                              u"kycReviewNote"_s, u"kycReviewedBy"_s, u"nin"_s, u"taxId"_s};
const QStringList checkedContacts{u"phoneNumber"_s, u"contactEmail"_s};

bool verifiedProfile(const std::optional<kit::Map> &p) {
  if (!p) return false;
  const kit::Value kyc = p->value(u"kycStatus"_s);
  const QString code = kyc.isNull() ? p->value(u"status"_s).asString() : kyc.asString();
  return code == QLatin1String("approved") || code == QLatin1String("verified") ||
         p->value(u"status"_s).asString() == QLatin1String("verified");
}

// The documents named must be this business's own uploads, still in the file store.
std::optional<QStringList> documentPathsOf(const Request &r, const Files *files) {
  const kit::Value list = r.json["documentPaths"];
  if (list.isNull()) return QStringList{};
  if (!list.isList()) return std::nullopt;
  const QString folder = u"business_kyc/"_s + r.uid + u'/';
  QStringList out;
  for (const kit::Value &item : list.asList()) {
    const QString path = item.asString();
    const QString name = path.mid(folder.size());
    if (!item.isString() || !path.startsWith(folder) || !business::isWellFormedId(QString(name).replace(u'.', u'_')))
      return std::nullopt;
    if (files && !files->metadata(path)) return std::nullopt;
    out << path;
  }
  return out;
}

Response submit(Store &store, const Files *files, const Request &r) {
  const kit::Value named = r.json["businessId"];
  if (!named.isNull() && named.asString() != r.uid)
    return refusal(403, u"Only the business owner can send it for verification."_s, u"NOT_OWNER"_s);
  const kit::Map body = bodyObject(r);
  if (const auto problem = firstProblem(body)) return refusal(400, *problem);
  const auto documents = documentPathsOf(r, files);
  if (!documents) return refusal(400, u"One of your documents could not be found. Add it again."_s);
  const auto trimmed = [&](const char *key) { return body.value(QString::fromLatin1(key)).asString().trimmed(); };
  const QString path = u"businessProfiles/"_s + r.uid;

  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto profile = tx.get(path);
    if (verifiedProfile(profile)) return refusal(409, u"Your business is already verified."_s);
    const QString now = utcIsoNow();
    kit::Map next = profile.value_or(kit::Map{});
    // None of these sit in the public document, whatever an older version left there.
    for (const QString &key : privateKeys) next.remove(key);
    for (const char *key : {"businessName", "address"}) next.insert(QString::fromLatin1(key), trimmed(key));
    kit::List paths;
    for (const QString &p : *documents) paths.push_back(p);
    tx.set(business::privateProfilePath(r.uid),
           kit::Map{{"rcNumber", trimmed("rcNumber")}, {"phoneNumber", trimmed("phoneNumber")},
                    {"contactEmail", trimmed("contactEmail")}, {"documentPaths", paths}, {"updatedAt", now}});
    next.insert(u"kycStatus"_s, u"pending"_s);
    next.insert(u"kycSubmittedAt"_s, now);
    next.insert(u"termsAcceptedAt"_s, now);
    next.insert(u"termsVersion"_s, termsVersion);
    next.insert(u"updatedAt"_s, now);
    tx.set(path, next);
    tx.set(u"businessKyc/"_s + r.uid,
           kit::Map{{"businessId", r.uid}, {"nin", trimmed("nin")}, {"taxId", trimmed("taxId")}, {"submittedAt", now}});
    return Response::ofJson(kit::Map{{"status", true}, {"data", kit::Map{{"kycStatus", "pending"}, {"kycSubmittedAt", now}}}});
  });
}

// The owner's first save of the details makes the business: its public profile, with the owner as the
// first of its team. Later saves keep the name and address in step while staff are not checking them.
Response saveProfile(Store &store, const Request &r) {
  const kit::Value named = r.json["businessId"];
  if (!named.isNull() && named.asString() != r.uid)
    return refusal(403, u"Only the business owner can change the business's details."_s, u"NOT_OWNER"_s);
  if (!business::isWellFormedId(r.uid)) return refusal(400, u"Sign in again to save your business details."_s);
  const kit::Map body = bodyObject(r);
  const auto trimmed = [&](const char *key) { return body.value(QString::fromLatin1(key)).asString().trimmed(); };
  const QString name = trimmed("businessName");
  if (name.isEmpty()) return refusal(400, u"Add your business name."_s);
  if (name.size() > 80) return refusal(400, u"Keep the business name to 80 characters."_s);
  const QString path = u"businessProfiles/"_s + r.uid;

  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto profile = tx.get(path);
    const QString now = utcIsoNow();
    kit::Map next = profile.value_or(kit::Map{});
    const bool created = !profile.has_value();
    const bool frozen = profile && business::underReview(*profile);
    if (!frozen) {
      next.insert(u"businessName"_s, name);
      static const std::pair<const char *, const char *> copied[] = {{"address", "address"}, {"industry", "category"}};
      for (const auto &[from, to] : copied) {
        const QString value = trimmed(from);
        if (!value.isEmpty() || created) next.insert(QString::fromLatin1(to), value);
      }
    }
    const QString description = trimmed("description");
    if (!description.isEmpty() || created) next.insert(u"description"_s, description.left(500));
    next.insert(u"ownerId"_s, r.uid);
    if (created) next.insert(u"createdAt"_s, now);
    next.insert(u"updatedAt"_s, now);
    tx.set(path, next);
    // The owner is the first of the team, before anyone is invited.
    if (!tx.get(business::rosterPath(r.uid, r.uid))) {
      const kit::Map owner = tx.get(u"users/"_s + r.uid).value_or(kit::Map{});
      QString shownAs = owner.value(u"displayName"_s).asString().trimmed();
      if (shownAs.isEmpty()) shownAs = owner.value(u"username"_s).asString().trimmed();
      tx.set(business::rosterPath(r.uid, r.uid),
             kit::Map{{"uid", r.uid}, {"role", "owner"}, {"status", "active"}, {"displayName", shownAs},
                      {"username", owner.value(u"username"_s).asString()}, {"businessName", next.value(u"businessName"_s).asString()},
                      {"invitedByName", ""}, {"canWithdraw", true}, {"addedAt", now}});
    }
    if (!tx.get(business::teamSummaryPath(r.uid))) {
      tx.set(business::teamSummaryPath(r.uid), kit::Map{{"active", kit::Map{}}, {"updatedAt", now}});
      tx.set(u"businessProfiles/%1/public/team"_s.arg(r.uid),
             kit::Map{{"members", kit::List{kit::Map{{"uid", r.uid}, {"role", "owner"}}}}, {"updatedAt", now}});
    }
    return Response::ofJson(kit::Map{{"status", true}, {"data", kit::Map{{"created", created}, {"nameKept", frozen}}}});
  });
}

bool isLevel(const QString &level) {
  return level == QLatin1String("bronze") || level == QLatin1String("silver") || level == QLatin1String("gold") ||
         level == QLatin1String("platinum");
}

Response decided(const kit::Map &profile) {
  kit::Map data{{"kycStatus", profile.value(u"kycStatus"_s)}, {"auditId", profile.value(u"kycAuditId"_s)}, {"repeated", true}};
  if (profile.contains(u"verificationLevel"_s)) data.insert(u"verificationLevel"_s, profile.value(u"verificationLevel"_s));
  return Response::ofJson(kit::Map{{"status", true}, {"data", data}});
}

// Staff decide (the router has checked the caller is staff). A decision is taken once: the same
// decision sent again, from a retry or a second console, is answered as the first, and a verified
// business is not decided again here.
Response review(Store &store, const Request &r) {
  const QString businessId = bodyText(r, "businessId").trimmed();
  if (!business::isWellFormedId(businessId)) return refusal(400, u"We could not find that business."_s);
  if (auto own = admin::refuseOwnBusiness(store, businessId, r.uid, u"You cannot decide the verification of a business whose team you manage."_s))
    return *own;
  const kit::Value approveValue = r.json["approve"];
  if (!approveValue.isBool()) return refusal(400, u"Approve or reject the business."_s);
  const bool approve = approveValue.asBool();
  const auto note = admin::noteOf(r, "note", u"Add a short note explaining the decision."_s);
  if (note.refused) return *note.refused;
  const kit::Value levelValue = r.json["level"];
  const QString level = levelValue.asString();
  if ((approve || !levelValue.isNull()) && !isLevel(level)) return refusal(400, u"Choose a verification level."_s);
  const QString path = u"businessProfiles/"_s + businessId;

  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto profile = tx.get(path);
    if (!profile) return refusal(404, u"We could not find that business."_s);
    const QString current = profile->value(u"kycStatus"_s).asString();
    if (current == QLatin1String("approved")) {
      if (approve && profile->value(u"verificationLevel"_s).asString() == level) return decided(*profile);
      return refusal(409, u"This business is already verified."_s, u"ALREADY_DECIDED"_s);
    }
    if (current == QLatin1String("rejected") && !approve) return decided(*profile);
    const QString privatePath = business::privateProfilePath(businessId);
    kit::Map details = tx.get(privatePath).value_or(kit::Map{});
    const QString now = utcIsoNow();
    kit::Map metadata;
    if (!level.isEmpty()) metadata.insert(u"verificationLevel"_s, level);
    const QString auditId = admin::recordDecision(
        tx, r.uid,
        admin::Decision{approve ? u"business_kyc_approved"_s : u"business_kyc_rejected"_s, u"businessKyc"_s, businessId,
                        note.text, metadata},
        now);
    kit::Map next = *profile;
    // What an older version kept in the public document moves to the private part.
    for (const QString &key : privateKeys)
      if (key != u"nin"_s && key != u"taxId"_s && !details.contains(key) && next.contains(key)) details.insert(key, next.value(key));
    for (const QString &key : privateKeys) next.remove(key);
    next.insert(u"kycStatus"_s, approve ? u"approved"_s : u"rejected"_s);
    if (approve) {
      next.insert(u"verificationLevel"_s, level);
      next.insert(u"status"_s, u"verified"_s);
      // The public page shows the contacts staff have just checked.
      for (const QString &key : checkedContacts)
        if (!details.value(key).asString().isEmpty()) next.insert(key, details.value(key).asString());
    } else {
      // A rejected business loses the seal it had: "verified" alone would still read as verified.
      next.remove(u"verificationLevel"_s);
      if (next.value(u"status"_s).asString() == QLatin1String("verified")) next.insert(u"status"_s, u"rejected"_s);
    }
    next.insert(u"kycReviewedAt"_s, now);
    next.insert(u"kycAuditId"_s, auditId);
    tx.set(path, next);
    details.insert(u"kycReviewedBy"_s, r.uid);
    details.insert(u"kycReviewNote"_s, note.text);
    details.insert(u"updatedAt"_s, now);
    tx.set(privatePath, details);
    // The owner hears the verdict from the same commit that records it.
    const QString name = next.value(u"businessName"_s).asString().trimmed();
    const QString business = name.isEmpty() ? u"Your business"_s : name;
    tx.set(u"notifications/business_kyc_"_s + auditId,
           kit::Map{{"from", "talvik"},
                    {"to", businessId},
                    {"title", approve ? u"Your business is verified"_s : u"Your business verification needs attention"_s},
                    {"body", approve ? business + u" is now verified at the "_s + level.toUpper() + u" level."_s
                                     : business + u" was not verified: "_s + note.text},
                    {"type", "business_verification"},
                    {"businessId", businessId},
                    {"auditId", auditId},
                    {"createdAt", now},
                    {"sent", false}});
    kit::Map data{{"kycStatus", next.value(u"kycStatus"_s)}, {"auditId", auditId}};
    if (approve) data.insert(u"verificationLevel"_s, level);
    return Response::ofJson(kit::Map{{"status", true}, {"data", data}});
  });
}

// Staff read a submission's documents through here: the file store gives no one else's uploads to
// staff, and a path is served only when the business's own submission names it.
Response document(Store &store, const Files *files, const Request &r) {
  const QString businessId = r.param(u"businessId"_s);
  bool ok = false;
  const int index = r.param(u"index"_s).toInt(&ok);
  const Response missing = refusal(404, u"That document is no longer there."_s);
  if (!business::isWellFormedId(businessId) || !ok || index < 0 || !files) return missing;
  const kit::Map details = readDocument(store, business::privateProfilePath(businessId)).value_or(kit::Map{});
  const kit::List paths = details.value(u"documentPaths"_s).asList();
  if (index >= qsizetype(paths.size())) return missing;
  const QString path = paths[size_t(index)].asString();
  if (!path.startsWith(u"business_kyc/"_s + businessId + u'/')) return missing;
  const auto meta = files->metadata(path);
  const auto bytes = files->read(path);
  if (!meta || !bytes) return missing;
  const QByteArray type = meta->contentType.isEmpty() ? QByteArray("application/octet-stream") : meta->contentType.toUtf8();
  return Response::ofBytes(*bytes, type);
}

}  // namespace business_verification_routes

void registerBusinessVerificationRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;
  const Files *files = context.files;
  using namespace business_verification_routes;
  router.add("POST", u"/api/business/verification/submit"_s, Access::SignedIn,
             [store, files](const Request &r) { return submit(*store, files, r); });
  router.add("POST", u"/api/business/profile"_s, Access::SignedIn, [store](const Request &r) { return saveProfile(*store, r); });
  router.add("POST", u"/api/admin/business/verification/review"_s, Access::Staff,
             [store](const Request &r) { return review(*store, r); });
  router.add("GET", u"/api/admin/business/{businessId}/verification/documents/{index}"_s, Access::Staff,
             [store, files](const Request &r) { return document(*store, files, r); });
}

}  // namespace cloud::local
