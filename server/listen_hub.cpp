#include "server/listen_hub.h"

#include <QSet>
#include <QTimer>

#include "cloud/auth/auth_error.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/backend/values.h"
#include "cloud/local/local_document_backend.h"
#include "cloud/local/pg/pg_connection.h"
#include "cloud/local/store/change_interest.h"
#include "cloud/local/store/change_keys.h"
#include "cloud/local/store/index.h"
#include "kit/clock.h"
#include "server/server_log.h"
#include "cloud/remote/wire_codec.h"

namespace cloud::server {
namespace {

// A listen of an indexed collection reading its answer (see ChangeInterest::unsettle()).
class Unsettled {
 public:
  Unsettled(std::shared_ptr<local::ChangeInterest> interest, QString collection)
      : interest(std::move(interest)), collection(std::move(collection)) {
    this->interest->unsettle(this->collection, 1);
  }
  ~Unsettled() { interest->unsettle(collection, -1); }
  Unsettled(const Unsettled &) = delete;
  Unsettled &operator=(const Unsettled &) = delete;

 private:
  std::shared_ptr<local::ChangeInterest> interest;
  QString collection;
};

}  // namespace

class ListenHub::Session : public QObject {
  friend class ListenHub;

 public:
  Session(ListenHub *hub, std::shared_ptr<LiveWire> wire, const QString &peer)
      : QObject(hub), hub(hub), wire(std::move(wire)), peer(peer) {
    authTimer.setSingleShot(true);
    connect(&authTimer, &QTimer::timeout, this, [this] {
      this->hub->log.refused(QStringLiteral("listen-without-auth"), this->peer, QStringLiteral("/v1/listen"));
      close();
    });
    authTimer.start(hub->limits.authTimeoutMs);
  }

  ~Session() override {
    while (!listens.empty()) drop(listens.begin()->first);
  }

 private:
  struct Held {
    kit::Timestamp updateTime;
    std::optional<Document> doc;  // unknown for what a resuming client says it holds
    kit::List rank;               // the doc's orderValues, once a limited answer compares it
  };
  struct Listen {
    quint64 serial = 0;
    WatchTarget target;
    std::vector<OrderBy> order;  // the query's effective ordering, once needed
    int watchId = 0;
    std::optional<Selector> selector;  // set: found through the hub's index rather than a watch of its own
    qint64 seq = 0;
    std::map<QString, Held> held;
    // A limited answer's held documents in query order (by their ranks), once changes are taken into
    // it: the one to drop when it runs over is the last here, not found by comparing it with them all.
    struct RankLess {
      std::vector<OrderBy> order;
      bool operator()(const std::pair<kit::List, QString> &a, const std::pair<kit::List, QString> &b) const {
        return ranksBefore(order, a.first, a.second, b.first, b.second);
      }
    };
    std::optional<std::set<std::pair<kit::List, QString>, RankLess>> ranked;  // unset: not made yet
    bool queued = false, running = false, dirty = false, synced = false;
    // Every held document is known (false while a resuming client's are only named), so that a busy
    // answer need not look through them all each time.
    bool heldKnown = true;
    // What changed since the last answer: a few paths to take in, or the whole answer to read again.
    QStringList changed;
    bool readAll = true;
  };

  ListenHub *hub;
  std::shared_ptr<LiveWire> wire;
  QString peer;
  QTimer authTimer;
  bool authed = false;
  bool paused = false;  // the token expired: nothing is read until a fresh one comes
  bool closing = false;
  QString token, uid;
  // When the token was last found good, and when it expires: a busy connection answers many times a
  // second, and the account is looked up again at most once a second.
  qint64 tokenCheckedMs = 0;
  qint64 tokenExpiresMs = 0;
  QString refusal;  // why the account refuses the token, found by the last recheck
  static constexpr qint64 recheckMs = 1000;
  std::map<qint64, Listen> listens;

  // Encoded and sent on the socket's thread, which also cuts off a client that does not read.
  void send(kit::Map message) {
    if (!closing) wire->send(std::move(message));
  }

  void close() {
    if (closing) return;
    closing = true;
    wire->close();
  }

  void fail(const QString &code, const QString &message) {
    hub->log.refused(QStringLiteral("listen-") + code, peer, QStringLiteral("/v1/listen"));
    send(kit::Map{{"type", "error"}, {"code", code}, {"message", message}});
    close();
  }

  static qint64 idOf(const kit::Value &v) {
    if (!v.isNumber() || v.toDouble() != double(qint64(v.toDouble())) || v.toDouble() < 0)
      throw FirestoreError(QStringLiteral("invalid-argument"), QStringLiteral("A listen id is a whole number"));
    return qint64(v.toDouble());
  }

  void received(const kit::Value &message) {
    if (closing) return;
    try {
      const QString type = message["type"].asString();
      if (type == u"auth") {
        authenticate(message["token"].asString());
      } else if (!authed) {
        fail(QStringLiteral("unauthenticated"), QStringLiteral("Send auth first"));
      } else if (type == u"listen") {
        listen(message);
      } else if (type == u"unlisten") {
        drop(idOf(message["id"]));
      } else {
        throw FirestoreError(QStringLiteral("invalid-argument"), QStringLiteral("Unknown message type"));
      }
    } catch (const FirestoreError &e) {
      fail(e.code(), e.message());
    } catch (const local::pg::Error &e) {
      if (!e.connectionLost()) throw;
      fail(QStringLiteral("unavailable"), QStringLiteral("The database cannot be reached"));
    }
  }

  void authenticate(const QString &given) {
    QString who;
    if (!given.isEmpty()) {
      try {
        const TokenClaims claims = hub->accounts.verifyIdToken(given);
        who = claims.uid;
        tokenExpiresMs = claims.expiresAt * 1000;
        tokenCheckedMs = kit::Clock::nowMs();
      } catch (const AuthError &e) {
        fail(QStringLiteral("unauthenticated"), QStringLiteral("The ID token is not good: %1").arg(e.code()));
        return;
      }
      if (who.isEmpty()) {
        fail(QStringLiteral("unauthenticated"), QStringLiteral("The ID token is not good"));
        return;
      }
    }
    // One person per connection: another user's token means another connection.
    if (authed && who != uid) {
      fail(QStringLiteral("unauthenticated"), QStringLiteral("A connection serves one user"));
      return;
    }
    authTimer.stop();
    token = given;
    uid = who;
    refusal.clear();
    authed = true;
    wire->belongsTo(uid);
    send(kit::Map{{"type", "authOk"}, {"uid", uid}});
    if (paused) {
      paused = false;
      for (auto &[id, l] : listens) {
        l.readAll = true;
        schedule(id, l.serial);
      }
    }
  }

  void listen(const kit::Value &message) {
    const qint64 id = idOf(message["id"]);
    const kit::Value &t = message["target"];
    WatchTarget target;
    // A listen the server cannot answer ends alone; the socket and its other listens go on.
    try {
      if (t["query"].isMap()) {
        target.query = wire::decodeQuery(t["query"]);
      } else {
        target.documentPath = t["path"].asString();
        requireDocumentPath(target.documentPath);
      }
    } catch (const FirestoreError &e) {
      drop(id);
      send(kit::Map{{"type", "listenError"}, {"id", id}, {"code", e.code()}, {"message", e.message()}});
      return;
    }
    drop(id);
    if (qsizetype(listens.size()) >= hub->limits.maxListens) {
      send(kit::Map{{"type", "listenError"}, {"id", id}, {"code", "resource-exhausted"}, {"message", "Too many listens on one connection"}});
      return;
    }
    Listen l;
    l.serial = hub->nextSerial++;
    l.target = target;
    const kit::Value &resume = message["resume"];
    if (resume.isMap()) {
      const kit::Value seq = wire::decodeValue(resume["seq"]);
      l.seq = seq.isNumber() ? qint64(seq.toDouble()) : 0;
      for (const kit::Value &pair : resume["have"].asList()) {
        if (!pair.isList() || pair.toList().size() != 2 || !pair.at(0).isString())
          throw FirestoreError(QStringLiteral("invalid-argument"), QStringLiteral("Malformed resume"));
        l.held[pair.at(0).toString()] = Held{wire::decodeTimestamp(pair.at(1)), std::nullopt, {}};
      }
      l.heldKnown = l.held.empty();
    }
    const quint64 serial = l.serial;
    auto changed = [self = QPointer<Session>(this), id, serial](const QStringList &paths, bool everything) {
      if (self) self->noticed(id, serial, paths, everything);
    };
    if (hub->local && target.isQuery() && !target.query->allDescendants)
      l.selector = selectorOf(*target.query);
    if (l.selector) {
      const ListenRef ref{this, id, serial};
      hub->addIndexed(target.query->collectionPath, ref, *l.selector);
      for (const auto &[path, h] : l.held) hub->setHolder(target.query->collectionPath, path, ref, true);
    } else if (hub->local) {
      l.watchId = hub->local->watchPaths(std::move(target), changed);
    } else {
      l.watchId = hub->documents->watch(std::move(target), [changed] { changed({}, true); });
    }
    listens.emplace(id, std::move(l));
    schedule(id, serial);
  }

  void drop(qint64 id) {
    auto it = listens.find(id);
    if (it == listens.end()) return;
    Listen &l = it->second;
    if (l.selector) {
      const ListenRef ref{this, id, l.serial};
      const QString &collection = l.target.query->collectionPath;
      for (const auto &[path, h] : l.held) hub->setHolder(collection, path, ref, false);
      hub->removeIndexed(collection, ref, *l.selector);
    } else {
      hub->documents->unwatch(l.watchId);
    }
    listens.erase(it);
  }

  Listen *find(qint64 id, quint64 serial) {
    auto it = listens.find(id);
    return it != listens.end() && it->second.serial == serial ? &it->second : nullptr;
  }

  // A change the listen may have to answer. A query's answer changes only through documents it holds or
  // documents its filters admit; the others (most of a busy collection) are passed over.
  void noticed(qint64 id, quint64 serial, const QStringList &paths, bool everything) {
    Listen *l = find(id, serial);
    if (!l) return;
    if (everything || !l->target.isQuery()) {
      l->readAll = true;
      schedule(id, serial);
      return;
    }
    const bool filtered = !l->target.query->filters.empty();
    for (const QString &path : paths) {
      if (!filtered || l->held.count(path)) {
        take(id, *l, path);
        continue;
      }
      hub->peek(path, [self = QPointer<Session>(this), id, serial, path](const std::optional<Document> &doc, bool known) {
        if (self) self->admit(id, serial, path, doc, known);
      });
    }
  }

  // A changed document the listen does not hold: taken in when its filters admit it (or it is unknown).
  void admit(qint64 id, quint64 serial, const QString &path, const std::optional<Document> &doc, bool known) {
    Listen *l = find(id, serial);
    if (!l || (known && !(doc && matchesFilters(*l->target.query, *doc)))) return;
    take(id, *l, path);
  }

  void take(qint64 id, Listen &l, const QString &path) {
    if (!l.changed.contains(path)) l.changed.push_back(path);
    schedule(id, l.serial);
  }

  // Whether the changes can be taken into the answer held: every held document is known and, for a
  // limited query whose answer is full, the changes only add (the rest of the collection ranks after).
  bool canTakeIn(const Listen &l) const {
    if (!hub->local || !l.target.isQuery() || !l.synced || l.readAll || !l.heldKnown) return false;
    const QuerySpec &q = *l.target.query;
    if (q.limit && qint64(l.held.size()) >= *q.limit)
      for (const QString &path : l.changed)
        if (l.held.count(path)) return false;
    return true;
  }

  // Change notices come in bursts and may come from inside a commit: one answer per turn of the loop.
  void schedule(qint64 id, quint64 serial) {
    Listen *l = find(id, serial);
    if (!l || l->queued) return;
    if (l->running) {
      l->dirty = true;
      return;
    }
    l->queued = true;
    QMetaObject::invokeMethod(this, [this, id, serial] {
      Listen *l = find(id, serial);
      if (!l) return;
      l->queued = false;
      kit::detach(run(QPointer<Session>(this), id, serial), QStringLiteral("ListenHub.answer"));
    }, Qt::QueuedConnection);
  }

  bool recheckDue() const {
    const qint64 now = kit::Clock::nowMs();
    return !paused && !closing && !uid.isEmpty() && now < tokenExpiresMs && now - tokenCheckedMs >= recheckMs;
  }

  // Whether the connection's token still holds; every answer is read for it afresh. Its signature held
  // at auth: what can change since is its expiry, and its account (looked at by the hub's rechecks).
  bool tokenHolds() {
    if (paused || closing) return false;
    if (uid.isEmpty()) return true;
    if (kit::Clock::nowMs() >= tokenExpiresMs) {
      paused = true;
      send(kit::Map{{"type", "authExpired"}});
      return false;
    }
    if (!refusal.isEmpty()) {
      fail(QStringLiteral("unauthenticated"), QStringLiteral("The ID token is not good: %1").arg(refusal));
      return false;
    }
    return true;
  }

  static constexpr int unavailableRetryMs = 1000;
  static kit::Task<void> run(QPointer<Session> self, qint64 id, quint64 serial) {
    Listen *l = self ? self->find(id, serial) : nullptr;
    if (!l || l->running) co_return;
    l->running = true;
    std::shared_ptr<DocumentBackend> documents = self->hub->documents;
    do {
      l->dirty = false;
      if (self->recheckDue()) {
        try {
          auto checking = self->hub->recheck(self.data());
          co_await checking;
        } catch (const kit::AbandonedError &) {
          co_return;  // the hub, and with it the session, is gone
        }
        if (!self) co_return;
        l = self->find(id, serial);
        if (!l) co_return;
      }
      if (!self->tokenHolds()) break;
      const Caller caller = Caller::user(self->uid);
      const WatchTarget target = l->target;
      const bool takeIn = self->canTakeIn(*l);
      const QStringList changed = std::exchange(l->changed, {});
      l->readAll = false;
      if (takeIn && changed.isEmpty()) continue;
      // Until the answer's documents are known as held (see ChangeInterest::unsettle()).
      std::optional<Unsettled> unsettled;
      if (l->selector && self->hub->interest) unsettled.emplace(self->hub->interest, target.query->collectionPath);
      std::vector<Document> docs;
      std::optional<FirestoreError> failure;
      try {
        if (takeIn) {
          auto reading = self->hub->local->queryAmong(*target.query, changed, caller);
          docs = co_await reading;
        } else if (target.isQuery()) {
          auto running = documents->query(*target.query, caller);
          docs = co_await running;
        } else {
          auto reading = documents->get(target.documentPath, caller);
          std::optional<Document> doc = co_await reading;
          if (doc) docs.push_back(std::move(*doc));
        }
      } catch (const FirestoreError &e) {
        failure = e;
      } catch (const std::exception &e) {
        failure = FirestoreError(QStringLiteral("internal"), QStringLiteral("The server could not answer"));
        if (self) self->hub->log.error(QStringLiteral("a live answer failed: %1").arg(QString::fromUtf8(e.what())));
      }
      if (!self) co_return;
      l = self->find(id, serial);
      if (!l) co_return;
      if (failure && failure->code() == u"unavailable") {
        // The database is away for a while: the listen stays, and its whole answer is read again once
        // it may be back (whatever changed meanwhile is in that answer).
        l->readAll = true;
        l->running = false;
        kit::Timer::singleShot(std::chrono::milliseconds(unavailableRetryMs), self.data(),
                               [s = self.data(), id, serial] { s->schedule(id, serial); });
        co_return;
      }
      if (failure) {
        if (failure->code() == u"permission-denied")
          self->hub->log.refused(QStringLiteral("listen-permission-denied"), self->peer, QStringLiteral("/v1/listen"));
        self->send(kit::Map{{"type", "listenError"}, {"id", id}, {"code", failure->code()}, {"message", failure->message()}});
        self->drop(id);
        co_return;
      }
      if (takeIn) self->deliverTakenIn(id, *l, changed, std::move(docs));
      else self->deliver(id, *l, std::move(docs));
    } while (l->dirty);
    l->running = false;
  }

  // A whole answer read again.
  void deliver(qint64 id, Listen &l, std::vector<Document> docs) {
    std::vector<Document> changed;
    kit::List removed;
    std::map<QString, Held> now;
    for (Document &d : docs) {
      auto it = l.held.find(d.path);
      const bool same = it != l.held.end() && it->second.updateTime == d.updateTime &&
                        (!it->second.doc || it->second.doc->data == d.data);
      if (!same) changed.push_back(d);
      const QString path = d.path;
      now[path] = Held{d.updateTime, std::move(d), {}};
    }
    for (const auto &[path, h] : l.held)
      if (!now.count(path)) removed.push_back(path);
    if (l.selector) {
      const ListenRef ref{this, id, l.serial};
      const QString &collection = l.target.query->collectionPath;
      for (const auto &[path, h] : l.held)
        if (!now.count(path)) hub->setHolder(collection, path, ref, false);
      for (const auto &[path, h] : now)
        if (!l.held.count(path)) hub->setHolder(collection, path, ref, true);
    }
    l.held = std::move(now);
    l.heldKnown = true;
    l.ranked.reset();
    answer(id, l, std::move(changed), std::move(removed));
  }

  // Takes a held document out of the ranked index (its rank goes with it).
  static void unrank(Listen &l, Held &h, const QString &path) {
    if (l.ranked && !h.rank.empty()) l.ranked->erase({h.rank, path});
    h.rank.clear();
  }

  // The changed paths taken into the answer held, the rest neither read again nor sorted: `found` are
  // those of them the query admits now. A limited answer drops what ranks last once it is over its limit.
  void deliverTakenIn(qint64 id, Listen &l, const QStringList &changedPaths, std::vector<Document> found) {
    // A few paths as a rule: looked through rather than hashed.
    const auto admitted = [&](const QString &path) {
      return std::any_of(found.cbegin(), found.cend(), [&](const Document &d) { return d.path == path; });
    };
    QStringList gone, updated, fresh;
    for (const QString &path : changedPaths) {
      if (admitted(path)) continue;
      auto it = l.held.find(path);
      if (it == l.held.end()) continue;
      unrank(l, it->second, path);
      l.held.erase(it);
      gone.push_back(path);
    }
    for (Document &d : found) {
      auto it = l.held.find(d.path);
      if (it != l.held.end() && it->second.updateTime == d.updateTime && it->second.doc && it->second.doc->data == d.data)
        continue;
      const QString path = d.path;
      if (it == l.held.end()) {
        fresh.push_back(path);
        l.held.emplace(path, Held{d.updateTime, std::move(d), {}});
      } else {
        unrank(l, it->second, path);
        it->second = Held{d.updateTime, std::move(d), {}};
      }
      updated.push_back(path);
    }
    const QuerySpec &q = *l.target.query;
    const bool over = q.limit && qint64(l.held.size()) > *q.limit;
    // Once made, the ranked index holds every held document: only what came in now is ranked.
    const auto rank = [&](const QString &path, Held &h) {
      h.rank = orderValues(l.order, *h.doc);
      l.ranked->insert({h.rank, path});
    };
    if (over && !l.ranked) {
      if (l.order.empty()) l.order = effectiveOrdering(q);
      l.ranked.emplace(Listen::RankLess{l.order});
      for (auto &[path, h] : l.held) rank(path, h);
    } else if (l.ranked) {
      for (const QString &path : std::as_const(updated))
        if (Held &h = l.held.at(path); h.rank.empty()) rank(path, h);
    }
    if (over) {
      while (qint64(l.held.size()) > *q.limit && !l.ranked->empty()) {
        // The last in query order goes; the first for the last n.
        const auto out = q.limitToLast ? l.ranked->begin() : std::prev(l.ranked->end());
        const QString path = out->second;
        l.ranked->erase(out);
        l.held.erase(path);
        updated.removeOne(path);
        if (!fresh.removeOne(path)) gone.push_back(path);
      }
    }
    if (l.selector) {
      const ListenRef ref{this, id, l.serial};
      const QString &collection = q.collectionPath;
      for (const QString &path : std::as_const(gone)) hub->setHolder(collection, path, ref, false);
      for (const QString &path : std::as_const(fresh)) hub->setHolder(collection, path, ref, true);
    }
    std::vector<Document> changed;
    changed.reserve(size_t(updated.size()));
    kit::List removed;
    for (const QString &path : std::as_const(updated)) changed.push_back(*l.held.at(path).doc);
    for (const QString &path : std::as_const(gone)) removed.push_back(path);
    answer(id, l, std::move(changed), std::move(removed));
  }

  void answer(qint64 id, Listen &l, std::vector<Document> changed, kit::List removed) {
    if (!changed.empty() || !removed.empty()) {
      ++l.seq;
      if (!closing) wire->sendChange(id, l.seq, std::move(changed), std::move(removed));
    }
    if (!l.synced) {
      l.synced = true;
      send(kit::Map{{"type", "synced"}, {"id", id}, {"seq", l.seq}});
    }
  }
};

kit::Map LiveWire::changeMessage(qint64 id, qint64 seq, const std::vector<Document> &docs, kit::List removed) {
  kit::List encoded;
  encoded.reserve(docs.size());
  for (const Document &d : docs) encoded.push_back(wire::encodeDocument(d));
  return kit::Map{{"type", "change"}, {"id", id}, {"seq", seq}, {"docs", std::move(encoded)}, {"removed", std::move(removed)}};
}

void LiveWire::sendChange(qint64 id, qint64 seq, std::vector<Document> docs, kit::List removed) {
  send(changeMessage(id, seq, docs, std::move(removed)));
}

ListenHub::ListenHub(std::shared_ptr<DocumentBackend> d, AccountsBackend &a, ServerLog &lg, ListenLimits lim)
    : documents(std::move(d)),
      local(dynamic_cast<local::LocalDocumentBackend *>(documents.get())),
      changeKeys(local ? local->changeKeys() : nullptr),
      interest(local ? local->changeInterest() : nullptr),
      accounts(a),
      log(lg),
      limits(lim) {}

kit::Task<void> ListenHub::recheck(Session *session) {
  rechecking.push_back(QPointer<QObject>(session));
  if (!rechecked) {
    rechecked = std::make_unique<kit::Completer<void>>();
    QMetaObject::invokeMethod(this, [this] { recheckAccounts(); }, Qt::QueuedConnection);
  }
  auto done = rechecked->future();
  co_await done;
}

void ListenHub::recheckAccounts() {
  const std::unique_ptr<kit::Completer<void>> done = std::move(rechecked);
  const std::vector<QPointer<QObject>> due = std::exchange(rechecking, {});
  QSet<QString> uids;
  for (const QPointer<QObject> &s : due)
    if (s) uids.insert(static_cast<Session *>(s.data())->uid);
  try {
    const QHash<QString, QString> refused = accounts.refusedAccounts(QStringList(uids.cbegin(), uids.cend()));
    for (const QPointer<QObject> &s : due) {
      if (!s) continue;
      auto *session = static_cast<Session *>(s.data());
      session->refusal = refused.value(session->uid);
      session->tokenCheckedMs = kit::Clock::nowMs();
    }
  } catch (const local::pg::Error &e) {
    // The accounts' database is away: a token whose signature held keeps holding until its end, and
    // its account is looked at again once the database is back.
    if (!e.connectionLost()) {
      done->completeError(std::current_exception());
      return;
    }
  } catch (...) {
    done->completeError(std::current_exception());
    return;
  }
  done->complete();
}

void ListenHub::peek(const QString &path, Peeked then) {
  auto [it, fresh] = peeks.try_emplace(path);
  it->second.push_back(std::move(then));
  if (!fresh) return;
  // Asked again once the read has gone out, a path is read again: the read may predate the change.
  QMetaObject::invokeMethod(this, [this, path] {
    auto node = peeks.extract(path);
    if (!node.empty()) kit::detach(readPeek(QPointer<ListenHub>(this), path, std::move(node.mapped())), QStringLiteral("ListenHub.peek"));
  }, Qt::QueuedConnection);
}

kit::Task<void> ListenHub::readPeek(QPointer<ListenHub> self, QString path, std::vector<Peeked> waiting) {
  std::shared_ptr<DocumentBackend> docs = self->documents;
  std::optional<Document> doc;
  bool known = true;
  try {
    auto reading = self->local ? self->local->peek(path) : docs->get(path, Caller::serverRights());
    doc = co_await reading;
  } catch (const std::exception &) {
    known = false;
  }
  if (!self) co_return;
  for (const Peeked &then : waiting) then(doc, known);
}

std::optional<ListenHub::Selector> ListenHub::selectorOf(const QuerySpec &query) {
  for (const Filter &f : query.filters) {
    if (f.kind != Filter::Kind::Field || f.field == documentIdField()) continue;
    if (f.op == FilterOp::Equal) return Selector{f.field, int(local::IndexKind::Value), local::indexKey(f.value)};
    if (f.op == FilterOp::ArrayContains) return Selector{f.field, int(local::IndexKind::Element), local::indexKey(f.value)};
  }
  return std::nullopt;
}

void ListenHub::addIndexed(const QString &collection, const ListenRef &ref, const Selector &selector) {
  auto [it, fresh] = indexed.try_emplace(collection);
  Indexed &ix = it->second;
  if (fresh) {
    WatchTarget target;
    target.query = QuerySpec{};
    target.query->collectionPath = collection;
    ix.watchId = local->watchPaths(std::move(target), [this, collection](const QStringList &paths, bool everything) {
      indexedChanged(collection, paths, everything);
    }, true);
  }
  ++ix.fields[{std::get<0>(selector), std::get<1>(selector)}];
  if (ix.bySelector[selector].insert(ref).second && interest)
    interest->select(collection, std::get<0>(selector), std::get<1>(selector) == int(local::IndexKind::Element), std::get<2>(selector), 1);
}

void ListenHub::removeIndexed(const QString &collection, const ListenRef &ref, const Selector &selector) {
  auto it = indexed.find(collection);
  if (it == indexed.end()) return;
  Indexed &ix = it->second;
  if (auto s = ix.bySelector.find(selector); s != ix.bySelector.end()) {
    if (s->second.erase(ref) && interest)
      interest->select(collection, std::get<0>(selector), std::get<1>(selector) == int(local::IndexKind::Element), std::get<2>(selector), -1);
    if (s->second.empty()) ix.bySelector.erase(s);
  }
  auto f = ix.fields.find({std::get<0>(selector), std::get<1>(selector)});
  if (f != ix.fields.end() && --f->second == 0) ix.fields.erase(f);
  if (ix.bySelector.empty()) {
    local->unwatch(ix.watchId);
    indexed.erase(it);
  }
}

void ListenHub::setHolder(const QString &collection, const QString &path, const ListenRef &ref, bool holds) {
  auto it = indexed.find(collection);
  if (it == indexed.end()) return;
  auto &holders = it->second.holders;
  if (holds) {
    if (holders[path].insert(ref).second && interest) interest->hold(collection, path, 1);
  } else if (auto h = holders.find(path); h != holders.end()) {
    if (h->second.erase(ref) && interest) interest->hold(collection, path, -1);
    if (h->second.empty()) holders.erase(h);
  }
}

void ListenHub::indexedChanged(const QString &collection, const QStringList &paths, bool everything) {
  auto it = indexed.find(collection);
  if (it == indexed.end()) return;
  if (everything) {
    std::vector<ListenRef> all;
    for (const auto &[selector, refs] : it->second.bySelector) all.insert(all.end(), refs.begin(), refs.end());
    for (const ListenRef &r : all) r.session->noticed(r.id, r.serial, {}, true);
    return;
  }
  for (const QString &path : paths) {
    // The listens holding the path take it in now; the others, once the document shows they may.
    std::set<ListenRef> told;
    if (auto h = it->second.holders.find(path); h != it->second.holders.end()) told = h->second;
    for (const ListenRef &r : told)
      if (Session::Listen *l = r.session->find(r.id, r.serial)) r.session->take(r.id, *l, path);
    if (passesOver(it->second, path, told)) continue;
    peek(path, [this, collection, path, told = std::move(told)](const std::optional<Document> &doc, bool known) {
      auto it = indexed.find(collection);
      if (it == indexed.end()) return;
      const Indexed &ix = it->second;
      std::set<ListenRef> due;
      auto add = [&](const Selector &selector) {
        if (auto s = ix.bySelector.find(selector); s != ix.bySelector.end()) due.insert(s->second.begin(), s->second.end());
      };
      if (!known) {
        for (const auto &[selector, refs] : ix.bySelector) due.insert(refs.begin(), refs.end());
      } else if (doc) {
        for (const auto &[field, uses] : ix.fields) {
          const kit::Value *v = fieldAt(doc->data, field.first);
          if (!v) continue;
          if (field.second == int(local::IndexKind::Value)) {
            add({field.first, field.second, local::indexKey(*v)});
          } else if (v->isList()) {
            for (const kit::Value &e : v->toList()) add({field.first, field.second, local::indexKey(e)});
          }
        }
      }
      for (const ListenRef &r : due)
        if (!told.count(r)) r.session->admit(r.id, r.serial, path, doc, known);
    });
  }
}

// Whether the log shows that no listen of `ix` but those told (which hold it) can take the changed document
// in, without reading it: every listen there selects by an array element, and the document as last
// logged has none of theirs. A change the log says nothing of is read.
bool ListenHub::passesOver(const Indexed &ix, const QString &path, const std::set<ListenRef> &told) const {
  if (!changeKeys) return false;
  for (const auto &[field, uses] : ix.fields)
    if (field.second != int(local::IndexKind::Element)) return false;
  bool admits = false;
  const bool known = local::ChangeKeys::forEach(changeKeys->of(path), [&](const QString &field, const QByteArray &key) {
    if (admits) return;
    auto s = ix.bySelector.find(Selector{field, int(local::IndexKind::Element), key});
    if (s == ix.bySelector.end()) return;
    for (const ListenRef &r : s->second)
      if (!told.count(r)) admits = true;
  });
  return known && !admits;
}

ListenHub::~ListenHub() {
  // Sessions unwatch in their destructors, while the backend is still here.
  for (const auto &[id, session] : std::exchange(live, {})) delete session;
}

void ListenHub::open(quint64 id, std::shared_ptr<LiveWire> wire, const QString &peer) {
  live[id] = new Session(this, std::move(wire), peer);
}

void ListenHub::received(quint64 id, const kit::Value &message, const QString &fault) {
  auto it = live.find(id);
  if (it == live.end()) return;
  if (!fault.isEmpty()) it->second->fail(QStringLiteral("invalid-argument"), fault);
  else it->second->received(message);
}

void ListenHub::closed(quint64 id) {
  auto node = live.extract(id);
  if (!node.empty()) delete node.mapped();
}

}  // namespace cloud::server
