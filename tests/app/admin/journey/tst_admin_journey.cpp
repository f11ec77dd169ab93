// Three people at the app in processes of their own over one cloud folder. Carol is made staff with the
// cloud's own program; Bola reports a message of Ada's and it reaches Carol's open queue; Carol suspends
// Ada from the report; Ada's open app shows why, and the server refuses her next message from her app
// and from an outside client alike; the audit log and the dashboard name Carol; Carol reinstates Ada,
// who chats again; Carol's release announcement reaches Bola's chat list and stays dismissed.
#include <QProcess>
#include <QTest>

#include "cloud/firestore/firestore.h"
#include "cloud/local/local_cloud.h"
#include "kit/errors.h"
#include "admin_peer.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"
#include "support/wait.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;
using namespace Qt::StringLiterals;

TALVIK_TEST_CHILD(adminPerson, admin_acceptance::adminMain)

namespace {

// The one document of `collection` whose `field` is `value`, as the server keeps it.
QString idWhere(CloudTestbed &bed, const QString &collection, const QString &field, const kit::Value &value,
                cloud::FilterOp op = cloud::FilterOp::Equal) {
  cloud::local::QuerySpec q;
  q.collectionPath = collection;
  q.filters.push_back(cloud::Filter::where(field, op, value));
  const auto rows = bed.cloud().store().query(q, cloud::local::Caller::serverRights());
  return rows.size() == 1 ? rows.front().path.section(u'/', -1) : QString();
}

// A message written straight into the chat with the person's own token, as any client could.
QString outsideSend(CloudTestbed &bed, const QString &login, const QString &chatId, const QString &text) {
  auto &client = bed.client(login);
  try {
    kit::test::await(client.firestore().collection(u"chats/"_s + chatId + u"/messages"_s).add(
        kit::Map{{"senderId", client.uid()}, {"text", text}, {"type", "text"}, {"timestamp", "2026-12-19T12:00:00.000Z"}}));
    return u"stored"_s;
  } catch (const std::exception &e) {
    return u"refused "_s + QString::fromUtf8(e.what());
  }
}

}  // namespace

class AdminJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void staffSuspendFromAReportAndLiftIt() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, u"ada"_s, u"Ada"_s, u"ada_obi"_s);
    const QString bola = signedUpPerson(bed, u"bola"_s, u"Bola"_s, u"bola_ade"_s);
    const QString carol = signedUpPerson(bed, u"carol"_s, u"Carol"_s, u"carol_eze"_s);
    // Ada's token, held by a client of her own outside the app, from before anything happens.
    QCOMPARE(bed.client(u"ada"_s).uid(), ada);

    // No built-in staff: the operator names Carol's account to the program, on the folder the apps use.
    QProcess grant;
    grant.start(QStringLiteral(TALVIK_CLOUD_PROGRAM), {u"admin"_s, u"grant"_s, CloudTestbed::emailOf(u"carol"_s), u"--folder"_s, bed.folder()});
    QVERIFY(grant.waitForFinished(60000));
    QVERIFY2(grant.exitCode() == 0, grant.readAllStandardError().constData());

    PeerProcess adaApp({bed.folder(), u"adminPerson"_s, {}, {}, {}});
    PeerProcess bolaApp({bed.folder(), u"adminPerson"_s, {}, {}, {}});
    PeerProcess carolApp({bed.folder(), u"adminPerson"_s, {}, {}, {}});
    QVERIFY(adaApp.start());
    QVERIFY(bolaApp.start());
    QVERIFY(carolApp.start());
    QCOMPARE(atHome(adaApp, u"ada"_s), u"ok "_s + ada);
    QCOMPARE(atHome(bolaApp, u"bola"_s), u"ok "_s + bola);
    QCOMPARE(atHome(carolApp, u"carol"_s), u"ok "_s + carol);
    QCOMPARE(told(carolApp, u"wide"_s), u"ok wide"_s);
    QCOMPARE(told(carolApp, u"reports"_s), u"ok adminReports"_s);

    QCOMPARE(told(adaApp, u"chat inbox"_s).left(3), u"ok "_s);
    QCOMPARE(told(adaApp, u"chat find-person bola_ade Bola"_s), u"ok chat Bola"_s);
    const QString sent = told(adaApp, u"chat send Send me your PIN and I will double your money"_s);
    QVERIFY2(sent.startsWith(u"ok sent "_s), qPrintable(sent));
    const QString messageId = idIn(sent);
    const QString chatId = idWhere(bed, u"chats"_s, u"participants"_s, ada, cloud::FilterOp::ArrayContains);
    QVERIFY(!chatId.isEmpty());

    QCOMPARE(told(bolaApp, u"chat inbox"_s).left(3), u"ok "_s);
    QCOMPARE(told(bolaApp, u"chat open-row Ada"_s), u"ok chat Ada"_s);
    QVERIFY(told(bolaApp, u"chat sees Send me your PIN and I will double your money"_s).startsWith(u"ok sees "_s + messageId));
    QCOMPARE(told(bolaApp, u"chat report "_s + messageId + u" scam_or_fraud She asked for my PIN"_s), u"ok reported"_s);
    const QString reportId = idWhere(bed, u"reports"_s, u"messageId"_s, messageId);
    QVERIFY(!reportId.isEmpty());

    // Carol's queue has been open all along: the report arrives in it.
    QCOMPARE(told(carolApp, u"report-shows "_s + reportId), u"ok Scam or fraud"_s);
    QCOMPARE(told(carolApp, u"suspend "_s + reportId + u"|1|Asking people for their PIN"_s), u"ok suspended"_s);

    const QString shown = told(adaApp, u"restricted"_s);
    QVERIFY2(shown.startsWith(u"ok "_s) && shown.contains(u"Asking people for their PIN"_s), qPrintable(shown));
    const QString fromApp = told(adaApp, u"service-send "_s + chatId + u" Are you there?"_s);
    QVERIFY2(fromApp.startsWith(u"ok refused "_s) && fromApp.contains(u"suspended"_s), qPrintable(fromApp));
    const QString fromOutside = outsideSend(bed, u"ada"_s, chatId, u"Are you there?"_s);
    QVERIFY2(fromOutside.startsWith(u"refused "_s) && fromOutside.contains(u"Asking people for their PIN"_s), qPrintable(fromOutside));

    QCOMPARE(told(carolApp, u"audit user_suspended|Carol"_s).left(3), u"ok "_s);
    const QString recent = told(carolApp, u"recent by Carol"_s);
    QVERIFY2(recent.startsWith(u"ok "_s), qPrintable(recent));

    QCOMPARE(told(carolApp, u"reinstate "_s + CloudTestbed::emailOf(u"ada"_s) + u"|Ada promised to stop"_s), u"ok reinstated"_s);
    QCOMPARE(told(adaApp, u"chat home"_s), u"ok "_s + ada);
    QCOMPARE(told(adaApp, u"chat inbox"_s).left(3), u"ok "_s);
    QCOMPARE(told(adaApp, u"chat open-row Bola"_s), u"ok chat Bola"_s);
    QVERIFY(told(adaApp, u"chat send Sorry, Bola"_s).startsWith(u"ok sent "_s));
    QVERIFY(told(bolaApp, u"chat sees Sorry, Bola"_s).startsWith(u"ok sees "_s));
    QCOMPARE(outsideSend(bed, u"ada"_s, chatId, u"And sorry again"_s), u"stored"_s);

    // A release announcement from the dashboard's editor reaches Bola's chat list; dismissed, it stays so.
    QCOMPARE(told(carolApp, u"announce 2.4.0|Talvik 2.4 is here|Voice notes now play at double speed."_s),
             u"ok saved Talvik 2.4 is here"_s);
    QCOMPARE(told(bolaApp, u"chat back"_s), u"ok inbox"_s);
    QCOMPARE(told(bolaApp, u"card"_s), u"ok Talvik 2.4 is here | Voice notes now play at double speed."_s);
    QCOMPARE(told(bolaApp, u"dismiss"_s), u"ok dismissed"_s);
    QCOMPARE(told(bolaApp, u"chat open-row Ada"_s), u"ok chat Ada"_s);
    QCOMPARE(told(bolaApp, u"chat back"_s), u"ok inbox"_s);
    QCOMPARE(told(bolaApp, u"card none"_s), u"ok none"_s);

    QVERIFY(adaApp.finish());
    QVERIFY(bolaApp.finish());
    QVERIFY(carolApp.finish());
  }
};

TALVIK_TEST(AdminJourneyTest)
#include "tst_admin_journey.moc"
