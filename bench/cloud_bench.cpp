// Load on talvik-cloud as a program: many clients speaking the wire protocol, each listening to its own
// chat list and one conversation as the app keeps them (with its pings), while some of them send
// messages into conversations whose other member listens; the others stay idle. Measures what the
// server sustains: messages a second accepted and delivered, the time from a commit's send to its
// change reaching the other member, the busiest node's memory and share of a core, and what 1,000 idle
// apps cost. CPU per message is given for the whole server and for each of its threads by name
// (thread_cpu_ms_per_msg[cloud_store] is the store worker's). Every run says how durable its database
// is, the machine's load average, and the share of the machine's CPU time its host gave other guests.
//
//   cloud_bench [--clients N] [--senders N] [--seconds N] [--window N] [--server PATH]
//               [--nodes N --database postgresql://... [--kill-node] [--foreign]] [--pin-cores K]
//
// The client side stays on one thread with raw sockets for the commits, so that the figures are the
// server's. With --nodes the cloud is served by that many talvik-cloud processes on one folder (its
// accounts) and the database (its documents). The two people of pair k speak to nodes k % N and
// (k + 1) % N: the senders spread evenly over the nodes, and with two nodes or more every measured
// message crosses from one node to another. --kill-node kills the first node a third of the way in:
// its apps move on as the app does, and the run says how long until the others carried them all and
// whether any acknowledged write is missing from the database.
//
// --foreign (two nodes) keeps each pair on one node, the first half of the pairs on the first node and
// the rest on the second, and before the usual span measures the first node's own CPU (from /proc) in
// two spans of --seconds: while only the second node's senders write (chats none of the first node's
// apps listens to), foreign_change_us, its CPU a message written elsewhere, over what its idle apps
// cost; and while only its own senders write, local_message_us, its CPU a message it commits and
// delivers. --pin-cores K runs node n on cores nK to nK+K-1 alone (taskset) and the bench on the rest,
// which it leaves to the database too.
//
//   cloud_bench --all [--database postgresql://... | --fast-cluster] [the load options]
//
// runs the load on one node over SQLite, then on one, two and three nodes over PostgreSQL (each on a
// fresh database of that server, or of a throwaway durable cluster of its own when none is given:
// PostgreSQL's own settings over TCP on 127.0.0.1; --fast-cluster takes the tests' cluster instead),
// and prints each run's figures under its name ("pg_2_msgs_per_s") with the gains of more nodes.
//
//   QT_QPA_PLATFORM=offscreen cloud_bench --deliver [--sends N] [--server PATH]
//
// instead times one message's way through the server as people see it: Ada's and Bola's apps, each in a
// process and profile of its own with no shared folder, on a server of their own, the conversation open
// on both sides. deliver_ms is the median time from Ada's send in the composer to the row painted in
// Bola's conversation (with deliver_min_ms, deliver_max_ms and deliver_count); the load run's
// deliver_median_ms and deliver_p99_ms are the wire clients' figures, without the apps.

#include <thread>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QEventLoop>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include "cloud/firestore/field_value.h"
#include "cloud/local/local_cloud.h"
#include "cloud/local/pg/pg_connection.h"
#include "cloud/remote/wire_codec.h"
#include "kit/clock.h"
#include "kit/json.h"
#include "engine/platform_dispatcher.h"
#include "support/bench_report.h"
#include "support/chat_peer.h"
#include "support/cloud_testbed.h"
#include "support/pg_cluster.h"

using namespace cloud;

namespace {

struct Person {
  QString uid, idToken, chatId;
};

QString chatIdOf(int pair) { return QStringLiteral("c%1").arg(pair, 4, 10, QLatin1Char('0')); }
QString nameOf(int i) { return QStringLiteral("Person %1").arg(i); }

// Accounts, profiles and one private chat per pair of people, written into the folder before the
// server opens it. Tokens are minted with the folder's own signing key: sign-ins over the wire are
// rate limited per address, which a bench from one address would trip at once.
std::vector<Person> prepare(const QString &folder, const QString &database, int clients) {
  local::LocalCloudOptions options;
  options.database = database;
  auto cloud = local::LocalCloud::openFolder(folder, options);
  std::vector<Person> people;
  std::vector<local::Write> writes;
  for (int i = 0; i < clients; ++i) {
    const QString uid = QStringLiteral("user%1").arg(i, 4, 10, QLatin1Char('0'));
    const local::SignInResult r = cloud->accounts().signInWithCustomToken(cloud->accounts().mintCustomToken(uid));
    people.push_back(Person{r.user.uid, r.idToken, chatIdOf(i / 2)});
    writes.push_back(local::Write::set(QStringLiteral("users/") + uid,
                                       {{"displayName", nameOf(i)}, {"username", QStringLiteral("person_%1").arg(i)}}));
  }
  for (int pair = 0; pair * 2 + 1 < clients; ++pair) {
    const QStringList members{people[pair * 2].uid, people[pair * 2 + 1].uid};
    writes.push_back(local::Write::set(QStringLiteral("chats/") + chatIdOf(pair),
                                       {{"participants", kit::Value(members)},
                                        {"lastMessage", ""},
                                        {"lastMessageTime", kit::isoUtc(kit::Clock::nowUtc())},
                                        {"lastMessageSenderId", ""},
                                        {"unreadCount", 0},
                                        {"isGroup", false},
                                        {"groupName", ""},
                                        {"groupDescription", ""},
                                        {"groupImage", ""},
                                        {"createdBy", members[0]},
                                        {"admins", kit::List{}}}));
  }
  for (size_t at = 0; at < writes.size(); at += 400) {
    std::vector<local::Write> batch(writes.begin() + qsizetype(at), writes.begin() + qsizetype(std::min(writes.size(), at + 400)));
    cloud->store().commit(batch, local::Caller::serverRights());
  }
  return people;
}

kit::Map chatListQuery(const QString &uid) {
  QuerySpec q;
  q.collectionPath = QStringLiteral("chats");
  q.filters.push_back(Filter::where(QStringLiteral("participants"), FilterOp::ArrayContains, uid));
  return wire::encodeQuery(q);
}

// The newest messages of a conversation, as the conversation screen follows them.
kit::Map conversationQuery(const QString &chatId) {
  QuerySpec q;
  q.collectionPath = QStringLiteral("chats/%1/messages").arg(chatId);
  q.orderBy.push_back({QStringLiteral("serverTime"), true});
  q.limit = 50;
  return wire::encodeQuery(q);
}

constexpr qint64 chatListListen = 1, conversationListen = 2;

struct Clock {
  QElapsedTimer timer;
  double ms() const { return double(timer.nsecsElapsed()) / 1e6; }
};

// What the senders and the listeners share across the bench's threads: the send time of each message
// not yet seen by its listener, and the delivery times.
struct Tally {
  std::mutex lock;
  std::unordered_map<QString, double> sent;
  std::vector<double> latencies;
  size_t delivered() {
    std::lock_guard<std::mutex> hold(lock);
    return latencies.size();
  }
  bool allSeen() {
    std::lock_guard<std::mutex> hold(lock);
    return sent.empty();
  }
};

// One live-query connection as the app keeps it: auth, its chat list and its conversation, a ping every
// 2 s. With `failover`, a socket that drops moves to the next node of `urls` at once and resumes each
// listen there with the last change number and the versions it holds, as the app does.
class Listener {
 public:
  Listener(const Person &p, QStringList urls, bool measured, bool failover, Tally &tally, const Clock &clock)
      : person(p), urls(std::move(urls)), measured(measured), failover(failover), tally(tally), clock(clock) {
    QObject::connect(&ws, &QWebSocket::connected, [this] {
      send(kit::Map{{"type", "auth"}, {"token", person.idToken}});
      listen(chatListListen, kit::Map{{"query", chatListQuery(person.uid)}});
      listen(conversationListen, kit::Map{{"query", conversationQuery(person.chatId)}});
    });
    QObject::connect(&ws, &QWebSocket::textMessageReceived, [this](const QString &text) { received(text); });
    QObject::connect(&ws, &QWebSocket::disconnected, [this] { dropped(); });
    QObject::connect(&ping, &QTimer::timeout, [this] { ws.ping(); });
    // Spread over the period, so that thousands of idle apps don't ping at the same moment.
    ping.start(2000 - int(qHash(person.uid) % 400));
    ws.open(QUrl(this->urls.front()));
  }
  // Its socket closes as it goes: that is no node going away.
  ~Listener() {
    failover = false;
    stopping = true;
  }
  // Read from the bench's main thread while this listener's thread writes them.
  std::atomic<int> synced = 0;
  std::atomic<bool> closed = false;
  std::atomic<bool> failed = false;
  std::atomic<int> moves = 0;             // times it went on to another node
  std::atomic<double> resyncedAtMs = -1;  // when both listens were synced again after the last move
  QString failure;  // set once, before `failed`

 private:
  struct Held {
    qint64 seq = 0;
    std::map<QString, kit::Value> have;  // path: updateTime as the server gave it
  };
  Person person;
  QStringList urls;
  int at = 0;
  bool measured, failover;
  Tally &tally;
  const Clock &clock;
  QWebSocket ws;
  QTimer ping;
  std::map<qint64, Held> held;
  int syncedHere = 0, tries = 0;
  bool stopping = false;

  void send(const kit::Map &m) { ws.sendTextMessage(kit::json::encodeToString(m)); }

  void listen(qint64 id, const kit::Map &target) {
    kit::Map message{{"type", "listen"}, {"id", id}, {"target", target}};
    const Held &h = held[id];
    if (h.seq > 0) {
      kit::List have;
      for (const auto &[path, time] : h.have) have.push_back(kit::List{path, time});
      message.insert(QStringLiteral("resume"), kit::Map{{"seq", h.seq}, {"have", have}});
    }
    send(message);
  }

  void dropped() {
    if (synced < 2 && !stopping && tries < 5) {
      // Not yet listening (thousands of apps connect at once): again after a moment, as the app does.
      ++tries;
      QTimer::singleShot(200 * tries, &ws, [this] { ws.open(QUrl(urls[at])); });
      return;
    }
    if (!failover || urls.size() < 2) {
      closed = true;
      return;
    }
    syncedHere = 0;
    ++moves;
    at = (at + 1) % int(urls.size());
    QMetaObject::invokeMethod(&ws, [this] { ws.open(QUrl(urls[at])); }, Qt::QueuedConnection);
  }

  void received(const QString &text) {
    // Only the listening member's conversation changes are read in full; the rest is counted (unless
    // the listens are to be resumed elsewhere, which needs their numbers and versions).
    const bool mayMatter = measured || failover || !text.startsWith(QLatin1String("{\"docs\""));
    if (!mayMatter && synced >= 2) return;
    const kit::Value m = kit::json::decode(text);
    const QString type = m["type"].asString();
    if (type == u"synced") {
      if (synced < 2) ++synced;
      if (++syncedHere == 2 && moves > 0) resyncedAtMs = clock.ms();
    } else if (type == u"change") {
      if (failover) {
        Held &h = held[m["id"].asInt()];
        h.seq = m["seq"].asInt();
        for (const kit::Value &d : m["docs"].asList()) h.have[d["path"].asString()] = d["updateTime"];
        for (const kit::Value &r : m["removed"].asList()) h.have.erase(r.asString());
      }
      if (!measured || m["id"].asInt() != conversationListen) return;
      const double now = clock.ms();
      std::lock_guard<std::mutex> hold(tally.lock);
      for (const kit::Value &d : m["docs"].asList()) {
        auto it = tally.sent.find(d["path"].asString());
        if (it == tally.sent.end()) continue;
        tally.latencies.push_back(now - it->second);
        tally.sent.erase(it);
      }
    } else if (type != u"authOk" && !failed) {
      failure = text.left(200);
      failed = true;
    }
  }
};

// A sender: one keep-alive HTTP connection with up to `window` commits in flight (pipelined). With
// `failover`, each commit carries an id of its own, and a connection that drops moves to the next node
// of `ports` at once and sends again, with the same ids, every commit that got no answer, as the app
// does: a commit the dead node applied without answering is not applied twice.
class Sender {
 public:
  Sender(const Person &p, int index, std::vector<quint16> ports, int window, bool failover, Tally &tally, const Clock &clock)
      : person(p), index(index), window(window), failover(failover), ports(std::move(ports)), tally(tally), clock(clock) {
    QObject::connect(&socket, &QTcpSocket::readyRead, [this] { read(); });
    QObject::connect(&socket, &QTcpSocket::connected, [this] {
      // After a move: what got no answer goes again, in its order.
      for (const Outstanding &o : outstanding) socket.write(o.request);
      fill();
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, [this] { dropped(); });
    socket.connectToHost(QStringLiteral("127.0.0.1"), this->ports.front());
  }
  ~Sender() { failover = false; }
  bool running = false;
  qint64 accepted = 0, refused = 0;
  int moves = 0;
  double answeredAfterMoveMs = -1;  // the first answer from the node it moved to
  QString failure;
  std::vector<QString> acknowledged;  // the messages whose commits were answered 200

  void start() {
    running = true;
    fill();
  }
  int inFlight() const { return int(outstanding.size()); }
  int pair() const { return index; }
  bool connected() const { return socket.state() == QAbstractSocket::ConnectedState; }

 private:
  struct Outstanding {
    QString path;
    QByteArray request;
  };
  Person person;
  int index, window;
  bool failover;
  std::vector<quint16> ports;
  size_t at = 0;
  Tally &tally;
  const Clock &clock;
  QTcpSocket socket;
  QByteArray buffer;
  std::deque<Outstanding> outstanding;
  int next = 0;

  void dropped() {
    if (!failover || ports.size() < 2) {
      failure = QStringLiteral("connection closed");
      return;
    }
    ++moves;
    answeredAfterMoveMs = -1;
    buffer.clear();
    at = (at + 1) % ports.size();
    // Queued: the socket is still finishing its disconnection here.
    QMetaObject::invokeMethod(&socket, [this] { socket.connectToHost(QStringLiteral("127.0.0.1"), ports[at]); }, Qt::QueuedConnection);
  }

  void fill() {
    while (running && int(outstanding.size()) < window && connected()) commitOne();
  }

  // As the app sends a text: the message, and the chat's summary for the chat list.
  void commitOne() {
    const QString id = QStringLiteral("s%1m%2").arg(index).arg(next++);
    const QString path = QStringLiteral("chats/%1/messages/%2").arg(person.chatId, id);
    const QString text = QStringLiteral("Message %1 from sender %2").arg(next).arg(index);
    const QDateTime now = kit::Clock::now();
    const kit::Map message{{"senderId", person.uid},
                           {"senderIdentityType", "user"},
                           {"senderDisplayName", nameOf(index * 2)},
                           {"senderBusinessId", ""},
                           {"senderBusinessVerified", false},
                           {"text", text},
                           {"timestamp", kit::isoLocal(now)},
                           {"serverTime", FieldValue::serverTimestamp()},
                           {"type", "text"},
                           {"status", "sent"},
                           {"reactions", kit::Map{}},
                           {"starredBy", kit::Map{}}};
    const kit::Map summary{{"lastMessage", text},
                           {"lastMessageTime", kit::isoUtc(kit::Clock::nowUtc())},
                           {"lastMessageSenderId", person.uid}};
    kit::Map commit{{"writes", kit::List{wire::encodeWrite(Write::set(path, message)),
                                         wire::encodeWrite(Write::update(QStringLiteral("chats/") + person.chatId, summary))}}};
    if (failover) commit.insert(QStringLiteral("commitId"), id);
    const QByteArray body = kit::json::encode(commit);
    QByteArray request = "POST /v1/documents/commit HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                         "Authorization: Bearer " + person.idToken.toUtf8() + "\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\n\r\n" + body;
    {
      std::lock_guard<std::mutex> hold(tally.lock);
      tally.sent[path] = clock.ms();
    }
    socket.write(request);
    outstanding.push_back({path, std::move(request)});
  }

  void read() {
    buffer += socket.readAll();
    for (;;) {
      const qsizetype end = buffer.indexOf("\r\n\r\n");
      if (end < 0) break;
      const QByteArray head = buffer.left(end);
      const qsizetype at = head.toLower().indexOf("content-length:");
      const qsizetype length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
      if (buffer.size() < end + 4 + length) break;
      const bool ok = head.startsWith("HTTP/1.1 200");
      if (!ok && failure.isEmpty()) failure = QString::fromUtf8(head.left(40) + ' ' + buffer.mid(end + 4, qMin(length, 200)));
      buffer.remove(0, end + 4 + length);
      if (outstanding.empty()) continue;
      if (moves > 0 && answeredAfterMoveMs < 0) answeredAfterMoveMs = clock.ms();
      if (ok) {
        ++accepted;
        acknowledged.push_back(outstanding.front().path);
      } else {
        ++refused;
        std::lock_guard<std::mutex> hold(tally.lock);
        tally.sent.erase(outstanding.front().path);
      }
      outstanding.pop_front();
    }
    fill();
  }
};

constexpr int listenThreads = 3, sendThreads = 3;

// Threads with event loops of their own; run() does its work on one of them and waits for it.
class BenchThreads {
 public:
  explicit BenchThreads(int n) {
    for (int i = 0; i < n; ++i) {
      auto t = std::make_unique<QThread>();
      t->start();
      auto context = std::make_unique<QObject>();
      context->moveToThread(t.get());
      threads.push_back(std::move(t));
      contexts.push_back(std::move(context));
    }
  }
  ~BenchThreads() {
    // The contexts hold nothing of their threads' and go once those have ended.
    for (auto &t : threads) {
      t->quit();
      t->wait();
    }
  }
  void run(int i, const std::function<void()> &work) {
    QMetaObject::invokeMethod(contexts[size_t(i)].get(), work, Qt::BlockingQueuedConnection);
  }
  int size() const { return int(threads.size()); }

 private:
  std::vector<std::unique_ptr<QThread>> threads;
  std::vector<std::unique_ptr<QObject>> contexts;
};

// Looks every 20 ms, sleeping in the event loop in between: a loop that only processed what was pending
// would spin a core of the machine being measured.
bool waitFor(const std::function<bool()> &done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  QEventLoop loop;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
  tick.start(20);
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    loop.exec();
  }
  return true;
}

double percentile(std::vector<double> sorted, double p) {
  if (sorted.empty()) return -1;
  std::sort(sorted.begin(), sorted.end());
  return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
}

// User plus system CPU time of a process, in ms: the server's cost per message holds on a busy machine.
double cpuMsOf(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray stat = f.readAll();
  // Fields after the parenthesised name: state is field 3, utime 14, stime 15.
  const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return -1;
  return (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// User plus system CPU time of each thread of a process by thread name, in ms (threads of one name
// summed): which of the server's threads a message costs most.
std::map<QString, double> threadCpuMsOf(qint64 pid) {
  std::map<QString, double> out;
  const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
  for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile f(tasks.filePath(tid + QStringLiteral("/stat")));
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QByteArray stat = f.readAll();
    const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (open < 0 || fields.size() < 13) continue;
    out[QString::fromUtf8(stat.mid(open + 1, close - open - 1))] +=
        (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
  }
  return out;
}

// talvik-cloud on `folder` at a free port of 127.0.0.1; its base URL once it listens, empty when it
// does not start.
QUrl startServer(QProcess &server, const QString &program, const QString &folder, const QString &database = {},
                 int storeWriters = 0, const QString &cores = {}) {
  server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QStringList arguments{"--folder", folder, "--port", "0"};
  if (!database.isEmpty()) arguments << "--database" << database;
  if (!database.isEmpty() && storeWriters > 0) arguments << "--store-writers" << QString::number(storeWriters);
  // taskset runs the node in its own process (exec), so the pid measured is still the node's.
  if (!cores.isEmpty()) server.start(QStringLiteral("taskset"), QStringList{"-c", cores, program} + arguments);
  else server.start(program, arguments);
  QByteArray out;
  if (!server.waitForStarted(10000) || !waitFor([&] {
        out += server.readAllStandardOutput();
        return out.contains('\n') || server.state() == QProcess::NotRunning;
      }, 60000) || !out.startsWith("listening http://")) {
    std::fprintf(stderr, "cloud_bench: the server did not start: %s\n", out.constData());
    return {};
  }
  return QUrl(QString::fromUtf8(out.mid(10).trimmed()));
}

// deliver_ms: the people, their chat and 200 messages are written into the folder before the server
// opens it; the apps sign in over the wire like anyone else.
int deliverRun(const QString &program, int sends) {
  using namespace talvik::bench;
  QTemporaryDir dir;
  QString ada, bola;
  {
    talvik::test::CloudTestbed bed(talvik::test::CloudTestbedOptions{.fakeClock = false, .fileBacked = true, .folder = dir.path()});
    ada = bed.ensureAccount(QStringLiteral("ada"));
    bola = bed.ensureAccount(QStringLiteral("bola"));
    seedChat(bed, ada, bola);
    seedMessages(bed, ada, bola, 200);
  }
  QProcess server;
  const QUrl base = startServer(server, program, dir.path());
  if (base.isEmpty()) return 1;
  QProcessEnvironment environment;
  environment.insert(QStringLiteral("TALVIK_CLOUD_URL"), base.toString());
  Peers peers = startPeers(QString(), environment, ada, bola);
  const std::vector<double> times = timeDeliveries(
      *peers.ada, *peers.bola, sends, [](int i) { return QStringLiteral("send %1").arg(i); },
      [](int i) { return QString::number(i); }, 20000);
  peers.ada->finish();
  peers.bola->finish();
  printDeliveries(times);
  server.terminate();
  server.waitForFinished(20000);
  return int(times.size()) == sends ? 0 : 1;
}

struct LoadOptions {
  QString program, database;
  int nodes = 1, clients = 500, senders = 50, seconds = 10, window = 4;
  int storeWriters = 0;  // each PostgreSQL node's writers; 0: the node's own default
  bool killNode = false, fastCluster = false, foreign = false;
  int pinCores = 0;  // each node's own cores; 0: not pinned
};

// The first of /proc/loadavg: every figure is given with the machine's load beside it.
double loadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  return f.readAll().split(' ').value(0).toDouble();
}

// The machine's CPU time so far as /proc/stat counts it, in ticks: all, stolen (by the host, for other
// guests) and busy (neither idle, waiting on I/O nor stolen). A run's share stolen tells how quiet the
// machine was beside its load average; its busy cores, whether the machine itself was the limit.
struct CpuTicks {
  double all = 0, stolen = 0, busy = 0;
};
CpuTicks cpuTicks() {
  QFile f(QStringLiteral("/proc/stat"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QList<QByteArray> fields = f.readLine().simplified().split(' ');
  CpuTicks t;
  for (qsizetype i = 1; i < fields.size() && i <= 8; ++i) t.all += fields[i].toDouble();
  t.stolen = fields.value(8).toDouble();
  t.busy = t.all - t.stolen - fields.value(4).toDouble() - fields.value(5).toDouble();
  return t;
}

// How durable the documents' database is, as the database itself says: one line for the figures.
QString databaseSettings(const QString &database) {
  if (database.isEmpty())
    return QStringLiteral("sqlite journal_mode=WAL synchronous=NORMAL (an answered commit's log frames are in the OS's "
                          "hands: kept when the process is killed, not when the machine stops)");
  try {
    auto conn = local::pg::Connection::open(database);
    const local::pg::Result r = conn->exec(
        "SELECT current_setting('fsync'), current_setting('synchronous_commit'), current_setting('full_page_writes'), "
        "coalesce(host(inet_server_addr()), 'unix socket'), current_setting('server_version')");
    return QStringLiteral("postgresql %5 fsync=%1 synchronous_commit=%2 full_page_writes=%3 over %4")
        .arg(r.text(0, 0), r.text(0, 1), r.text(0, 2), r.text(0, 3), r.text(0, 4));
  } catch (const std::exception &e) {
    return QStringLiteral("postgresql (settings unreadable: %1)").arg(QString::fromUtf8(e.what()));
  }
}

// How many of `paths` the database holds (-1 when it cannot be read).
qint64 documentsPresent(const QString &database, const QStringList &paths) {
  try {
    auto conn = local::pg::Connection::open(database);
    const local::pg::Result r = conn->exec("SELECT count(*) FROM store_documents WHERE path = ANY($1)", {local::pg::Param::texts(paths)});
    return r.integer(0, 0);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "cloud_bench: cannot read the documents back: %s\n", e.what());
    return -1;
  }
}

// The load run: `nodes` servers on one folder (and database), listeners and senders spread over them.
// Every client listens as the app does; the first `senders` pairs send, the rest stay idle. With
// `killNode`, the first node is killed a third of the way into the measured span, and its apps move on
// to the next node.
int loadRun(const LoadOptions &o) {
  const int clients = o.clients, senders = o.senders, nodes = o.nodes;
  const bool failover = o.killNode;
  const double loadAtStart = loadAverage();
  QTemporaryDir dir;
  std::vector<Person> people;
  try {
    people = prepare(dir.path(), o.database, clients);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "cloud_bench: cannot prepare the cloud: %s\n", e.what());
    return 1;
  }

  std::vector<std::unique_ptr<QProcess>> servers;
  std::vector<quint16> ports;
  const auto stopServers = [&] {
    for (auto &server : servers) server->terminate();
    for (auto &server : servers) server->waitForFinished(20000);
  };
  const int machineCores = int(std::thread::hardware_concurrency());
  if (o.pinCores > 0) {
    // The bench (and the threads it starts from here on) on the cores no node has.
    cpu_set_t rest;
    CPU_ZERO(&rest);
    for (int c = nodes * o.pinCores; c < machineCores; ++c) CPU_SET(c, &rest);
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) sched_setaffinity(pid_t(tid.toInt()), sizeof rest, &rest);
  }
  for (int n = 0; n < nodes; ++n) {
    servers.push_back(std::make_unique<QProcess>());
    const QString cores = o.pinCores > 0 ? QStringLiteral("%1-%2").arg(n * o.pinCores).arg(n * o.pinCores + o.pinCores - 1) : QString();
    const QUrl base = startServer(*servers.back(), o.program, dir.path(), o.database, o.storeWriters, cores);
    if (base.isEmpty()) {
      stopServers();
      return 1;
    }
    ports.push_back(quint16(base.port()));
  }
  // Pair k: its sender (even) on node k % N, its listener (odd) on the next one. Each app is given
  // every node, its own first, then the others in turn, as it moves on when its node goes away.
  // With --foreign each pair keeps to one node: the first half of the pairs on the first node.
  const int pairs = clients / 2;
  const auto nodeOf = [&](int person) {
    if (o.foreign) return size_t(person / 2 < pairs / 2 ? 0 : 1);
    return size_t((person / 2 + person % 2) % nodes);
  };
  // The pair sender k writes into: with --foreign, the first node's and the second's in turn.
  const auto pairOf = [&](int k) { return o.foreign ? (k % 2 == 0 ? k / 2 : pairs / 2 + k / 2) : k; };
  std::vector<bool> sendingPair(size_t(pairs), false);
  for (int k = 0; k < senders; ++k) sendingPair[size_t(pairOf(k))] = true;
  const auto portsOf = [&](int person) {
    std::vector<quint16> out;
    for (int n = 0; n < nodes; ++n) out.push_back(ports[(nodeOf(person) + size_t(n)) % size_t(nodes)]);
    return out;
  };
  const auto wsUrls = [&](int person) {
    QStringList out;
    for (quint16 port : portsOf(person)) out << QStringLiteral("ws://127.0.0.1:%1/v1/listen").arg(port);
    return out;
  };
  const auto alive = [&](size_t n) { return servers[n]->state() == QProcess::Running; };
  // The nodes' CPU (ms) and memory (MB), each node apart; a dead node counts nothing.
  const auto cpuOfNodes = [&] {
    std::vector<double> out;
    for (size_t n = 0; n < servers.size(); ++n) out.push_back(alive(n) ? cpuMsOf(servers[n]->processId()) : -1);
    return out;
  };
  const auto rssOfNodes = [&] {
    std::vector<double> out;
    for (size_t n = 0; n < servers.size(); ++n) out.push_back(alive(n) ? talvik::bench::rssMb(servers[n]->processId()) : -1);
    return out;
  };
  const auto sumOf = [](const std::vector<double> &v) {
    double sum = 0;
    for (double x : v) sum += std::max(0.0, x);
    return sum;
  };
  const std::vector<double> rssBeforeApps = rssOfNodes();

  Clock clock;
  clock.timer.start();
  Tally tally;
  // The listeners are spread over threads of their own, so that reading 500 sockets' pushes does not
  // cap what the bench can see of the server.
  const int threads = std::clamp(listenThreads, 1, clients);
  BenchThreads pool(threads);
  std::vector<std::unique_ptr<Listener>> listeners(static_cast<size_t>(clients));
  for (int t = 0; t < threads; ++t) {
    pool.run(t, [&, t] {
      // Sender k writes into pair k's chat; its partner (odd index) is the measured listener.
      for (int i = t; i < clients; i += threads) {
        const bool measured = i % 2 == 1 && i / 2 < pairs && sendingPair[size_t(i / 2)];
        listeners[size_t(i)] = std::make_unique<Listener>(people[size_t(i)], wsUrls(i), measured, failover, tally, clock);
      }
    });
  }
  const auto dropListeners = [&] {
    for (int t = 0; t < threads; ++t)
      pool.run(t, [&, t] {
        for (int i = t; i < clients; i += threads) listeners[size_t(i)].reset();
      });
  };
  const bool allSynced = waitFor([&] {
    return std::all_of(listeners.begin(), listeners.end(), [](const auto &l) { return l->synced >= 2 || l->failed || l->closed; });
  }, 300000);
  const double syncedAfterMs = clock.ms();
  for (const auto &l : listeners) {
    if (!allSynced || l->failed || l->closed) {
      std::fprintf(stderr, "cloud_bench: a listener did not sync: %s\n", l->failed ? qPrintable(l->failure) : "");
      dropListeners();
      stopServers();
      return 1;
    }
  }

  // Every app connected and listening, nobody sending: what an idle app costs the nodes.
  const int idleMs = 3000;
  const std::vector<double> idleCpuBefore = cpuOfNodes();
  waitFor([] { return false; }, idleMs);
  const std::vector<double> idleCpuAfter = cpuOfNodes();
  const double idleCpuMs = sumOf(idleCpuAfter) - sumOf(idleCpuBefore);
  const double firstNodeIdleMsPerMs = (idleCpuAfter[0] - idleCpuBefore[0]) / idleMs;
  const double idleRssMb = sumOf(rssOfNodes()) - sumOf(rssBeforeApps);

  // The senders too have threads of their own: on the bench's main thread alone they were what
  // capped the rate a fast node could show.
  BenchThreads sendPool(std::clamp(sendThreads, 1, std::max(1, senders)));
  std::vector<std::unique_ptr<Sender>> sending(static_cast<size_t>(senders));
  // Runs `work` on every sender from its own thread (a socket is used only from the thread it lives on).
  const auto eachSender = [&](const std::function<void(Sender &)> &work) {
    for (int t = 0; t < sendPool.size(); ++t)
      sendPool.run(t, [&, t] {
        for (int k = t; k < senders; k += sendPool.size())
          if (sending[size_t(k)]) work(*sending[size_t(k)]);
      });
  };
  const auto allSenders = [&](const std::function<bool(const Sender &)> &test) {
    bool all = true;
    eachSender([&](Sender &s) { all = all && test(s); });
    return all;
  };
  for (int t = 0; t < sendPool.size(); ++t)
    sendPool.run(t, [&, t] {
      for (int k = t; k < senders; k += sendPool.size())
        sending[size_t(k)] =
            std::make_unique<Sender>(people[size_t(pairOf(k) * 2)], pairOf(k), portsOf(pairOf(k) * 2), o.window, failover, tally, clock);
    });
  const auto dropSenders = [&] {
    for (int t = 0; t < sendPool.size(); ++t)
      sendPool.run(t, [&, t] {
        for (int k = t; k < senders; k += sendPool.size()) sending[size_t(k)].reset();
      });
  };
  if (!waitFor([&] { return allSenders([](const Sender &s) { return s.connected(); }); }, 30000)) {
    std::fprintf(stderr, "cloud_bench: a sender could not connect\n");
    dropSenders();
    dropListeners();
    stopServers();
    return 1;
  }
  // --foreign: the first node's CPU while only the other node's senders write, then while only its own do.
  double foreignChangeUs = -1, localMessageUs = -1, foreignSpanStealPct = -1, localSpanStealPct = -1;
  double foreignSpanBusyCores = -1, localSpanBusyCores = -1, foreignPerS = -1, localPerS = -1;
  if (o.foreign) {
    const auto span = [&](int firstNodeSenders, double &perMessageUs, double &stealPct, double &busyCores, double &perS) {
      eachSender([&](Sender &s) {
        if ((s.pair() < pairs / 2) == bool(firstNodeSenders)) s.start();
      });
      waitFor([] { return false; }, 1000);
      qint64 before = 0;
      eachSender([&](Sender &s) { before += s.accepted; });
      const CpuTicks t0 = cpuTicks();
      const double cpu0 = cpuMsOf(servers[0]->processId());
      const double at0 = clock.ms();
      waitFor([] { return false; }, o.seconds * 1000);
      const double cpu1 = cpuMsOf(servers[0]->processId());
      const double ms = clock.ms() - at0;
      const CpuTicks t1 = cpuTicks();
      qint64 after = 0;
      eachSender([&](Sender &s) { after += s.accepted; });
      eachSender([](Sender &s) { s.running = false; });
      waitFor([&] { return allSenders([](const Sender &s) { return s.inFlight() == 0; }); }, 30000);
      const double idleShare = firstNodeIdleMsPerMs * ms;
      const qint64 messages = after - before;
      perMessageUs = messages > 0 ? (cpu1 - cpu0 - idleShare) * 1000 / double(messages) : -1;
      perS = double(messages) * 1000 / ms;
      const double ticks = t1.all - t0.all;
      stealPct = ticks > 0 ? (t1.stolen - t0.stolen) * 100 / ticks : -1;
      busyCores = ticks > 0 ? (t1.busy - t0.busy) / ticks * machineCores : -1;
    };
    span(0, foreignChangeUs, foreignSpanStealPct, foreignSpanBusyCores, foreignPerS);
    span(1, localMessageUs, localSpanStealPct, localSpanBusyCores, localPerS);
  }
  eachSender([](Sender &s) { s.start(); });

  const auto threadsNow = [&] {
    std::map<QString, double> out;
    for (size_t n = 0; n < servers.size(); ++n)
      if (alive(n))
        for (const auto &[name, ms] : threadCpuMsOf(servers[n]->processId())) out[name] += ms;
    return out;
  };

  // A warm-up, then the measured span: what is delivered within it counts.
  const int warmupMs = 2000;
  waitFor([] { return false; }, warmupMs);
  const size_t deliveredBefore = tally.delivered();
  qint64 acceptedBefore = 0, refusedBefore = 0;
  eachSender([&](Sender &s) {
    acceptedBefore += s.accepted;
    refusedBefore += s.refused;
  });
  const double startMs = clock.ms();
  const CpuTicks ticksBefore = cpuTicks();
  const std::vector<double> cpuBefore = cpuOfNodes();
  const std::map<QString, double> threadsBeforeMs = threadsNow();
  std::vector<double> peakRss(servers.size(), 0);
  double killMs = -1;
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout, [&] {
    const std::vector<double> now = rssOfNodes();
    for (size_t n = 0; n < now.size(); ++n) peakRss[n] = std::max(peakRss[n], now[n]);
  });
  sampler.start(500);
  if (o.killNode) {
    waitFor([] { return false; }, o.seconds * 1000 / 3);
    killMs = clock.ms();
    ::kill(pid_t(servers[0]->processId()), SIGKILL);
    servers[0]->waitForFinished(5000);
  }
  waitFor([&] { return clock.ms() - startMs >= o.seconds * 1000; }, o.seconds * 1000 + 1000);
  const double spanMs = clock.ms() - startMs;
  const size_t delivered = tally.delivered() - deliveredBefore;
  const std::vector<double> cpuAfter = cpuOfNodes();
  // A node's share of a core over the span (of those alive all through); the busiest one is given.
  double cpuSpanMs = 0, busiestPct = 0;
  for (size_t n = 0; n < servers.size(); ++n) {
    if (cpuAfter[n] < 0 || cpuBefore[n] < 0) continue;
    cpuSpanMs += cpuAfter[n] - cpuBefore[n];
    busiestPct = std::max(busiestPct, (cpuAfter[n] - cpuBefore[n]) * 100 / spanMs);
  }
  std::map<QString, double> threadSpanMs = threadsNow();
  for (auto &[name, ms] : threadSpanMs)
    if (auto it = threadsBeforeMs.find(name); it != threadsBeforeMs.end()) ms -= it->second;
  qint64 accepted = -acceptedBefore, refused = -refusedBefore;
  eachSender([&](Sender &s) {
    accepted += s.accepted;
    refused += s.refused;
  });
  double hwm = 0;
  for (size_t n = 0; n < servers.size(); ++n)
    if (alive(n)) hwm = std::max(hwm, talvik::bench::peakRssMb(servers[n]->processId()));
  const std::vector<double> rssEnd = rssOfNodes();
  for (size_t n = 0; n < rssEnd.size(); ++n) peakRss[n] = std::max(peakRss[n], rssEnd[n]);
  const double loadAtEnd = loadAverage();
  const CpuTicks ticksAfter = cpuTicks();
  const double ticks = ticksAfter.all - ticksBefore.all;
  const double stolenPct = ticks > 0 ? (ticksAfter.stolen - ticksBefore.stolen) * 100 / ticks : -1;
  const unsigned cores = std::thread::hardware_concurrency();
  const double busyCores = ticks > 0 ? (ticksAfter.busy - ticksBefore.busy) / ticks * cores : -1;

  // Then the senders stop and every accepted message must still arrive.
  eachSender([](Sender &s) { s.running = false; });
  waitFor([&] { return tally.allSeen() && allSenders([](const Sender &s) { return s.inFlight() == 0; }); }, 30000);
  std::vector<double> measuredLatencies;
  {
    std::lock_guard<std::mutex> hold(tally.lock);
    measuredLatencies.assign(tally.latencies.begin() + qsizetype(deliveredBefore),
                             tally.latencies.begin() + qsizetype(deliveredBefore + delivered));
  }

  QString failure;
  eachSender([&](Sender &s) {
    if (!s.failure.isEmpty()) failure = s.failure;
  });
  for (const auto &l : listeners)
    if (l->failed || l->closed) failure = l->closed ? QStringLiteral("a listener was cut off") : l->failure;

  const int idleApps = clients - 2 * senders;
  std::printf("engine: %s\n", o.database.isEmpty() ? "sqlite" : "postgresql");
  std::printf("database_settings: %s\n", qPrintable(databaseSettings(o.database)));
  if (!o.database.isEmpty() && o.storeWriters > 0) std::printf("store_writers: %d\n", o.storeWriters);
  std::printf("load_average_start: %.2f\n", loadAtStart);
  std::printf("load_average_end: %.2f\n", loadAtEnd);
  std::printf("host_steal_pct: %.1f\n", stolenPct);
  std::printf("host_busy_cores: %.1f\n", busyCores);
  std::printf("host_cores: %u\n", cores);
  std::printf("nodes: %d\n", nodes);
  std::printf("clients: %d\n", clients);
  std::printf("senders: %d\n", senders);
  std::printf("idle_clients: %d\n", idleApps);
  std::printf("listens_synced_s: %.2f\n", syncedAfterMs / 1000);
  std::printf("msgs_per_s: %.0f\n", double(delivered) * 1000 / spanMs);
  std::printf("commits_per_s: %.0f\n", double(accepted) * 1000 / spanMs);
  std::printf("deliver_median_ms: %.1f\n", percentile(measuredLatencies, 0.5));
  std::printf("deliver_p99_ms: %.1f\n", percentile(measuredLatencies, 0.99));
  std::printf("node_rss_mb: %.1f\n", *std::max_element(peakRss.begin(), peakRss.end()));
  std::printf("node_cpu_pct: %.0f\n", busiestPct);
  // While every app listened and none sent: what 1,000 connected apps cost, summed over the nodes.
  std::printf("idle_apps_rss_mb_per_1000: %.1f\n", idleRssMb * 1000 / clients);
  std::printf("idle_apps_cpu_pct_per_1000: %.2f\n", idleCpuMs * 100 / idleMs * 1000 / clients);
  std::printf("server_cpu_ms_per_msg: %.2f\n", delivered ? cpuSpanMs / double(delivered) : -1.0);
  if (o.foreign) {
    // The first node's CPU a message, its idle apps' share taken off: written through the other node
    // into chats none of its apps listens to, and written and delivered by itself.
    std::printf("foreign_messages_per_s: %.0f\n", foreignPerS);
    std::printf("foreign_change_us: %.1f\n", foreignChangeUs);
    std::printf("foreign_host_steal_pct: %.1f\n", foreignSpanStealPct);
    std::printf("foreign_host_busy_cores: %.1f\n", foreignSpanBusyCores);
    std::printf("local_messages_per_s: %.0f\n", localPerS);
    std::printf("local_message_us: %.1f\n", localMessageUs);
    std::printf("local_host_steal_pct: %.1f\n", localSpanStealPct);
    std::printf("local_host_busy_cores: %.1f\n", localSpanBusyCores);
    if (localMessageUs > 0) std::printf("foreign_over_local_pct: %.1f\n", foreignChangeUs * 100 / localMessageUs);
  }
  // The threads that took at least a tenth of a millisecond a message, by name.
  for (const auto &[name, ms] : threadSpanMs)
    if (delivered && ms / double(delivered) >= 0.1)
      std::printf("thread_cpu_ms_per_msg[%s]: %.2f\n", qPrintable(QString(name).replace(u' ', u'_')), ms / double(delivered));
  const size_t undelivered = tally.sent.size();
  std::printf("undelivered: %zu\n", undelivered);
  std::printf("refused_commits: %lld\n", refused);
  std::printf("server_rss_mb: %.1f\n", sumOf(peakRss));
  std::printf("server_hwm_mb: %.1f\n", hwm);
  qint64 lost = 0;
  if (o.killNode) {
    // How long the killed node's apps took to be carried by the others: every listen synced again and
    // every sender's commits answered again, from the kill.
    double listenersMs = 0, sendersMs = 0;
    int movedApps = 0, stranded = 0;
    for (const auto &l : listeners) {
      if (l->moves == 0) continue;
      ++movedApps;
      if (l->resyncedAtMs < killMs) ++stranded;
      else listenersMs = std::max(listenersMs, l->resyncedAtMs - killMs);
    }
    QStringList acknowledged;
    eachSender([&](Sender &s) {
      for (const QString &path : s.acknowledged) acknowledged << path;
      if (s.moves == 0) return;
      ++movedApps;
      if (s.answeredAfterMoveMs < killMs) ++stranded;
      else sendersMs = std::max(sendersMs, s.answeredAfterMoveMs - killMs);
    });
    const qint64 present = documentsPresent(o.database, acknowledged);
    lost = present < 0 ? -1 : acknowledged.size() - present;
    std::printf("killed_node_apps_moved: %d\n", movedApps);
    std::printf("killed_node_apps_stranded: %d\n", stranded);
    std::printf("failover_listeners_s: %.2f\n", listenersMs / 1000);
    std::printf("failover_senders_s: %.2f\n", sendersMs / 1000);
    std::printf("failover_s: %.2f\n", std::max(listenersMs, sendersMs) / 1000);
    std::printf("acknowledged_writes: %lld\n", qint64(acknowledged.size()));
    std::printf("lost_acknowledged_writes: %lld\n", lost);
    if (stranded > 0 && failure.isEmpty()) failure = QStringLiteral("%1 apps of the killed node were not carried").arg(stranded);
  }
  std::fflush(stdout);
  if (!failure.isEmpty()) std::fprintf(stderr, "cloud_bench: %s\n", qPrintable(failure));

  dropSenders();
  dropListeners();
  stopServers();
  return failure.isEmpty() && undelivered == 0 && lost == 0 ? 0 : 1;
}

// The address of database `name` on the server at `server` (whose address names another database).
QString databaseAddress(const QString &server, const QString &name) {
  const qsizetype scheme = server.indexOf(QLatin1String("://"));
  const qsizetype pathStart = server.indexOf(u'/', scheme < 0 ? 0 : scheme + 3);
  if (pathStart < 0) return server + u'/' + name;
  qsizetype pathEnd = server.indexOf(u'?', pathStart);
  if (pathEnd < 0) pathEnd = server.size();
  return server.left(pathStart + 1) + name + server.mid(pathEnd);
}

// Makes (or, with `drop`, removes) a bench database on the server at `server`; false, with the reason
// told, when it cannot.
bool benchDatabase(const QString &server, const QString &name, bool drop) {
  try {
    auto conn = local::pg::Connection::open(server);
    conn->exec(("DROP DATABASE IF EXISTS " + name.toUtf8() + " WITH (FORCE)").constData());
    if (!drop) conn->exec(("CREATE DATABASE " + name.toUtf8()).constData());
  } catch (const std::exception &e) {
    std::fprintf(stderr, "cloud_bench: cannot %s database %s: %s\n", drop ? "drop" : "make", qPrintable(name), e.what());
    return false;
  }
  return true;
}

// --all: each configuration in a run of this program of its own (its figures read back from its
// output), so that one run's servers, sockets and threads are gone before the next starts.
int allRuns(const LoadOptions &o, const QString &self) {
  QString server = o.database;
  if (server.isEmpty()) server = o.fastCluster ? pg_cluster::serverAddress() : pg_cluster::durableServerAddress();
  if (server.isEmpty()) {
    std::fprintf(stderr, "cloud_bench: no PostgreSQL server (give --database or install PostgreSQL)\n");
    return 1;
  }
  struct Run {
    QString name;
    bool pg;
    int nodes;
  };
  const std::vector<Run> runs{{"sqlite_1", false, 1}, {"pg_1", true, 1}, {"pg_2", true, 2}, {"pg_3", true, 3}};
  std::map<QString, std::map<QString, double>> figures;
  int status = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    const Run &run = runs[i];
    QStringList arguments{"--server", o.program, "--nodes", QString::number(run.nodes), "--clients", QString::number(o.clients),
                          "--senders", QString::number(o.senders), "--seconds", QString::number(o.seconds), "--window",
                          QString::number(o.window)};
    if (o.killNode && run.nodes > 1) arguments << "--kill-node";
    if (o.storeWriters > 0) arguments << "--store-writers" << QString::number(o.storeWriters);
    if (o.pinCores > 0) arguments << "--pin-cores" << QString::number(o.pinCores);
    const QString name = QStringLiteral("cloud_bench_%1_%2").arg(QCoreApplication::applicationPid()).arg(i);
    if (run.pg) {
      if (!benchDatabase(server, name, false)) return 1;
      arguments << "--database" << databaseAddress(server, name);
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, arguments);
    const bool ended = child.waitForFinished(10 * 60 * 1000);
    const QByteArray out = child.readAllStandardOutput();
    if (run.pg) benchDatabase(server, name, true);
    if (!ended || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) status = 1;
    for (const QByteArray &line : out.split('\n')) {
      const qsizetype colon = line.indexOf(": ");
      if (colon <= 0) continue;
      bool number = false;
      const double value = line.mid(colon + 2).toDouble(&number);
      const QString key = QString::fromUtf8(line.left(colon));
      if (!number) {
        if (key == u"database_settings") std::printf("%s_%s\n", qPrintable(run.name), line.constData());
        continue;
      }
      figures[run.name][key] = value;
      std::printf("%s_%s: %s\n", qPrintable(run.name), qPrintable(key), line.mid(colon + 2).constData());
    }
    std::fflush(stdout);
  }
  const double one = figures["pg_1"]["msgs_per_s"], two = figures["pg_2"]["msgs_per_s"], three = figures["pg_3"]["msgs_per_s"];
  if (one > 0) std::printf("pg_2_over_1: %.2f\n", two / one);
  if (one > 0) std::printf("pg_3_over_1: %.2f\n", three / one);
  // The goals, one line each: met or not (they hold on a durable database and a quiet machine).
  using talvik::bench::goal;
  const auto p99Under = [&](const char *run, double ms) {
    const double p99 = figures[run]["deliver_p99_ms"];
    goal(qPrintable(QStringLiteral("%1_deliver_p99_ms<%2").arg(QLatin1String(run)).arg(ms)), p99 > 0 && p99 < ms);
  };
  goal("sqlite_1_msgs_per_s>=5000", figures["sqlite_1"]["msgs_per_s"] >= 5000);
  p99Under("sqlite_1", 150);
  goal("pg_1_msgs_per_s>=2500", one >= 2500);
  p99Under("pg_1", 200);
  goal("pg_2_over_1>=1.7", one > 0 && two / one >= 1.7);
  goal("pg_3_over_1>=2.3", one > 0 && three / one >= 2.3);
  p99Under("pg_2", 250);
  p99Under("pg_3", 250);
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  if (talvik::bench::isPeer(argc, argv)) {
    engine::PlatformDispatcher app(argc, argv);
    return talvik::bench::peerMain(app.arguments());
  }
  talvik::bench::useOwnProfile();
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  const QCommandLineOption clientsOption(QStringLiteral("clients"), QStringLiteral("Simulated clients."), QStringLiteral("n"), QStringLiteral("500"));
  const QCommandLineOption sendersOption(QStringLiteral("senders"), QStringLiteral("Clients that send."), QStringLiteral("n"), QStringLiteral("50"));
  const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Measured seconds."), QStringLiteral("n"), QStringLiteral("10"));
  const QCommandLineOption serverOption(QStringLiteral("server"), QStringLiteral("The talvik-cloud program."), QStringLiteral("path"),
                                        QStringLiteral(TALVIK_CLOUD_PROGRAM));
  const QCommandLineOption windowOption(QStringLiteral("window"), QStringLiteral("Commits in flight per sender."), QStringLiteral("n"), QStringLiteral("4"));
  const QCommandLineOption nodesOption(QStringLiteral("nodes"), QStringLiteral("Server nodes (more than one needs --database)."),
                                       QStringLiteral("n"), QStringLiteral("1"));
  const QCommandLineOption databaseOption(QStringLiteral("database"), QStringLiteral("A PostgreSQL database for the documents."),
                                          QStringLiteral("postgresql://..."));
  const QCommandLineOption allOption(QStringLiteral("all"),
                                     QStringLiteral("One SQLite node, then one, two and three PostgreSQL nodes (on fresh "
                                                    "databases of --database's server, else of a throwaway cluster)."));
  const QCommandLineOption deliverOption(QStringLiteral("deliver"), QStringLiteral("Time one message's way between two apps instead."));
  const QCommandLineOption sendsOption(QStringLiteral("sends"), QStringLiteral("Messages timed with --deliver."), QStringLiteral("n"), QStringLiteral("50"));
  const QCommandLineOption killOption(QStringLiteral("kill-node"),
                                      QStringLiteral("Kill the first node a third of the way in; its apps move to the next node."));
  const QCommandLineOption writersOption(QStringLiteral("store-writers"),
                                         QStringLiteral("The most writing connections each PostgreSQL node opens (the node's default if not "
                                                        "given; the nodes of one database use eight among them all)."),
                                         QStringLiteral("n"));
  const QCommandLineOption fastOption(QStringLiteral("fast-cluster"),
                                      QStringLiteral("With --all and no --database: the tests' cluster (fsync, synchronous_commit and "
                                                     "full_page_writes off) instead of a durable one."));
  const QCommandLineOption foreignOption(QStringLiteral("foreign"),
                                         QStringLiteral("Two nodes: the first node's CPU a message written through the other into chats "
                                                        "none of its apps listens to, beside a message of its own."));
  const QCommandLineOption pinOption(QStringLiteral("pin-cores"),
                                     QStringLiteral("Each node on this many cores of its own; the bench and the database on the rest."),
                                     QStringLiteral("k"));
  parser.addOptions({clientsOption, sendersOption, secondsOption, windowOption, serverOption, nodesOption, databaseOption, allOption,
                     deliverOption, sendsOption, killOption, fastOption, writersOption, foreignOption, pinOption});
  parser.addHelpOption();
  parser.process(app);
  if (parser.isSet(deliverOption)) return deliverRun(parser.value(serverOption), std::max(1, parser.value(sendsOption).toInt()));
  LoadOptions o;
  o.program = parser.value(serverOption);
  o.database = parser.value(databaseOption);
  o.clients = std::max(2, parser.value(clientsOption).toInt());
  o.senders = std::clamp(parser.value(sendersOption).toInt(), 1, o.clients / 2);
  o.seconds = std::max(1, parser.value(secondsOption).toInt());
  o.window = std::max(1, parser.value(windowOption).toInt());
  o.nodes = std::clamp(parser.value(nodesOption).toInt(), 1, 16);
  o.killNode = parser.isSet(killOption);
  if (parser.isSet(writersOption)) o.storeWriters = std::clamp(parser.value(writersOption).toInt(), 1, 16);
  o.fastCluster = parser.isSet(fastOption);
  o.foreign = parser.isSet(foreignOption);
  if (parser.isSet(pinOption)) o.pinCores = std::max(0, parser.value(pinOption).toInt());
  if (o.foreign && (o.nodes != 2 || o.database.isEmpty() || o.killNode)) {
    std::fprintf(stderr, "cloud_bench: --foreign runs two nodes on one database: give --nodes 2 --database, without --kill-node\n");
    return 2;
  }
  if (o.pinCores > 0 && (o.nodes * o.pinCores >= int(std::thread::hardware_concurrency()))) {
    std::fprintf(stderr, "cloud_bench: --pin-cores leaves no core to the database and the bench\n");
    return 2;
  }
  if (o.killNode && !parser.isSet(allOption) && o.nodes < 2) {
    std::fprintf(stderr, "cloud_bench: --kill-node needs a node to move to: give --nodes 2 or more\n");
    return 2;
  }
  if (parser.isSet(allOption)) return allRuns(o, QCoreApplication::applicationFilePath());
  if (o.nodes > 1 && o.database.isEmpty()) {
    std::fprintf(stderr, "cloud_bench: several nodes share a PostgreSQL database: give --database\n");
    return 2;
  }
  return loadRun(o);
}
