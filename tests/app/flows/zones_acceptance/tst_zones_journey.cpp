// Three people at the app in processes of their own and in three time zones, on one talvik-cloud whose
// machine runs in UTC: Chidi in New York posts a status; Ada in Lagos reacts to it, posts a status and a
// Flow video, loves it and comments under it; Bola in UTC posts his own status and video. Bola's strip
// shows Ada's status ahead of Chidi's older one and his viewer opens it; his Flow lists his video first,
// then Ada's, and plays hers; Chidi reacts to Ada's status and comments under her video. Every write
// was taken, each time the cloud holds names its instant, and the status ends a day after its posting.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "../../../cloud/media/flow_clips.h"
#include "../../../server/server_client.h"
#include "../acceptance/flow_peer.h"
#include "../../stories/acceptance/story_peer.h"
#include "app/flows/explore_screen.h"
#include "app/stories/status_tray.h"
#include "cloud/media/flow_filters.h"
#include "cloud/remote/wire_codec.h"
#include "kit/clock.h"
#include "support/acceptance_steps.h"
#include "support/cloud_program.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"
#include "support/wait.h"

using talvik::test::CloudProgram;
using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using talvik::test::WireClient;
using namespace talvik::test::acceptance;
using namespace Qt::StringLiterals;

namespace zones_acceptance {

// status <line>: a step of the status peer's | strip <n>: the strip's first n owners with statuses,
// "owner=status,status" oldest first each | flow-order <n>: the first n videos of the Flow pager.
kit::Task<QString> zoneStep(QString line) {
  const QString verb = line.section(u' ', 0, 0);
  const QString rest = line.section(u' ', 1);
  if (verb == u"status"_s) {
    auto step = story_acceptance::storyStep(rest);
    co_return co_await step;
  }
  if (verb == u"strip"_s) {
    const int wanted = rest.toInt();
    const auto owners = [] {
      QStringList out;
      if (StatusTray *tray = onScreen<StatusTray>())
        for (const StatusTray::Item &item : tray->items()) {
          if (!item.hasStatuses) continue;
          QStringList ids;
          for (const StoryRecord &s : item.statuses) ids << s.id;
          out << item.key + u'=' + ids.join(u',');
        }
      return out;
    };
    auto listed = until([&] { return owners().size() >= wanted; });
    if (!co_await listed) co_return fail(u"the strip shows "_s + owners().join(u' '));
    co_return ok(owners().mid(0, wanted).join(u' '));
  }
  if (verb == u"flow-order"_s) {
    const int wanted = rest.toInt();
    const auto ids = [] {
      QStringList out;
      if (ExploreScreen *flow = onScreen<ExploreScreen>())
        for (int i = 0; i < flow->itemCount(); ++i) out << flow->itemId(i);
      return out;
    };
    auto listed = until([&] { return ids().size() >= wanted; }, 30000);
    if (!co_await listed) co_return fail(u"Flow lists "_s + ids().join(u','));
    co_return ok(ids().mid(0, wanted).join(u','));
  }
  co_return fail(u"unknown step "_s + verb);
}

int zoneMain() { return flow_acceptance::flowMainWith(zoneStep); }

// A person's own client of the server, reading what the rules let them.
struct Reader {
  WireClient wire;
  QString token;
  Reader(const QString &base, const QString &login) : wire(base) {
    token = wire.post(u"/v1/auth/signIn"_s, kit::Map{{"email", CloudTestbed::emailOf(login)}, {"password", CloudTestbed::passwordOf(login)}})
                .json["idToken"].asString();
  }
  QList<cloud::Document> where(const QString &collection, const QString &field, const QString &value) {
    cloud::QuerySpec asked;
    asked.collectionPath = collection;
    if (!field.isEmpty()) asked.filters.push_back(cloud::Filter::where(field, cloud::FilterOp::Equal, value));
    const auto reply = wire.post(u"/v1/documents/query"_s, kit::Map{{"query", cloud::wire::encodeQuery(asked)}}, token);
    QList<cloud::Document> out;
    for (const kit::Value &doc : reply.json["documents"].asList()) out << cloud::wire::decodeDocument(doc);
    return out;
  }
  kit::Map get(const QString &path) {
    const auto reply = wire.post(u"/v1/documents/get"_s, kit::Map{{"path", path}}, token);
    return reply.status == 200 && !reply.json["document"].isNull() ? cloud::wire::decodeDocument(reply.json["document"]).data : kit::Map{};
  }
};

QString idOf(const cloud::Document &d) { return d.path.section(u'/', -1); }

// The one document of `collection` whose `field` is `value`, once there is one.
QString onlyId(Reader &reader, const QString &collection, const QString &field, const QString &value) {
  QString id;
  const bool found = talvik::test::waitUntil([&] {
    const auto docs = reader.where(collection, field, value);
    if (docs.size() == 1) id = idOf(docs.first());
    return !id.isEmpty();
  }, 60000);
  return found ? id : QString();
}

// The status the viewer opened at, from "ok viewing <pages> <status id>".
QString opensAt(const QString &answer) { return answer.startsWith(u"ok viewing "_s) ? answer.section(u' ', 3) : answer; }

// A time the cloud holds as a client wrote it: the UTC form, within a few minutes of now.
bool heldAsInstant(const kit::Value &time) {
  const QString text = time.asString();
  const std::optional<QDateTime> at = kit::parseIsoInstant(text);
  return text.endsWith(u'Z') && at && std::abs(at->secsTo(QDateTime::currentDateTimeUtc())) < 600;
}

}  // namespace zones_acceptance

TALVIK_TEST_CHILD(zonePerson, zones_acceptance::zoneMain)

using namespace zones_acceptance;

class ZonesJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void threeZonesOnOneServerInUtc() {
    const QByteArray clip = flow_clips::clip(u"blue"_s, 360, 640, 2.0);
    if (clip.isEmpty()) QSKIP("ffmpeg could not make a clip here");
    QTemporaryDir root;
    const QString folder = root.path() + u"/server"_s;
    QString ada, bola, chidi;
    {
      CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, folder});
      ada = signedUpPerson(bed, u"ada"_s, u"Ada"_s, u"ada"_s);
      bola = signedUpPerson(bed, u"bola"_s, u"Bola"_s, u"bola_b"_s);
      chidi = signedUpPerson(bed, u"chidi"_s, u"Chidi"_s, u"chidi"_s);
      // Who sees whose statuses.
      for (const auto &[who, whom] : {std::pair{bola, ada}, {bola, chidi}, {ada, chidi}, {ada, bola}, {chidi, ada}}) {
        kit::test::await(bed.admin().doc(u"users/%1/following/%2"_s.arg(who, whom)).set(kit::Map{{"uid", whom}}));
        kit::test::await(bed.admin().doc(u"users/%1/followers/%2"_s.arg(whom, who)).set(kit::Map{{"uid", who}}));
      }
    }
    CloudProgram server;
    QProcessEnvironment utc = QProcessEnvironment::systemEnvironment();
    utc.insert(u"TZ"_s, u"UTC"_s);
    server.process.setProcessEnvironment(utc);
    QVERIFY(server.start(folder, 0));
    const auto person = [&](const QString &zone) {
      QProcessEnvironment env = talvik::test::cloudProgramEnvironment(server.url);
      env.insert(u"TZ"_s, zone);
      return std::make_unique<PeerProcess>(PeerProcess::Options{QString(), u"zonePerson"_s, {}, {}, env});
    };
    auto adaApp = person(u"Africa/Lagos"_s), bolaApp = person(u"UTC"_s), chidiApp = person(u"America/New_York"_s);
    for (PeerProcess *app : {adaApp.get(), bolaApp.get(), chidiApp.get()}) QVERIFY(app->start());
    QCOMPARE(atHome(*adaApp, u"ada"_s), u"ok "_s + ada);
    QCOMPARE(atHome(*bolaApp, u"bola"_s), u"ok "_s + bola);
    QCOMPARE(atHome(*chidiApp, u"chidi"_s), u"ok "_s + chidi);
    Reader adaReads(server.url, u"ada"_s), bolaReads(server.url, u"bola"_s);

    QTemporaryDir dir;
    const QString file = dir.filePath(u"clip.mp4"_s);
    {
      QFile f(file);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(clip);
    }
    const QString filter = cloud::flow::flowVideoFilters().value(1).id;

    // New York, then Lagos: Ada reacts to Chidi's status and posts her own, then her video.
    QVERIFY(told(*chidiApp, u"status post-text Morning from Brooklyn"_s).startsWith(u"ok posted"_s));
    const QString chidiStatus = onlyId(adaReads, u"userStories"_s, u"ownerId"_s, chidi);
    QVERIFY(!chidiStatus.isEmpty());
    QCOMPARE(opensAt(told(*adaApp, u"status watch "_s + chidi)), chidiStatus);
    QCOMPARE(told(*adaApp, u"status react love"_s), u"ok reacted love"_s);
    QCOMPARE(told(*adaApp, u"top"_s), u"ok home"_s);
    QVERIFY(told(*adaApp, u"status post-text Fresh bread at noon"_s).startsWith(u"ok posted"_s));
    const QString adaStatus = onlyId(bolaReads, u"userStories"_s, u"ownerId"_s, ada);
    QVERIFY(!adaStatus.isEmpty());
    QCOMPARE(told(*adaApp, u"post "_s + file + u"|Fresh bread|"_s + filter + u"||"_s), u"ok posted"_s);
    const QString adaVideo = onlyId(bolaReads, u"exploreVideos"_s, u"ownerId"_s, ada);
    QVERIFY(!adaVideo.isEmpty());

    // Bola, in UTC, sees Ada's status, newest first among the others', and his own ahead of them.
    QVERIFY(told(*bolaApp, u"status post-text Hello from Ibadan"_s).startsWith(u"ok posted"_s));
    const QString bolaStatus = onlyId(bolaReads, u"userStories"_s, u"ownerId"_s, bola);
    QCOMPARE(told(*bolaApp, u"strip 3"_s),
             u"ok %1=%2 %3=%4 %5=%6"_s.arg(bola, bolaStatus, ada, adaStatus, chidi, chidiStatus));
    QCOMPARE(opensAt(told(*bolaApp, u"status watch "_s + ada)), adaStatus);
    QCOMPARE(told(*bolaApp, u"top"_s), u"ok home"_s);

    // His own video goes up after Ada's: Flow lists it first, then hers, and plays hers.
    QCOMPARE(told(*bolaApp, u"post "_s + file + u"|Market day|"_s + filter + u"||"_s), u"ok posted"_s);
    const QString bolaVideo = onlyId(bolaReads, u"exploreVideos"_s, u"ownerId"_s, bola);
    QVERIFY(!bolaVideo.isEmpty());
    QCOMPARE(told(*bolaApp, u"flow-order 2"_s), u"ok "_s + bolaVideo + u',' + adaVideo);
    const QString watched = bolaApp->ask(u"watch "_s + adaVideo, {}, 200000).value_or(u"no answer to watch"_s);
    QVERIFY2(watched.startsWith(u"ok played"_s), qPrintable(watched));

    // Lagos loves and comments under her own video; New York reacts to her status and comments too.
    QVERIFY(told(*adaApp, u"watch "_s + adaVideo).startsWith(u"ok played"_s));
    QCOMPARE(told(*adaApp, u"love"_s), u"ok loved"_s);
    QVERIFY(told(*adaApp, u"comment Baked at six"_s).startsWith(u"ok "_s));
    QCOMPARE(opensAt(told(*chidiApp, u"status watch "_s + ada)), adaStatus);
    QCOMPARE(told(*chidiApp, u"status react love"_s), u"ok reacted love"_s);
    // Lagos's reaction on New York's status, and New York's on Lagos's, counted by the cloud.
    Reader chidiReads(server.url, u"chidi"_s);
    const auto loves = [](Reader &owner, const QString &status) {
      return owner.get(u"userStories/"_s + status).value(u"reactionCounts"_s).asMap().value(u"love"_s).asInt();
    };
    QVERIFY(talvik::test::waitUntil([&] { return loves(chidiReads, chidiStatus) == 1 && loves(adaReads, adaStatus) == 1; }));
    // Chidi opens the app again later, and Flow with it.
    QVERIFY(chidiApp->finish());
    chidiApp = person(u"America/New_York"_s);
    QVERIFY(chidiApp->start());
    QCOMPARE(atHome(*chidiApp, u"chidi"_s), u"ok "_s + chidi);
    const QString chidiWatched = chidiApp->ask(u"watch "_s + adaVideo, {}, 200000).value_or(u"no answer to watch"_s);
    QVERIFY2(chidiWatched.startsWith(u"ok played"_s), qPrintable(chidiWatched));
    const QString commented = told(*chidiApp, u"comment Save me a loaf"_s);
    QVERIFY2(commented.contains(u"Ada: Baked at six"_s) && commented.contains(u"Chidi: Save me a loaf"_s), qPrintable(commented));

    // What the cloud holds: every time the apps wrote names its instant; the end is the server's.
    const kit::Map status = adaReads.get(u"userStories/"_s + adaStatus);
    QVERIFY(heldAsInstant(status.value(u"createdAt"_s)));
    const auto posted = kit::parseIso(status.value(u"createdAt"_s).asString());
    const auto ends = kit::parseIsoInstant(status.value(u"expiresAt"_s).asString());
    QVERIFY2(posted && ends && posted->secsTo(*ends) == 86400, qPrintable(status.value(u"expiresAt"_s).asString()));
    QVERIFY(heldAsInstant(adaReads.get(u"userStories/%1/reactions/%2"_s.arg(adaStatus, chidi)).value(u"updatedAt"_s)));
    QVERIFY(heldAsInstant(adaReads.get(u"exploreVideos/"_s + adaVideo).value(u"createdAt"_s)));
    QVERIFY(heldAsInstant(adaReads.get(u"exploreVideos/%1/reactions/%2"_s.arg(adaVideo, ada)).value(u"updatedAt"_s)));
    const auto comments = adaReads.where(u"exploreVideos/%1/comments"_s.arg(adaVideo), {}, {});
    QCOMPARE(comments.size(), 2);
    for (const auto &c : comments) QVERIFY(heldAsInstant(c.data.value(u"createdAt"_s)));

    for (PeerProcess *app : {adaApp.get(), bolaApp.get(), chidiApp.get()}) QVERIFY(app->finish());
  }
};

TALVIK_TEST(ZonesJourneyTest)
#include "tst_zones_journey.moc"
