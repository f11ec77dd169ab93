/*
 * Turns the maps of a server reply into the typed records that the console's pages draw. A caller
 * hands a map to a record's fromMap, which copies it field by field with the readers of
 * admin_records; nested objects go through objectOf, and list elements are read in a loop or by
 * their own type's fromMap. An exception from a reader leaves fromMap before it returns, so no
 * half-filled record gets out. Two records also choose the name a person sees, from whichever of
 * their texts are filled in.
 */
#include "app/admin/console/admin_dashboard_records.h"

#include "app/admin/admin_records.h"

using namespace Qt::StringLiterals;
using namespace admin_records;

namespace {

// A null value gives an empty map, so reading goes on when a section is null; any other value that
// is not an object throws, with the key in the message.
kit::Map objectOf(const kit::Map &m, const QString &key) {
  const kit::Value &v = m.value(key);
  if (v.isNull()) return {};
  if (!v.isMap()) throw kit::FormatError(u"%1 is not an object"_s.arg(key));
  return v.toMap();
}

// Keeps "no figure" apart from zero: null becomes nullopt, while a measured 0 stays 0.0. The null
// check comes first, so real() is asked only for a value that is there.
std::optional<double> optionalReal(const kit::Map &m, const QString &key) {
  if (m.value(key).isNull()) return std::nullopt;
  return real(m, key);
}

std::optional<QString> optionalText(const kit::Map &m, const QString &key) {
  if (m.value(key).isNull()) return std::nullopt;
  return text(m, key);
}

}  // namespace

AdminDashboardMetrics AdminDashboardMetrics::fromMap(const kit::Map &m) {
  AdminDashboardMetrics r;
  r.profiles = whole(m, u"profiles"_s);
  r.businessProfiles = whole(m, u"businessProfiles"_s);
  r.pendingKyc = whole(m, u"pendingKyc"_s);
  r.chats = whole(m, u"chats"_s);
  r.groups = whole(m, u"groups"_s);
  r.messages = whole(m, u"messages"_s);
  r.openReports = whole(m, u"openReports"_s);
  r.activeCalls = whole(m, u"activeCalls"_s);
  r.unsentNotifications = whole(m, u"unsentNotifications"_s);
  r.auditRecords = whole(m, u"auditRecords"_s);
  r.adminAccounts = whole(m, u"adminAccounts"_s);
  r.profileCorrections = whole(m, u"profileCorrections"_s);
  r.securityResets = whole(m, u"securityResets"_s);
  r.openDeletionRequests = whole(m, u"openDeletionRequests"_s);
  r.heldWithdrawals = whole(m, u"heldWithdrawals"_s);
  r.videoViews = whole(m, u"videoViews"_s);
  r.verifiedContacts = whole(m, u"verifiedContacts"_s);
  r.googleAdsSignups = whole(m, u"googleAdsSignups"_s);
  return r;
}

AdminDashboardUserInsights AdminDashboardUserInsights::fromMap(const kit::Map &m) {
  AdminDashboardUserInsights r;
  r.totalUsers = whole(m, u"totalUsers"_s);
  r.signupsLast24Hours = whole(m, u"signupsLast24Hours"_s);
  r.signupsLast7Days = whole(m, u"signupsLast7Days"_s);
  r.signupsLast30Days = whole(m, u"signupsLast30Days"_s);
  r.onlineNow = whole(m, u"onlineNow"_s);
  r.activeLast24Hours = whole(m, u"activeLast24Hours"_s);
  r.signInsLast24Hours = whole(m, u"signInsLast24Hours"_s);
  // The braces fill the struct by position, so the order of its fields in the header matters here.
  for (const kit::Map &c : maps(m, u"countries"_s)) r.countries << AdminCountrySignupStat{text(c, u"country"_s), whole(c, u"count"_s)};
  for (const kit::Map &s : maps(m, u"states"_s)) r.states << AdminStateSignupStat{text(s, u"state"_s), whole(s, u"count"_s)};
  r.usersWithState = whole(m, u"usersWithState"_s);
  // Here the reply's key differs from the field: signupTrend fills dailySignups, in the order
  // sent.
  for (const kit::Map &d : maps(m, u"signupTrend"_s))
    r.dailySignups << AdminSignupDailyStat{text(d, u"label"_s), whole(d, u"signups"_s)};
  r.capped = flag(m, u"capped"_s);
  return r;
}

// The figures sit in three places of the reply: two nested objects and the top level, so each read
// has to name the right map. The percentages are taken as sent, not worked out from the counts
// beside them.
AdminActivation AdminActivation::fromMap(const kit::Map &m) {
  AdminActivation r;
  const kit::Map funnel = objectOf(m, u"funnel"_s);
  const kit::Map times = objectOf(m, u"timeToFirstTransactionDays"_s);
  r.signedUp = whole(funnel, u"signedUp"_s);
  r.verified = whole(funnel, u"verified"_s);
  r.everFunded = whole(funnel, u"everFunded"_s);
  r.everMovedMoney = whole(funnel, u"everMovedMoney"_s);
  r.verifiedPercent = whole(funnel, u"verifiedPercent"_s);
  r.fundedPercent = whole(funnel, u"fundedPercent"_s);
  r.activatedPercent = whole(funnel, u"activatedPercent"_s);
  r.sameDay = whole(times, u"sameDay"_s);
  // The median and p90 may be null and then stay empty, which a page can tell from a true 0.
  r.median = optionalReal(times, u"median"_s);
  r.p90 = optionalReal(times, u"p90"_s);
  r.measured = whole(times, u"measured"_s);
  r.fundedButNeverMoved = whole(m, u"fundedButNeverMoved"_s);
  r.movedWithoutEverFunding = whole(m, u"movedWithoutEverFunding"_s);
  return r;
}

QString AdminPlatformStat::label() const {
  // Built once, on the first call. The lookup is case-sensitive, so a platform gets its proper
  // spelling only when it matches a key here exactly.
  static const QHash<QString, QString> names{{u"ios"_s, u"iOS"_s},         {u"android"_s, u"Android"_s},
                                             {u"web"_s, u"Web"_s},         {u"macos"_s, u"macOS"_s},
                                             {u"windows"_s, u"Windows"_s}, {u"linux"_s, u"Linux"_s}};
  // Without this check an empty platform would fall through to the last line and give an empty
  // label.
  if (platform.isEmpty()) return u"Unknown"_s;
  if (auto it = names.constFind(platform); it != names.cend()) return *it;
  // A platform outside the table still gets a readable name: "tv" becomes "Tv".
  return platform.left(1).toUpper() + platform.mid(1);
}

AdminPlatformStat AdminPlatformStat::fromMap(const kit::Map &m) {
  // Filled by position, and three of the four fields are counts of the same type: reordering them
  // in the struct would still compile but swap the figures.
  return {text(m, u"platform"_s), whole(m, u"devices"_s), whole(m, u"users"_s), whole(m, u"activeUsers"_s)};
}

AdminPlatformBreakdown AdminPlatformBreakdown::fromMap(const kit::Map &m) {
  AdminPlatformBreakdown r;
  for (const kit::Map &p : maps(m, u"platforms"_s)) r.platforms << AdminPlatformStat::fromMap(p);
  r.usersWithKnownDevice = whole(m, u"usersWithKnownDevice"_s);
  r.totalProfiles = whole(m, u"totalProfiles"_s);
  r.usersWithNoDevice = whole(m, u"usersWithNoDevice"_s);
  r.usersOnMultiplePlatforms = whole(m, u"usersOnMultiplePlatforms"_s);
  return r;
}

// The first filled text wins: label, then model, then browser. A manufacturer without a model is
// not used as a title.
QString AdminDevice::title() const {
  if (!label.isEmpty()) return label;
  // With no manufacturer the joined text starts with a space, " X1", which trimmed() turns into
  // "X1".
  if (!model.isEmpty()) return (manufacturer + u' ' + model).trimmed();
  if (!browser.isEmpty()) return browser;
  return u"Unidentified device"_s;
}

AdminDevice AdminDevice::fromMap(const kit::Map &m) {
  AdminDevice d;
  d.deviceId = text(m, u"deviceId"_s);
  d.displayName = text(m, u"displayName"_s);
  d.platform = text(m, u"platform"_s);
  d.label = text(m, u"label"_s);
  d.manufacturer = text(m, u"manufacturer"_s);
  d.model = text(m, u"model"_s);
  d.osVersion = text(m, u"osVersion"_s);
  d.browser = text(m, u"browser"_s);
  const kit::Value &physical = m.value(u"physicalDevice"_s);
  // A missing value or one of another type is not an error: the field stays empty, meaning
  // unknown, and is not taken for false.
  if (physical.isBool()) d.physicalDevice = physical.toBool();
  d.lastSeenIp = text(m, u"lastSeenIp"_s);
  d.lastSeenCountry = text(m, u"lastSeenCountry"_s);
  d.lastSeenAt = optionalText(m, u"lastSeenAt"_s);
  d.updatedAt = optionalText(m, u"updatedAt"_s);
  return d;
}

AdminDeviceList AdminDeviceList::fromMap(const kit::Map &m) {
  AdminDeviceList r;
  for (const kit::Map &d : maps(m, u"devices"_s)) r.devices << AdminDevice::fromMap(d);
  // The three counts are read from the reply, not counted from the list above, so matching need
  // not equal devices.size().
  r.matching = whole(m, u"matching"_s);
  r.withDetails = whole(m, u"withDetails"_s);
  r.withIp = whole(m, u"withIp"_s);
  return r;
}

AdminAiConsumption AdminAiConsumption::fromMap(const kit::Map &data) {
  AdminAiConsumption r;
  r.calls = whole(data, u"calls"_s);
  r.failedCalls = whole(data, u"failedCalls"_s);
  r.inputTokens = whole(data, u"inputTokens"_s);
  r.outputTokens = whole(data, u"outputTokens"_s);
  r.chargedToUsersKobo = whole(data, u"chargedToUsersKobo"_s);
  const kit::Map media = objectOf(data, u"media"_s);
  r.images = whole(media, u"images"_s);
  r.videos = whole(media, u"videos"_s);
  r.activeUsers = whole(data, u"activeUsers"_s);
  r.documentsProduced = whole(data, u"documentsProduced"_s);
  const kit::Map modes = objectOf(data, u"byMode"_s);
  // Each mode is an object of its own: {"chat": {"calls": 12}} gives the pair ("chat", 12). A mode
  // whose value is not an object throws, naming that mode.
  for (const auto &e : modes) r.byMode << std::pair{e.key, whole(objectOf(modes, e.key), u"calls"_s)};
  for (const kit::Map &b : maps(data, u"topBusinesses"_s))
    r.topBusinesses << AdminAiBusinessUsage{text(b, u"businessId"_s), whole(b, u"images"_s), whole(b, u"videos"_s)};
  return r;
}
