/*
 * Checks a business's verification details, sends them to the verification routes, and keeps the
 * list of supporting documents in step with the file store. A submission has to pass firstProblem
 * before it is sent; submit, saveProfile and review then all go through postVerification, which
 * turns a refusal into a kit::UserError. Documents take another path: the file goes to Storage,
 * and its path is merged into the private verification document inside a Firestore transaction.
 * watchVerification reads the outcome from the business profile with the same status parser that
 * isVerifiedBusinessProfile uses.
 */
#include "app/business/kyc_service.h"

#include <QRegularExpression>

#include "app/accounts/account_api.h"
#include "app/common/app_cloud.h"
#include "cloud/api_client.h"
#include "cloud/firestore/firestore.h"
#include "cloud/storage/storage.h"
#include "kit/clock.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

// Several stored codes fold into one status: "submitted" and "under_review" both read as pending.
// The match is exact, case included, and an absent or unknown code gives none, so a new code has
// to be listed here before it means anything.
KycStatus kycStatusFromCode(const std::optional<QString> &code) {
  if (!code) return KycStatus::none;
  if (*code == u"draft"_s) return KycStatus::draft;
  if (*code == u"pending"_s || *code == u"submitted"_s || *code == u"under_review"_s) return KycStatus::pending;
  if (*code == u"approved"_s || *code == u"verified"_s) return KycStatus::approved;
  if (*code == u"rejected"_s) return KycStatus::rejected;
  return KycStatus::none;
}

std::optional<VerificationLevel> verificationLevelFromCode(const std::optional<QString> &code) {
  if (!code) return std::nullopt;
  // Compares with verificationLevelName, so the spelling of each level lives in one place. A level
  // added to the enum must be added to this list too, or its code reads as no level.
  for (VerificationLevel l : {VerificationLevel::bronze, VerificationLevel::silver, VerificationLevel::gold, VerificationLevel::platinum})
    if (*code == verificationLevelName(l)) return l;
  return std::nullopt;
}

QString verificationLevelName(VerificationLevel level) {
  switch (level) {
    case VerificationLevel::bronze: return u"bronze"_s;
    case VerificationLevel::silver: return u"silver"_s;
    case VerificationLevel::gold: return u"gold"_s;
    // Platinum leaves the switch for the return below, so each path returns a text. With no
    // default label, a compiler can still warn when a new level has no case.
    case VerificationLevel::platinum: break;
  }
  return u"platinum"_s;
}

namespace {

std::optional<QString> kycTextOf(const kit::Map &m, const QString &key) {
  const kit::Value &v = m.value(key);
  // Null becomes nullopt, not an empty text, because kycStatusOfProfile falls back to a second key
  // only when the first holds nothing.
  if (v.isNull()) return std::nullopt;
  return v.asString();
}

QString kycDigitsOf(const QString &text) {
  static const QRegularExpression nonDigit(u"\\D"_s);
  // remove() edits in place, so it works on a copy. "+234 803-123-4567" becomes "2348031234567".
  return QString(text).remove(nonDigit);
}

KycStatus kycStatusOfProfile(const kit::Map &p) {
  const auto kyc = kycTextOf(p, u"kycStatus"_s);
  // kycStatus wins whenever it has a value, even an unknown one; status is read only when
  // kycStatus is null. A profile with kycStatus "draft" and status "approved" is a draft.
  return kycStatusFromCode(kyc ? kyc : kycTextOf(p, u"status"_s));
}

// Posts to a verification route; the reply's message (or `fallback`) is the sentence of a refusal.
kit::Task<kit::Map> postVerification(QString path, kit::Map body, QString fallback) {
  auto getting = AccountApi::idToken();
  const QString token = co_await getting;
  // Stops before the request, so nothing is posted with an empty token.
  if (token.isEmpty()) throw kit::UserError(u"Sign in again to continue."_s);
  cloud::ApiCallOptions options;
  options.timeout = std::chrono::seconds(30);
  auto posting = AccountApi::api().post(path, body, options);
  const cloud::ApiReply reply = co_await posting;
  const kit::Map answer = AccountApi::objectOrEmpty(reply.raw);
  // Success needs both the 200 and a true `status` in the body; a 200 whose body says false is
  // still a refusal and falls through to the message.
  if (reply.status == 200 && answer.value(u"status"_s).optBool() == true) co_return answer.value(u"data"_s).asMap();
  const QString message = answer.value(u"message"_s).asString();
  throw kit::UserError(message.isEmpty() ? fallback : message);
}

// Throws where the database is missing, so the transactions can use the reference directly.
// watchVerification asks AppCloud itself because it answers that case with a default value, not an
// error.
cloud::Firestore &kycDb() {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) throw kit::UserError(u"Sign in again to continue."_s);
  return *db;
}

// The list is written whole, but from what is stored at the moment of the write: an upload takes a
// while, and a removal made meanwhile would come back if the list read before the upload were written.
kit::Task<QStringList> kycDocumentsChangedIn(cloud::Transaction &t, cloud::DocumentReference ref, QString path, bool add) {
  // Reading through the transaction ties the write to this version of the document: Firestore runs
  // the function again if the document changes before the commit. The body may therefore run more
  // than once and must change nothing outside `t`.
  auto reading = t.get(ref);
  const cloud::DocumentSnapshot stored = co_await reading;
  QStringList next;
  if (stored.exists())
    for (const kit::Value &v : stored.data().value(u"documentPaths"_s).asList()) next << v.asString();
  // A path already listed is not added twice, so repeating an add leaves the list as it was;
  // removal drops each copy of the path.
  if (add && !next.contains(path)) next << path;
  if (!add) next.removeAll(path);
  kit::List paths;
  for (const QString &p : next) paths.push_back(p);
  // Merging keeps the document's other fields, which a plain set would erase. The array itself is
  // replaced, which is why `paths` has to hold the full list.
  t.set(ref, kit::Map{{"documentPaths", paths}, {"updatedAt", kit::isoUtc(kit::Clock::nowUtc())}}, cloud::SetOptions::mergeAll());
  co_return next;
}

}  // namespace

bool isVerifiedBusinessProfile(const kit::Map &profile) {
  // The second test counts when kycStatus has a value of its own: kycStatus "pending" with status
  // "verified" is true here, though kycStatusOfProfile alone gives pending.
  return kycStatusOfProfile(profile) == KycStatus::approved || profile.value(u"status"_s).asString() == u"verified"_s;
}

// Like the other rules, returns nullopt for a good value and the sentence to show for a bad one.
std::optional<QString> KycRules::phone(const QString &text) {
  static const QRegularExpression shape(u"^0[789][01]\\d{8}$"_s);
  QString d = kycDigitsOf(text);
  // Turns the international form into the local one before the shape test: "2348031234567" loses
  // "234", gains "0" and becomes "08031234567", which matches. "23408031234567" becomes twelve
  // digits and is refused.
  if (d.startsWith(u"234"_s)) d = u"0"_s + d.mid(3);
  if (shape.match(d).hasMatch()) return std::nullopt;
  return u"Enter a Nigerian phone number, like 08031234567."_s;
}

std::optional<QString> KycRules::email(const QString &text) {
  static const QRegularExpression shape(u"^[^@\\s]+@[^@\\s]+\\.[^@\\s]{2,}$"_s);
  if (shape.match(text.trimmed()).hasMatch()) return std::nullopt;
  return u"Enter a working email address."_s;
}

std::optional<QString> KycRules::rc(const QString &text) {
  // The prefix is optional and in either case, with spaces and one hyphen allowed after it, so "rc
  // - 1234567" and a bare "1234567" both pass.
  static const QRegularExpression shape(u"^(RC|BN|IT|LP|LLP)?\\s*-?\\s*\\d{4,8}$"_s, QRegularExpression::CaseInsensitiveOption);
  if (shape.match(text.trimmed()).hasMatch()) return std::nullopt;
  return u"Enter your CAC number, like RC1234567 or BN1234567."_s;
}

std::optional<QString> KycRules::tin(const QString &text) {
  // Counts digits only, so separators don't matter: "12345678-0001" counts as 12 and passes.
  const qsizetype n = kycDigitsOf(text).size();
  if (n >= 8 && n <= 14) return std::nullopt;
  return u"Enter your TIN, 8 to 14 digits."_s;
}

std::optional<QString> KycRules::nin(const QString &text) {
  if (kycDigitsOf(text).size() == 11) return std::nullopt;
  return u"A NIN is 11 digits."_s;
}

// Trims the texts but does not normalise them: a phone number accepted as "+234 803 123 4567" is
// sent in that form. The keys are those fromMap reads.
kit::Map KycSubmission::toMap() const {
  kit::List paths;
  for (const QString &p : documentPaths) paths.push_back(p);
  return kit::Map{{"businessName", businessName.trimmed()}, {"address", address.trimmed()},
                  {"phoneNumber", phoneNumber.trimmed()},   {"contactEmail", contactEmail.trimmed()},
                  {"rcNumber", rcNumber.trimmed()},         {"taxId", taxId.trimmed()},
                  {"nin", nin.trimmed()},                   {"documentPaths", paths}};
}

KycSubmission KycSubmission::fromMap(const kit::Map &map) {
  const auto text = [&](const char *key) { return kycTextOf(map, QString::fromLatin1(key)).value_or(QString()); };
  KycSubmission s;
  s.businessName = text("businessName");
  s.address = text("address");
  // The older-style choice goes by the key, not its value: `phone` is read only when there is no
  // phoneNumber key, so a null phoneNumber gives an empty number.
  s.phoneNumber = map.contains(u"phoneNumber"_s) ? text("phoneNumber") : text("phone");
  s.contactEmail = text("contactEmail");
  s.rcNumber = text("rcNumber");
  s.taxId = text("taxId");
  s.nin = text("nin");
  for (const kit::Value &v : map.value(u"documentPaths"_s).asList()) s.documentPaths << v.asString();
  return s;
}

// Gives one sentence at a time, in a fixed order, so correcting one field may bring up the next.
// documentPaths is not looked at here.
std::optional<QString> KycSubmission::firstProblem() const {
  if (businessName.trimmed().isEmpty()) return u"Add your business name."_s;
  if (address.trimmed().isEmpty()) return u"Add your business address."_s;
  for (const auto &problem : {KycRules::phone(phoneNumber), KycRules::email(contactEmail), KycRules::rc(rcNumber),
                              KycRules::tin(taxId), KycRules::nin(nin)})
    if (problem) return problem;
  return std::nullopt;
}

QString BusinessKycService::contentTypeOf(const QString &extension) {
  // Lowercased here as well as in addDocument, since this is public and may be handed "PDF".
  const QString e = extension.toLower();
  if (e == u"pdf"_s) return u"application/pdf"_s;
  if (e == u"png"_s) return u"image/png"_s;
  return u"image/jpeg"_s;
}

kit::Task<void> BusinessKycService::submit(QString businessId, KycSubmission submission) const {
  // Runs before the request, so an incomplete form costs no round trip.
  if (const auto problem = submission.firstProblem()) throw kit::UserError(*problem);
  kit::Map body = submission.toMap();
  body.insert(u"businessId"_s, businessId);
  auto posting = postVerification(u"/business/verification/submit"_s, body, u"Could not send your business for verification."_s);
  co_await posting;
}

kit::Task<bool> BusinessKycService::saveProfile(QString businessId, KesuBusinessContext details) const {
  kit::Map body{{"businessId", businessId},
                {"businessName", details.businessName},
                {"address", details.address},
                {"industry", details.industry},
                {"description", details.description}};
  auto posting = postVerification(u"/business/profile"_s, body, u"Could not create your business. Try again."_s);
  const kit::Map answer = co_await posting;
  // A reply with no boolean `created` counts as false.
  co_return answer.value(u"created"_s).optBool() == true;
}

// Stores the file first and lists it second, so a failed upload never leaves a path that points at
// nothing. `current` serves only to pick a free name; the result is the stored list after the
// change.
kit::Task<QStringList> BusinessKycService::addDocument(QString businessId, QByteArray bytes, QStringList current,
                                                       QString extension) const {
  const QString ext = extension.toLower();
  // A file of exactly maxDocumentBytes is still accepted.
  if (bytes.size() > maxDocumentBytes) throw kit::UserError(u"That file is over 10 MB. Send a smaller photo or PDF."_s);
  cloud::Storage *storage = AppCloud::storage();
  if (!storage) throw kit::UserError(u"Sign in again to continue."_s);
  // Named by the millisecond; two files sent within one would share a name and the second would replace
  // the first, so the name moves on past any the list already holds.
  qint64 ms = kit::Clock::nowMs();
  // For business "b1" at 1700000000000 with "PDF" this gives "business_kyc/b1/1700000000000.pdf";
  // `ext` is already lowercase, so names that differ only in case can't slip past the check.
  const auto pathAt = [&](qint64 at) { return u"business_kyc/%1/%2.%3"_s.arg(businessId).arg(at).arg(ext); };
  while (current.contains(pathAt(ms))) ++ms;
  const QString path = pathAt(ms);
  auto upload = storage->ref(path).putData(bytes, cloud::SettableMetadata{contentTypeOf(ext), {}, {}}).result();
  co_await upload;
  // `ref` and `path` are captured by value and passed by value, so each run of the transaction has
  // its own copies across its awaits.
  auto merging = kycDb().runTransaction([ref = kycDb().doc(BusinessKycService::privatePath(businessId)), path](cloud::Transaction &t) {
    return kycDocumentsChangedIn(t, ref, path, true);
  });
  const QStringList next = co_await merging;
  co_return next;
}

// The reverse order of addDocument: the path leaves the list before the file is deleted, so the
// list does not name a file already removed.
kit::Task<QStringList> BusinessKycService::removeDocument(QString businessId, QStringList current, QString path) const {
  Q_UNUSED(current);  // the stored list is the one changed, see kycDocumentsChangedIn
  auto merging = kycDb().runTransaction([ref = kycDb().doc(BusinessKycService::privatePath(businessId)), path](cloud::Transaction &t) {
    return kycDocumentsChangedIn(t, ref, path, false);
  });
  const QStringList next = co_await merging;
  // A missing store is skipped, not reported, because the list has already changed and the caller
  // needs the new one.
  if (cloud::Storage *storage = AppCloud::storage()) {
    try {
      auto removing = storage->ref(path).remove();
      co_await removing;
    } catch (...) {
      // The path is gone from the profile already; a file left behind is read by nobody new.
    }
  }
  co_return next;
}

kit::Task<void> BusinessKycService::review(QString adminId, bool approve, QString businessId,
                                           std::optional<VerificationLevel> level, QString note) const {
  Q_UNUSED(adminId);  // the server records the signed-in reviewer, whoever the caller names
  const QString trimmed = note.trimmed();
  // Approval and rejection both need a note; only approval needs a level.
  if (trimmed.isEmpty()) throw kit::UserError(u"Add a short note explaining the decision."_s);
  if (approve && !level) throw kit::UserError(u"Choose a verification level."_s);
  kit::Map body{{"businessId", businessId}, {"approve", approve}, {"note", trimmed}};
  // Sent whenever it is given, so a rejection that carries a level passes it on too.
  if (level) body.insert(u"level"_s, verificationLevelName(*level));
  auto posting = postVerification(u"/admin/business/verification/review"_s, body, u"Could not save the decision."_s);
  co_await posting;
}

kit::Stream<BusinessVerification> BusinessKycService::watchVerification(const QString &businessId) const {
  cloud::Firestore *db = AppCloud::firestore();
  // With nothing to watch, the stream holds the default, whose status is draft. A profile that
  // doesn't exist is different: it maps to an empty map below and gives none.
  if (businessId.isEmpty() || !db) return kit::Stream<BusinessVerification>::value(BusinessVerification{});
  return db->doc(u"businessProfiles/"_s + businessId).snapshots().map([](const cloud::DocumentSnapshot &doc) {
    const kit::Map d = doc.exists() ? doc.data() : kit::Map{};
    return BusinessVerification{kycStatusOfProfile(d), verificationLevelFromCode(kycTextOf(d, u"verificationLevel"_s))};
  });
}
