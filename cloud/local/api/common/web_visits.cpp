/*
 * Records served page views in the store and counts them back into an analytics summary. A view
 * goes through one server transaction, which reads the counters and the visitor's last session,
 * stops if a cap is reached, and otherwise writes the counters, the visitor, the session and the
 * page view together. The summary reads the sessions and page views back by their stored date and
 * tallies them in memory. Both sides name a day through the same helper, so a change to how days
 * are cut must reach both.
 */
#include "cloud/local/api/common/web_visits.h"

#include <QDateTime>
#include <QHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "cloud/local/api/account_support.h"
#include "cloud/local/store/server_transaction.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local::web_visits {

namespace {

constexpr qint64 minuteMs = 60LL * 1000;
constexpr qint64 hourMs = 60 * minuteMs;
constexpr qint64 dayMs = 24 * hourMs;
constexpr qint64 watOffsetMs = hourMs;  // West Africa Time, UTC+1 all year
constexpr qint64 sessionGapMs = 30 * minuteMs;
constexpr int listLimit = 10;

const QString secretPath = u"platformSecrets/webVisits"_s;
// One document holds the whole cloud's count for a day. The date beside the count says which day
// it belongs to, so a new day starts from zero without any clean-up.
const QString dayPath = u"webLimits/day"_s;

// Shifts the instant by the offset and reads the result as UTC: 23:30 UTC becomes 00:30, so the
// view belongs to the next day.
QDate watDay(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms + watOffsetMs, Qt::UTC).date(); }

qint64 whole(const kit::Value &v) {
  if (v.isInt()) return v.toInt();
  if (v.isDouble() && std::isfinite(v.toDouble())) return qint64(v.toDouble());
  return 0;
}

// A missing field and one of another type both read as empty text, which the callers treat as
// absent.
QString textOf(const kit::Map &m, const QString &key) {
  const kit::Value &v = m.value(key);
  return v.isString() ? v.toString() : QString();
}

// HMAC-SHA256 cut to 32 hex digits, which also makes it fit for a document path. Callers put
// "visitor" or "address" before the value, so the two kinds of key stay unrelated even for the
// same address. Changing the prefix or the length would make known visitors look new.
QString keyed(const QByteArray &secret, const QString &what) {
  return QString::fromLatin1(
      QMessageAuthenticationCode::hash(what.toUtf8(), secret, QCryptographicHash::Sha256).toHex().left(32));
}

QString hostOf(const QString &url) {
  QString host = QUrl(url).host().toLower();
  if (host.startsWith("www."_L1)) host = host.mid(4);
  return host;
}

// The dot before the domain matters: "m.facebook.com" is under "facebook.com", while
// "notfacebook.com" is not.
bool under(const QString &host, const QStringList &domains) {
  for (const QString &d : domains)
    if (host == d || host.endsWith(u'.' + d)) return true;
  return false;
}

// The source and the channel of a session from its first view's Referer: none, or this site itself,
// is a direct visit.
std::pair<QString, QString> sourceOf(const Request &r) {
  const QString from = hostOf(QString::fromUtf8(r.header("referer")));
  // The Host header carries no scheme, so one is added for QUrl to split off the port:
  // "localhost:8080" compares as "localhost".
  const QString self = hostOf(u"http://"_s + QString::fromUtf8(r.header("host")));
  if (from.isEmpty() || from == self) return {u"(direct) / (none)"_s, u"Direct"_s};
  static const QStringList search{u"google.com"_s,     u"google.com.ng"_s, u"bing.com"_s,  u"duckduckgo.com"_s,
                                  u"search.yahoo.com"_s, u"yandex.com"_s,  u"baidu.com"_s, u"ecosia.org"_s};
  static const QStringList social{u"facebook.com"_s,  u"fb.com"_s,  u"instagram.com"_s, u"t.co"_s,      u"twitter.com"_s,
                                  u"x.com"_s,         u"linkedin.com"_s, u"lnkd.in"_s,  u"tiktok.com"_s, u"whatsapp.com"_s,
                                  u"wa.me"_s,         u"youtube.com"_s,  u"reddit.com"_s, u"t.me"_s,     u"telegram.org"_s};
  // The source keeps the full host while the channel groups it: "m.facebook.com" and
  // "facebook.com" are two sources, both in Organic Social.
  if (under(from, search)) return {from + u" / organic"_s, u"Organic Search"_s};
  if (under(from, social)) return {from + u" / referral"_s, u"Organic Social"_s};
  return {from + u" / referral"_s, u"Referral"_s};
}

// Matches the words anywhere in the agent, in either case, so "Googlebot/2.1" is a crawler. An
// empty agent is not one.
bool isCrawler(const QString &userAgent) {
  static const QRegularExpression crawler(u"bot|crawl|spider"_s, QRegularExpression::CaseInsensitiveOption);
  return crawler.match(userAgent).hasMatch();
}

// Looks in the first 4096 bytes and takes a title of 1 to 200 characters; a longer or later one
// gives an empty title, and the view is then stored without it.
QString titleOf(const Response &response) {
  static const QRegularExpression title(u"<title>([^<]{1,200})</title>"_s, QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = title.match(QString::fromUtf8(response.body.left(4096)));
  if (!m.hasMatch()) return {};
  QString t = m.captured(1).trimmed();
  t.replace("&lt;"_L1, "<"_L1).replace("&gt;"_L1, ">"_L1).replace("&quot;"_L1, "\""_L1).replace("&#39;"_L1, "'"_L1);
  // The ampersand is decoded last. Done first, "&amp;lt;" would turn into "&lt;" and then into
  // "<", although the page shows "&lt;".
  return t.replace("&amp;"_L1, "&"_L1);
}

// Returns the hashing key, making it on first use within the caller's transaction. The key is the
// hex text itself, both when made and when read back, so the first view hashes the same way as
// later ones. Replacing the stored key makes every visitor new.
QByteArray secretIn(ServerTransaction &tx) {
  const std::optional<kit::Map> held = tx.get(secretPath);
  const QString secret = held ? textOf(*held, u"key"_s) : QString();
  if (!secret.isEmpty()) return secret.toLatin1();
  QByteArray raw(32, Qt::Uninitialized);
  QRandomGenerator::system()->generate(raw.begin(), raw.end());
  const QByteArray made = raw.toHex();
  tx.set(secretPath, kit::Map{{"key", QString::fromLatin1(made)}, {"createdAt", utcIsoNow()}});
  return made;
}

// How many views a window has recorded in the current hour.
qint64 usedThisHour(const std::optional<kit::Map> &held, qint64 hour) {
  // A count is good for the hour stored beside it: 60 views recorded in hour 1000 read as 0 in
  // hour 1001, so no job has to reset the windows.
  return held && whole(held->value(u"window"_s)) == hour ? whole(held->value(u"count"_s)) : 0;
}

// What needs no store is worked out before the transaction. The agent and the path are cut to a
// fixed length first, which bounds what a caller's text can add to a document; agents that differ
// past 512 characters hash alike.
void recordView(Store &store, const Request &r, const Response &response) {
  const QString userAgent = QString::fromUtf8(r.header("user-agent")).left(512);
  if (isCrawler(userAgent)) return;
  const QString path = r.path.left(200);
  const QString title = titleOf(response);
  // Requests without a peer address share one name, and with it one hourly address allowance.
  const QString address = r.peer.isEmpty() ? u"unknown"_s : r.peer;
  const qint64 now = kit::Clock::nowUtc().toMSecsSinceEpoch();
  const qint64 hour = now / hourMs;
  const QString today = watDay(now).toString(Qt::ISODate);

  runServerTransaction(store, [&](ServerTransaction &tx) {
    const QByteArray secret = secretIn(tx);
    const QString visitor = keyed(secret, u"visitor\n"_s + address + u'\n' + userAgent);
    const QString addressPath = u"webLimits/address_"_s + keyed(secret, u"address\n"_s + address);
    const QString visitorPath = u"webVisitors/"_s + visitor;

    const kit::Map day = tx.get(dayPath).value_or(kit::Map{});
    const qint64 dayViews = textOf(day, u"date"_s) == today ? whole(day.value(u"views"_s)) : 0;
    const std::optional<kit::Map> addressWindow = tx.get(addressPath);
    const std::optional<kit::Map> known = tx.get(visitorPath);
    const qint64 addressViews = usedThisHour(addressWindow, hour);
    const qint64 visitorViews = usedThisHour(known, hour);
    // Checked before the counters are written, so a refused view uses up no allowance and does not
    // extend the session. At 60 views in the hour, the visitor's 61st stops here.
    if (dayViews >= viewsPerDay || addressViews >= addressViewsPerHour || visitorViews >= visitorViewsPerHour) return;

    QString session = known ? textOf(*known, u"session"_s) : QString();
    // The gap runs from the last recorded view, and exactly 30 minutes still continues. The date
    // must match too: views at 23:50 and 00:05 local time make two sessions although 15 minutes
    // apart.
    const bool continues = known && !session.isEmpty() && textOf(*known, u"sessionDate"_s) == today &&
                           now - whole(known->value(u"lastAtMs"_s)) <= sessionGapMs;
    std::optional<kit::Map> sessionDoc;
    // A session whose document is gone is not revived: the view starts a new one below.
    if (continues) sessionDoc = tx.get(u"webSessions/"_s + session);
    kit::Map s;
    if (sessionDoc) {
      s = *sessionDoc;
    } else {
      session = visitor.left(16) + u'_' + QString::number(now);
      const auto [source, channel] = sourceOf(r);
      // These fields are fixed by the session's first view and carried along unchanged by later
      // ones. The visitor is new when no visitor document existed before this view.
      s = kit::Map{{"visitor", visitor},           {"date", today},       {"startedAtMs", now},
                   {"device", deviceClass(userAgent)}, {"source", source}, {"channel", channel},
                   {"newVisitor", !known.has_value()}, {"landingPath", path}, {"views", qint64(0)}};
    }
    // The running number also ends the page view's document name: the third view of a session is
    // stored under its id with "_3", so views of one session do not overwrite each other.
    const qint64 views = whole(s.value(u"views"_s)) + 1;
    s.insert(u"views"_s, views);
    s.insert(u"lastAtMs"_s, now);

    tx.set(dayPath, kit::Map{{"date", today}, {"views", dayViews + 1}});
    tx.set(addressPath, kit::Map{{"window", hour}, {"count", addressViews + 1}});
    // This one document serves as the visitor's hourly window and as the pointer to the current
    // session. The first date is carried over, since the write names the full set of fields.
    tx.set(visitorPath, kit::Map{{"firstDate", known ? known->value(u"firstDate"_s) : kit::Value(today)},
                                 {"session", session},
                                 {"sessionDate", today},
                                 {"lastAtMs", now},
                                 {"window", hour},
                                 {"count", visitorViews + 1}});
    tx.set(u"webSessions/"_s + session, s);
    kit::Map view{{"date", today}, {"path", path}, {"session", session}, {"atMs", now}};
    if (!title.isEmpty()) view.insert(u"title"_s, title);
    tx.set(u"webPageViews/%1_%2"_s.arg(session).arg(views), view);
  });
}

// ISO dates sort as text in the same order as in time, so a string comparison picks the days from
// `from` on.
std::vector<Document> sinceDay(Store &store, const QString &collection, const QString &from) {
  QuerySpec spec;
  spec.collectionPath = collection;
  spec.filters.push_back(Filter::where(u"date"_s, FilterOp::GreaterOrEqual, from));
  return store.query(spec, Caller::serverRights());
}

// Visitors are kept as a set, so someone with three sessions adds three to the sessions but one to
// the active users.
struct Tally {
  qint64 sessions = 0, newUsers = 0, pageViews = 0;
  QSet<QString> visitors;
};

// Most first, then by name; at most `limit` entries.
QList<QString> ranked(const QHash<QString, Tally> &tallies, qint64 Tally::*by, int limit = listLimit) {
  // The tie-break by name keeps the order fixed, since a QHash gives its keys in no set order: b
  // with 5, a with 5 and c with 9 come out as c, a, b.
  QList<QString> keys = tallies.keys();
  std::sort(keys.begin(), keys.end(), [&](const QString &a, const QString &b) {
    const qint64 x = tallies[a].*by, y = tallies[b].*by;
    return x != y ? x > y : a < b;
  });
  return keys.mid(0, limit);
}

}  // namespace

QString deviceClass(const QString &userAgent) {
  if (userAgent.trimmed().isEmpty()) return u"unknown"_s;
  // Tablets are tested first because an iPad's agent may also say "Mobile". An Android agent
  // without "Mobile" is taken for a tablet.
  if (userAgent.contains("iPad"_L1) || userAgent.contains("Tablet"_L1, Qt::CaseInsensitive) ||
      (userAgent.contains("Android"_L1) && !userAgent.contains("Mobile"_L1)))
    return u"tablet"_s;
  if (userAgent.contains("Mobi"_L1) || userAgent.contains("iPhone"_L1) || userAgent.contains("Android"_L1)) return u"mobile"_s;
  return u"desktop"_s;
}

void record(Store &store, const Request &request, const Response &response) {
  // The app's own calls to a page (asking for JSON) are not views of it.
  if (response.status != 200 || !response.contentType.startsWith("text/html")) return;
  // The page is already made by now, so a failing store costs the record, not the reply.
  try {
    recordView(store, request, response);
  } catch (const std::exception &e) {
    qWarning("web_visits: view not recorded: %s", e.what());
  }
}

kit::Map overview(Store &store, int days) {
  // Fetching a single session is enough to tell a cloud with no records from a quiet period, which
  // goes on and returns zeros.
  QuerySpec any;
  any.collectionPath = u"webSessions"_s;
  any.limit = 1;
  if (store.query(any, Caller::serverRights()).empty()) return kit::Map{{"setupRequired", true}, {"days", days}};

  const qint64 now = kit::Clock::nowUtc().toMSecsSinceEpoch();
  // Today is one of the days: 7 means today and the six before it.
  const QDate first = watDay(now - qint64(days - 1) * dayMs);
  const QString from = first.toString(Qt::ISODate);

  Tally total;
  qint64 engagedMs = 0;
  QHash<QString, qint64> perDay;
  QHash<QString, Tally> channels, sources, devices;
  for (const Document &d : sinceDay(store, u"webSessions"_s, from)) {
    const kit::Map &s = d.data;
    const QString visitor = textOf(s, u"visitor"_s);
    const qint64 views = whole(s.value(u"views"_s));
    const bool isNew = s.value(u"newVisitor"_s) == kit::Value(true);
    // The time between a session's first and last view: the part of a visit this cloud sees.
    engagedMs += std::max<qint64>(0, whole(s.value(u"lastAtMs"_s)) - whole(s.value(u"startedAtMs"_s)));
    ++perDay[textOf(s, u"date"_s)];
    // The four pointers lead to the total and to entries of three different hashes, so an
    // insertion into one cannot move the entry another points to.
    for (Tally *t : {&total, &channels[textOf(s, u"channel"_s)], &sources[textOf(s, u"source"_s)], &devices[textOf(s, u"device"_s)]}) {
      ++t->sessions;
      t->pageViews += views;
      if (isNew) ++t->newUsers;
      t->visitors.insert(visitor);
    }
  }
  // Each page once, under the title it was last served with.
  QHash<QString, Tally> pages;
  QHash<QString, std::pair<qint64, QString>> titles;
  for (const Document &d : sinceDay(store, u"webPageViews"_s, from)) {
    const QString path = textOf(d.data, u"path"_s);
    ++pages[path].pageViews;
    const qint64 at = whole(d.data.value(u"atMs"_s));
    auto &latest = titles[path];
    // The newest view decides, even when it had no title: the page is then listed without one.
    if (at >= latest.first) latest = {at, textOf(d.data, u"title"_s)};
  }

  kit::List daily;
  // Walks the calendar, not the records, so a day without sessions still appears with 0. Counts
  // are looked up by ISO date but sent out as yyyyMMdd.
  for (QDate day = first; day <= watDay(now); day = day.addDays(1))
    daily.push_back(kit::Map{{"date", day.toString(u"yyyyMMdd"_s)}, {"sessions", perDay.value(day.toString(Qt::ISODate))}});
  kit::List channelList, sourceList, deviceList, pageList;
  for (const QString &c : ranked(channels, &Tally::sessions)) channelList.push_back(kit::Map{{"channel", c}, {"sessions", channels[c].sessions}});
  for (const QString &s : ranked(sources, &Tally::sessions))
    sourceList.push_back(kit::Map{{"source", s}, {"sessions", sources[s].sessions}, {"newUsers", sources[s].newUsers}});
  // Devices are ranked by page views, unlike channels and sources, which go by sessions.
  for (const QString &dv : ranked(devices, &Tally::pageViews))
    deviceList.push_back(kit::Map{{"device", dv}, {"activeUsers", qint64(devices[dv].visitors.size())}, {"pageViews", devices[dv].pageViews}});
  for (const QString &p : ranked(pages, &Tally::pageViews)) {
    kit::Map page{{"path", p}, {"pageViews", pages[p].pageViews}};
    if (!titles[p].second.isEmpty()) page.insert(u"title"_s, titles[p].second);
    pageList.push_back(page);
  }
  // Page views here are the sum of the sessions' own counters. Engagement is cut to whole seconds
  // after summing, and a session of one view adds nothing to it.
  const kit::Map totals{{"activeUsers", qint64(total.visitors.size())},
                        {"newUsers", total.newUsers},
                        {"sessions", total.sessions},
                        {"pageViews", total.pageViews},
                        {"engagementSeconds", engagedMs / 1000}};
  // Addresses are never kept, so the visitors' countries are unknown here.
  return kit::Map{{"setupRequired", false}, {"days", days},         {"generatedAt", utcIsoNow()},
                  {"totals", totals},       {"daily", daily},       {"topPages", pageList},
                  {"channels", channelList}, {"countries", kit::List{}}, {"devices", deviceList},
                  {"sources", sourceList}};
}

}  // namespace cloud::local::web_visits
