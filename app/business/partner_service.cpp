/*
 * Fetches the signed-in partner's record from the backend and turns it into display values. Data
 * runs one way: loadMine gets a token, asks the backend, checks the reply, and hands the partner
 * map to fromMap, which reads each field by name with a fallback. The derived figures and the
 * money text are then computed on demand from those fields, and none of them is stored.
 */
#include "app/business/partner_service.h"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/accounts/account_api.h"
#include "cloud/api_client.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace {

// A missing or null field becomes an empty string, so the callers below test with isEmpty rather
// than for null.
QString partnerText(const kit::Map &data, const QString &key) {
  const kit::Value &v = data.value(key);
  return v.isNull() ? QString() : v.asString();
}

// Null gives the fallback, and a double loses its fraction toward zero: 12.9 gives 12. Other types
// throw, which loadMine turns into no summary at all.
qint64 partnerWholeOf(const kit::Map &data, const QString &key, qint64 fallback) {
  const kit::Value &v = data.value(key);
  if (v.isNull()) return fallback;
  if (v.isInt()) return v.toInt();
  if (v.isDouble()) return qint64(std::trunc(v.toDouble()));
  throw kit::FormatError(u"%1 is not a number"_s.arg(key));
}

}  // namespace

// With lga "Ikeja" and state "Lagos" this gives "Ikeja, Lagos"; an empty part takes its comma with
// it. For type "state" the lga is ignored.
QString PartnerSummary::territory() const {
  if (type == u"state"_s) return state;
  QStringList parts;
  if (!lga.isEmpty()) parts << lga;
  if (!state.isEmpty()) parts << state;
  return parts.join(u", "_s);
}

// 3 activations of 12 referred give 0.25. Zero referred is answered first to avoid dividing by
// zero.
double PartnerSummary::activationProgress() const {
  return referredCount == 0 ? 0.0 : std::clamp(double(activationCount) / double(referredCount), 0.0, 1.0);
}

double PartnerSummary::tierProgress() const {
  return tier2UnlockActivations == 0 ? 0.0 : std::clamp(double(activationCount) / double(tier2UnlockActivations), 0.0, 1.0);
}

qint64 PartnerSummary::pendingCount() const { return std::max<qint64>(0, referredCount - activationCount); }

PartnerSummary PartnerSummary::fromMap(const kit::Map &data) {
  PartnerSummary s;
  s.type = partnerText(data, u"type"_s);
  s.state = partnerText(data, u"state"_s);
  s.lga = partnerText(data, u"lga"_s);
  s.status = partnerText(data, u"status"_s);
  s.referralCode = partnerText(data, u"referralCode"_s);
  s.referralLink = partnerText(data, u"referralLink"_s);
  s.activationCount = partnerWholeOf(data, u"activationCount"_s, 0);
  s.totalEarnedKobo = partnerWholeOf(data, u"totalEarnedKobo"_s, 0);
  s.tier = partnerWholeOf(data, u"tier"_s, 1);
  s.referredCount = partnerWholeOf(data, u"referredCount"_s, 0);
  s.bountyKobo = partnerWholeOf(data, u"bountyKobo"_s, 5000);
  s.minFundingKobo = partnerWholeOf(data, u"minFundingKobo"_s, 50000);
  s.minSpendKobo = partnerWholeOf(data, u"minSpendKobo"_s, 10000);
  s.tier2UnlockActivations = partnerWholeOf(data, u"tier2UnlockActivations"_s, 100);
  return s;
}

// Works on the absolute value so that the remainder is never negative: -12345 gives "₦-123.45".
// The padding keeps 5005 as "₦50.05", not "₦50.5".
QString PartnerSummary::money(qint64 kobo) {
  const QString sign = kobo < 0 ? u"-"_s : QString();
  const qint64 a = kobo < 0 ? -kobo : kobo;
  if (a % 100 == 0) return u"\u20A6"_s + sign + QString::number(a / 100);
  return u"\u20A6"_s + sign + QString::number(a / 100) + u"."_s + QString::number(a % 100).rightJustified(2, u'0');
}

kit::Task<std::optional<PartnerSummary>> PartnerService::loadMine() {
  try {
    auto getting = AccountApi::idToken();
    const QString token = co_await getting;
    if (token.isEmpty()) co_return std::nullopt;
    cloud::ApiCallOptions options;
    options.timeout = std::chrono::seconds(20);
    auto asking = AccountApi::api().call("GET", u"/partners/me"_s, kit::Value(), options);
    const cloud::ApiReply reply = co_await asking;
    if (reply.status != 200) co_return std::nullopt;
    const kit::Map body = AccountApi::objectOf(reply.raw);
    const kit::Value &status = body.value(u"status"_s);
    const kit::Value &isPartner = body.value(u"isPartner"_s);
    const kit::Value &partner = body.value(u"partner"_s);
    // Both flags must be real booleans and true; a number or a text in their place counts as no.
    if (!(status.isBool() && status.toBool()) || !(isPartner.isBool() && isPartner.toBool()) || !partner.isMap()) co_return std::nullopt;
    co_return PartnerSummary::fromMap(partner.toMap());
  } catch (...) {
    co_return std::nullopt;
  }
}
