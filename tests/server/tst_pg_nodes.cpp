// Several talvik-cloud programs serving one cloud from one PostgreSQL database, called over HTTP as
// outside clients call them: money moved at once through three nodes balances, a trigger-maintained
// counter stays exact, the triggers a killed node owed run once on another node, and a live listen on
// one node follows what is written through another.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <set>

#include <sodium.h>

#include "cloud/backend/write.h"
#include "cloud/firestore/field_value.h"
#include "cloud/local/accounts/accounts.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/pg/pg_connection.h"
#include "cloud/local/store/database.h"
#include "cloud/local/store/pg_store_engine.h"
#include "cloud/local/store/server_transaction.h"
#include "cloud/local/store/store.h"
#include "cloud/remote/wire_codec.h"
#include "support/pg_cluster.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "tests/server/server_client.h"

using namespace talvik::test;

namespace {

class PgProgramNode {
 public:
  bool start(const QString &folder, const QString &database, QStringList extra = {}) {
    QStringList arguments{"--folder", folder, "--database", database, "--port", "0", "--io-threads", "2"};
    arguments << extra;
    process.start(QStringLiteral(TALVIK_CLOUD_PROGRAM), arguments);
    if (!process.waitForStarted(10000)) return false;
    QByteArray out;
    const bool started = waitUntil([&] {
      out += process.readAllStandardOutput();
      return out.contains('\n') || process.state() == QProcess::NotRunning;
    }, 60000);
    if (!started || !out.startsWith("listening ")) return false;
    base = QString::fromUtf8(out.mid(10).trimmed());
    return true;
  }
  void kill() {
    ::kill(pid_t(process.processId()), SIGKILL);
    process.waitForFinished(10000);
  }
  ~PgProgramNode() {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(20000)) kill();
  }
  QProcess process;
  QString base;
};

struct NodeCall {
  QString base, path;
  kit::Map body;
  QString token;
};

// Sends every call at once (a few connections per node, as many clients would) and waits for all.
std::vector<WireReply> pgNodesCallTogether(const std::vector<NodeCall> &calls) {
  QNetworkAccessManager nam;
  std::vector<QNetworkReply *> replies;
  for (const NodeCall &c : calls) {
    QNetworkRequest request(QUrl(c.base + c.path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!c.token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + c.token.toUtf8());
    replies.push_back(nam.post(request, kit::json::encode(c.body)));
  }
  if (!waitUntil([&] {
        for (QNetworkReply *r : replies)
          if (!r->isFinished()) return false;
        return true;
      }, 120000))
    qWarning("some calls were not answered");
  std::vector<WireReply> out(calls.size());
  for (size_t i = 0; i < replies.size(); ++i) {
    if (replies[i]->isFinished()) {
      out[i].status = replies[i]->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      const QByteArray bytes = replies[i]->readAll();
      if (!bytes.isEmpty()) out[i].json = kit::json::decode(bytes);
    }
    replies[i]->deleteLater();
  }
  return out;
}

struct NodePerson {
  QString uid, token;
};


QString pgNodesChatPath(const NodePerson &a, const NodePerson &b) {
  return QStringLiteral("chats/") + (a.uid < b.uid ? a.uid + u'_' + b.uid : b.uid + u'_' + a.uid);
}

kit::Map pgNodesCommitBody(const cloud::Write &w) { return kit::Map{{"writes", kit::List{cloud::wire::encodeWrite(w)}}}; }

kit::Map pgNodesMessage(const NodePerson &sender, int i) {
  return kit::Map{{"senderId", sender.uid}, {"text", QStringLiteral("message %1").arg(i)}, {"type", "text"},
                  {"timestamp", cloud::FieldValue::serverTimestamp()}};
}

// Someone's unread count in a chat, as the database holds it.
qint64 pgNodesUnread(cloud::local::Store &store, const QString &chatPath, const QString &uid) {
  const auto chat = store.get(chatPath, cloud::local::Caller::serverRights());
  return chat ? chat->data.value("unreadCounts").asMap().value(uid).asInt() : -1;
}

qint64 pgNodesCount(const QString &database, const char *sql, const QString &param = {}) {
  auto pg = cloud::local::pg::Connection::open(database);
  return param.isEmpty() ? pg->exec(sql).integer(0, 0) : pg->exec(sql, {param}).integer(0, 0);
}

}  // namespace

class PgNodesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> folder;
  QString database;
  std::vector<std::unique_ptr<PgProgramNode>> nodes;
  std::unique_ptr<cloud::local::Database> scratch;
  std::unique_ptr<cloud::local::Store> admin;  // the test's own server-rights view of the database
  std::unique_ptr<cloud::local::Accounts> accounts;

  // People in the nodes' accounts, with a light password hash (the programs hash at full cost), and
  // their ID tokens, which every node accepts.
  NodePerson signUp(const QString &name) {
    if (!accounts) {
      cloud::local::Accounts::Options o;
      o.opsLimit = crypto_pwhash_OPSLIMIT_MIN;
      o.memLimit = crypto_pwhash_MEMLIMIT_MIN;
      accounts = cloud::local::Accounts::openDatabase(database, o);
    }
    const auto r = accounts->signUp(name + QStringLiteral("@example.com"), QStringLiteral("correct horse 9"));
    return {r.user.uid, r.idToken};
  }

  // `firstNodeSettings`: libpq settings that node 0's address carries beside the others'.
  bool startNodes(int n, const QStringList &extra = {}, const QString &firstNodeSettings = {}) {
    database = pg_cluster::freshDatabase();
    if (database.isEmpty()) return false;
    folder = std::make_unique<QTemporaryDir>();
    for (int i = 0; i < n; ++i) {
      QString address = database;
      if (i == 0 && !firstNodeSettings.isEmpty()) address += (address.contains(u'?') ? u'&' : u'?') + firstNodeSettings;
      nodes.push_back(std::make_unique<PgProgramNode>());
      if (!nodes.back()->start(folder->path(), address, extra)) return false;
    }
    scratch = cloud::local::Database::openInMemory();
    admin = std::make_unique<cloud::local::Store>(*scratch, std::make_unique<cloud::local::PgStoreEngine>(database));
    return true;
  }

  // Ada writes `count` messages to Bola through the nodes in turn; the answers' statuses.
  std::vector<WireReply> writeMessages(const NodePerson &ada, const QString &chatPath, int from, int count,
                                       const std::vector<int> &through) {
    std::vector<NodeCall> calls;
    for (int i = from; i < from + count; ++i) {
      const QString path = chatPath + QStringLiteral("/messages/m%1").arg(i, 5, 10, QLatin1Char('0'));
      calls.push_back({nodes[size_t(through[size_t(i) % through.size()])]->base, QStringLiteral("/v1/documents/commit"),
                       pgNodesCommitBody(cloud::Write::set(path, pgNodesMessage(ada, i))), ada.token});
    }
    return pgNodesCallTogether(calls);
  }

 private slots:
  void cleanup() {
    accounts.reset();
    admin.reset();
    scratch.reset();
    nodes.clear();
    folder.reset();
  }

  // 1,000 messages written over three nodes at once: Bola's unread count, which a trigger keeps by
  // increments, is exact, and no writer heard of a conflict.
  void unreadCountExactOverNodes() {
    QVERIFY(startNodes(3));
    const NodePerson ada = signUp(QStringLiteral("ada")), bola = signUp(QStringLiteral("bola"));
    const QString chatPath = pgNodesChatPath(ada, bola);
    WireClient http(nodes[2]->base);
    QCOMPARE(http.post(QStringLiteral("/v1/documents/commit"),
                       pgNodesCommitBody(cloud::Write::set(chatPath, kit::Map{{"participants", kit::List{ada.uid, bola.uid}},
                                                                       {"createdBy", ada.uid}, {"isGroup", false}})),
                       ada.token).status,
             200);
    constexpr int total = 1000, wave = 200;
    for (int from = 0; from < total; from += wave) {
      const std::vector<WireReply> answers = writeMessages(ada, chatPath, from, wave, {0, 1, 2});
      for (const WireReply &r : answers) QVERIFY2(r.status == 200, qPrintable(kit::json::encodeToString(r.json)));
    }
    QTRY_COMPARE_WITH_TIMEOUT(pgNodesUnread(*admin, chatPath, bola.uid), qint64(total), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(pgNodesCount(database, "SELECT count(*) FROM store_trigger_runs"), qint64(0), 10000);
    QCOMPARE(pgNodesUnread(*admin, chatPath, bola.uid), qint64(total));
    QCOMPARE(pgNodesUnread(*admin, chatPath, ada.uid), qint64(0));
  }

  // A node killed right after commits whose triggers it owes: another node runs them, so the post's like
  // count matches the likes stored (also those committed without an answer), and none is left owed.
  void triggersOfAKilledNodeRunOnceElsewhere() {
    // Node 0's connections go by a name of their own, so that the test sees them go, and look for their
    // client now and again even while they wait for a lock, so that none outlives the node.
    const QString killedNode = QStringLiteral("talvik-killed-node");
    QVERIFY(startNodes(2, {"--trigger-lease", "1"},
                       QStringLiteral("application_name=%1&options=-c%20client_connection_check_interval%3D50").arg(killedNode)));
    constexpr int sent = 400;
    std::vector<NodePerson> people;
    for (int i = 0; i < sent; ++i) people.push_back(signUp(QStringLiteral("fan%1").arg(i)));
    const QString postPath = QStringLiteral("feedPosts/p1");
    admin->commit({cloud::local::Write::set(postPath, kit::Map{{"authorId", people[0].uid}, {"text", "hello"}, {"active", true}})},
                  cloud::local::Caller::serverRights());
    // Likes through node 0, which is killed while they come in: some committed and answered, some
    // committed without an answer, some never committed; their triggers partly owed.
    QNetworkAccessManager nam;
    std::vector<QNetworkReply *> replies;
    QStringList paths;
    for (int i = 0; i < sent; ++i) {
      QNetworkRequest request(QUrl(nodes[0]->base + QStringLiteral("/v1/documents/commit")));
      request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
      request.setRawHeader("Authorization", "Bearer " + people[size_t(i)].token.toUtf8());
      const QString path = postPath + QStringLiteral("/likes/") + people[size_t(i)].uid;
      paths << path;
      replies.push_back(nam.post(request, kit::json::encode(pgNodesCommitBody(cloud::Write::set(path, kit::Map{{"createdAt", "2026-12-20T05:00:00Z"}})))));
    }
    const auto answered = [&] {
      int n = 0;
      for (QNetworkReply *r : replies)
        n += r->isFinished() && r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
      return n;
    };
    // Killed while it owes triggers. A node runs them at once, so they are held back first: the test holds
    // the post's row, which every run writes (the like count), and no run can end on any node.
    const auto owed = [&] { return pgNodesCount(database, "SELECT count(*) FROM store_trigger_runs"); };
    QVERIFY(waitUntil([&] { return answered() >= sent / 3; }, 60000));
    auto holder = cloud::local::pg::Connection::open(database);
    holder->exec("BEGIN");
    QCOMPARE(holder->exec("SELECT 1 FROM store_documents WHERE path = $1 FOR UPDATE", {postPath}).rows(), 1);
    QVERIFY(waitUntil([&] { return owed() > 0; }, 60000));
    const auto killedNodesConnections = [&] {
      return pgNodesCount(database, "SELECT count(*) FROM pg_stat_activity WHERE application_name = $1", killedNode);
    };
    QVERIFY(killedNodesConnections() > 0);
    nodes[0]->kill();
    const qint64 owedAtDeath = owed();
    // The row is let go once every connection of the dead node has gone, the one waiting for it too: what
    // it owed is then the other node's to run, and nothing of the dead node's commits after.
    QVERIFY(waitUntil([&] { return killedNodesConnections() == 0; }, 30000));
    holder->exec("ROLLBACK");
    QVERIFY(waitUntil([&] { return std::all_of(replies.begin(), replies.end(), [](QNetworkReply *r) { return r->isFinished(); }); }));
    const int answeredOk = answered();
    QStringList acknowledged;
    for (size_t i = 0; i < replies.size(); ++i)
      if (replies[i]->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) acknowledged << paths[qsizetype(i)];
    for (QNetworkReply *r : replies) r->deleteLater();
    const qint64 stored = pgNodesCount(database, "SELECT count(*) FROM store_documents WHERE parent = $1", postPath + "/likes");
    QVERIFY(stored >= answeredOk);
    // Every commit the dead node answered is in the database.
    auto pg = cloud::local::pg::Connection::open(database);
    QCOMPARE(pg->exec("SELECT count(*) FROM store_documents WHERE path = ANY($1)", {cloud::local::pg::Param::texts(acknowledged)}).integer(0, 0),
             qint64(acknowledged.size()));
    // The node died owing triggers: the rest of this test is the takeover.
    QVERIFY2(owedAtDeath > 0, "the node ran all its triggers before it died");
    const auto likes = [&] {
      const auto post = admin->get(postPath, cloud::local::Caller::serverRights());
      return post ? post->data.value("likeCount").asInt(-1) : qint64(-1);
    };
    QTRY_COMPARE_WITH_TIMEOUT(likes(), stored, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(pgNodesCount(database, "SELECT count(*) FROM store_trigger_runs"), qint64(0), 10000);
    QTest::qWait(2500);  // past two leases: nothing runs again
    QCOMPARE(likes(), stored);
  }

  // Ada's chat list and conversation on one node while the other node carries her writes and many more of
  // chats she is not in (which her node passes over by what their commits' words say of them): she gets
  // every change of hers in order and a chat she is added to through the other node, nothing of the
  // others' chats, a listen resumed on her node after more of both gets exactly what differs, and a
  // group she is added to and taken out of comes and goes.
  void listensOnOneNodeFollowWritesThroughAnother() {
    QVERIFY(startNodes(2));
    const NodePerson ada = signUp(QStringLiteral("ada")), bola = signUp(QStringLiteral("bola")), carl = signUp(QStringLiteral("carl")),
                     dan = signUp(QStringLiteral("dan"));
    WireClient far(nodes[1]->base);
    const auto commit = [&](const NodePerson &who, const kit::List &writes) {
      return far.post(QStringLiteral("/v1/documents/commit"), kit::Map{{"writes", writes}}, who.token).status;
    };
    const auto chat = [](const NodePerson &a, const NodePerson &b) {
      return cloud::wire::encodeWrite(cloud::Write::set(pgNodesChatPath(a, b), kit::Map{{"participants", kit::List{a.uid, b.uid}},
                                                                                      {"createdBy", a.uid}, {"isGroup", false}}));
    };
    // A message and its chat's summary, as the app sends them.
    const auto say = [&](const NodePerson &from, const QString &chatPath, int i) {
      return kit::List{cloud::wire::encodeWrite(
                           cloud::Write::set(chatPath + QStringLiteral("/messages/m%1").arg(i, 5, 10, QLatin1Char('0')), pgNodesMessage(from, i))),
                       cloud::wire::encodeWrite(cloud::Write::update(chatPath, kit::Map{{"lastMessage", QStringLiteral("message %1").arg(i)}}))};
    };
    const QString ours = pgNodesChatPath(ada, bola), theirs = pgNodesChatPath(carl, dan), added = pgNodesChatPath(dan, ada);
    QCOMPARE(commit(carl, {chat(carl, dan)}), 200);
    QCOMPARE(commit(ada, {chat(ada, bola)}), 200);

    cloud::QuerySpec list;
    list.collectionPath = QStringLiteral("chats");
    list.filters.push_back(cloud::Filter::where(QStringLiteral("participants"), cloud::FilterOp::ArrayContains, ada.uid));
    cloud::QuerySpec conversation;
    conversation.collectionPath = ours + QStringLiteral("/messages");
    // What each listen holds (path to update time), its last push's number, the chats' summaries in the
    // order pushed and the messages in the order they first came.
    struct Seen {
      std::map<QString, kit::Value> held;
      qint64 seq = 0;
      QStringList order;
      bool synced = false;
    };
    std::map<qint64, Seen> seen;
    WireListener listener;
    const auto take = [&](const kit::Value &m) {
      Seen &s = seen[m["id"].asInt()];
      if (m["type"].asString() == u"synced") s.synced = true;
      if (m["type"].asString() != u"change") return;
      s.seq = m["seq"].asInt();
      for (const kit::Value &d : m["docs"].asList()) {
        const QString path = d["path"].asString();
        if (m["id"].asInt() == 2 && !s.held.count(path)) s.order << path;
        if (m["id"].asInt() == 1) s.order << path + u' ' + cloud::wire::decodeDocument(d).data.value("lastMessage").asString();
        s.held[path] = d["updateTime"];
      }
      for (const kit::Value &r : m["removed"].asList()) s.held.erase(r.asString());
    };
    const auto open = [&](const kit::Map &resumeList) {
      QVERIFY(listener.open(nodes[0]->base));
      listener.send(kit::Map{{"type", "auth"}, {"token", ada.token}});
      QCOMPARE(listener.next()["type"].asString(), QStringLiteral("authOk"));
      kit::Map first{{"type", "listen"}, {"id", 1}, {"target", kit::Map{{"query", cloud::wire::encodeQuery(list)}}}};
      if (!resumeList.isEmpty()) first.insert(QStringLiteral("resume"), resumeList);
      listener.send(first);
      listener.send(kit::Map{{"type", "listen"}, {"id", 2}, {"target", kit::Map{{"query", cloud::wire::encodeQuery(conversation)}}}});
    };
    const auto until = [&](const std::function<bool()> &done) {
      return waitUntil([&] {
        while (!listener.inbox.empty()) {
          take(listener.inbox.front());
          listener.inbox.pop_front();
        }
        return done();
      }, 30000);
    };
    open({});
    QVERIFY(until([&] { return seen[1].synced && seen[2].synced; }));
    QCOMPARE(int(seen[1].held.size()), 1);
    QVERIFY(seen[1].held.count(ours));

    // Her messages and the others' in turn, through the other node; halfway, Dan starts a chat with her
    // and Carl one with Bola.
    constexpr int messages = 40;
    for (int i = 0; i < messages; ++i) {
      QCOMPARE(commit(carl, say(carl, theirs, i)), 200);
      QCOMPARE(commit(ada, say(ada, ours, i)), 200);
      if (i == messages / 2) {
        QCOMPARE(commit(dan, {chat(dan, ada)}), 200);
        QCOMPARE(commit(carl, {chat(carl, bola)}), 200);
      }
    }
    const QString lastSummary = ours + QStringLiteral(" message %1").arg(messages - 1);
    QVERIFY(until([&] { return int(seen[2].held.size()) == messages && seen[1].order.contains(lastSummary) && seen[1].held.count(added); }));
    QStringList expected;
    for (int i = 0; i < messages; ++i) expected << ours + QStringLiteral("/messages/m%1").arg(i, 5, 10, QLatin1Char('0'));
    QCOMPARE(seen[2].order, expected);
    // The summaries came in the order written, the last one last.
    QStringList summaries;
    for (const QString &entry : std::as_const(seen[1].order))
      if (entry.startsWith(ours + u' ') && entry.size() > ours.size() + 1) summaries << entry;
    QVERIFY(!summaries.isEmpty());
    QCOMPARE(summaries.last(), lastSummary);
    for (qsizetype i = 1; i < summaries.size(); ++i)
      QVERIFY2(summaries[i - 1].section(u' ', -1).toInt() < summaries[i].section(u' ', -1).toInt(), qPrintable(summaries.join(u',')));
    QCOMPARE(int(seen[1].held.size()), 2);

    // Away, while both chats of hers change once more and the others' many times: resumed, her list gets
    // exactly those two, under the next number.
    const std::map<QString, kit::Value> held = seen[1].held;
    const qint64 lastSeq = seen[1].seq;
    listener.drop();
    seen.clear();
    QCOMPARE(commit(ada, say(ada, ours, messages)), 200);
    for (int i = messages; i < messages + 20; ++i) QCOMPARE(commit(carl, say(carl, theirs, i)), 200);
    QCOMPARE(commit(dan, say(dan, added, 0)), 200);
    QCOMPARE(commit(carl, say(carl, pgNodesChatPath(carl, bola), 0)), 200);
    kit::List have;
    for (const auto &[path, time] : held) have.push_back(kit::List{path, time});
    open(kit::Map{{"seq", lastSeq}, {"have", have}});
    QVERIFY(until([&] { return seen[1].synced && seen[2].synced; }));
    QCOMPARE(seen[1].seq, lastSeq + 1);
    QStringList changed;
    for (const QString &entry : std::as_const(seen[1].order)) changed << entry.section(u' ', 0, 0);
    changed.sort();
    QStringList both{ours, added};
    both.sort();
    QCOMPARE(changed, both);
    QCOMPARE(int(seen[1].held.size()), 2);

    // Carl's group, through the other node: he adds her, and it enters her list; he takes her out
    // again, and it leaves (a chat her list holds, though it no longer names her).
    const QString group = QStringLiteral("chats/carls-group");
    const auto members = [](const QList<NodePerson> &people) {
      kit::List out;
      for (const NodePerson &p : people) out.push_back(p.uid);
      return out;
    };
    QCOMPARE(commit(carl, {cloud::wire::encodeWrite(cloud::Write::set(group, kit::Map{{"participants", members({carl, dan})},
                                                                               {"admins", members({carl})}, {"createdBy", carl.uid},
                                                                               {"isGroup", true}, {"groupName", "Carl's"}}))}),
             200);
    QCOMPARE(commit(carl, {cloud::wire::encodeWrite(cloud::Write::update(group, kit::Map{{"participants", members({carl, dan, ada})}}))}), 200);
    QVERIFY(until([&] { return seen[1].held.count(group) > 0; }));
    QCOMPARE(commit(carl, {cloud::wire::encodeWrite(cloud::Write::update(group, kit::Map{{"participants", members({carl, dan})}}))}), 200);
    QVERIFY(until([&] { return seen[1].held.count(group) == 0; }));
    QCOMPARE(int(seen[1].held.size()), 2);
  }

  // 100 wallets paying each other at once through three nodes: the ledger balances to the kobo, no
  // transfer is applied twice, and a transfer sent again with its key to another node answers as the
  // first time.
  void transfersOverThreeNodesBalance() {
    QVERIFY(startNodes(3, {"--test-rails"}));
    constexpr int wallets = 100;
    constexpr qint64 fundedKobo = 500'000;
    std::vector<NodePerson> people;
    for (int i = 0; i < wallets; ++i) people.push_back(signUp(QStringLiteral("p%1").arg(i)));
    std::vector<NodeCall> funding;
    for (int i = 0; i < wallets; ++i) {
      WireClient http(nodes[size_t(i % 3)]->base);
      const QString number = http.getPath(QStringLiteral("/api/wallet/virtual-account"), people[size_t(i)].token).json["accountNumber"].asString();
      QCOMPARE(number.size(), 10);
      funding.push_back({nodes[size_t(i % 3)]->base, QStringLiteral("/rails/bank/send"),
                         kit::Map{{"accountNumber", number}, {"amount", fundedKobo / 100}}, {}});
    }
    for (const WireReply &r : pgNodesCallTogether(funding)) QCOMPARE(r.status, 200);
    const auto balanceOf = [&](const QString &uid) {
      const auto w = admin->get(QStringLiteral("wallets/") + uid, cloud::local::Caller::serverRights());
      return w ? w->data.value("balanceKobo").asInt() : 0;
    };
    qint64 before = 0;
    for (const NodePerson &p : people) before += balanceOf(p.uid);
    QCOMPARE(before, wallets * fundedKobo);

    // Two rounds: everyone pays someone else at once, each with a PIN check of their own.
    auto *rng = QRandomGenerator::global();
    std::vector<NodeCall> transfers;
    qint64 sent = 0;
    for (int round = 0; round < 2; ++round) {
      std::vector<NodeCall> calls;
      for (int i = 0; i < wallets; ++i) {
        const QString pin = cloud::local::runServerTransaction(*admin, [&](cloud::local::ServerTransaction &tx) {
          return cloud::local::wallet::issuePinToken(tx, people[size_t(i)].uid);
        });
        const int to = (i + 1 + int(rng->bounded(wallets - 1))) % wallets;
        const qint64 naira = 1 + rng->bounded(900);
        sent += naira * 100;
        calls.push_back({nodes[size_t((i + round) % 3)]->base, QStringLiteral("/api/wallet/transfer"),
                         kit::Map{{"recipientUid", people[size_t(to)].uid}, {"amount", naira}, {"pinToken", pin},
                                  {"pinClient", "2"}, {"idempotencyKey", QStringLiteral("pg-nodes-transfer-%1-%2").arg(round).arg(i)}},
                         people[size_t(i)].token});
      }
      const std::vector<WireReply> answers = pgNodesCallTogether(calls);
      for (size_t i = 0; i < answers.size(); ++i) {
        QVERIFY2(answers[i].status == 200, qPrintable(kit::json::encodeToString(answers[i].json)));
        calls[i].body.insert(QStringLiteral("reference"), answers[i].json["reference"]);
        transfers.push_back(calls[i]);
      }
    }
    // Retries of the first twenty on the next node: the first answer, and no money moves.
    std::vector<NodeCall> retries;
    for (int i = 0; i < 20; ++i) {
      NodeCall again = transfers[size_t(i)];
      again.body.remove(QStringLiteral("reference"));
      again.base = nodes[size_t((i + 1) % 3)]->base;
      retries.push_back(again);
    }
    const std::vector<WireReply> retried = pgNodesCallTogether(retries);
    for (int i = 0; i < 20; ++i) {
      QCOMPARE(retried[size_t(i)].status, 200);
      QCOMPARE(retried[size_t(i)].json["reference"].asString(), transfers[size_t(i)].body.value("reference").asString());
    }
    // Each transfer once in the journal, and the books agree to the kobo.
    std::set<QString> answered;
    for (const NodeCall &t : transfers) answered.insert(t.body.value("reference").asString());
    QCOMPARE(int(answered.size()), 2 * wallets);
    cloud::QuerySpec journal;
    journal.collectionPath = QStringLiteral("ledgerEntries");
    journal.filters.push_back(cloud::Filter::where(QStringLiteral("kind"), cloud::FilterOp::Equal, kit::Value("wallet_transfer")));
    std::multiset<QString> journalled;
    for (const auto &d : admin->query(journal, cloud::local::Caller::serverRights())) journalled.insert(d.data.value("reference").asString());
    QCOMPARE(journalled, (std::multiset<QString>(answered.begin(), answered.end())));
    const cloud::local::wallet::LedgerAudit audit = cloud::local::wallet::auditLedger(*admin);
    QCOMPARE(audit.imbalanceKobo, qint64(0));
    QCOMPARE(audit.postingSumKobo, qint64(0));
    QCOMPARE(audit.negativeWallets, qint64(0));
    const auto fees = admin->get(QStringLiteral("ledgerAccounts/") + cloud::local::wallet::fees, cloud::local::Caller::serverRights());
    const qint64 feeKobo = fees ? fees->data.value("balanceKobo").asInt() : 0;
    QCOMPARE(audit.walletTotalKobo + feeKobo, before);
    qint64 after = 0;
    for (const NodePerson &p : people) after += balanceOf(p.uid);
    QCOMPARE(after, audit.walletTotalKobo);
    Q_UNUSED(sent);
  }
};

TALVIK_TEST(PgNodesTest)
#include "tst_pg_nodes.moc"
