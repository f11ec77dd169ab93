#pragma once
// The chat service over a fresh local cloud, acting as one person or another, with a window onto what
// the service asks of the database: a backend wrapper that counts live listeners and reads, can hold
// queries back until the test lets them go, and can fail reads.

#include <QHash>
#include <QTest>

#include <memory>
#include <vector>

#include "app/common/app_cloud.h"
#include "app/chat/chat_service.h"
#include "app/common/errors/error_handler.h"
#include "cloud/backend/document_backend.h"
#include "cloud/firestore/firestore.h"
#include "kit/completer.h"
#include "kit/task.h"
#include "support/app_testbed.h"
#include "support/wait.h"

namespace chatstest {

class ProbeBackend : public cloud::DocumentBackend {
 public:
  explicit ProbeBackend(std::shared_ptr<cloud::DocumentBackend> inner) : inner(std::move(inner)) {}

  kit::Task<std::optional<cloud::Document>> get(QString path, cloud::Caller caller) override {
    ++gets;
    if (failGets) throw cloud::FirestoreError(QStringLiteral("unavailable"), QStringLiteral("The database is down"));
    auto reading = inner->get(path, caller);
    auto doc = co_await reading;
    if (auto held = getGate) {
      auto waiting = held->future();
      co_await waiting;
    }
    co_return doc;
  }
  kit::Task<std::vector<cloud::Document>> query(cloud::QuerySpec spec, cloud::Caller caller) override {
    queries.push_back(spec);
    if (failQueries) throw cloud::FirestoreError(QStringLiteral("unavailable"), QStringLiteral("The database is down"));
    auto reading = inner->query(spec, caller);
    auto docs = co_await reading;
    // Held after reading: the answer is what the database held when it was asked.
    if (auto held = gate) {
      auto waiting = held->future();
      co_await waiting;
    }
    co_return docs;
  }
  kit::Task<qint64> count(cloud::QuerySpec spec, cloud::Caller caller) override {
    auto counting = inner->count(spec, caller);
    qint64 n = co_await counting;
    co_return n;
  }
  kit::Task<void> commit(std::vector<cloud::Write> writes, cloud::Caller caller) override {
    auto committing = inner->commit(std::move(writes), caller);
    co_await committing;
  }
  int watch(cloud::WatchTarget target, std::function<void()> changed) override {
    const int id = inner->watch(target, std::move(changed));
    watching.insert(id, target.isQuery() ? target.query->collectionPath : target.documentPath);
    return id;
  }
  void unwatch(int id) override {
    watching.remove(id);
    inner->unwatch(id);
  }

  // Live listeners open on a document path (or a query's collection).
  int listenersOn(const QString &path) const { return int(watching.values().count(path)); }
  int listeners() const { return int(watching.size()); }

  // Holds every query's (or document read's) answer until release().
  void holdQueries() { gate = std::make_shared<kit::Completer<void>>(); }
  void holdGets() { getGate = std::make_shared<kit::Completer<void>>(); }
  void release() {
    if (auto g = std::move(gate)) g->complete();
    if (auto g = std::move(getGate)) g->complete();
  }

  std::shared_ptr<cloud::DocumentBackend> inner;
  QHash<int, QString> watching;
  std::vector<cloud::QuerySpec> queries;
  int gets = 0;
  bool failGets = false;
  bool failQueries = false;
  std::shared_ptr<kit::Completer<void>> gate, getGate;
};

// One person's database client over the probe, signed in through the bed's client of that name.
struct Person {
  QString uid;
  talvik::test::CloudClient *client = nullptr;
  std::shared_ptr<ProbeBackend> probe;
  std::unique_ptr<cloud::Firestore> db;
};

struct ChatsBed {
  talvik::test::AppTestbed cloud;
  std::map<QString, std::unique_ptr<Person>> people;
  QStringList recorded;  // contexts of the errors the app recorded

  explicit ChatsBed(bool fakeClock = false) : cloud(fakeClock) {
    ChatService::resetSharedState();
    ErrorHandler::setFrameworkErrorHook(
        [this](const FrameworkErrorDetails &details) { recorded << details.context; });
  }
  ~ChatsBed() {
    ChatService::resetSharedState();
    ErrorHandler::setFrameworkErrorHook({});
    talvik::test::runQueuedWork();
    AppCloud::clear();
  }

  Person &person(const QString &name) {
    auto &slot = people[name];
    if (!slot) {
      slot = std::make_unique<Person>();
      slot->client = &cloud.client(name);
      slot->uid = slot->client->uid();
      slot->probe = std::make_shared<ProbeBackend>(cloud.cloud().documentBackend());
      slot->db = std::make_unique<cloud::Firestore>(slot->probe, slot->client->auth().uidProvider());
      // Every person has a profile, as after sign-up.
      kit::test::await(cloud.admin().doc("users/" + slot->uid).set(
          {{"displayName", name.left(1).toUpper() + name.mid(1)}, {"lastSeen", "2026-12-01T10:00:00.000"}}));
    }
    return *slot;
  }
  QString uid(const QString &name) { return person(name).uid; }

  // The app's clients become this person's: what ChatService does next, it does as them.
  Person &actAs(const QString &name) {
    Person &p = person(name);
    AppCloud::use({p.db.get(), &p.client->auth(), &p.client->storage(), &p.client->api()});
    return p;
  }
  void signOut() { AppCloud::use({&cloud.firestore(), &cloud.auth(), &cloud.storage(), &cloud.api()}); }

  kit::Map doc(const QString &path) {
    const auto snap = kit::test::await(cloud.admin().doc(path).get());
    return snap.exists() ? snap.data() : kit::Map{};
  }
  bool exists(const QString &path) { return kit::test::await(cloud.admin().doc(path).get()).exists(); }
  void write(const QString &path, const kit::Map &fields) { kit::test::await(cloud.admin().doc(path).set(fields)); }
  std::vector<cloud::DocumentSnapshot> all(const QString &collection) {
    return kit::test::await(cloud.admin().collection(collection).get()).docs();
  }
};

// The sentence a failed task gives; empty when it succeeded.
template <class T>
QString failureOf(kit::Task<T> task) {
  try {
    if constexpr (std::is_void_v<T>)
      kit::test::await(std::move(task));
    else
      (void)kit::test::await(std::move(task));
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  }
  return QString();
}

}  // namespace chatstest
