// A cloud served by several nodes: the app given every address moves to the next node when its node
// goes away, its live queries resume there, and its queued writes are applied once, also a write the
// dead node applied without answering.
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

#include "cloud/auth/auth.h"
#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore.h"
#include "cloud/remote/remote_cloud.h"
#include "cloud/remote/wire_codec.h"
#include "kit/clock.h"
#include "kit/secure_store.h"
#include "kit/platform.h"
#include "server/cloud_server.h"
#include "server/wire_routes.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "tests/server/server_client.h"

using namespace talvik::test;
using cloud::server::CloudServer;

namespace {

CloudServer::Options nodeOptions(const QString &folder, quint16 port) {
  CloudServer::Options o;
  o.folder = folder;
  o.port = port;
  o.accounts.opsLimit = crypto_pwhash_OPSLIMIT_MIN;
  o.accounts.memLimit = crypto_pwhash_MEMLIMIT_MIN;
  return o;
}

quint16 freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

QUrl nodeUrl(quint16 port) { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)); }

struct NodeApp {
  NodeApp(const QList<QUrl> &nodes, const QString &cacheFile) : cloud(nodes, cacheFile) {
    auth = std::make_unique<cloud::Auth>(cloud.accountsBackend(), secrets);
    cloud.connection().setTokenProvider(auth->idTokenProvider());
    kit::test::await(auth->ready());
    db = std::make_unique<cloud::Firestore>(cloud.documentBackend(), auth->uidProvider());
  }
  void signUp(const QString &name) {
    kit::test::await(auth->createUserWithEmailAndPassword(name + QStringLiteral("@example.com"), QStringLiteral("correct horse 9")));
    cloud.documentBackend()->credentialsChanged(auth->currentUser()->uid);
  }
  kit::MemorySecureStore secrets;
  cloud::remote::RemoteCloud cloud;
  std::unique_ptr<cloud::Auth> auth;
  std::unique_ptr<cloud::Firestore> db;
};

// A node in front of a real one that passes everything on until it is told to die with the next
// answer: that answer is never delivered, as when a node fails after its commit but before replying.
// Or until it is told to go silent: it then passes nothing on either way and closes nothing.
class DyingNode {
 public:
  explicit DyingNode(quint16 target) : target(target) {
    listener.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&listener, &QTcpServer::newConnection, &listener, [this] {
      while (QTcpSocket *client = listener.nextPendingConnection()) {
        auto *upstream = new QTcpSocket(client);
        upstream->connectToHost(QHostAddress::LocalHost, this->target);
        QObject::connect(client, &QTcpSocket::readyRead, upstream, [this, client, upstream] {
          if (silent) client->readAll();
          else if (upstream->state() == QAbstractSocket::ConnectedState) upstream->write(client->readAll());
        });
        QObject::connect(upstream, &QTcpSocket::connected, client, [client, upstream] { upstream->write(client->readAll()); });
        QObject::connect(upstream, &QTcpSocket::readyRead, client, [this, client, upstream] {
          if (dieOnAnswer) return die();
          if (silent) upstream->readAll();
          else client->write(upstream->readAll());
        });
        QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        clients.push_back(client);
      }
    });
  }
  quint16 port() const { return listener.serverPort(); }
  bool dieOnAnswer = false;
  bool dead = false;
  bool silent = false;

 private:
  void die() {
    dead = true;
    listener.close();
    for (const QPointer<QTcpSocket> &c : clients)
      if (c) c->abort();
  }
  quint16 target;
  QTcpServer listener;
  std::vector<QPointer<QTcpSocket>> clients;
};

}  // namespace

class CloudFailoverTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir;
  QString folder() const { return dir->path() + QStringLiteral("/cloud"); }
  std::unique_ptr<CloudServer> startNode(quint16 port) {
    auto node = std::make_unique<CloudServer>(nodeOptions(folder(), port));
    node->start();
    node->cloud().store().rules().allow(QStringLiteral("scratch/{id}"), [](const cloud::local::AccessRequest &r) { return !r.uid.isEmpty(); });
    return node;
  }
  std::unique_ptr<NodeApp> app(const QList<QUrl> &nodes, const QString &name) {
    return std::make_unique<NodeApp>(nodes, dir->path() + u'/' + name + QStringLiteral(".cache.db"));
  }
  static kit::Map stored(CloudServer &node, const QString &path) {
    const auto doc = kit::test::await(node.cloud().documentBackend()->get(path, cloud::Caller::serverRights()));
    return doc ? doc->data : kit::Map{};
  }

 private slots:
  void init() { dir = std::make_unique<QTemporaryDir>(); }
  void cleanup() { dir.reset(); }

  void addressLists_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("taken");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("one") << QStringList{"app", "--cloud-url", "http://127.0.0.1:1"} << "http://127.0.0.1:1" << QStringList{"app"};
    QTest::newRow("repeated") << QStringList{"app", "--cloud-url", "http://127.0.0.1:1", "x", "--cloud-url=http://127.0.0.1:2"}
                              << "http://127.0.0.1:1,http://127.0.0.1:2" << QStringList{"app", "x"};
    QTest::newRow("a list") << QStringList{"--cloud-url", " http://127.0.0.1:1 , ,http://127.0.0.1:2"}
                            << "http://127.0.0.1:1,http://127.0.0.1:2" << QStringList{};
    QTest::newRow("none") << QStringList{"app", "talvik://chat/1"} << "" << QStringList{"app", "talvik://chat/1"};
  }
  // Several nodes come as repeated options or a comma-separated list; one address stays one.
  void addressLists() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, taken);
    QFETCH(QStringList, left);
    QCOMPARE(kit::takeCloudUrlArgument(arguments), taken);
    QCOMPARE(arguments, left);
    QStringList nodes;
    for (const QUrl &node : cloud::remote::RemoteCloud::nodesOf(taken)) nodes << node.toString();
    QCOMPARE(nodes.join(u','), taken);
  }

  // Node 1 goes away mid-session; writes made while no node answers wait, and once node 2 serves the
  // same cloud the client signs in there with the tokens it holds, its live query resumes without
  // emptying or doubling, each queued write lands once, and another client's write through node 2
  // shows in it.
  void carriesOnThroughTheNextNode() {
    const quint16 port1 = freePort(), port2 = freePort();
    const QList<QUrl> nodes{nodeUrl(port1), nodeUrl(port2)};
    auto node1 = startNode(port1);
    auto ada = app(nodes, QStringLiteral("ada"));
    ada->signUp(QStringLiteral("ada"));
    cloud::Firestore &db = *ada->db;
    kit::test::await(db.doc(QStringLiteral("scratch/counter")).set(kit::Map{{"n", qint64(0)}, {"items", kit::List{}}}));

    QMap<QString, int> added;
    QStringList last;
    int emptied = 0;
    auto reg = db.collection(QStringLiteral("scratch")).addSnapshotListener([&](const cloud::QuerySnapshot &s) {
      for (const auto &c : s.docChanges())
        if (c.type == cloud::DocumentChange::Type::added) ++added[c.doc.reference().id()];
      if (s.docs().empty() && !last.isEmpty()) ++emptied;
      last.clear();
      for (const auto &d : s.docs()) last << d.reference().id();
    });
    auto &backend = *ada->cloud.documentBackend();
    TRY_VERIFY(backend.listening());
    TRY_COMPARE(last, QStringList{"counter"});

    node1.reset();
    TRY_VERIFY(!ada->cloud.connection().reachable());
    std::vector<kit::Task<void>> writes;
    for (int i = 0; i < 3; ++i) {
      writes.push_back(db.doc(QStringLiteral("scratch/counter"))
                           .update(kit::Map{{"n", cloud::FieldValue::increment(qint64(1))},
                                            {"items", cloud::FieldValue::arrayUnion({QString::number(i)})}}));
    }
    writes.push_back(db.doc(QStringLiteral("scratch/note")).set(kit::Map{{"text", "while away"}}));
    TRY_COMPARE(last, (QStringList{"counter", "note"}));  // shown at once, as pending

    auto node2 = startNode(port2);
    for (auto &w : writes) kit::test::await(std::move(w));
    QCOMPARE(ada->cloud.connection().base(), nodes[1]);
    TRY_VERIFY(backend.listening());
    const kit::Map counter = stored(*node2, QStringLiteral("scratch/counter"));
    QCOMPARE(counter["n"].asInt(), 3);
    QCOMPARE(counter["items"].asStringList(), (QStringList{"0", "1", "2"}));

    // Another client, through node 2 alone.
    auto bola = app({nodes[1]}, QStringLiteral("bola"));
    bola->signUp(QStringLiteral("bola"));
    kit::test::await(bola->db->doc(QStringLiteral("scratch/theirs")).set(kit::Map{{"text", "hello"}}));
    TRY_COMPARE(last, (QStringList{"counter", "note", "theirs"}));
    QCOMPARE(added, (QMap<QString, int>{{"counter", 1}, {"note", 1}, {"theirs", 1}}));
    QCOMPARE(emptied, 0);
    // The session went on: no new sign-in was asked of the person.
    QVERIFY(ada->auth->currentUser());
  }

  // The node commits and dies before its answer leaves: the client sends the commit again to the next
  // node, which knows it by its id and does not apply it a second time.
  void aCommitTheDeadNodeAppliedIsNotAppliedAgain() {
    const quint16 port2 = freePort();
    auto real = startNode(port2);
    DyingNode node1(port2);
    const QList<QUrl> nodes{nodeUrl(node1.port()), nodeUrl(port2)};
    auto ada = app(nodes, QStringLiteral("ada"));
    ada->signUp(QStringLiteral("ada"));
    QCOMPARE(ada->cloud.connection().base(), nodes[0]);
    TRY_VERIFY(ada->cloud.documentBackend()->listening());
    kit::test::await(ada->db->doc(QStringLiteral("scratch/counter")).set(kit::Map{{"n", qint64(0)}}));

    node1.dieOnAnswer = true;
    kit::test::await(ada->db->doc(QStringLiteral("scratch/counter")).update(kit::Map{{"n", cloud::FieldValue::increment(qint64(1))}}));
    QVERIFY(node1.dead);
    QCOMPARE(ada->cloud.connection().base(), nodes[1]);
    QCOMPARE(stored(*real, QStringLiteral("scratch/counter"))["n"].asInt(), 1);
  }

  // The socket has moved on when a request still on its way to the old node fails: that failure says
  // nothing of the node in use, and a commit made after it goes through at once instead of waiting
  // for a reconnection that will never come.
  void aLateFailureOfALeftNodeKeepsTheCurrentOneInReach() {
    const quint16 port2 = freePort();
    auto real = startNode(port2);
    auto node1 = std::make_unique<DyingNode>(port2);
    const QUrl oldNode = nodeUrl(node1->port());
    const QList<QUrl> nodes{oldNode, nodeUrl(port2)};
    auto ada = app(nodes, QStringLiteral("ada"));
    ada->signUp(QStringLiteral("ada"));
    auto &backend = *ada->cloud.documentBackend();
    TRY_VERIFY(backend.listening());
    node1.reset();
    TRY_COMPARE(ada->cloud.connection().base(), nodes[1]);
    TRY_VERIFY(backend.listening());
    TRY_VERIFY(ada->cloud.connection().reachable());

    bool unreachable = false;
    try {
      QUrl late = oldNode;
      late.setPath(QStringLiteral("/v1/documents/get"));
      kit::test::await(ada->cloud.connection().send("POST", late, "{}", {}));
    } catch (const cloud::remote::Unreachable &) {
      unreachable = true;
    }
    QVERIFY(unreachable);
    QVERIFY(ada->cloud.connection().reachable());
    kit::test::await(ada->db->doc(QStringLiteral("scratch/after")).set(kit::Map{{"n", qint64(1)}}));
    QCOMPARE(stored(*real, QStringLiteral("scratch/after"))["n"].asInt(), 1);
  }

  // A node that stops answering without closing anything: the live query's pings go unanswered, and
  // within a few seconds (long before a request would time out) the socket is on the next node, its
  // live query going on there.
  void aSilentNodeIsLeftWithinSeconds() {
    kit::FakeClock clock(QDateTime::currentDateTimeUtc());
    const quint16 port2 = freePort();
    auto real = startNode(port2);
    DyingNode node1(port2);
    const QList<QUrl> nodes{nodeUrl(node1.port()), nodeUrl(port2)};
    auto ada = app(nodes, QStringLiteral("ada"));
    ada->signUp(QStringLiteral("ada"));
    QStringList last;
    auto reg = ada->db->collection(QStringLiteral("scratch")).addSnapshotListener([&](const cloud::QuerySnapshot &s) {
      last.clear();
      for (const auto &d : s.docs()) last << d.reference().id();
    });
    auto &backend = *ada->cloud.documentBackend();
    TRY_VERIFY(backend.listening());
    QCOMPARE(ada->cloud.connection().base(), nodes[0]);
    // Pings answered go on without a word.
    for (int i = 0; i < 20; ++i) {
      clock.advance(250);
      QTest::qWait(5);
    }
    QCOMPARE(ada->cloud.connection().base(), nodes[0]);

    node1.silent = true;
    int waitedMs = 0;
    for (; ada->cloud.connection().base() == nodes[0] && waitedMs < 15000; waitedMs += 250) {
      clock.advance(250);
      QTest::qWait(5);
    }
    QVERIFY2(waitedMs <= 2 * cloud::remote::RemoteDocumentBackend::pingIntervalMs + 250, qPrintable(QString::number(waitedMs)));
    TRY_VERIFY(backend.listening());
    kit::test::await(real->cloud().documentBackend()->commit({cloud::Write::set(QStringLiteral("scratch/there"), kit::Map{})},
                                                             cloud::Caller::serverRights()));
    TRY_COMPARE(last, QStringList{"there"});
  }

  // The commit id as an outside client sends it: a second try is answered without being applied, an id
  // is its caller's alone, a malformed one is refused, and the records are the server's to read.
  void commitIdsOnTheWire() {
    auto node = startNode(0);
    WireClient http(nodeUrl(node->port()).toString());
    const auto signUp = [&](const char *email) {
      return http.post(QStringLiteral("/v1/auth/signUp"), kit::Map{{"email", email}, {"password", "correct horse 9"}});
    };
    const WireReply ada = signUp("ada@example.com"), bola = signUp("bola@example.com");
    const QString adaToken = ada.json["idToken"].asString(), bolaToken = bola.json["idToken"].asString();
    const auto bump = [&](const QString &token, const kit::Value &id) {
      kit::Map body{{"writes", kit::List{kit::Map{{"kind", "update"},
                                                  {"path", "scratch/counter"},
                                                  {"data", kit::Map{{"n", kit::Map{{"$increment", kit::Map{{"$int", "1"}}}}}}}}}}};
      if (!id.isNull()) body.insert(QStringLiteral("commitId"), id);
      return http.post(QStringLiteral("/v1/documents/commit"), body, token);
    };
    QCOMPARE(http.post(QStringLiteral("/v1/documents/commit"),
                       kit::Map{{"writes", kit::List{kit::Map{{"kind", "set"}, {"path", "scratch/counter"}, {"data", kit::Map{{"n", kit::Map{{"$int", "0"}}}}}}}}},
                       adaToken).status, 200);
    QCOMPARE(bump(adaToken, QStringLiteral("c-1")).status, 200);
    QCOMPARE(bump(adaToken, QStringLiteral("c-1")).status, 200);
    QCOMPARE(stored(*node, QStringLiteral("scratch/counter"))["n"].asInt(), 1);
    QCOMPARE(bump(bolaToken, QStringLiteral("c-1")).status, 200);  // another caller's id space
    QCOMPARE(bump(adaToken, kit::Value()).status, 200);             // without an id, as before
    QCOMPARE(bump(adaToken, kit::Value()).status, 200);
    QCOMPARE(stored(*node, QStringLiteral("scratch/counter"))["n"].asInt(), 4);
    for (const kit::Value &bad : {kit::Value(QString()), kit::Value(QStringLiteral("a/b")), kit::Value(QString(65, u'a')), kit::Value(qint64(7))}) {
      const WireReply refused = bump(adaToken, bad);
      QCOMPARE(refused.status, 400);
      QCOMPARE(refused.code(), QStringLiteral("invalid-argument"));
    }
    QCOMPARE(stored(*node, QStringLiteral("scratch/counter"))["n"].asInt(), 4);

    const QString adaUid = ada.json["user"]["uid"].asString();
    const QString record = QStringLiteral("commitIds/%1/ids/c-1").arg(adaUid);
    QCOMPARE(http.post(QStringLiteral("/v1/documents/get"), kit::Map{{"path", record}}, adaToken).status, 403);
    const auto write = [&](const QString &path, const kit::Map &data, const QString &token) {
      return http.post(QStringLiteral("/v1/documents/commit"),
                       kit::Map{{"writes", kit::List{kit::Map{{"kind", "set"}, {"path", path}, {"data", data}}}}}, token).status;
    };
    QCOMPARE(write(record, kit::Map{}, bolaToken), 403);                                      // someone else's
    QCOMPARE(write(QStringLiteral("commitIds/%1/ids/c-2").arg(adaUid), kit::Map{{"x", 1.0}}, adaToken), 403);  // with fields
    QCOMPARE(write(record, kit::Map{}, adaToken), 403);                                       // made again
  }

  // The records go once the window in which a client may send a commit again has passed, also one a
  // client dated far ahead itself; a commit sent again after that is taken as new. Nothing else goes.
  void oldCommitIdsAreSwept() {
    auto node = startNode(0);
    WireClient http(nodeUrl(node->port()).toString());
    const WireReply ada = http.post(QStringLiteral("/v1/auth/signUp"), kit::Map{{"email", "ada@example.com"}, {"password", "correct horse 9"}});
    const QString token = ada.json["idToken"].asString(), uid = ada.json["user"]["uid"].asString();
    const auto commit = [&](const kit::Map &write, const kit::Value &id) {
      kit::Map body{{"writes", kit::List{write}}};
      if (!id.isNull()) body.insert(QStringLiteral("commitId"), id);
      return http.post(QStringLiteral("/v1/documents/commit"), body, token).status;
    };
    const kit::Map bump{{"kind", "update"}, {"path", "scratch/counter"}, {"data", kit::Map{{"n", kit::Map{{"$increment", kit::Map{{"$int", "1"}}}}}}}};
    QCOMPARE(commit(kit::Map{{"kind", "set"}, {"path", "scratch/counter"}, {"data", kit::Map{{"n", kit::Map{{"$int", "0"}}}}}}, kit::Value()), 200);
    QCOMPARE(commit(bump, QStringLiteral("c-1")), 200);
    QCOMPARE(commit(bump, QStringLiteral("c-2")), 200);
    const auto record = [&](const QString &id, const kit::Value &at) {
      return kit::Map{{"kind", "set"}, {"path", QStringLiteral("commitIds/%1/ids/%2").arg(uid, id)}, {"data", kit::Map{{"at", at}}}};
    };
    // A client may write its own records, but only with a time in them.
    QCOMPARE(commit(record(QStringLiteral("ahead"), cloud::wire::encodeValue(kit::Timestamp{4'000'000'000, 0})), kit::Value()), 200);
    QCOMPARE(commit(record(QStringLiteral("text"), QStringLiteral("soon")), kit::Value()), 403);
    QCOMPARE(commit(kit::Map{{"kind", "set"}, {"path", QStringLiteral("commitIds/%1/ids/bare").arg(uid)}, {"data", kit::Map{}}}, kit::Value()), 403);
    // Beside them, a collection of the same id that is not theirs.
    cloud::local::Store &store = node->cloud().store();
    store.commit({cloud::Write::set(QStringLiteral("shelves/s/ids/old"), kit::Map{{"at", kit::Timestamp{1, 0}}})}, cloud::Caller::serverRights());
    const auto present = [&](const QString &path) { return store.get(path, cloud::Caller::serverRights()).has_value(); };

    const QDateTime now = QDateTime::currentDateTimeUtc();
    QCOMPARE(cloud::server::sweepCommitRecords(store, now), 1);  // the one dated ahead
    QVERIFY(present(QStringLiteral("commitIds/%1/ids/c-1").arg(uid)));
    QCOMPARE(cloud::server::sweepCommitRecords(store, now.addSecs(cloud::server::commitRecordKeepSecs - 60)), 0);
    QCOMPARE(commit(bump, QStringLiteral("c-1")), 200);
    QCOMPARE(stored(*node, QStringLiteral("scratch/counter"))["n"].asInt(), 2);  // still known
    QCOMPARE(cloud::server::sweepCommitRecords(store, now.addSecs(cloud::server::commitRecordKeepSecs + 60)), 2);
    QVERIFY(!present(QStringLiteral("commitIds/%1/ids/c-2").arg(uid)));
    QVERIFY(present(QStringLiteral("shelves/s/ids/old")));
    QCOMPARE(commit(bump, QStringLiteral("c-1")), 200);
    QCOMPARE(stored(*node, QStringLiteral("scratch/counter"))["n"].asInt(), 3);
  }
};

TALVIK_TEST(CloudFailoverTest)
#include "tst_cloud_failover.moc"
