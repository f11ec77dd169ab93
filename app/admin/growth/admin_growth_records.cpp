#include "app/admin/growth/admin_growth_records.h"

#include "app/admin/admin_records.h"
#include "kit/clock.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;
using admin_records::text;
using admin_records::whole;

namespace admin_growth_records {

std::optional<QDateTime> timeOf(const kit::Map &m, const QString &key) {
  const kit::Value &v = m.value(key);
  if (v.isNull()) return std::nullopt;
  if (v.isTimestamp()) return v.toTimestamp().toDateTimeUtc();
  return kit::parseIsoInstant(text(m, key).trimmed());
}

// Absent or null is an empty object; any other kind fails the parse.
kit::Map objectOf(const kit::Map &m, const QString &key) {
  const kit::Value &v = m.value(key);
  if (v.isNull()) return {};
  if (!v.isMap()) throw kit::FormatError(u"%1 is not an object"_s.arg(key));
  return v.toMap();
}

// A list of objects; anything that is not a list reads as empty, items that are not objects are dropped.
template <typename T, typename Parse>
QList<T> listOf(const kit::Map &m, const QString &key, Parse parse) {
  QList<T> out;
  const kit::Value &v = m.value(key);
  if (!v.isList()) return out;
  for (const kit::Value &item : v.toList())
    if (item.isMap()) out << parse(item.toMap());
  return out;
}

QList<std::pair<QString, qint64>> countsOf(const kit::Map &m, const QString &key) {
  QList<std::pair<QString, qint64>> out;
  for (const auto &e : admin_records::mapOf(m, key)) {
    const kit::Value &v = e.value;
    out.append({e.key, v.isInt() ? v.toInt() : v.isDouble() ? qint64(v.toDouble()) : 0});
  }
  return out;
}

}  // namespace admin_growth_records

using namespace admin_growth_records;

AdminAnalyticsOverview AdminAnalyticsOverview::fromMap(const kit::Map &m) {
  AdminAnalyticsOverview o;
  o.setupRequired = admin_records::flag(m, u"setupRequired"_s);
  o.days = whole(m, u"days"_s, 30);
  o.generatedAt = timeOf(m, u"generatedAt"_s);
  const kit::Map t = objectOf(m, u"totals"_s);
  o.totals = {whole(t, u"activeUsers"_s), whole(t, u"newUsers"_s), whole(t, u"sessions"_s), whole(t, u"pageViews"_s),
              whole(t, u"engagementSeconds"_s)};
  o.daily = listOf<AdminAnalyticsDaily>(m, u"daily"_s, [](const kit::Map &i) {
    return AdminAnalyticsDaily{text(i, u"date"_s), whole(i, u"sessions"_s)};
  });
  o.topPages = listOf<AdminAnalyticsPage>(m, u"topPages"_s, [](const kit::Map &i) {
    return AdminAnalyticsPage{text(i, u"path"_s, u"/"_s), text(i, u"title"_s, u"Untitled page"_s), whole(i, u"pageViews"_s)};
  });
  o.channels = listOf<AdminAnalyticsChannel>(m, u"channels"_s, [](const kit::Map &i) {
    return AdminAnalyticsChannel{text(i, u"channel"_s, u"Unassigned"_s), whole(i, u"sessions"_s)};
  });
  o.countries = listOf<AdminAnalyticsCountry>(m, u"countries"_s, [](const kit::Map &i) {
    return AdminAnalyticsCountry{text(i, u"country"_s, u"Unknown"_s), whole(i, u"activeUsers"_s), whole(i, u"newUsers"_s)};
  });
  o.devices = listOf<AdminAnalyticsDevice>(m, u"devices"_s, [](const kit::Map &i) {
    return AdminAnalyticsDevice{text(i, u"device"_s, u"Unknown"_s), whole(i, u"activeUsers"_s), whole(i, u"pageViews"_s)};
  });
  o.sources = listOf<AdminAnalyticsSource>(m, u"sources"_s, [](const kit::Map &i) {
    return AdminAnalyticsSource{text(i, u"source"_s, u"Unassigned"_s), whole(i, u"sessions"_s), whole(i, u"newUsers"_s)};
  });
  return o;
}

AdminKesuOperationsOverview AdminKesuOperationsOverview::fromMap(const kit::Map &m) {
  AdminKesuOperationsOverview o;
  o.generatedAt = timeOf(m, u"generatedAt"_s);
  const kit::Map ai = objectOf(m, u"ai"_s), business = objectOf(m, u"business"_s);
  o.ai = {whole(ai, u"completedRequests"_s), whole(ai, u"cachedRequests"_s), whole(ai, u"providerTokens"_s),
          whole(ai, u"chargedKobo"_s)};
  o.business = {whole(business, u"profilesConfigured"_s), whole(business, u"cashbookRecords"_s),
                whole(business, u"moneyInKobo"_s), whole(business, u"moneyOutKobo"_s)};
  o.kesuPoolKobo = whole(objectOf(m, u"kesuPool"_s), u"balanceKobo"_s);
  o.payoutFeeRevenueKobo = whole(objectOf(m, u"payoutFeeRevenue"_s), u"balanceKobo"_s);
  o.truncated = admin_records::flag(m, u"truncated"_s);
  return o;
}

qint64 AdminSignupFunnel::step(const QString &key) const {
  for (const auto &[k, n] : steps)
    if (k == key) return n;
  return 0;
}

qint64 AdminSignupFunnel::adStep(const QString &key) const {
  for (const auto &[k, n] : ad)
    if (k == key) return n;
  return 0;
}

AdminSignupFunnel AdminSignupFunnel::fromMap(const kit::Map &m) {
  AdminSignupFunnel f;
  f.days = whole(m, u"days"_s);
  f.opened = whole(m, u"opened"_s);
  f.adOpened = whole(m, u"adOpened"_s);
  f.steps = countsOf(m, u"steps"_s);
  f.ad = countsOf(m, u"ad"_s);
  f.errors = countsOf(m, u"errors"_s);
  f.platformsOpened = countsOf(m, u"platformsOpened"_s);
  return f;
}

AdminChatPulse AdminChatPulse::fromMap(const kit::Map &m) {
  return {whole(m, u"sample"_s),  whole(m, u"last24Hours"_s), whole(m, u"payments"_s), whole(m, u"media"_s),
          whole(m, u"deleted"_s), whole(m, u"uniqueChats"_s), whole(m, u"replies"_s),  whole(m, u"reactions"_s)};
}
