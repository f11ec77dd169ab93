#include "app/accounts/verification/verification_request_service.h"

#include "app/people/user_model.h"
#include "app/common/app_cloud.h"
#include "app/accounts/auth_service.h"
#include "cloud/auth/auth.h"
#include "kit/clock.h"
#include "kit/errors.h"

namespace {

using RequestStream = VerificationRequestService::RequestStream;

std::optional<VerificationRequest> requestOf(const cloud::DocumentSnapshot &snap) {
  if (!snap.exists()) return std::nullopt;
  return VerificationRequest::fromMap(snap.data());
}

// A name worth putting in front of a reviewer: never empty, never a phone account's sign-in name.
std::optional<QString> shownRequestName(const QString &text) {
  const QString name = safeDisplayNameOrFallback(text, QString());
  if (name.isEmpty()) return std::nullopt;
  return name;
}

std::optional<QString> realEmail(const QString &text) {
  if (!AuthService::isRealEmail(kit::Value(text))) return std::nullopt;
  return text.trimmed();
}

// A listener error would end the console's view; it keeps the last answer instead.
RequestStream withoutErrors(const RequestStream &source) {
  using Value = std::optional<VerificationRequest>;
  return kit::detail::derive<Value>(source, [](std::weak_ptr<kit::detail::StreamState<Value>> out) {
    return kit::detail::SourceHandlers<Value>{
        [out](const Value &v) {
          if (auto o = out.lock()) o->emitData(v);
        },
        [](std::exception_ptr) {}, [out] { kit::detail::forwardDone(out); }, {}};
  });
}

}  // namespace

cloud::DocumentReference VerificationRequestService::docFor(const QString &uid) const {
  return AppCloud::firestore()->doc(QStringLiteral("verificationRequests/") + uid);
}

RequestStream VerificationRequestService::watchMyRequest() {
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty() || !AppCloud::firestore()) return RequestStream::value(std::nullopt);
  return docFor(uid).snapshots().map(requestOf);
}

RequestStream VerificationRequestService::watchRequestFor(const QString &uid) {
  if (uid.isEmpty() || !AppCloud::firestore()) return RequestStream::value(std::nullopt);
  return withoutErrors(docFor(uid).snapshots().map(requestOf));
}

kit::Task<void> VerificationRequestService::submit(QString reasonText, QString linksText) {
  cloud::Auth *auth = AppCloud::auth();
  const std::optional<cloud::User> user = auth ? auth->currentUser() : std::nullopt;
  if (!user || !AppCloud::firestore()) throw kit::UserError(QStringLiteral("Sign in again to ask for verification."));
  const QString reason = reasonText.trimmed();
  if (reason.size() < minReasonLength)
    throw kit::UserError(QStringLiteral("Tell us a little more - at least a sentence about who you are and why "
                                        "people should know this account is really you."));
  if (reason.size() > maxReasonLength) throw kit::UserError(QStringLiteral("Keep it under 600 characters."));
  const QString links = linksText.trimmed();
  if (links.size() > maxLinksLength) throw kit::UserError(QStringLiteral("Keep the links under 400 characters."));

  const QString uid = user->uid;
  auto reading = AppCloud::firestore()->doc(QStringLiteral("users/") + uid).get();
  const cloud::DocumentSnapshot snap = co_await reading;
  const kit::Map profile = snap.data();

  QString displayName = QStringLiteral("Talvik user");
  const std::optional<QString> nameChoices[] = {shownRequestName(profile.value(QStringLiteral("displayName")).asString()),
                                                shownRequestName(user->displayName), realEmail(user->email)};
  for (const std::optional<QString> &choice : nameChoices) {
    if (!choice) continue;
    displayName = *choice;
    break;
  }
  const QString email =
      realEmail(profile.value(QStringLiteral("email")).asString()).value_or(realEmail(user->email).value_or(QString()));

  kit::Map request;
  request.insert(QStringLiteral("uid"), uid);
  request.insert(QStringLiteral("displayName"), displayName);
  request.insert(QStringLiteral("username"), profile.value(QStringLiteral("username")).asString());
  request.insert(QStringLiteral("email"), email);
  request.insert(QStringLiteral("reason"), reason);
  request.insert(QStringLiteral("links"), links);
  request.insert(QStringLiteral("status"), VerificationRequest::statusName(VerificationRequestStatus::pending));
  request.insert(QStringLiteral("createdAt"), kit::isoUtc(kit::Clock::nowUtc()));
  auto writing = docFor(uid).set(request);
  co_await writing;
}

kit::Task<void> VerificationRequestService::withdraw() {
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty() || !AppCloud::firestore()) co_return;
  auto removing = docFor(uid).remove();
  co_await removing;
}
