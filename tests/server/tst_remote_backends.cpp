// The app's cloud clients over the network backends, against a server in this process: documents,
// live queries across a dropped socket and a restarted server, writes queued while it is away, cache
// reads, files, and an expired ID token.
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

#include "cloud/auth/auth.h"
#include "cloud/auth/auth_error.h"
#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore.h"
#include "cloud/local/files/file_uploads.h"
#include "cloud/remote/remote_cloud.h"
#include "cloud/storage/storage.h"
#include "cloud/storage/storage_error.h"
#include "kit/clock.h"
#include "kit/secure_store.h"
#include "server/cloud_server.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "tests/server/server_client.h"

using namespace talvik::test;
using namespace Qt::StringLiterals;
using cloud::server::CloudServer;

namespace {

CloudServer::Options remoteServerOptions(const QString &folder, quint16 port = 0) {
  CloudServer::Options o;
  o.folder = folder;
  o.port = port;
  o.accounts.opsLimit = crypto_pwhash_OPSLIMIT_MIN;
  o.accounts.memLimit = crypto_pwhash_MEMLIMIT_MIN;
  return o;
}

// The clients one app process makes over a server.
struct RemoteApp {
  RemoteApp(const QString &base, const QString &cacheFile) : cloud(QUrl(base), cacheFile) {
    auth = std::make_unique<cloud::Auth>(cloud.accountsBackend(), secrets);
    cloud.connection().setTokenProvider(auth->idTokenProvider());
    kit::test::await(auth->ready());
    db = std::make_unique<cloud::Firestore>(cloud.documentBackend(), auth->uidProvider());
    storage = std::make_unique<cloud::Storage>(cloud.filesBackend(), auth->uidProvider());
  }
  void signUp(const QString &name) {
    kit::test::await(auth->createUserWithEmailAndPassword(name + QStringLiteral("@example.com"), QStringLiteral("correct horse 9")));
    cloud.documentBackend()->credentialsChanged(auth->currentUser()->uid);
  }
  kit::MemorySecureStore secrets;
  cloud::remote::RemoteCloud cloud;
  std::unique_ptr<cloud::Auth> auth;
  std::unique_ptr<cloud::Firestore> db;
  std::unique_ptr<cloud::Storage> storage;
};

QString backendCodeOf(const std::function<void()> &fn) {
  try {
    fn();
  } catch (const cloud::FirestoreError &e) {
    return e.code();
  } catch (const cloud::StorageError &e) {
    return e.code();
  } catch (const cloud::AuthError &e) {
    return e.code();
  }
  return QStringLiteral("none");
}

// What a listener saw: each document's additions, and the last answer.
struct Seen {
  QMap<QString, int> added;
  QStringList last;
  QList<bool> fromCache;
  int snapshots = 0;
};

}  // namespace

class RemoteBackendsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir;
  std::unique_ptr<CloudServer> server;
  quint16 port = 0;

  void startServer() {
    server = std::make_unique<CloudServer>(remoteServerOptions(dir->path() + QStringLiteral("/cloud"), port));
    server->start();
    port = server->port();
    server->cloud().store().rules().allow(QStringLiteral("scratch/{id}"), [](const cloud::local::AccessRequest &r) { return !r.uid.isEmpty(); });
    server->cloud().files().rules().open(QStringLiteral("scratch"));
  }
  QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
  std::unique_ptr<RemoteApp> app(const QString &name) {
    return std::make_unique<RemoteApp>(base(), dir->path() + u'/' + name + QStringLiteral(".cache.db"));
  }
  // A write made on the server, as another person's would be.
  void serverWrite(const QString &path, const kit::Map &data) {
    kit::test::await(server->cloud().documentBackend()->commit({cloud::Write::set(path, data)}, cloud::Caller::serverRights()));
  }

 private slots:
  void init() {
    dir = std::make_unique<QTemporaryDir>();
    port = 0;
    startServer();
  }
  void cleanup() {
    server.reset();
    dir.reset();
  }

  // Plain HTTP carries passwords and tokens in the clear: the app uses it only on this machine.
  void serverAddresses_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("loopback") << "http://127.0.0.1:8080" << true;
    QTest::newRow("loopback v6") << "http://[::1]:8080" << true;
    QTest::newRow("tls") << "https://cloud.example.com:8443" << true;
    QTest::newRow("plain beyond loopback") << "http://10.1.2.3:8080" << false;
    QTest::newRow("plain by name") << "http://cloud.example.com" << false;
    QTest::newRow("other scheme") << "ftp://127.0.0.1" << false;
    QTest::newRow("credentials") << "https://ada:pw@cloud.example.com" << false;
    QTest::newRow("no host") << "https:///v1" << false;
  }
  void serverAddresses() {
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    QCOMPARE(cloud::remote::RemoteCloud::acceptable(QUrl(url)), accepted);
  }

  // Reads, queries, counts, batches and transactions go over the wire with the embedded cloud's codes.
  void documentsOverTheWire() {
    auto ada = app(QStringLiteral("ada"));
    ada->signUp(QStringLiteral("ada"));
    cloud::Firestore &db = *ada->db;
    kit::test::await(db.doc(QStringLiteral("scratch/a")).set(kit::Map{{"n", qint64(1)}, {"at", cloud::FieldValue::serverTimestamp()}}));
    auto batch = db.batch();
    batch.set(db.doc(QStringLiteral("scratch/b")), kit::Map{{"n", qint64(2)}});
    batch.update(db.doc(QStringLiteral("scratch/a")), kit::Map{{"n", cloud::FieldValue::increment(qint64(10))}});
    kit::test::await(batch.commit());
    const auto a = kit::test::await(db.doc(QStringLiteral("scratch/a")).get());
    QCOMPARE(a.get(QStringLiteral("n")).asInt(), 11);
    QVERIFY(a.get(QStringLiteral("at")).isTimestamp());
    QVERIFY(!a.metadata().isFromCache);
    const auto q = kit::test::await(db.collection(QStringLiteral("scratch")).orderBy(QStringLiteral("n"), true).get());
    QCOMPARE(q.docs().size(), size_t(2));
    QCOMPARE(q.docs()[0].reference().id(), QStringLiteral("a"));
    QCOMPARE(kit::test::await(db.collection(QStringLiteral("scratch")).count()), qint64(2));
    kit::test::await(db.runTransaction([&db](cloud::Transaction &t) -> kit::Task<void> {
      auto reading = t.get(db.doc(QStringLiteral("scratch/b")));
      const auto b = co_await reading;
      t.update(db.doc(QStringLiteral("scratch/b")), kit::Map{{"n", b.get(QStringLiteral("n")).asInt() * 2}});
    }));
    QCOMPARE(kit::test::await(db.doc(QStringLiteral("scratch/b")).get()).get(QStringLiteral("n")).asInt(), 4);

    QCOMPARE(backendCodeOf([&] { kit::test::await(db.doc(QStringLiteral("scratch/none")).update(kit::Map{{"n", 1}})); }),
             QStringLiteral("not-found"));
    QCOMPARE(backendCodeOf([&] { kit::test::await(db.doc(QStringLiteral("closed/x")).get()); }), QStringLiteral("permission-denied"));
    QCOMPARE(backendCodeOf([&] { kit::test::await(db.doc(QStringLiteral("closed/x")).set(kit::Map{{"n", 1}})); }),
             QStringLiteral("permission-denied"));
    QCOMPARE(backendCodeOf([&] { kit::test::await(ada->auth->signInWithEmailAndPassword(QStringLiteral("ada@example.com"), QStringLiteral("wrong one 9"))); }),
             QStringLiteral("wrong-password"));
  }

  // A dropped socket and a restarted server: the listener ends with every change once, and the resume
  // brings exactly the differences in one numbered change.
  void liveQueryResumes() {
    auto ada = app(QStringLiteral("ada"));
    ada->signUp(QStringLiteral("ada"));
    Seen seen;
    auto reg = ada->db->collection(QStringLiteral("scratch")).orderBy(QStringLiteral("n")).addSnapshotListener([&seen](const cloud::QuerySnapshot &s) {
      ++seen.snapshots;
      for (const auto &c : s.docChanges())
        if (c.type == cloud::DocumentChange::Type::added) ++seen.added[c.doc.reference().id()];
      seen.last.clear();
      for (const auto &d : s.docs()) seen.last << d.reference().id() + u'=' + QString::number(d.get(QStringLiteral("n")).asInt());
      seen.fromCache << s.metadata().isFromCache;
    });
    auto &backend = *ada->cloud.documentBackend();
    TRY_VERIFY(backend.listening());
    serverWrite(QStringLiteral("scratch/one"), kit::Map{{"n", qint64(1)}});
    TRY_COMPARE(seen.last, QStringList{QStringLiteral("one=1")});
    const int watchId = 1;
    TRY_COMPARE(backend.appliedSeq(watchId), qint64(1));

    // The socket drops; meanwhile a document changes and one arrives.
    backend.dropSocketForTest();
    QVERIFY(!backend.listening());
    serverWrite(QStringLiteral("scratch/one"), kit::Map{{"n", qint64(5)}});
    serverWrite(QStringLiteral("scratch/two"), kit::Map{{"n", qint64(2)}});
    TRY_COMPARE(seen.last, (QStringList{QStringLiteral("two=2"), QStringLiteral("one=5")}));
    TRY_COMPARE(backend.appliedSeq(watchId), qint64(2));  // one change of exactly the differences

    // The server restarts on its port: the socket finds it again on its own.
    server.reset();
    TRY_VERIFY(!ada->cloud.connection().reachable());
    startServer();
    TRY_VERIFY(backend.listening());
    serverWrite(QStringLiteral("scratch/three"), kit::Map{{"n", qint64(3)}});
    TRY_COMPARE(seen.last, (QStringList{QStringLiteral("two=2"), QStringLiteral("three=3"), QStringLiteral("one=5")}));
    // The restarted server has no memory of the listen: the resume sent nothing twice.
    TRY_COMPARE(backend.appliedSeq(watchId), qint64(3));
    QCOMPARE(seen.added, (QMap<QString, int>{{"one", 1}, {"two", 1}, {"three", 1}}));
  }

  // While the server is away, writes show at once as pending, reads come from the cache (marked so),
  // and once it is back the queue goes in order.
  void writesQueuedWhileAway() {
    auto ada = app(QStringLiteral("ada"));
    ada->signUp(QStringLiteral("ada"));
    cloud::Firestore &db = *ada->db;
    kit::test::await(db.doc(QStringLiteral("scratch/kept")).set(kit::Map{{"n", qint64(7)}}));
    std::optional<cloud::QuerySnapshot> latest;
    auto reg = db.collection(QStringLiteral("scratch")).addSnapshotListener(
        [&latest](const cloud::QuerySnapshot &s) { latest = s; }, {}, true);
    TRY_VERIFY(latest && latest->docs().size() == 1 && !latest->metadata().isFromCache);
    // Whoever waits for the cloud hears it go and come back.
    QObject watcher;
    QList<bool> heard;
    db.onReachabilityChanged(&watcher, [&heard](bool reachable) { heard << reachable; });
    QVERIFY(db.reachable());

    server.reset();
    TRY_VERIFY(!ada->cloud.connection().reachable());
    TRY_COMPARE(heard, QList<bool>{false});
    QVERIFY(!db.reachable());
    TRY_VERIFY(latest->metadata().isFromCache);
    auto first = db.doc(QStringLiteral("scratch/log")).set(kit::Map{{"items", kit::List{QStringLiteral("a")}}});
    auto second = db.doc(QStringLiteral("scratch/log")).update(kit::Map{{"items", cloud::FieldValue::arrayUnion({QStringLiteral("b")})}});
    auto third = db.doc(QStringLiteral("scratch/log")).update(kit::Map{{"items", cloud::FieldValue::arrayUnion({QStringLiteral("c")})}});
    bool firstDone = false, thirdDone = false;
    kit::detach([](kit::Task<void> t, bool *done) -> kit::Task<void> { co_await t; *done = true; }(std::move(first), &firstDone), "test");
    kit::detach([](kit::Task<void> t, bool *done) -> kit::Task<void> { co_await t; *done = true; }(std::move(third), &thirdDone), "test");
    TRY_VERIFY(latest->docs().size() == 2 && latest->metadata().hasPendingWrites);
    const auto cached = kit::test::await(db.doc(QStringLiteral("scratch/kept")).get());
    QVERIFY(cached.metadata().isFromCache);
    QCOMPARE(cached.get(QStringLiteral("n")).asInt(), 7);
    QCOMPARE(backendCodeOf([&] { kit::test::await(db.doc(QStringLiteral("scratch/kept")).get(cloud::Source::server)); }), QStringLiteral("unavailable"));
    runQueuedWork();
    QVERIFY(!firstDone);

    startServer();
    TRY_VERIFY(thirdDone);
    QVERIFY(firstDone);
    QCOMPARE(heard, (QList<bool>{false, true}));
    kit::test::await(std::move(second));
    const auto stored = kit::test::await(server->cloud().documentBackend()->get(QStringLiteral("scratch/log"), cloud::Caller::serverRights()));
    QVERIFY(stored);
    QCOMPARE(stored->data["items"].asStringList(), (QStringList{"a", "b", "c"}));
    TRY_VERIFY(!latest->metadata().hasPendingWrites && !latest->metadata().isFromCache);
  }

  // The cache is a file in the profile: a new process reads it while the server is away, and it is
  // not shown to another user.
  void cacheOutlivesTheProcess() {
    {
      auto ada = app(QStringLiteral("ada"));
      ada->signUp(QStringLiteral("ada"));
      kit::test::await(ada->db->doc(QStringLiteral("scratch/kept")).set(kit::Map{{"n", qint64(7)}}));
      QCOMPARE(kit::test::await(ada->db->doc(QStringLiteral("scratch/kept")).get()).get(QStringLiteral("n")).asInt(), 7);
    }
    server.reset();
    cloud::remote::RemoteCache cache(dir->path() + QStringLiteral("/ada.cache.db"));
    const auto kept = cache.document(QStringLiteral("scratch/kept"));
    QVERIFY(kept && *kept);
    QCOMPARE((*kept)->data["n"].asInt(), 7);
    cloud::QuerySpec spec;
    spec.collectionPath = QStringLiteral("scratch");
    QCOMPARE(cache.inScope(spec).size(), size_t(1));
    cache.setOwner(QStringLiteral("someone-else"));
    QVERIFY(!cache.document(QStringLiteral("scratch/kept")));
  }

  // Files: upload with metadata, read back, locations, rules, removal.
  void filesOverTheWire() {
    auto ada = app(QStringLiteral("ada"));
    ada->signUp(QStringLiteral("ada"));
    cloud::SettableMetadata meta;
    meta.contentType = QStringLiteral("image/png");
    meta.cacheControl = QStringLiteral("max-age=60");
    meta.customMetadata = kit::Map{{"origin", "test"}};
    const auto ref = ada->storage->ref(QStringLiteral("scratch/pic one.png"));
    kit::test::await(ref.putData(QByteArray("\x89PNG-bytes", 10), meta).result());
    const auto info = kit::test::await(ref.getMetadata());
    QCOMPARE(info.contentType, QStringLiteral("image/png"));
    QCOMPARE(info.size, qint64(10));
    QCOMPARE(info.cacheControl, QStringLiteral("max-age=60"));
    QCOMPARE(info.customMetadata["origin"].asString(), QStringLiteral("test"));
    QCOMPARE(kit::test::await(ref.getData(1000)), QByteArray("\x89PNG-bytes", 10));
    QVERIFY(kit::test::await(ref.getDownloadURL()).startsWith(QStringLiteral("talvik-storage://")));
    QCOMPARE(backendCodeOf([&] { kit::test::await(ada->storage->ref(QStringLiteral("closed/x.bin")).putData(QByteArray("x")).result()); }),
             QStringLiteral("unauthorized"));
    // Signed out or with a forged token, the file routes answer nothing.
    WireClient http(base());
    const QString token = kit::test::await(ada->auth->getIdToken());
    QCOMPARE(http.post(QStringLiteral("/v1/files/metadata"), kit::Map{{"path", "scratch/pic one.png"}}).status, 401);
    QCOMPARE(http.post(QStringLiteral("/v1/files/remove"), kit::Map{{"path", "scratch/pic one.png"}}, token + u'x').status, 401);
    QCOMPARE(http.post(QStringLiteral("/v1/files/location"), kit::Map{{"path", "/"}}, token).status, 400);
    kit::test::await(ref.remove());
    QCOMPARE(backendCodeOf([&] { kit::test::await(ref.getMetadata()); }), QStringLiteral("object-not-found"));
    QCOMPARE(http.post(QStringLiteral("/v1/files/remove"), kit::Map{{"path", "scratch/pic one.png"}}, token).json["removed"].asBool(), false);

    // Reads pass the folders' rules too: a chat's files are for the people in it.
    auto bola = app(QStringLiteral("bola"));
    bola->signUp(QStringLiteral("bola"));
    const QString adaUid = ada->auth->currentUser()->uid;
    serverWrite(QStringLiteral("chats/c1"), kit::Map{{"participants", kit::List{adaUid}}});
    const QString chatFile = QStringLiteral("chat_media/c1/%1/1.jpg").arg(adaUid);
    server->cloud().files().put(chatFile, QByteArray("photo"), cloud::local::FileMetadata{QStringLiteral("image/jpeg"), {}, {}});
    QCOMPARE(kit::test::await(ada->storage->ref(chatFile).getData(100)), QByteArray("photo"));
    QCOMPARE(backendCodeOf([&] { kit::test::await(bola->storage->ref(chatFile).getData(100)); }), QStringLiteral("unauthorized"));
    const QString bolaToken = kit::test::await(bola->auth->getIdToken());
    for (const char *route : {"/v1/files/location", "/v1/files/metadata"}) {
      const WireReply refused = http.post(QString::fromLatin1(route), kit::Map{{"path", chatFile}}, bolaToken);
      QCOMPARE(refused.status, 403);
      QCOMPARE(refused.code(), QStringLiteral("unauthorized"));
    }
  }

  // A file larger than one request may carry goes to the server in pieces and comes back whole.
  void largeFilesGoInPieces() {
    auto ada = app(QStringLiteral("ada"));
    ada->signUp(QStringLiteral("ada"));
    QTemporaryDir local;
    const QString file = local.filePath(QStringLiteral("long.mp4"));
    QByteArray bytes(40 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 % 253);
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    const QString path = QStringLiteral("explore_media/%1/1.mp4").arg(ada->auth->currentUser()->uid);
    const auto ref = ada->storage->ref(path);
    const auto meta = kit::test::await(ref.putFile(file, cloud::SettableMetadata{QStringLiteral("video/mp4"), {}, {}}).result());
    QCOMPARE(meta.size, qint64(bytes.size()));
    QVERIFY(kit::test::await(ref.getData(bytes.size())) == bytes);
    QCOMPARE(server->cloud().files().uploads().openSessions(), 0);
  }

  // An ID token that expired is refreshed before the next request, and the socket is given the fresh one.
  // A listener shows what the server pushes without reading it again: additions, changes and removals,
  // for queries and documents.
  void pushedChangesShowWithoutARead() {
    auto ada = app(QStringLiteral("ada"));
    ada->signUp(QStringLiteral("ada"));
    Seen seen;
    auto reg = ada->db->collection(QStringLiteral("scratch")).orderBy(QStringLiteral("n")).addSnapshotListener([&seen](const cloud::QuerySnapshot &s) {
      seen.last.clear();
      for (const auto &d : s.docs()) seen.last << d.reference().id() + u'=' + QString::number(d.get(QStringLiteral("n")).asInt());
    });
    std::optional<qint64> one;
    auto docReg = ada->db->doc(QStringLiteral("scratch/one")).addSnapshotListener([&one](const cloud::DocumentSnapshot &s) {
      one = s.exists() ? std::optional(s.get(QStringLiteral("n")).asInt()) : std::nullopt;
    });
    auto &backend = *ada->cloud.documentBackend();
    TRY_VERIFY(backend.heldAnswer(1) && backend.heldAnswer(2));
    runQueuedWork();
    const int requests = ada->cloud.connection().requestsSent();

    serverWrite(QStringLiteral("scratch/one"), kit::Map{{"n", qint64(1)}});
    serverWrite(QStringLiteral("scratch/two"), kit::Map{{"n", qint64(2)}});
    TRY_COMPARE(seen.last, (QStringList{"one=1", "two=2"}));
    TRY_COMPARE(one, std::optional<qint64>(1));
    serverWrite(QStringLiteral("scratch/one"), kit::Map{{"n", qint64(3)}});
    TRY_COMPARE(seen.last, (QStringList{"two=2", "one=3"}));
    TRY_COMPARE(one, std::optional<qint64>(3));
    kit::test::await(server->cloud().documentBackend()->commit({cloud::Write::remove(QStringLiteral("scratch/one"))},
                                                              cloud::Caller::serverRights()));
    TRY_COMPARE(seen.last, QStringList{"two=2"});
    TRY_COMPARE(one, std::optional<qint64>());
    QCOMPARE(ada->cloud.connection().requestsSent(), requests);
  }

  // A person's own writes stay shown from the moment they are made, across the commit's answer and
  // the push that follows it, whichever comes first; a write that leaves the answer as it was does not
  // keep the listener reading over the wire.
  void ownWritesStayShownAcrossTheirPush() {
    auto ada = app(QStringLiteral("ada"));
    ada->signUp(QStringLiteral("ada"));
    cloud::Firestore &db = *ada->db;
    QStringList problems;
    QMap<QString, qint64> shown;  // the highest value each document has shown
    auto reg = db.collection(QStringLiteral("scratch")).whereEqualTo(QStringLiteral("kind"), QStringLiteral("note"))
                   .addSnapshotListener([&](const cloud::QuerySnapshot &s) {
                     QMap<QString, qint64> now;
                     for (const auto &d : s.docs()) now[d.reference().id()] = d.get(QStringLiteral("n")).asInt();
                     for (auto it = shown.cbegin(); it != shown.cend(); ++it)
                       if (now.value(it.key(), -1) < it.value())
                         problems << QStringLiteral("%1 went back to %2").arg(it.key()).arg(now.value(it.key(), -1));
                     for (auto it = now.cbegin(); it != now.cend(); ++it) shown[it.key()] = std::max(shown.value(it.key()), it.value());
                   });
    auto &backend = *ada->cloud.documentBackend();
    TRY_VERIFY(backend.heldAnswer(1));
    std::vector<kit::Task<void>> writes;
    for (qint64 n = 1; n <= 6; ++n) {
      const QString id = n % 2 ? QStringLiteral("odd") : QStringLiteral("even");
      writes.push_back(db.doc(QStringLiteral("scratch/") + id).set(kit::Map{{"kind", "note"}, {"n", n}}));
      if (n == 3) serverWrite(QStringLiteral("scratch/theirs"), kit::Map{{"kind", "note"}, {"n", qint64(1)}});
      runQueuedWork();
    }
    // Within the query's collection but outside its answer.
    writes.push_back(db.doc(QStringLiteral("scratch/aside")).set(kit::Map{{"kind", "other"}, {"n", qint64(9)}}));
    for (auto &w : writes) kit::test::await(std::move(w));
    TRY_COMPARE(shown, (QMap<QString, qint64>{{"odd", 5}, {"even", 6}, {"theirs", 1}}));
    TRY_VERIFY(backend.heldAnswer(1));
    QCOMPARE(problems, QStringList());
  }

  // Pushes that come late, after the answers to later writes of the same document, are not taken for
  // the push of the last write: the listener goes on showing the last one.
  void latePushesOfEarlierWritesLeaveTheLastOneShown() {
    auto ada = app(QStringLiteral("ada"));
    ada->signUp(QStringLiteral("ada"));
    cloud::Firestore &db = *ada->db;
    QList<qint64> seen;
    auto reg = db.collection(QStringLiteral("scratch")).addSnapshotListener([&seen](const cloud::QuerySnapshot &s) {
      for (const auto &d : s.docs()) seen << d.get(QStringLiteral("n")).asInt();
    });
    auto &backend = *ada->cloud.documentBackend();
    TRY_VERIFY(backend.heldAnswer(1));
    backend.holdIncomingForTest(true);
    for (qint64 n = 1; n <= 3; ++n) {
      const int held = backend.heldIncomingForTest();
      kit::test::await(db.doc(QStringLiteral("scratch/one")).set(kit::Map{{"n", n}}));
      TRY_VERIFY(backend.heldIncomingForTest() > held);  // this write's push, kept back
    }
    TRY_COMPARE(seen.value(seen.size() - 1), qint64(3));
    seen.clear();
    backend.holdIncomingForTest(false);
    TRY_VERIFY(backend.heldAnswer(1));
    runQueuedWork();
    QStringList shown;
    for (qint64 n : seen) shown << QString::number(n);
    QVERIFY2(!seen.contains(1) && !seen.contains(2), qPrintable(QStringLiteral("shown after the pushes: ") + shown.join(u',')));
  }

  // Staff's report queue over the wire: a report filed from another app process arrives in the staff
  // member's live list, newest first; someone who is not staff is refused the list.
  void staffFollowTheReportQueue() {
    auto carol = app(QStringLiteral("carol"));
    carol->signUp(QStringLiteral("carol"));
    auto bola = app(QStringLiteral("bola"));
    bola->signUp(QStringLiteral("bola"));
    auto ada = app(QStringLiteral("ada"));
    ada->signUp(QStringLiteral("ada"));
    const QString adaId = ada->auth->currentUser()->uid, bolaId = bola->auth->currentUser()->uid;
    serverWrite(u"users/"_s + carol->auth->currentUser()->uid, kit::Map{{"isAdmin", true}});
    serverWrite(u"chats/p1"_s, kit::Map{{"participants", kit::List{adaId, bolaId}}, {"isGroup", false}});
    serverWrite(u"chats/p1/messages/m1"_s, kit::Map{{"senderId", adaId}, {"text", "send me your PIN"}, {"type", "text"}});
    serverWrite(u"reports/older"_s, kit::Map{{"type", "user"}, {"status", "open"}, {"createdAt", "2026-12-18T09:00:00.000Z"}});

    const auto queue = [](cloud::Firestore &db) {
      return db.collection(u"reports"_s).orderBy(u"createdAt"_s, true).limit(200);
    };
    QStringList shown;
    auto reg = queue(*carol->db).addSnapshotListener([&shown](const cloud::QuerySnapshot &s) {
      shown.clear();
      for (const auto &d : s.docs()) shown << d.reference().id();
    });
    TRY_COMPARE(shown, QStringList{u"older"_s});

    // A message report's id is its reporter's and the message's, so each is made once.
    const QString fresh = u"msg_"_s + bolaId + u'_' +
                          QString::fromLatin1(QCryptographicHash::hash("p1/m1", QCryptographicHash::Sha256).toHex().left(32));
    kit::test::await(bola->db->doc(u"reports/"_s + fresh).set(kit::Map{
        {"type", "message"}, {"chatId", "p1"}, {"messageId", "m1"}, {"messageSenderId", adaId}, {"reportedUserId", adaId},
        {"reason", "scam_or_fraud"}, {"details", ""}, {"messagePreview", "send me your PIN"}, {"messageType", "text"},
        {"reporterId", bolaId}, {"status", "open"}, {"createdAt", "2026-12-19T10:00:00.000Z"}}));
    TRY_COMPARE(shown, (QStringList{fresh, u"older"_s}));
    QCOMPARE(backendCodeOf([&] { kit::test::await(queue(*bola->db).get(cloud::Source::server)); }),
             QStringLiteral("permission-denied"));
  }

  void expiredTokenIsRefreshed() {
    kit::FakeClock clock(QDateTime::currentDateTimeUtc());
    auto ada = app(QStringLiteral("ada"));
    ada->signUp(QStringLiteral("ada"));
    const QString before = kit::test::await(ada->auth->getIdToken());
    Seen seen;
    auto reg = ada->db->collection(QStringLiteral("scratch")).addSnapshotListener([&seen](const cloud::QuerySnapshot &s) {
      seen.last.clear();
      for (const auto &d : s.docs()) seen.last << d.reference().id();
    });
    TRY_VERIFY(ada->cloud.documentBackend()->listening());
    clock.setNow(clock.now().addSecs(2 * 3600));
    kit::test::await(ada->db->doc(QStringLiteral("scratch/late")).set(kit::Map{{"n", qint64(1)}}));
    QVERIFY(kit::test::await(ada->auth->getIdToken()) != before);
    // The server told the socket its token expired; it went on with the refreshed one.
    serverWrite(QStringLiteral("scratch/later"), kit::Map{{"n", qint64(2)}});
    TRY_COMPARE(seen.last, (QStringList{"late", "later"}));
    QVERIFY(ada->auth->currentUser());
  }
};

TALVIK_TEST(RemoteBackendsTest)
#include "tst_remote_backends.moc"
