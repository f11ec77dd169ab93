// The dashboard's reports, each computed from the records when it is asked for.
#include "cloud/local/api/admin/dashboard_reports.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

#include "cloud/local/accounts/accounts.h"
#include "cloud/local/api/admin/signup_countries.h"
#include "cloud/wallet_status.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local::admin_dashboard {

namespace {

// Answers the dashboard's questions by reading documents with server rights and tallying them in
// memory, with nothing kept between calls. Stored times pass through one reader that gives
// milliseconds or nothing, and calendar days are cut at midnight in West Africa Time, while spans
// such as "last 24 hours" roll back from the present moment. The wallet figures count settled rows
// only. Device reports take the owner from the document's path, and rankings are gathered in hash
// tables and sorted before they are answered. Apart from the sign-up profiles, which are capped,
// the reports read every document that matches, so their cost grows with the data.
constexpr qint64 dayMs = 24 * 60 * 60 * 1000;
constexpr qint64 watOffsetMs = 60 * 60 * 1000;  // West Africa Time, UTC+1 all year

// Reads one collection by its full path, without a limit.
std::vector<Document> all(Store &store, const QString &collection, std::vector<Filter> filters = {}) {
  QuerySpec spec;
  spec.collectionPath = collection;
  spec.filters = std::move(filters);
  return store.query(spec, Caller::serverRights());
}

// Unlike all(), this matches the collection's id under whatever parent it has, so callers must
// check the path of what comes back, as ownerOf does for devices.
std::vector<Document> group(Store &store, const QString &id, std::vector<Filter> filters = {}) {
  QuerySpec spec;
  spec.collectionId = id;
  spec.allDescendants = true;
  spec.filters = std::move(filters);
  return store.query(spec, Caller::serverRights());
}

// A stored time: a timestamp, or text that names an instant (with its zone, or read as UTC without).
std::optional<qint64> instantMs(const kit::Value &v) {
  // Whole milliseconds: what is left of the nanoseconds below one millisecond is dropped.
  if (v.isTimestamp()) return v.toTimestamp().seconds * 1000 + v.toTimestamp().nanoseconds / 1000000;
  if (!v.isString()) return std::nullopt;
  const auto t = kit::parseIsoInstant(v.toString().trimmed());
  if (!t) return std::nullopt;
  return t->toMSecsSinceEpoch();
}

// For display only: stored text is passed on as it is, even when instantMs could not read it as a
// time.
QString isoText(const kit::Value &v) {
  if (v.isString()) return v.toString();
  if (v.isTimestamp()) return kit::isoUtc(v.toTimestamp());
  return {};
}

// Number of the West African calendar day, counted from 1 January 1970. The hour is added before
// dividing, so 23:30 UTC already belongs to the next day. Two instants fall on the same local day
// exactly when their numbers are equal.
qint64 watDay(qint64 ms) { return (ms + watOffsetMs) / dayMs; }

QString shortDayLabel(const QDate &date) {
  // Qt numbers the days from Monday as 1 to Sunday as 7, hence the minus one. An invalid date
  // gives 0 and would index before the array, so callers must pass a valid one.
  static const char *const names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  return QString::fromLatin1(names[date.dayOfWeek() - 1]) + u' ' + QString::number(date.day());
}

// Whole percent, rounded down: 2 of 3 gives 66. Nothing out of nothing is 0, which also avoids a
// division by zero.
qint64 percentOf(qint64 part, qint64 whole) { return whole > 0 ? part * 100 / whole : 0; }

// The value at `fraction` of the sorted list, interpolated between its neighbours.
double quantile(const std::vector<double> &sorted, double fraction) {
  const double at = fraction * double(sorted.size() - 1);
  const size_t low = size_t(std::floor(at)), high = size_t(std::ceil(at));
  return sorted[low] + (sorted[high] - sorted[low]) * (at - double(low));
}

// Settled rows, whichever word of the vocabulary they were stored with.
bool settled(const kit::Map &t) { return cloud::wallet_status::isCompleted(t.value(u"status"_s)); }

}  // namespace

Response signupInsights(Store &store, Accounts &accounts) {
  const qint64 now = kit::Clock::nowUtc().toMSecsSinceEpoch();
  kit::Map insights;
  insights.insert(u"totalUsers"_s, accounts.accountCount());
  const std::vector<qint64> recent = accounts.createdSince(now - 30 * dayMs);
  qint64 day = 0, week = 0, month = 0;
  QHash<qint64, qint64> byDay;
  for (qint64 at : recent) {
    // An account dated after the present moment, as clocks that disagree can produce, is left out
    // of all the figures below.
    if (at > now) continue;
    ++month;
    // The spans nest: a sign-up of two hours ago raises month, week and day alike.
    if (now - at <= 7 * dayMs) ++week;
    if (now - at <= dayMs) ++day;
    ++byDay[watDay(at)];
  }
  insights.insert(u"signupsLast24Hours"_s, day);
  insights.insert(u"signupsLast7Days"_s, week);
  insights.insert(u"signupsLast30Days"_s, month);
  // The last seven days in West Africa Time, oldest first.
  kit::List trend;
  const qint64 today = watDay(now);
  for (qint64 d = today - 6; d <= today; ++d) {
    // The day number is turned back into a date without the hour's offset, because watDay has
    // already added it; adding it again is not needed to name the day.
    const QDate date = QDateTime::fromMSecsSinceEpoch(d * dayMs, Qt::UTC).date();
    // A day without sign-ups has no entry, and value() then gives 0, so the trend has seven rows
    // whatever happened.
    trend.push_back(kit::Map{{"date", date.toString(Qt::ISODate)}, {"label", shortDayLabel(date)}, {"signups", byDay.value(d)}});
  }
  insights.insert(u"signupTrend"_s, trend);

  // The newest 2,000 profiles for who is around and where people signed up.
  QuerySpec newest;
  newest.collectionPath = u"users"_s;
  newest.orderBy = {OrderBy{u"createdAt"_s, true}};
  newest.limit = 2000;
  const std::vector<Document> users = store.query(newest, Caller::serverRights());
  qint64 online = 0, active = 0, signIns = 0, withState = 0;
  QHash<QString, qint64> countries, states;
  // Takes a time from 24 hours ago up to now, both ends included. A missing, unreadable or future
  // time does not count.
  const auto within24h = [now](const kit::Value &v) {
    const auto at = instantMs(v);
    return at && now - *at >= 0 && now - *at <= dayMs;
  };
  for (const Document &u : users) {
    if (u.data.value(u"isOnline"_s) == kit::Value(true)) ++online;
    if (within24h(u.data.value(u"lastSeen"_s))) ++active;
    if (within24h(u.data.value(u"lastSignInAt"_s))) ++signIns;
    ++countries[admin::signupCountryOf(u.data)];
    // Profiles without a state are left out of the ranking, not gathered under an empty name;
    // usersWithState tells how many the ranking rests on.
    const QString state = u.data.value(u"state"_s).isString() ? u.data.value(u"state"_s).toString().trimmed() : QString();
    if (!state.isEmpty()) {
      ++states[state];
      ++withState;
    }
  }
  // Highest count first, and equal counts by name. The second rule matters because a QHash has no
  // fixed order, and without it ties could change places from one answer to the next.
  const auto ranked = [](const QHash<QString, qint64> &counts, const char *key) {
    std::vector<std::pair<QString, qint64>> rows;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) rows.emplace_back(it.key(), it.value());
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
      return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    kit::List out;
    for (const auto &[name, count] : rows) out.push_back(kit::Map{{QString::fromLatin1(key), name}, {"count", count}});
    return out;
  };
  insights.insert(u"onlineNow"_s, online);
  insights.insert(u"activeLast24Hours"_s, active);
  insights.insert(u"signInsLast24Hours"_s, signIns);
  insights.insert(u"countries"_s, ranked(countries, "country"));
  insights.insert(u"states"_s, ranked(states, "state"));
  insights.insert(u"usersWithState"_s, withState);
  // Also true when there are exactly 2,000 profiles: the query cannot tell a full page from a cut
  // one.
  insights.insert(u"capped"_s, users.size() >= 2000);
  return Response::ofJson(kit::Map{{"status", true}, {"insights", insights}});
}

Response activation(Store &store) {
  QHash<QString, qint64> signedUpAt;  // uid -> creation time, where it can be read
  qint64 signedUp = 0, verified = 0;
  // Every profile counts as signed up, even when its creation time cannot be read; such a person
  // is only missing from the timings below.
  for (const Document &u : all(store, u"users"_s)) {
    ++signedUp;
    if (u.data.value(u"emailVerified"_s) == kit::Value(true) || u.data.value(u"phoneVerified"_s) == kit::Value(true)) ++verified;
    if (auto at = instantMs(u.data.value(u"createdAt"_s))) signedUpAt.insert(u.id(), *at);
  }
  QSet<QString> funded;
  QHash<QString, qint64> firstMove;  // uid -> the time of their first money sent
  for (const Document &t : all(store, u"walletTransactions"_s)) {
    // Payments that are not settled count neither as funding nor as money sent.
    if (!settled(t.data)) continue;
    const QString uid = t.data.value(u"uid"_s).asString();
    if (uid.isEmpty()) continue;
    if (t.data.value(u"type"_s).asString() == u"funding"_s) funded.insert(uid);
    if (t.data.value(u"direction"_s).asString() == u"debit"_s) {
      // A debit without a readable time is kept at the largest possible value. The person still
      // counts as having moved money, any readable debit replaces it through the minimum below,
      // and if none does the timing loop skips it.
      const qint64 at = instantMs(t.data.value(u"createdAt"_s)).value_or(std::numeric_limits<qint64>::max());
      // The rows are not asked for in order of time, so the earliest is found by comparing, not by
      // taking the first.
      auto it = firstMove.find(uid);
      if (it == firstMove.end()) firstMove.insert(uid, at);
      else *it = std::min(*it, at);
    }
  }
  qint64 fundedButNeverMoved = 0, movedWithoutEverFunding = 0, sameDay = 0;
  for (const QString &uid : funded)
    if (!firstMove.contains(uid)) ++fundedButNeverMoved;
  std::vector<double> days;
  for (auto it = firstMove.cbegin(); it != firstMove.cend(); ++it) {
    if (!funded.contains(it.key())) ++movedWithoutEverFunding;
    const auto joined = signedUpAt.constFind(it.key());
    // No duration is measured when the sign-up time is unknown, the payment's time is unknown, or
    // the payment is dated before the sign-up. These people stay in the funnel, so measured can be
    // smaller than everMovedMoney.
    if (joined == signedUpAt.cend() || *it == std::numeric_limits<qint64>::max() || *it < *joined) continue;
    // In fractions of a day: 36 hours gives 1.5.
    days.push_back(double(*it - *joined) / double(dayMs));
    // The same calendar day, not within 24 hours: signing up at 23:50 and paying at 00:10 local
    // time does not count.
    if (watDay(*it) == watDay(*joined)) ++sameDay;
  }
  std::sort(days.begin(), days.end());
  kit::Map times{{"sameDay", sameDay}, {"measured", qint64(days.size())}};
  // quantile needs at least one value. With none, median and p90 are absent from the reply instead
  // of being 0.
  if (!days.empty()) {
    times.insert(u"median"_s, quantile(days, 0.5));
    times.insert(u"p90"_s, quantile(days, 0.9));
  }
  const qint64 everFunded = funded.size(), everMoved = firstMove.size();
  const kit::Map funnel{{"signedUp", signedUp},
                        {"verified", verified},
                        {"everFunded", everFunded},
                        {"everMovedMoney", everMoved},
                        {"verifiedPercent", percentOf(verified, signedUp)},
                        {"fundedPercent", percentOf(everFunded, signedUp)},
                        {"activatedPercent", percentOf(everMoved, signedUp)}};
  return Response::ofJson(kit::Map{{"status", true},
                                   {"funnel", funnel},
                                   {"timeToFirstTransactionDays", times},
                                   {"fundedButNeverMoved", fundedButNeverMoved},
                                   {"movedWithoutEverFunding", movedWithoutEverFunding}});
}

namespace {

// users/{uid}/devices/{deviceId}: the owner's uid.
QString ownerOf(const Document &device) {
  // Exactly four parts, beginning with users. A devices collection kept elsewhere gives an empty
  // uid, which platforms and devices both take as a reason to skip the document.
  const QStringList parts = device.path.split(u'/');
  return parts.size() == 4 && parts[0] == u"users"_s ? parts[1] : QString();
}

// Falls back to the time of the last update when lastSeenAt is missing or unreadable, so the
// result is empty only when neither can be read.
std::optional<qint64> lastSeenOf(const Document &device) {
  if (auto seen = instantMs(device.data.value(u"lastSeenAt"_s))) return seen;
  return instantMs(device.data.value(u"updatedAt"_s));
}

}  // namespace

Response platforms(Store &store) {
  const qint64 now = kit::Clock::nowUtc().toMSecsSinceEpoch();
  // Sets of uids, so a person with two phones on one platform adds two devices but one user.
  struct Tally {
    qint64 devices = 0;
    QSet<QString> users, active;
  };
  QList<QString> order;
  QHash<QString, Tally> byPlatform;
  QHash<QString, QSet<QString>> platformsOf;
  for (const Document &d : group(store, u"devices"_s)) {
    const QString uid = ownerOf(d);
    if (uid.isEmpty()) continue;
    const QString platform = d.data.value(u"platform"_s).asString();
    // Must come before the next line, because operator[] creates the entry and the platform would
    // then never get into the list.
    if (!byPlatform.contains(platform)) order << platform;
    Tally &t = byPlatform[platform];
    ++t.devices;
    t.users.insert(uid);
    if (auto seen = lastSeenOf(d); seen && now - *seen <= 30 * dayMs) t.active.insert(uid);
    platformsOf[uid].insert(platform);
  }
  // Most people first.
  std::stable_sort(order.begin(), order.end(), [&](const QString &a, const QString &b) {
    return byPlatform[a].users.size() > byPlatform[b].users.size();
  });
  kit::List rows;
  for (const QString &p : order) {
    const Tally &t = byPlatform[p];
    rows.push_back(kit::Map{{"platform", p}, {"devices", t.devices}, {"users", qint64(t.users.size())}, {"activeUsers", qint64(t.active.size())}});
  }
  qint64 profiles = 0, withDevice = 0;
  for (const Document &u : all(store, u"users"_s)) {
    ++profiles;
    // Counted from the profiles, not from the devices: a device whose owner has no profile is left
    // out here, so withDevice cannot exceed profiles and the subtraction in the reply stays at 0
    // or above.
    if (platformsOf.contains(u.id())) ++withDevice;
  }
  qint64 several = 0;
  for (const auto &set : platformsOf)
    if (set.size() > 1) ++several;
  return Response::ofJson(kit::Map{{"status", true},
                                   {"platforms", rows},
                                   {"usersWithKnownDevice", withDevice},
                                   {"totalProfiles", profiles},
                                   {"usersWithNoDevice", profiles - withDevice},
                                   {"usersOnMultiplePlatforms", several}});
}

Response devices(Store &store, const Request &r) {
  const QString platform = r.queryValue(u"platform"_s);
  bool ok = false;
  // Kept between 1 and 100: 500 becomes 100, and 0 becomes 1.
  const qint64 limit = std::clamp<qint64>(r.queryValue(u"limit"_s, u"100"_s).toLongLong(&ok), 1, 100);
  std::vector<Filter> filters;
  if (!platform.isEmpty()) filters.push_back(Filter::where(u"platform"_s, FilterOp::Equal, platform));
  std::vector<Document> found;
  for (Document &d : group(store, u"devices"_s, filters))
    if (!ownerOf(d).isEmpty()) found.push_back(std::move(d));
  // Counted over everything found, before the limit is applied, as is matching in the reply. With
  // 250 devices and a limit of 100 the figures describe all 250.
  qint64 withDetails = 0, withIp = 0;
  for (const Document &d : found) {
    const kit::Map &m = d.data;
    if (!m.value(u"model"_s).asString().isEmpty() || !m.value(u"deviceLabel"_s).asString().isEmpty() ||
        !m.value(u"osVersion"_s).asString().isEmpty())
      ++withDetails;
    if (!m.value(u"lastSeenIp"_s).asString().isEmpty()) ++withIp;
  }
  // Last seen first; a device never seen goes last.
  std::stable_sort(found.begin(), found.end(), [](const Document &a, const Document &b) {
    // The smallest possible value stands in for an unknown time, which puts those devices at the
    // end of a descending sort.
    return lastSeenOf(a).value_or(std::numeric_limits<qint64>::min()) > lastSeenOf(b).value_or(std::numeric_limits<qint64>::min());
  });
  kit::List rows;
  QHash<QString, QString> names;
  for (const Document &d : found) {
    if (qint64(rows.size()) >= limit) break;
    const QString uid = ownerOf(d);
    // One person may own several rows, so the name is fetched once and remembered. A missing
    // profile is remembered too, as an empty name.
    if (!names.contains(uid)) {
      const auto user = store.get(u"users/"_s + uid, Caller::serverRights());
      names.insert(uid, user ? user->data.value(u"displayName"_s).asString() : QString());
    }
    const kit::Map &m = d.data;
    kit::Map row{{"deviceId", d.id()},
                 {"uid", uid},
                 {"displayName", names.value(uid)},
                 {"platform", m.value(u"platform"_s).asString()},
                 {"label", m.value(u"deviceLabel"_s).asString()},
                 {"model", m.value(u"model"_s).asString()},
                 {"osVersion", m.value(u"osVersion"_s).asString()},
                 {"lastSeenIp", m.value(u"lastSeenIp"_s).asString()},
                 {"lastSeenCountry", m.value(u"lastSeenCountry"_s).asString()}};
    // These and the fields below appear only when they are stored in the expected form, while the
    // fields above are in every row, so a reader has to allow for their absence.
    for (const char *key : {"manufacturer", "browser"})
      if (m.value(QString::fromLatin1(key)).isString()) row.insert(QString::fromLatin1(key), m.value(QString::fromLatin1(key)));
    if (m.value(u"physicalDevice"_s).isBool()) row.insert(u"physicalDevice"_s, m.value(u"physicalDevice"_s));
    if (const QString seen = isoText(m.value(u"lastSeenAt"_s)); !seen.isEmpty()) row.insert(u"lastSeenAt"_s, seen);
    if (const QString updated = isoText(m.value(u"updatedAt"_s)); !updated.isEmpty()) row.insert(u"updatedAt"_s, updated);
    rows.push_back(row);
  }
  return Response::ofJson(kit::Map{{"status", true},
                                   {"devices", rows},
                                   {"matching", qint64(found.size())},
                                   {"withDetails", withDetails},
                                   {"withIp", withIp}});
}

Response aiConsumption(Store &store, const Request &r) {
  bool ok = false;
  const int days = r.queryValue(u"days"_s).toInt(&ok);
  // There is no default window: a missing or unreadable number is refused just like one out of
  // range.
  if (!ok || days < 1 || days > 366)
    return Response::ofJson(kit::Map{{"status", false}, {"message", u"Choose a window of 1 to 366 days."_s}}, 400);
  const qint64 now = kit::Clock::nowUtc().toMSecsSinceEpoch();
  // Whole days of West Africa Time, today included.
  const qint64 since = (watDay(now) - (days - 1)) * dayMs - watOffsetMs;
  const auto inWindow = [&](const kit::Value &v) {
    const auto at = instantMs(v);
    return at && *at >= since && *at <= now;
  };
  qint64 calls = 0, failed = 0, input = 0, output = 0, documents = 0, images = 0, videos = 0;
  QSet<QString> people;
  kit::Map byMode;
  QHash<QString, std::pair<qint64, qint64>> assets;  // business -> images, videos
  QList<QString> businesses;
  for (const Document &c : all(store, u"assistantCalls"_s)) {
    const kit::Map &m = c.data;
    // The window is tested here, after the whole collection has been read, so a short window does
    // not make the report cheaper.
    if (!inWindow(m.value(u"createdAt"_s))) continue;
    ++calls;
    // A failed call is still part of calls, and its tokens and media are added like those of the
    // others.
    if (m.value(u"failed"_s) == kit::Value(true)) ++failed;
    input += m.value(u"inputTokens"_s).asInt();
    output += m.value(u"outputTokens"_s).asInt();
    documents += m.value(u"documents"_s).asInt();
    const qint64 madeImages = m.value(u"images"_s).asInt(), madeVideos = m.value(u"videos"_s).asInt();
    images += madeImages;
    videos += madeVideos;
    if (const QString uid = m.value(u"uid"_s).asString(); !uid.isEmpty()) people.insert(uid);
    const QString mode = m.value(u"mode"_s).asString();
    // The entry is a copy, so it has to be inserted again after the count is raised.
    kit::Map entry = byMode.value(mode).asMap();
    entry.insert(u"calls"_s, entry.value(u"calls"_s).asInt() + 1);
    byMode.insert(mode, entry);
    // Only calls that made an image or a video bring a business into the ranking.
    if (const QString business = m.value(u"businessId"_s).asString(); !business.isEmpty() && (madeImages || madeVideos)) {
      // Asked before the lines below create the entry, so each business is listed once.
      if (!assets.contains(business)) businesses << business;
      assets[business].first += madeImages;
      assets[business].second += madeVideos;
    }
  }
  qint64 charged = 0;
  // The store picks the rows by type; whether they are settled and inside the window is decided
  // here, by the same window as the calls.
  for (const Document &t : all(store, u"walletTransactions"_s, {Filter::where(u"type"_s, FilterOp::Equal, u"kesu_tokens"_s)}))
    if (settled(t.data) && inWindow(t.data.value(u"createdAt"_s))) charged += t.data.value(u"amountKobo"_s).asInt();
  // Ranked by images and videos together, so 3 images and 2 videos come before 4 images. Ties keep
  // the order in which the businesses were met.
  std::stable_sort(businesses.begin(), businesses.end(), [&](const QString &a, const QString &b) {
    return assets[a].first + assets[a].second > assets[b].first + assets[b].second;
  });
  kit::List top;
  // mid() gives what there is when fewer than ten businesses made anything.
  for (const QString &b : businesses.mid(0, 10))
    top.push_back(kit::Map{{"businessId", b}, {"images", assets[b].first}, {"videos", assets[b].second}});
  const kit::Map data{{"calls", calls},
                      {"failedCalls", failed},
                      {"inputTokens", input},
                      {"outputTokens", output},
                      {"chargedToUsersKobo", charged},
                      {"media", kit::Map{{"images", images}, {"videos", videos}}},
                      {"activeUsers", qint64(people.size())},
                      {"documentsProduced", documents},
                      {"byMode", byMode},
                      {"topBusinesses", top},
                      {"days", days}};
  return Response::ofJson(kit::Map{{"status", true}, {"data", data}});
}

}  // namespace cloud::local::admin_dashboard
