// Load on talvik-cloud as a program: many clients speaking the wire protocol, each listening to its own
// chat list and one conversation, while some of them send messages into conversations whose other
// member listens. Measures what the server sustains: messages a second accepted and delivered, the
// time from a commit's send to its change reaching the other member, and the server's memory. CPU per
// message is given for the whole server and for each of its threads by name
// (thread_cpu_ms_per_msg[cloud_store] is the store worker's).
//
//   cloud_bench [--clients N] [--senders N] [--seconds N] [--window N] [--server PATH]
//               [--nodes N --database postgresql://...]
//
// The client side stays on one thread with raw sockets for the commits, so that the figures are the
// server's. With --nodes the cloud is served by that many talvik-cloud processes on one folder (its
// accounts) and the database (its documents). The two people of pair k speak to nodes k % N and
// (k + 1) % N: the senders spread evenly over the nodes, and with two nodes or more every measured
// message crosses from one node to another.
//
//   cloud_bench --all [--database postgresql://...] [the load options]
//
// runs the load on one node over SQLite, then on one, two and three nodes over PostgreSQL (each on a
// fresh database of that server, or of a throwaway cluster of its own when none is given), and prints
// each run's figures under its name ("pg_2_msgs_per_s") with the two-node gain.
//
//   QT_QPA_PLATFORM=offscreen cloud_bench --deliver [--sends N] [--server PATH]
//
// instead times one message's way through the server as people see it: Ada's and Bola's apps, each in a
// process and profile of its own with no shared folder, on a server of their own, the conversation open
// on both sides. deliver_ms is the median time from Ada's send in the composer to the row painted in
// Bola's conversation (with deliver_min_ms, deliver_max_ms and deliver_count); the load run's
// deliver_median_ms and deliver_p99_ms are the wire clients' figures, without the apps.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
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

// One live-query connection: auth, its chat list and its conversation.
class Listener {
 public:
  Listener(const Person &p, const QString &wsUrl, bool measured, Tally &tally, const Clock &clock)
      : person(p), measured(measured), tally(tally), clock(clock) {
    QObject::connect(&ws, &QWebSocket::connected, [this] {
      send(kit::Map{{"type", "auth"}, {"token", person.idToken}});
      send(kit::Map{{"type", "listen"}, {"id", chatListListen}, {"target", kit::Map{{"query", chatListQuery(person.uid)}}}});
      send(kit::Map{{"type", "listen"}, {"id", conversationListen}, {"target", kit::Map{{"query", conversationQuery(person.chatId)}}}});
    });
    QObject::connect(&ws, &QWebSocket::textMessageReceived, [this](const QString &text) { received(text); });
    QObject::connect(&ws, &QWebSocket::disconnected, [this] { closed = true; });
    ws.open(QUrl(wsUrl));
  }
  // Read from the bench's main thread while this listener's thread writes them.
  std::atomic<int> synced = 0;
  std::atomic<bool> closed = false;
  std::atomic<bool> failed = false;
  QString failure;  // set once, before `failed`

 private:
  Person person;
  bool measured;
  Tally &tally;
  const Clock &clock;
  QWebSocket ws;

  void send(const kit::Map &m) { ws.sendTextMessage(kit::json::encodeToString(m)); }

  void received(const QString &text) {
    // Only the listening member's conversation changes are read in full; the rest is counted.
    const bool mayMatter = measured || !text.startsWith(QLatin1String("{\"docs\""));
    if (!mayMatter && synced >= 2) return;
    const kit::Value m = kit::json::decode(text);
    const QString type = m["type"].asString();
    if (type == u"synced") {
      ++synced;
    } else if (type == u"change") {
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

// A sender: one keep-alive HTTP connection with up to `window` commits in flight (pipelined).
class Sender {
 public:
  Sender(const Person &p, int index, quint16 port, int window, Tally &tally, const Clock &clock)
      : person(p), index(index), window(window), tally(tally), clock(clock) {
    QObject::connect(&socket, &QTcpSocket::readyRead, [this] { read(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [this] { failure = QStringLiteral("connection closed"); });
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
  }
  bool running = false;
  qint64 accepted = 0, refused = 0;
  QString failure;

  void start() {
    running = true;
    fill();
  }
  int inFlight() const { return int(outstanding.size()); }
  bool connected() const { return socket.state() == QAbstractSocket::ConnectedState; }

 private:
  Person person;
  int index, window;
  Tally &tally;
  const Clock &clock;
  QTcpSocket socket;
  QByteArray buffer;
  std::deque<QString> outstanding;
  int next = 0;

  void fill() {
    while (running && int(outstanding.size()) < window) commitOne();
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
    const QByteArray body = kit::json::encode(kit::Map{
        {"writes", kit::List{wire::encodeWrite(Write::set(path, message)),
                             wire::encodeWrite(Write::update(QStringLiteral("chats/") + person.chatId, summary))}}});
    QByteArray request = "POST /v1/documents/commit HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                         "Authorization: Bearer " + person.idToken.toUtf8() + "\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\n\r\n" + body;
    {
      std::lock_guard<std::mutex> hold(tally.lock);
      tally.sent[path] = clock.ms();
    }
    outstanding.push_back(path);
    socket.write(request);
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
      if (ok) {
        ++accepted;
      } else {
        ++refused;
        std::lock_guard<std::mutex> hold(tally.lock);
        tally.sent.erase(outstanding.front());
      }
      outstanding.pop_front();
    }
    fill();
  }
};

constexpr int listenThreads = 3;

// Threads with event loops of their own; run() does its work on one of them and waits for it.
class ListenerThreads {
 public:
  explicit ListenerThreads(int n) {
    for (int i = 0; i < n; ++i) {
      auto t = std::make_unique<QThread>();
      t->start();
      auto context = std::make_unique<QObject>();
      context->moveToThread(t.get());
      threads.push_back(std::move(t));
      contexts.push_back(std::move(context));
    }
  }
  ~ListenerThreads() {
    // The contexts hold nothing of their threads' and go once those have ended.
    for (auto &t : threads) {
      t->quit();
      t->wait();
    }
  }
  void run(int i, const std::function<void()> &work) {
    QMetaObject::invokeMethod(contexts[size_t(i)].get(), work, Qt::BlockingQueuedConnection);
  }

 private:
  std::vector<std::unique_ptr<QThread>> threads;
  std::vector<std::unique_ptr<QObject>> contexts;
};

bool waitFor(const std::function<bool()> &done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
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
QUrl startServer(QProcess &server, const QString &program, const QString &folder, const QString &database = {}) {
  server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QStringList arguments{"--folder", folder, "--port", "0"};
  if (!database.isEmpty()) arguments << "--database" << database;
  server.start(program, arguments);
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
};

// The load run: `nodes` servers on one folder (and database), listeners and senders spread over them.
int loadRun(const LoadOptions &o) {
  const int clients = o.clients, senders = o.senders, nodes = o.nodes;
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
  for (int n = 0; n < nodes; ++n) {
    servers.push_back(std::make_unique<QProcess>());
    const QUrl base = startServer(*servers.back(), o.program, dir.path(), o.database);
    if (base.isEmpty()) {
      stopServers();
      return 1;
    }
    ports.push_back(quint16(base.port()));
  }
  // Pair k: its sender (even) on node k % N, its listener (odd) on the next one.
  const auto nodeOf = [&](int person) { return size_t((person / 2 + person % 2) % nodes); };
  const auto wsUrl = [&](int person) { return QStringLiteral("ws://127.0.0.1:%1/v1/listen").arg(ports[nodeOf(person)]); };

  Clock clock;
  clock.timer.start();
  Tally tally;
  // The listeners are spread over threads of their own, so that reading 500 sockets' pushes does not
  // cap what the bench can see of the server.
  const int threads = std::clamp(listenThreads, 1, clients);
  ListenerThreads pool(threads);
  std::vector<std::unique_ptr<Listener>> listeners(static_cast<size_t>(clients));
  for (int t = 0; t < threads; ++t) {
    pool.run(t, [&, t] {
      // Sender k writes into pair k's chat; its partner (odd index) is the measured listener.
      for (int i = t; i < clients; i += threads) {
        const bool measured = i % 2 == 1 && i / 2 < senders;
        listeners[size_t(i)] = std::make_unique<Listener>(people[size_t(i)], wsUrl(i), measured, tally, clock);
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
  }, 120000);
  const double syncedAfterMs = clock.ms();
  for (const auto &l : listeners) {
    if (!allSynced || l->failed || l->closed) {
      std::fprintf(stderr, "cloud_bench: a listener did not sync: %s\n", l->failed ? qPrintable(l->failure) : "");
      dropListeners();
      stopServers();
      return 1;
    }
  }

  std::vector<std::unique_ptr<Sender>> sending;
  for (int k = 0; k < senders; ++k)
    sending.push_back(std::make_unique<Sender>(people[size_t(k * 2)], k, ports[nodeOf(k * 2)], o.window, tally, clock));
  if (!waitFor([&] { return std::all_of(sending.begin(), sending.end(), [](const auto &s) { return s->connected(); }); }, 30000)) {
    std::fprintf(stderr, "cloud_bench: a sender could not connect\n");
    dropListeners();
    stopServers();
    return 1;
  }
  for (auto &s : sending) s->start();

  // The servers' CPU, summed over the nodes, and per thread name.
  const auto cpuNow = [&] {
    double ms = 0;
    for (const auto &server : servers) ms += cpuMsOf(server->processId());
    return ms;
  };
  const auto threadsNow = [&] {
    std::map<QString, double> out;
    for (const auto &server : servers)
      for (const auto &[name, ms] : threadCpuMsOf(server->processId())) out[name] += ms;
    return out;
  };
  const auto rssNow = [&] {
    double most = 0;
    for (const auto &server : servers) most = std::max(most, talvik::bench::rssMb(server->processId()));
    return most;
  };

  // A warm-up, then the measured span: what is delivered within it counts.
  const int warmupMs = 2000;
  waitFor([] { return false; }, warmupMs);
  const size_t deliveredBefore = tally.delivered();
  qint64 acceptedBefore = 0, refusedBefore = 0;
  for (const auto &s : sending) {
    acceptedBefore += s->accepted;
    refusedBefore += s->refused;
  }
  const double startMs = clock.ms();
  const double cpuBeforeMs = cpuNow();
  const std::map<QString, double> threadsBeforeMs = threadsNow();
  double peakRss = 0;
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout, [&] { peakRss = std::max(peakRss, rssNow()); });
  sampler.start(500);
  waitFor([] { return false; }, o.seconds * 1000);
  const double spanMs = clock.ms() - startMs;
  const size_t delivered = tally.delivered() - deliveredBefore;
  const double cpuSpanMs = cpuNow() - cpuBeforeMs;
  std::map<QString, double> threadSpanMs = threadsNow();
  for (auto &[name, ms] : threadSpanMs)
    if (auto it = threadsBeforeMs.find(name); it != threadsBeforeMs.end()) ms -= it->second;
  qint64 accepted = -acceptedBefore, refused = -refusedBefore;
  for (const auto &s : sending) {
    accepted += s->accepted;
    refused += s->refused;
  }
  double hwm = 0;
  for (const auto &server : servers) hwm = std::max(hwm, talvik::bench::peakRssMb(server->processId()));
  peakRss = std::max(peakRss, rssNow());

  // Then the senders stop and every accepted message must still arrive.
  for (auto &s : sending) s->running = false;
  waitFor([&] {
    return tally.allSeen() && std::all_of(sending.begin(), sending.end(), [](const auto &s) { return s->inFlight() == 0; });
  }, 30000);
  std::vector<double> measuredLatencies;
  {
    std::lock_guard<std::mutex> hold(tally.lock);
    measuredLatencies.assign(tally.latencies.begin() + qsizetype(deliveredBefore),
                             tally.latencies.begin() + qsizetype(deliveredBefore + delivered));
  }

  QString failure;
  for (const auto &s : sending)
    if (!s->failure.isEmpty()) failure = s->failure;
  for (const auto &l : listeners)
    if (l->failed || l->closed) failure = l->closed ? QStringLiteral("a listener was cut off") : l->failure;

  std::printf("engine: %s\n", o.database.isEmpty() ? "sqlite" : "postgresql");
  std::printf("nodes: %d\n", nodes);
  std::printf("clients: %d\n", clients);
  std::printf("senders: %d\n", senders);
  std::printf("listens_synced_s: %.2f\n", syncedAfterMs / 1000);
  std::printf("msgs_per_s: %.0f\n", double(delivered) * 1000 / spanMs);
  std::printf("commits_per_s: %.0f\n", double(accepted) * 1000 / spanMs);
  std::printf("deliver_median_ms: %.1f\n", percentile(measuredLatencies, 0.5));
  std::printf("deliver_p99_ms: %.1f\n", percentile(measuredLatencies, 0.99));
  std::printf("server_cpu_ms_per_msg: %.2f\n", delivered ? cpuSpanMs / double(delivered) : -1.0);
  // The threads that took at least a tenth of a millisecond a message, by name.
  for (const auto &[name, ms] : threadSpanMs)
    if (delivered && ms / double(delivered) >= 0.1)
      std::printf("thread_cpu_ms_per_msg[%s]: %.2f\n", qPrintable(QString(name).replace(u' ', u'_')), ms / double(delivered));
  const size_t undelivered = tally.sent.size();
  std::printf("undelivered: %zu\n", undelivered);
  std::printf("refused_commits: %lld\n", refused);
  std::printf("server_rss_mb: %.1f\n", peakRss);
  std::printf("server_hwm_mb: %.1f\n", hwm);
  std::fflush(stdout);
  if (!failure.isEmpty()) std::fprintf(stderr, "cloud_bench: %s\n", qPrintable(failure));

  sending.clear();
  dropListeners();
  stopServers();
  return failure.isEmpty() && undelivered == 0 ? 0 : 1;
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
  if (server.isEmpty()) server = pg_cluster::serverAddress();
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
      if (!number) continue;
      const QString key = QString::fromUtf8(line.left(colon));
      figures[run.name][key] = value;
      std::printf("%s_%s: %s\n", qPrintable(run.name), qPrintable(key), line.mid(colon + 2).constData());
    }
    std::fflush(stdout);
  }
  const double one = figures["pg_1"]["msgs_per_s"], two = figures["pg_2"]["msgs_per_s"];
  if (one > 0) std::printf("pg_2_over_1: %.2f\n", two / one);
  // The goals, one line each: met or not.
  using talvik::bench::goal;
  goal("sqlite_1_msgs_per_s>=5000", figures["sqlite_1"]["msgs_per_s"] >= 5000);
  goal("sqlite_1_deliver_p99_ms<150", figures["sqlite_1"]["deliver_p99_ms"] > 0 && figures["sqlite_1"]["deliver_p99_ms"] < 150);
  goal("pg_2_over_1>=1.6", one > 0 && two / one >= 1.6);
  for (const Run &run : runs) {
    const double p99 = figures[run.name]["deliver_p99_ms"];
    goal(qPrintable(run.name + QStringLiteral("_deliver_p99_ms<250")), p99 > 0 && p99 < 250);
  }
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
  parser.addOptions({clientsOption, sendersOption, secondsOption, windowOption, serverOption, nodesOption, databaseOption, allOption,
                     deliverOption, sendsOption});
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
  if (parser.isSet(allOption)) return allRuns(o, QCoreApplication::applicationFilePath());
  if (o.nodes > 1 && o.database.isEmpty()) {
    std::fprintf(stderr, "cloud_bench: several nodes share a PostgreSQL database: give --database\n");
    return 2;
  }
  return loadRun(o);
}
