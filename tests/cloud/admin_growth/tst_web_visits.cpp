// Views of the cloud's public pages as browsers make them over HTTP, and the overview staff read of them.
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include "cloud/api_client.h"
#include "cloud/local/api/common/web_visits.h"
#include "kit/clock.h"
#include "kit/json.h"
#include "support/cloud_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;

namespace web_visit_tests {

const QByteArray desktop = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36";
const QByteArray iphone = "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 Mobile/15E148";
const QString certificate = u"TLV-S-2026-000042"_s;

struct Site {
  talvik::test::CloudTestbed bed{true};
  QNetworkAccessManager net;

  Site() {
    bed.clock()->setNow(QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC));
    const QString carol = bed.ensureAccount(u"carol"_s);
    bed.ensureAccount(u"ada"_s);
    put(u"users/"_s + carol, {{"displayName", "Carol"}, {"isAdmin", true}});
    put(u"certificates/"_s + certificate, {{"title", "Bookkeeping & Sales"}, {"name", "Bola Ade"}, {"number", certificate},
                                          {"status", "valid"}, {"issuedAt", "2026-03-01T10:00:00Z"}, {"expiresAt", "2028-03-01T10:00:00Z"}});
    put(u"businessProfiles/shop1"_s, {{"status", "verified"}, {"businessName", "Bola Stores"}});
    put(u"businesses/shop1"_s, {{"consentedAt", "2026-03-01T10:00:00Z"}});
  }
  void put(const QString &path, const kit::Map &fields) { kit::test::await(bed.admin().doc(path).set(fields)); }
  void later(int minutes) { bed.clock()->setNow(kit::Clock::nowUtc().addSecs(minutes * 60)); }

  // A browser's GET of a page: the status it got.
  int view(const QString &path, const QByteArray &agent, const QByteArray &referer = {}) {
    QNetworkRequest request(QUrl(u"http://127.0.0.1:%1%2"_s.arg(bed.cloud().port()).arg(path)));
    request.setHeader(QNetworkRequest::UserAgentHeader, agent);
    if (!referer.isEmpty()) request.setRawHeader("Referer", referer);
    QNetworkReply *reply = net.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
  }

  cloud::ApiReply overview(const QString &who, int days) {
    cloud::ApiCallOptions options;
    options.query = {{u"days"_s, QString::number(days)}};
    return kit::test::await(bed.client(who).api().call("GET", u"/admin/analytics/overview"_s, kit::Value(), options));
  }
  kit::Map analytics(int days) { return overview(u"carol"_s, days).body.asMap().value(u"analytics"_s).asMap(); }
  qint64 pageViews(int days = 1) { return analytics(days).value(u"totals"_s).asMap().value(u"pageViews"_s).asInt(); }

  QList<kit::Map> stored(const QString &collection) {
    QList<kit::Map> out;
    for (const auto &doc : kit::test::await(bed.admin().collection(collection).get()).docs()) out << doc.data();
    return out;
  }
};

// "label=value" per item of an overview list, in its order.
QStringList pairs(const kit::Map &overview, const QString &list, const QString &label, const QString &value) {
  QStringList out;
  for (const kit::Value &item : overview.value(list).asList())
    out << item.asMap().value(label).asString() + u'=' + item.asMap().value(value).asString();
  return out;
}

}  // namespace web_visit_tests

using namespace web_visit_tests;

class WebVisitsTest : public QObject {
  Q_OBJECT
 private slots:
  void servedPagesMakeTheOverview() {
    Site site;
    QCOMPARE(site.analytics(7).value(u"setupRequired"_s), kit::Value(true));

    // A desktop visitor from a search, reading the certificate twice in five minutes: one session.
    QCOMPARE(site.view(u"/cert/"_s + certificate, desktop, "https://www.google.com/search?q=talvik"), 200);
    site.later(5);
    QCOMPARE(site.view(u"/cert/"_s + certificate, desktop), 200);
    // A phone from a social post.
    QCOMPARE(site.view(u"/pay/shop1"_s, iphone, "https://l.facebook.com/l.php"), 200);
    // What is not a served page is not a view: a missing one, a PDF, a crawler.
    QCOMPARE(site.view(u"/cert/TLV-S-0000-999999"_s, desktop), 404);
    QCOMPARE(site.view(u"/cert/"_s + certificate + u"/pdf"_s, desktop), 200);
    QCOMPARE(site.view(u"/cert/"_s + certificate, "Mozilla/5.0 (compatible; Googlebot/2.1)"), 200);
    // Forty minutes later the desktop visitor comes back straight to the payment page: a new session.
    site.later(40);
    QCOMPARE(site.view(u"/pay/shop1"_s, desktop), 200);

    const kit::Map week = site.analytics(7);
    QCOMPARE(week.value(u"setupRequired"_s), kit::Value(false));
    QCOMPARE(week.value(u"days"_s).asInt(), 7);
    QVERIFY(kit::parseIsoInstant(week.value(u"generatedAt"_s).asString()));
    const kit::Map totals = week.value(u"totals"_s).asMap();
    QCOMPARE(totals.value(u"activeUsers"_s).asInt(), 2);
    QCOMPARE(totals.value(u"newUsers"_s).asInt(), 2);
    QCOMPARE(totals.value(u"sessions"_s).asInt(), 3);
    QCOMPARE(totals.value(u"pageViews"_s).asInt(), 4);
    QCOMPARE(totals.value(u"engagementSeconds"_s).asInt(), 300);  // first to last view of each session
    const kit::List daily = week.value(u"daily"_s).asList();
    QCOMPARE(daily.size(), 7);
    QCOMPARE(daily.front().asMap().value(u"date"_s).asString(), u"20260304"_s);
    QCOMPARE(daily.back().asMap().value(u"date"_s).asString(), u"20260310"_s);
    QCOMPARE(daily.back().asMap().value(u"sessions"_s).asInt(), 3);
    QCOMPARE(daily.front().asMap().value(u"sessions"_s).asInt(), 0);
    QCOMPARE(pairs(week, u"channels"_s, u"channel"_s, u"sessions"_s),
             (QStringList{u"Direct=1"_s, u"Organic Search=1"_s, u"Organic Social=1"_s}));
    QCOMPARE(pairs(week, u"sources"_s, u"source"_s, u"newUsers"_s),
             (QStringList{u"(direct) / (none)=0"_s, u"google.com / organic=1"_s, u"l.facebook.com / referral=1"_s}));
    QCOMPARE(pairs(week, u"devices"_s, u"device"_s, u"activeUsers"_s), (QStringList{u"desktop=1"_s, u"mobile=1"_s}));
    QCOMPARE(pairs(week, u"devices"_s, u"device"_s, u"pageViews"_s), (QStringList{u"desktop=3"_s, u"mobile=1"_s}));
    QCOMPARE(pairs(week, u"topPages"_s, u"path"_s, u"pageViews"_s), (QStringList{u"/cert/"_s + certificate + u"=2"_s, u"/pay/shop1=2"_s}));
    QCOMPARE(pairs(week, u"topPages"_s, u"path"_s, u"title"_s),
             (QStringList{u"/cert/"_s + certificate + u"=Bookkeeping & Sales"_s, u"/pay/shop1=Talvik payment"_s}));
    QVERIFY(week.value(u"countries"_s).asList().empty());  // addresses are not kept, so not placed

    // Next day the desktop visitor is back: active, not new.
    site.later(24 * 60);
    QCOMPARE(site.view(u"/cert/"_s + certificate, desktop), 200);
    const kit::Map today = site.analytics(1).value(u"totals"_s).asMap();
    QCOMPARE(today.value(u"activeUsers"_s).asInt(), 1);
    QCOMPARE(today.value(u"newUsers"_s).asInt(), 0);
    QCOMPARE(site.analytics(7).value(u"totals"_s).asMap().value(u"activeUsers"_s).asInt(), 2);

    // Neither the address nor the user agent is stored, and no client reads the records.
    for (const QString &collection : {u"webVisitors"_s, u"webSessions"_s, u"webPageViews"_s, u"webLimits"_s}) {
      const QList<kit::Map> docs = site.stored(collection);
      QVERIFY2(!docs.isEmpty(), qPrintable(collection));
      for (const kit::Map &doc : docs) {
        const QByteArray text = kit::json::encode(doc);
        QVERIFY2(!text.contains("127.0.0.1") && !text.contains("iPhone") && !text.contains("Linux"), text.constData());
      }
      auto reading = site.bed.client(u"carol"_s).firestore().collection(collection).get();
      QVERIFY_THROWS_EXCEPTION(std::exception, kit::test::await(std::move(reading)));
    }
    QCOMPARE(site.overview(u"ada"_s, 7).status, 403);
  }

  void aFloodRecordsNoMoreThanItsCaps() {
    Site site;
    // One visitor: the hour's first 60 views are recorded, every page is still served.
    int served = 0;
    for (int i = 0; i < 70; ++i) served += site.view(u"/cert/"_s + certificate, desktop) == 200;
    QCOMPARE(served, 70);
    QCOMPARE(site.pageViews(), cloud::local::web_visits::visitorViewsPerHour);
    // A new user agent per request from the same address: the address stops at 300 an hour.
    for (int i = 0; i < 260; ++i) site.view(u"/pay/shop1"_s, "Agent/" + QByteArray::number(i));
    QCOMPARE(site.pageViews(), cloud::local::web_visits::addressViewsPerHour);
    QCOMPARE(site.stored(u"webVisitors"_s).size(), 241);  // each recorded view adds at most one visitor
    // The next hour opens the windows again.
    site.later(60);
    QCOMPARE(site.view(u"/cert/"_s + certificate, desktop), 200);
    QCOMPARE(site.pageViews(), cloud::local::web_visits::addressViewsPerHour + 1);
    // A day that has recorded its cap records no more, from anyone.
    site.put(u"webLimits/day"_s, {{"date", "2026-03-10"}, {"views", cloud::local::web_visits::viewsPerDay}});
    QCOMPARE(site.view(u"/cert/"_s + certificate, iphone), 200);
    QCOMPARE(site.pageViews(), cloud::local::web_visits::addressViewsPerHour + 1);
  }
};

TALVIK_TEST(WebVisitsTest)
#include "tst_web_visits.moc"
