// Three people at the app in processes of their own over one cloud folder. Carol is made staff with the
// cloud's own program. On the ride service's page she puts a new area on the map around Keffi, well
// away from the two areas the service starts with, and saves it switched off: Ada, standing in Keffi,
// is refused a ride by the server in her app and through the API alike. Carol switches the area on:
// Ada's request from Keffi is taken, while one from a pickup outside every area that is on is still
// refused. Bola earns a certificate through the learning screens; Carol finds it on the learning
// centre's page and withdraws it with a reason: its public page says so, and so does Bola's app.
#include <QProcess>
#include <QTest>

#include "cloud/api_client.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/local_cloud.h"
#include "cloud/local/maps/gazetteer.h"
#include "cloud/local/store/server_transaction.h"
#include "../../learning/journey/learn_peer.h"
#include "area_peer.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"

using kit::test::await;
using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;
using namespace Qt::StringLiterals;
namespace wallet = cloud::local::wallet;

TALVIK_TEST_CHILD(areaPerson, drive_acceptance::areaPersonMain)

namespace area_journey_tests {

// Keffi, some 30 km east of the Abuja boundary and far from Kano; Ada stands a little off its middle.
constexpr double keffiLat = 8.8490, keffiLng = 7.8740;
constexpr double adaLat = 8.8440, adaLng = 7.8810;

kit::Map stored(CloudTestbed &bed, const QString &path) {
  const auto d = bed.cloud().store().get(path, cloud::local::Caller::serverRights());
  return d ? d->data : kit::Map{};
}

// The documents of `collection` whose `field` is `value`, as the server keeps them.
std::vector<cloud::local::Document> where(CloudTestbed &bed, const QString &collection, const QString &field, const kit::Value &value) {
  cloud::local::QuerySpec q;
  q.collectionPath = collection;
  q.filters.push_back(cloud::Filter::where(field, cloud::FilterOp::Equal, value));
  return bed.cloud().store().query(q, cloud::local::Caller::serverRights());
}

// The audit records of `action`, "adminId|targetId|summary" each.
QStringList audited(CloudTestbed &bed, const QString &action) {
  QStringList out;
  for (const auto &d : where(bed, u"adminAudit"_s, u"action"_s, action))
    out << d.data.value(u"adminId"_s).asString() + u"|"_s + d.data.value(u"targetId"_s).asString() + u"|"_s +
               d.data.value(u"summary"_s).asString();
  return out;
}

// A ride asked for straight from the API with the person's own token, as any client could.
cloud::ApiReply outsideRequest(CloudTestbed &bed, const QString &login, double lat, double lng, const QString &key) {
  const auto point = [](double la, double ln, const char *address) { return kit::Map{{"lat", la}, {"lng", ln}, {"address", address}}; };
  return await(bed.client(login).api().post(u"/drive/rides"_s, kit::Map{{"pickup", point(lat, lng, "Here")},
                                                                         {"dropoff", point(lat + 0.03, lng + 0.02, "There")},
                                                                         {"idempotencyKey", key}}));
}

// The certificate's public page, as a browser fetches it.
QString publicPage(CloudTestbed &bed, const QString &number) {
  cloud::ApiClient browser(u"http://127.0.0.1:%1"_s.arg(bed.cloud().port()));
  return QString::fromUtf8(await(browser.getBytes(u"http://127.0.0.1:%1/cert/%2"_s.arg(bed.cloud().port()).arg(number))).raw);
}

// The parts of a peer's answer after "ok ", between " | ".
QStringList parts(const QString &answer) { return answer.mid(3).split(u" | "_s); }

}  // namespace area_journey_tests

using namespace area_journey_tests;

class AreaJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void carolOpensAnAreaForAdaAndWithdrawsBolasCertificate() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, u"ada"_s, u"Ada"_s, u"ada_obi"_s);
    const QString bola = signedUpPerson(bed, u"bola"_s, u"Bola"_s, u"bola_ade"_s);
    const QString carol = signedUpPerson(bed, u"carol"_s, u"Carol"_s, u"carol_eze"_s);
    QCOMPARE(bed.client(u"ada"_s).uid(), ada);
    // Ada has ₦50,000 on her wallet; Bola's shop is as the selling lessons have him build it.
    kit::test::await(bed.admin().doc(u"users/"_s + ada).set(kit::Map{{"emailVerified", true}}, cloud::SetOptions::mergeAll()));
    cloud::local::runServerTransaction(bed.cloud().store(), [&](cloud::local::ServerTransaction &tx) {
      wallet::Ledger(tx).post(u"funding"_s, wallet::newReference(),
                              {{wallet::walletAccount(ada), 5000000}, {wallet::systemAccount(wallet::cardClearing), -5000000}});
    });
    learn_acceptance::seedSellingShop(bed, bola, ada);

    QProcess grant;
    grant.start(QStringLiteral(TALVIK_CLOUD_PROGRAM), {u"admin"_s, u"grant"_s, CloudTestbed::emailOf(u"carol"_s), u"--folder"_s, bed.folder()});
    QVERIFY(grant.waitForFinished(60000));
    QVERIFY2(grant.exitCode() == 0, grant.readAllStandardError().constData());

    QProcessEnvironment inKeffi;
    inKeffi.insert(u"TALVIK_TEST_POSITION"_s, u"%1,%2"_s.arg(adaLat).arg(adaLng));
    PeerProcess carolApp({bed.folder(), u"areaPerson"_s, {}, {}, {}});
    PeerProcess adaApp({bed.folder(), u"areaPerson"_s, {}, {}, inKeffi});
    PeerProcess bolaApp({bed.folder(), u"areaPerson"_s, {}, {}, {}});
    QVERIFY(carolApp.start());
    QVERIFY(adaApp.start());
    QVERIFY(bolaApp.start());
    QCOMPARE(atHome(carolApp, u"carol"_s), u"ok "_s + carol);
    QCOMPARE(atHome(adaApp, u"ada"_s), u"ok "_s + ada);
    QCOMPARE(atHome(bolaApp, u"bola"_s), u"ok "_s + bola);
    QCOMPARE(told(adaApp, u"set-pin 2580"_s), u"ok pin set"_s);

    // Carol puts a new area on the map and saves it switched off, to open it once drivers are ready.
    QCOMPARE(told(carolApp, u"areas"_s), u"ok Abuja (AMAC) | Abuja · Official boundary · On / Kano metropolis | Kano · 15 km around the centre · On"_s);
    const QString added = told(carolApp, u"add-area keffi town|keffi|%1|%2|8|off"_s.arg(keffiLat).arg(keffiLng));
    QVERIFY2(added.startsWith(u"ok "_s), qPrintable(added));
    const QStringList addedParts = parts(added);
    QVERIFY2(addedParts.value(0).contains(u"Keffi Town added. It takes no pickups until it is switched on."_s), qPrintable(added));
    QCOMPARE(addedParts.value(2), u"8 km"_s);
    QCOMPARE(addedParts.mid(3).join(u" | "_s), u"Keffi Town | Keffi · 8 km around the centre · Off"_s);
    const auto areas = where(bed, u"driveAreas"_s, u"name"_s, u"Keffi Town"_s);
    QCOMPARE(areas.size(), size_t(1));
    const QString areaId = areas.front().id();
    const kit::Map area = areas.front().data;
    // Stored where her tap put it, within a pixel of the point she aimed at.
    const double lat = area.value(u"lat"_s).asDouble(), lng = area.value(u"lng"_s).asDouble();
    QCOMPARE(u"%1,%2"_s.arg(lat, 0, 'f', 7).arg(lng, 0, 'f', 7), addedParts.value(1));
    QVERIFY2(cloud::local::maps::distanceMetres(lat, lng, keffiLat, keffiLng) < 1500, qPrintable(addedParts.value(1)));
    QCOMPARE(area.value(u"kind"_s).asString(), u"circle"_s);
    QCOMPARE(area.value(u"city"_s).asString(), u"keffi"_s);
    QCOMPARE(area.value(u"radiusKm"_s).asDouble(), 8.0);
    QCOMPARE(area.value(u"enabled"_s).asBool(), false);
    QCOMPARE(audited(bed, u"drive_area_added"_s), QStringList{carol + u"|"_s + areaId + u"|Keffi Town"_s});
    // Opened again, the area is drawn on the map where it is stored.
    const QString drawn = told(carolApp, u"area-map Keffi Town"_s);
    QVERIFY2(drawn.startsWith(u"ok Keffi Town | "_s + addedParts.value(1) + u" | 8000 m | looks at "_s), qPrintable(drawn));

    // While it is off, nobody is picked up in Keffi: Ada's app says the server's refusal.
    const QString offPlan = told(adaApp, u"plan Mararaba Junction"_s);
    QCOMPARE(offPlan, u"ok refused Talvik Ride does not pick up there yet. | Talvik Ride picks up in Abuja (AMAC) and Kano metropolis"
                      u" for now. Set a pickup there to ride."_s);
    const cloud::ApiReply offRequest = outsideRequest(bed, u"ada"_s, adaLat, adaLng, u"keffi-while-off"_s);
    QCOMPARE(offRequest.status, 400);
    QCOMPARE(offRequest.body.asMap().value(u"code"_s).asString(), u"OUTSIDE_AREA"_s);

    // Carol switches it on from its card.
    QCOMPARE(told(carolApp, u"switch Keffi Town|on"_s),
             u"ok Keffi Town is open for rides. | Keffi Town | Keffi · 8 km around the centre · On"_s);
    QCOMPARE(stored(bed, u"driveAreas/"_s + areaId).value(u"enabled"_s).asBool(), true);
    QCOMPARE(audited(bed, u"drive_area_switched_on"_s), QStringList{carol + u"|"_s + areaId + u"|Keffi Town"_s});

    // A pickup outside every area that is on stays refused, from any client; Keffi is now taken.
    const cloud::ApiReply lafia = outsideRequest(bed, u"ada"_s, 8.4930, 8.5150, u"lafia"_s);
    QCOMPARE(lafia.status, 400);
    QCOMPARE(lafia.body.asMap().value(u"message"_s).asString(), u"Talvik Ride does not pick up there yet."_s);
    QCOMPARE(lafia.body.asMap().value(u"code"_s).asString(), u"OUTSIDE_AREA"_s);
    const QString onPlan = told(adaApp, u"plan Mararaba Junction"_s);
    QVERIFY2(onPlan.startsWith(u"ok priced ₦"_s), qPrintable(onPlan));
    const QStringList plan = parts(onPlan);
    QCOMPARE(plan.value(1), u"Request ride · "_s + plan.value(0).mid(7));
    QCOMPARE(plan.value(2), QString());  // no word of picking up elsewhere
    const QString requested = told(adaApp, u"request 2580"_s);
    QVERIFY2(requested.startsWith(u"ok "_s), qPrintable(requested));
    const kit::Map ride = stored(bed, u"rides/"_s + requested.mid(3));
    QCOMPARE(ride.value(u"passengerId"_s).asString(), ada);
    QCOMPARE(ride.value(u"areaName"_s).asString(), u"Keffi Town"_s);
    QCOMPARE(ride.value(u"pickup"_s).asMap().value(u"lat"_s).asDouble(), adaLat);
    QCOMPARE(ride.value(u"pickup"_s).asMap().value(u"lng"_s).asDouble(), adaLng);

    // Bola earns the selling certificate through the lessons, the quizzes and the exam.
    QCOMPARE(told(bolaApp, u"module selling|selling-shelf"_s), u"ok passed module"_s);
    QCOMPARE(told(bolaApp, u"module selling|selling-team"_s), u"ok passed module"_s);
    QCOMPARE(told(bolaApp, u"module selling|selling-money"_s), u"ok passed module"_s);
    const QString exam = told(bolaApp, u"exam selling|bola adeyemi"_s);
    QVERIFY2(exam.startsWith(u"ok passed TLV-S-"_s), qPrintable(exam));
    const QString number = exam.section(u' ', 2, 2);
    QVERIFY(publicPage(bed, number).contains(u"<p>Status: Valid</p>"_s));

    // Carol finds it by the holder's name and withdraws it.
    const QString withdrawn = told(carolApp, u"withdraw adeyemi|Sat by someone else"_s);
    QVERIFY2(withdrawn.startsWith(u"ok Bola Adeyemi · "_s + number + u" | issued "_s), qPrintable(withdrawn));
    QVERIFY2(withdrawn.endsWith(u" · withdrawn"_s) && !withdrawn.section(u" -> "_s, 0, 0).contains(u"withdrawn"_s), qPrintable(withdrawn));
    const QString page = publicPage(bed, number);
    QVERIFY2(page.contains(u"<p>Status: Withdrawn</p>"_s) && page.contains(u"Awarded to Bola Adeyemi"_s), qPrintable(page));
    const kit::Map certificate = stored(bed, u"certificates/"_s + number);
    QCOMPARE(certificate.value(u"status"_s).asString(), u"revoked"_s);
    QCOMPARE(certificate.value(u"revokedBy"_s).asString(), carol);
    QCOMPARE(audited(bed, u"certificate_revoked"_s), QStringList{carol + u"|"_s + number + u"|Sat by someone else"_s});

    // Bola's own learning page shows it withdrawn.
    const QString mine = told(bolaApp, u"my-certificate "_s + number);
    QVERIFY2(mine.startsWith(u"ok "_s) && mine.contains(number + u" · not valid"_s), qPrintable(mine));
    QVERIFY2(mine.endsWith(u" | This certificate was withdrawn."_s), qPrintable(mine));

    QVERIFY(carolApp.finish());
    QVERIFY(adaApp.finish());
    QVERIFY(bolaApp.finish());
  }
};

TALVIK_TEST(AreaJourneyTest)
#include "tst_area_journey.moc"
