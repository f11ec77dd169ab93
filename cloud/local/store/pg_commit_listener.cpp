// How a PostgreSQL node hears of the commits of every node on its database, and what their words say.

#include "cloud/local/store/pg_store_engine.h"

#include <libpq-fe.h>

#include <QDebug>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <mutex>
#include <utility>

namespace cloud::local {
namespace {

// A connection of its own that LISTENs for the nodes' commits; its socket wakes the store on the
// thread that made it. One that breaks (the database restarted, the backend was ended) connects again
// with a growing pause, and each time it is listening again the store is woken: what was committed
// while nobody listened is in the change log, read from the sequence the store had reached.
// Every node has one such connection, so it also counts them now and then into `nodes`.
//
// A word that cannot concern any of this node's watches (see ChangeInterest) wakes nobody: its entries
// wait in the log for the store's next look, which reads everything since its last. So that they do not
// pile up, every skippedAtMost of them passed over make a look of their own.
class PgCommitListener : public QObject {
 public:
  PgCommitListener(QString address, StoreEngine::Woken woken, std::shared_ptr<std::atomic<int>> nodes,
                   std::shared_ptr<ChangeInterest> interest)
      : address(std::move(address)), woken(std::move(woken)), nodes(std::move(nodes)), interest(std::move(interest)) {
    retry.setSingleShot(true);
    connect(&retry, &QTimer::timeout, this, &PgCommitListener::listen);
    connect(&census, &QTimer::timeout, this, &PgCommitListener::countNodes);
    held.setSingleShot(true);
    held.setTimerType(Qt::PreciseTimer);
    connect(&held, &QTimer::timeout, this, &PgCommitListener::readHeld);
    census.setInterval(PgStoreEngine::nodeCountMs);
    link->to = this;
    if (this->interest)
      this->interest->whenOwed([link = link] {
        std::lock_guard hold(link->lock);
        if (link->to) QMetaObject::invokeMethod(link->to, [to = link->to] { to->owed(); }, Qt::QueuedConnection);
      });
    // Off the caller's stack: the store is adding its listener.
    retry.start(0);
  }
  ~PgCommitListener() override {
    std::lock_guard hold(link->lock);
    link->to = nullptr;
  }

  static constexpr int skippedAtMost = 4096;

 private:
  void listen() {
    try {
      auto c = pg::Connection::open(address);
      c->exec("SET application_name = 'talvik-store-listen'");
      c->exec((QByteArray("LISTEN ") + PgStoreEngine::channel).constData());
      conn = std::move(c);
    } catch (const std::exception &) {
      conn.reset();
      again();
      return;
    }
    if (broken) qInfo() << "cloud store: listening for other nodes' commits again";
    broken = false;
    delayMs = PgStoreEngine::firstListenRetryMs;
    notifier = std::make_unique<QSocketNotifier>(conn->socket(), QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, [this] { readable(); });
    census.start();
    if (!countNodes()) return;
    woken(0);
  }

  // A word that came in during the count waits in the connection, its socket already read.
  bool countNodes() {
    try {
      const pg::Result r = conn->exec(
          "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND application_name = 'talvik-store-listen'");
      nodes->store(std::max(1, int(r.integer(0, 0))));
    } catch (const std::exception &) {
      lost();
      return false;
    }
    deliver();
    return true;
  }

  // Every node's commits come with words: a busy cloud's are read a few at a time, the socket left
  // alone for wordGapMs after each read (a lone commit's word is read at once).
  static constexpr int wordGapMs = 2;
  void readable() {
    if (!PQconsumeInput(conn->handle()) || !conn->ok()) {
      lost();
      return;
    }
    deliver();
    notifier->setEnabled(false);
    held.start(wordGapMs);
  }

  // The socket again after the gap: what came meanwhile is read now, and the next gap begins; when
  // nothing came, the socket wakes the thread again.
  void readHeld() {
    if (!conn || !notifier) return;
    if (!PQconsumeInput(conn->handle()) || !conn->ok()) {
      lost();
      return;
    }
    if (deliver()) held.start(wordGapMs);
    else notifier->setEnabled(true);
  }

  // Whether any word came.
  bool deliver() {
    bool came = false, heard = false, unknown = false;
    qint64 upTo = 0;
    while (PGnotify *n = PQnotifies(conn->handle())) {
      came = true;
      const QByteArray word(n->extra);
      PQfreemem(n);
      const qsizetype line = word.indexOf('\n');
      const qint64 last = (line < 0 ? word : word.left(line)).toLongLong();
      if (interest && last && !PgStoreEngine::noticeConcerns(word, *interest)) {
        skippedUpTo = std::max(skippedUpTo, last);
        if (++skipped < skippedAtMost) continue;
      }
      heard = true;
      unknown = unknown || !last;
      upTo = std::max({upTo, last, skippedUpTo});
    }
    if (heard) {
      skipped = 0;
      skippedUpTo = 0;
      woken(unknown ? 0 : upTo);
    }
    return came;
  }

  // A collection has settled over words passed over meanwhile (see ChangeInterest::unsettle()).
  void owed() {
    if (!skippedUpTo) return;  // read since
    woken(std::exchange(skippedUpTo, 0));
    skipped = 0;
  }

  void lost() {
    if (!broken) qWarning() << "cloud store: the connection that hears of other nodes' commits broke; connecting again";
    broken = true;
    census.stop();
    held.stop();
    notifier.reset();
    conn.reset();
    again();
  }

  void again() {
    broken = true;
    retry.start(delayMs);
    delayMs = std::min(delayMs * 2, PgStoreEngine::maxListenRetryMs);
  }

  QString address;
  StoreEngine::Woken woken;
  std::shared_ptr<std::atomic<int>> nodes;
  std::shared_ptr<ChangeInterest> interest;
  // How `interest` reaches this object from another thread, for as long as it lives.
  struct Link {
    std::mutex lock;
    PgCommitListener *to = nullptr;
  };
  std::shared_ptr<Link> link = std::make_shared<Link>();
  std::unique_ptr<pg::Connection> conn;
  std::unique_ptr<QSocketNotifier> notifier;
  QTimer retry;
  QTimer census;
  QTimer held;
  int skipped = 0;  // words passed over since the store was last woken
  qint64 skippedUpTo = 0;
  int delayMs = PgStoreEngine::firstListenRetryMs;
  bool broken = false;
};

}  // namespace

// The word of a commit of this engine's own is no news to its store.
std::unique_ptr<QObject> PgStoreEngine::hearCommits(Woken woken) {
  return std::make_unique<PgCommitListener>(conn->address(), [own = own, woken = std::move(woken)](qint64 upTo) {
    if (upTo && std::any_of(own->cbegin(), own->cend(), [&](const auto &r) { return upTo >= r.first && upTo <= r.second; })) return;
    woken(upTo);
  }, nodes, interest);
}

// Nothing past noticeAtMost, nor a path that would not read back as one line.
QByteArray PgStoreEngine::noticeOf(const QStringList &paths, const QList<QByteArray> &keys) {
  QByteArray out;
  QSet<QString> seen;
  // A path's last write says what its document holds now.
  for (qsizetype i = paths.size() - 1; i >= 0; --i) {
    const QString &path = paths[i];
    if (seen.contains(path)) continue;
    seen.insert(path);
    if (path.contains(u'\n') || path.contains(u'\t') || path.contains(QChar(0))) return {};
    out += '\n';
    out += path.toUtf8();
    if (!keys.value(i).isEmpty()) {
      out += '\t';
      out += keys[i].toBase64();
    }
    if (out.size() > noticeAtMost) return {};
  }
  return out;
}

bool PgStoreEngine::noticeConcerns(const QByteArray &notice, const ChangeInterest &interest) {
  qsizetype at = notice.indexOf('\n');
  if (at < 0) return true;
  ++at;
  while (at <= notice.size()) {
    qsizetype end = notice.indexOf('\n', at);
    if (end < 0) end = notice.size();
    const QByteArray line = notice.mid(at, end - at);
    const qsizetype tab = line.indexOf('\t');
    const QString path = QString::fromUtf8(tab < 0 ? line : line.left(tab));
    const QByteArray keys = tab < 0 ? QByteArray() : QByteArray::fromBase64(line.mid(tab + 1));
    if (interest.concerns(path, keys)) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace cloud::local
