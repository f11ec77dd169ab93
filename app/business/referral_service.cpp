/*
 * Moves a referral code from the launch address or from typed input to the backend, with the
 * device preferences holding it in between. The code is normalized on the way into storage, on the
 * way out and before a claim, so an empty result means there is no usable code. A claim sends the
 * code with a POST and reports the outcome as a result value. Claiming the pending code wraps that
 * call and decides from the reason whether the stored code is dropped or kept for another try.
 */
#include "app/business/referral_service.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include "app/accounts/account_api.h"
#include "app/shell/launch_address.h"
#include "cloud/api_client.h"
#include "kit/preferences.h"

QString ReferralService::normalizeCode(const QString &code) {
  // Applied after upper-casing, so lower-case letters survive: " ab-12 c" becomes "AB12C".
  static const QRegularExpression other(QStringLiteral("[^A-Z0-9]"));
  QString c = code.trimmed().toUpper();
  c.remove(other);
  return c;
}

QString ReferralService::codeFromLaunchUrl() {
  // Without a launch link this is the working folder, an address without a query.
  const QUrl launch = LaunchAddress::current();
  return normalizeCode(QUrlQuery(launch).queryItemValue(QStringLiteral("ref"), QUrl::FullyDecoded));
}

void ReferralService::captureFromLaunchUrl() {
  const QString code = codeFromLaunchUrl();
  if (!code.isEmpty()) rememberPendingCode(code);
}

void ReferralService::rememberPendingCode(const QString &code) {
  const QString normal = normalizeCode(code);
  // An unusable code leaves an earlier stored one in place.
  if (normal.isEmpty()) return;
  kit::detach(kit::Preferences::instance().setString(pendingKey, normal), QStringLiteral("ReferralService.rememberPendingCode"));
}

QString ReferralService::pendingCode() { return normalizeCode(kit::Preferences::instance().getString(pendingKey)); }

void ReferralService::clearPendingCode() {
  kit::detach(kit::Preferences::instance().remove(pendingKey), QStringLiteral("ReferralService.clearPendingCode"));
}

kit::Task<ReferralClaimResult> ReferralService::claim(QString code) {
  const QString normal = normalizeCode(code);
  // Settled before a token is fetched, so an empty code causes no network traffic.
  if (normal.isEmpty()) co_return ReferralClaimResult{false, QStringLiteral("invalid_code"), QStringLiteral("Enter a referral code.")};
  auto getting = AccountApi::idToken();
  const QString token = co_await getting;
  if (token.isEmpty()) {
    co_return ReferralClaimResult{false, QStringLiteral("not_signed_in"), QStringLiteral("Sign in again to continue.")};
  }
  try {
    cloud::ApiCallOptions options;
    options.timeout = std::chrono::seconds(20);
    auto posting = AccountApi::api().post(QStringLiteral("/partners/referral/claim"), kit::Map{{"code", normal}}, options);
    const cloud::ApiReply reply = co_await posting;
    const kit::Map body = AccountApi::objectOf(reply.raw);
    const kit::Value &status = body.value(QStringLiteral("status"));
    // Success needs both HTTP 200 and a boolean true; a "true" sent as text falls through to the
    // refusal below.
    if (reply.status == 200 && status.isBool() && status.toBool()) co_return ReferralClaimResult{true, {}, {}};
    const QString message = body.value(QStringLiteral("message")).asString().trimmed();
    co_return ReferralClaimResult{false, body.value(QStringLiteral("reason")).asString(),
                                  message.isEmpty() ? QStringLiteral("That referral code could not be applied.") : message};
  } catch (...) {
    // This reason is not in the list claimPendingCode() checks, so a stored code survives a lost
    // connection.
    co_return ReferralClaimResult{false, QStringLiteral("unreachable"),
                                  QStringLiteral("Could not reach Talvik. Your code is saved and will be applied.")};
  }
}

kit::Task<std::optional<ReferralClaimResult>> ReferralService::claimPendingCode() {
  const QString code = pendingCode();
  if (code.isEmpty()) co_return std::nullopt;
  auto claiming = claim(code);
  ReferralClaimResult result = co_await claiming;
  // Reasons that drop the stored code. "not_signed_in", "unreachable" and a backend reason not
  // listed here keep it for the next call.
  static const QStringList final = {"invalid_code", "unknown_code", "already_bound", "already_activated",
                                    "self_referral", "partner_not_active"};
  if (result.ok || final.contains(result.reason)) clearPendingCode();
  co_return result;
}
