// A ride from three app processes over one cloud folder: Dayo applies to drive from driver mode and a
// staff member approves him through the ride routes; he goes online with his position played back from
// a recorded drive; Ada picks a place of the gazetteer, sees the estimate and the hold and requests with
// her PIN; Dayo accepts within the countdown; Ada watches the car come, then arrived, started and
// completed; she pays from the hold, rates five stars and messages Dayo from the closed ride chat. Dayo
// sees one trip and his share, and the books balance to the kobo.
#include <QTemporaryDir>
#include <QTest>

#include "app/rides/drive_service.h"
#include "cloud/local/accounts/staff_grant.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/local_cloud.h"
#include "cloud/local/maps/gazetteer.h"
#include "cloud/local/store/server_transaction.h"
#include "ride_peer.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;
using namespace Qt::StringLiterals;
namespace wallet = cloud::local::wallet;

TALVIK_TEST_CHILD(ridePerson, ride_journey::ridePersonMain)

namespace ride_journey_tests {

constexpr double jabiLat = 9.0720, jabiLng = 7.4240;  // Jabi Lake Mall, Ada's pickup

kit::Map stored(CloudTestbed &bed, const QString &path) {
  const auto d = bed.cloud().store().get(path, cloud::Caller::serverRights());
  return d ? d->data : kit::Map{};
}

// The parts of a peer's answer after "ok ", between " | ".
QStringList parts(const QString &answer) { return answer.mid(3).split(u" | "_s); }

}  // namespace ride_journey_tests

using namespace ride_journey_tests;

class RideJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void adaRidesWithDayoFromApplicationToPayment() {
    QTemporaryDir trackDir;
    const QString track = ride_journey::writeRecordedDrive(trackDir.filePath(u"dayo_drive.nmea"_s), jabiLat, jabiLng);
    QVERIFY(!track.isEmpty());
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, u"ada"_s, u"Ada Obi"_s, u"ada"_s);
    const QString dayo = signedUpPerson(bed, u"dayo"_s, u"Dayo Bello"_s, u"dayo_b"_s);
    signedUpPerson(bed, u"carl"_s, u"Carl Eze"_s, u"carl_e"_s);
    const QString carl = cloud::local::grantStaff(bed.cloud().store(), bed.cloud().accounts(), CloudTestbed::emailOf(u"carl"_s), u"ops"_s).uid;
    QVERIFY(!carl.isEmpty());
    // Dayo holds the verification mark; Ada has ₦5,000 on her wallet.
    kit::test::await(bed.admin().doc(u"users/"_s + dayo).set(kit::Map{{"userVerified", true}}, cloud::SetOptions::mergeAll()));
    for (const QString &uid : {ada, dayo})
      kit::test::await(bed.admin().doc(u"users/"_s + uid).set(kit::Map{{"emailVerified", true}}, cloud::SetOptions::mergeAll()));
    cloud::local::runServerTransaction(bed.cloud().store(), [&](cloud::local::ServerTransaction &tx) {
      wallet::Ledger(tx).post(u"funding"_s, wallet::newReference(),
                              {{wallet::walletAccount(ada), 500000}, {wallet::systemAccount(wallet::cardClearing), -500000}});
    });

    QProcessEnvironment onTheRoad, atJabi;
    onTheRoad.insert(u"TALVIK_NMEA_REPLAY"_s, track);
    atJabi.insert(u"TALVIK_TEST_POSITION"_s, u"%1,%2"_s.arg(jabiLat).arg(jabiLng));
    PeerProcess dayoApp({bed.folder(), u"ridePerson"_s, {}, {}, onTheRoad});
    PeerProcess adaApp({bed.folder(), u"ridePerson"_s, {}, {}, atJabi});
    PeerProcess carlApp({bed.folder(), u"ridePerson"_s, {}, {}, {}});
    QVERIFY(dayoApp.start());
    QVERIFY(adaApp.start());
    QVERIFY(carlApp.start());
    QCOMPARE(atHome(dayoApp, u"dayo"_s), u"ok "_s + dayo);
    QCOMPARE(atHome(adaApp, u"ada"_s), u"ok "_s + ada);
    QCOMPARE(atHome(carlApp, u"carl"_s), u"ok "_s + carl);

    // Dayo applies from driver mode; staff approve the application through the route.
    QCOMPARE(told(dayoApp, u"apply"_s),
             u"ok Drive your own car and keep 85% of every fare, or drive for a company that lists you from its workspace."
             u" | Your application is with Talvik. You will get a notification the moment you are approved."_s);
    const QString rowPath = u"driveOperators/talvik/drivers/"_s + dayo;
    QCOMPARE(stored(bed, rowPath).value("status").asString(), u"accepted"_s);
    QCOMPARE(told(carlApp, u"approve-driver "_s + dayo), u"ok accepted ABJ-DL-20931 | Approved to drive."_s);
    QCOMPARE(stored(bed, rowPath).value("status").asString(), u"approved"_s);
    QCOMPARE(told(dayoApp, u"approved"_s),
             u"ok Talvik approved you to drive your own car. Go online to take rides. | You are offline"
             u" | Silver Toyota Corolla · ABJ-123-XY"_s);

    // Online on the recorded drive: the replayed positions reach his presence as he moves.
    QCOMPARE(told(dayoApp, u"online"_s), u"ok Looking for riders near you"_s);
    const QString presencePath = u"driveDrivers/"_s + dayo;
    QTRY_VERIFY_WITH_TIMEOUT(stored(bed, presencePath).value("lat").asDouble() > jabiLat + 0.001, 20000);
    const double firstLat = stored(bed, presencePath).value("lat").asDouble();
    QTRY_VERIFY_WITH_TIMEOUT(stored(bed, presencePath).value("lat").asDouble() < firstLat, 20000);
    QVERIFY(stored(bed, presencePath).value("online").asBool());
    QCOMPARE(stored(bed, presencePath).value("lng").asDouble(), jabiLng);
    QCOMPARE(stored(bed, presencePath).value("heading").asDouble(), 180.0);

    // Ada plans from where she is to a place of the gazetteer, with the server's estimate and hold.
    QCOMPARE(told(adaApp, u"set-pin 2580"_s), u"ok pin set"_s);
    const QString planned = told(adaApp, u"plan Wuse Market"_s);
    QVERIFY2(planned.startsWith(u"ok Jabi Lake Mall | Wuse Market | "_s), qPrintable(planned));
    const QStringList plan = parts(planned);
    const qint64 totalKobo = plan.value(2).toLongLong(), holdKobo = plan.value(3).toLongLong();
    QVERIFY(totalKobo > 0 && holdKobo >= totalKobo);
    QCOMPARE(plan.value(4), formatKobo(totalKobo));
    QVERIFY2(plan.value(5).startsWith(formatKobo(holdKobo) + u" is held on your wallet, not taken."_s), qPrintable(plan.value(5)));
    QCOMPARE(plan.value(6), u"Request ride · "_s + formatKobo(totalKobo));

    const QString requested = told(adaApp, u"request 2580"_s);
    QVERIFY2(requested.startsWith(u"ok "_s), qPrintable(requested));
    const QString rideId = requested.section(u' ', 1, 1);
    const QString ridePath = u"rides/"_s + rideId;
    QCOMPARE(stored(bed, ridePath).value("holdKobo").asInt(), holdKobo);
    QCOMPARE(stored(bed, u"wallets/"_s + ada).value("heldKobo").asInt(), holdKobo);
    QTRY_COMPARE_WITH_TIMEOUT(stored(bed, ridePath).value("offer").asMap().value("driverId").asString(), dayo, 20000);

    // Dayo accepts with time still on the countdown; the ride's chat opens.
    const QString accepted = told(dayoApp, u"accept"_s);
    QVERIFY2(accepted.startsWith(u"ok "_s) && accepted.endsWith(u" | Picking up Ada"_s), qPrintable(accepted));
    const int secondsLeft = accepted.section(u' ', 2, 2).toInt();
    QVERIFY2(secondsLeft > 0 && secondsLeft <= 20, qPrintable(accepted));
    QCOMPARE(stored(bed, ridePath).value("status").asString(), u"accepted"_s);
    QCOMPARE(stored(bed, ridePath).value("driverId").asString(), dayo);
    const QString rideChat = stored(bed, ridePath).value("chatId").asString();
    QCOMPARE(rideChat, u"ride-"_s + rideId + u"-"_s + dayo);

    // Ada watches the car come nearer, then arrived and started.
    const QString coming = told(adaApp, u"car-comes"_s);
    QVERIFY2(coming.startsWith(u"ok "_s) && coming.contains(u" | Arriving in about "_s), qPrintable(coming));
    QVERIFY2(coming.section(u' ', 2, 2).toInt() < coming.section(u' ', 1, 1).toInt(), qPrintable(coming));
    // "I have arrived" counts once his last position on the server is at the pickup.
    QTRY_VERIFY_WITH_TIMEOUT(cloud::local::maps::distanceMetres(stored(bed, presencePath).value("lat").asDouble(),
                                                                stored(bed, presencePath).value("lng").asDouble(), jabiLat, jabiLng) < 100,
                             90000);
    QVERIFY(told(dayoApp, u"step arrived"_s).endsWith(u" Waiting for Ada"_s));
    QVERIFY(told(adaApp, u"title Your driver has arrived"_s).startsWith(u"ok "_s));
    QVERIFY(told(dayoApp, u"step startTrip"_s).endsWith(u" On the trip with Ada"_s));
    const QString onTheTrip = told(adaApp, u"title About "_s);
    QVERIFY2(onTheTrip.endsWith(u" min to your drop-off"_s), qPrintable(onTheTrip));
    // The server records the trip from his own position writes.
    QTRY_VERIFY_WITH_TIMEOUT(stored(bed, u"driveTracks/"_s + rideId).value("points").asInt() >= 2, 30000);

    // He ends the trip: the fare comes out of the hold in one entry, split three ways.
    const QString ended = told(dayoApp, u"end"_s);
    const kit::Map ride = stored(bed, ridePath);
    QCOMPARE(ride.value("status").asString(), u"completed"_s);
    const kit::Map split = ride.value("split").asMap();
    const qint64 paid = ride.value("riderPaidKobo").asInt(), share = split.value("driverKobo").asInt();
    QVERIFY(paid > 0 && paid <= holdKobo);
    QCOMPARE(share + split.value("operatorKobo").asInt() + split.value("platformKobo").asInt(), paid);
    QCOMPARE(share, paid - paid * 15 / 100);  // an own car keeps all but the platform's 15 %
    QVERIFY2(ended.endsWith(u" Trip complete. "_s + formatKobo(share) + u" is in your wallet. | Today: 1 trip | "_s + formatKobo(share)),
             qPrintable(ended));
    QCOMPARE(stored(bed, u"wallets/"_s + dayo).value("balanceKobo").asInt(), share);
    QCOMPARE(stored(bed, u"wallets/"_s + ada).value("balanceKobo").asInt(), 500000 - paid);
    QCOMPARE(stored(bed, u"wallets/"_s + ada).value("heldKobo").asInt(), 0);

    // Ada's summary, five stars, and a message to Dayo once the ride chat is closed.
    const QString summary = told(adaApp, u"summary"_s);
    QVERIFY2(summary.startsWith(u"ok "_s) && summary.contains(formatKobo(paid) + u" paid from your wallet · "_s), qPrintable(summary));
    QVERIFY2(summary.endsWith(u" | Book another ride"_s), qPrintable(summary));
    QCOMPARE(told(adaApp, u"rate 5"_s), u"ok Thank you for rating your driver."_s);
    QTRY_COMPARE_WITH_TIMEOUT(stored(bed, ridePath).value("ratings").asMap().value("byPassenger").asInt(), 5, 20000);
    QCOMPARE(stored(bed, presencePath).value("ratingCount").asInt(), 1);
    QCOMPARE(stored(bed, presencePath).value("ratingSum").asDouble(), 5.0);
    const QString thanks = u"Thank you, Dayo! I left my umbrella on the back seat."_s;
    const QString messaged = told(adaApp, u"message-driver "_s + thanks);
    QVERIFY2(messaged.startsWith(u"ok This trip has ended, so its chat is closed. | Message Dayo | "_s), qPrintable(messaged));
    const QString direct = parts(messaged).value(2);
    QVERIFY(direct != rideChat);
    QStringList members;
    for (const kit::Value &m : stored(bed, u"chats/"_s + direct).value("participants").asList()) members << m.asString();
    QStringList both{ada, dayo};
    members.sort();
    both.sort();
    QCOMPARE(members, both);
    QVERIFY(told(dayoApp, u"toast "_s + thanks).startsWith(u"ok "_s));

    const wallet::LedgerAudit audit = wallet::auditLedger(bed.cloud().store());
    QCOMPARE(audit.postingSumKobo, 0);
    QCOMPARE(audit.imbalanceKobo, 0);
    QCOMPARE(audit.negativeWallets, 0);

    QVERIFY(adaApp.finish());
    QVERIFY(dayoApp.finish());
    QVERIFY(carlApp.finish());
  }
};

TALVIK_TEST(RideJourneyTest)
#include "tst_ride_journey.moc"
