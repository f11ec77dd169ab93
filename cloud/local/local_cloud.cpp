#include "cloud/local/local_cloud.h"
#include "cloud/local/triggers/planner.h"

#include "cloud/firestore/firestore_error.h"
#include "cloud/local/api/account_support.h"
#include "cloud/local/api/admin/pos_overview.h"
#include "cloud/local/api/common/account_status.h"
#include "cloud/local/api/common/deposit_totals.h"
#include "cloud/local/api/admin/provider_sweeps.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/learning/learning_catalog.h"
#include "cloud/local/media/janus_server.h"
#include "cloud/local/rules/all_rules.h"
#include "cloud/local/store/pg_store_engine.h"
#include "cloud/local/store/query.h"
#include "cloud/local/triggers/triggers.h"
#include "kit/clock.h"

#include <QMetaObject>
#include <QPointer>

namespace cloud::local {

struct LocalCloud::MediaLink {
  QObject anchor;  // lives on the cloud's thread: what the rooms are reached from
  MediaRooms *rooms = nullptr;
};

namespace {
[[noreturn]] void unavailable(const QString &what, const std::exception &e) {
  throw FirestoreError(QStringLiteral("unavailable"),
                       QStringLiteral("The local cloud cannot be opened (%1): %2").arg(what, QString::fromUtf8(e.what())));
}
}  // namespace

LocalCloud::LocalCloud(std::unique_ptr<Database> database, Options options) : db(std::move(database)) {
  // The parts create their tables on open; a file that turns out locked or damaged only then fails here.
  jobs = std::make_unique<TimedJobs>(options.database);
  try {
    if (options.database.isEmpty()) {
      documents.reset(new Store(*db, Store::IndexBuiltElsewhere{}));
      users = std::make_unique<Accounts>(db->handle(), options.accounts);
      blobs = std::make_unique<Files>(db->handle(), db->folder());
    } else {
      documents = std::make_unique<Store>(*db, std::make_unique<PgStoreEngine>(options.database));
      users = Accounts::openDatabase(options.database, options.accounts);
      blobs = Files::openDatabase(options.database);
      // The rules of this store and of the clients' store on its worker read the same accounts.
      documents->setAccountReader(Accounts::readerOf(options.database));
    }
    documents->setTriggerLease(options.triggerLeaseMs);
  } catch (const FirestoreError &) {
    throw;
  } catch (const std::exception &e) {
    unavailable(QStringLiteral("tables"), e);
  }
  // The clients' store on its worker gets rules and triggers of its own, made on its thread as they
  // read and write that store through its connection. Each store runs triggers for its own commits
  // only, so a trigger runs once per write; the start-up work and the sweep of expired messages stay
  // here, with the routes.
  registerAllRules(documents->rules(), *documents, true);
  registerStorageRules(blobs->rules(), *documents);
  const ExpiryNotice expiries = registerAllTriggers(*documents, jobs.get());
  mediaLink = std::make_shared<MediaLink>();
  const auto destroyRoom = [link = std::weak_ptr<MediaLink>(mediaLink)](const QString &room) {
    const auto l = link.lock();
    if (!l) return;
    QMetaObject::invokeMethod(&l->anchor, [link, room] {
      if (const auto held = link.lock(); held && held->rooms)
        kit::detach(held->rooms->destroyRoom(room), QStringLiteral("LocalCloud.destroyRoom"));
    }, Qt::QueuedConnection);
  };
  triggers::registerCallRoomCleanup(*documents, destroyRoom);
  const auto expel = [link = std::weak_ptr<MediaLink>(mediaLink)](const QString &room, const QStringList &uids) {
    const auto l = link.lock();
    if (!l) return;
    QMetaObject::invokeMethod(&l->anchor, [link, room, uids] {
      // The rooms may go with the cloud while this runs: they are looked up again after every step.
      auto putOut = [](std::weak_ptr<MediaLink> link, QString room, QStringList uids) -> kit::Task<void> {
        const auto roomsOf = [&link]() -> MediaRooms * {
          const auto held = link.lock();
          return held ? held->rooms : nullptr;
        };
        if (MediaRooms *rooms = roomsOf()) {
          auto barring = rooms->disallow(room, uids);
          co_await barring;
        }
        for (const QString &uid : uids) {
          MediaRooms *rooms = roomsOf();
          if (!rooms) co_return;
          auto kicking = rooms->moderate(room, uid, ModerationAction::remove);
          co_await kicking;
        }
      };
      kit::detach(putOut(link, room, uids), QStringLiteral("LocalCloud.expelFromCall"));
    }, Qt::QueuedConnection);
  };
  triggers::registerCallMemberRemoval(*documents, expel);
  const StoreWorker::Setup setUp = [expiries, destroyRoom, expel](Store &store) {
    registerAllRules(store.rules(), store, true);
    registerFollowerTriggers(store, expiries);
    triggers::registerCallRoomCleanup(store, destroyRoom);
    triggers::registerCallMemberRemoval(store, expel);
  };
  // The store that reads a server's live answers beside the one that commits never writes: it has the
  // rules, and no triggers.
  const StoreWorker::Setup readerSetUp = [](Store &store) { registerAllRules(store.rules(), store, true); };
  documentsBackend =
      std::make_shared<LocalDocumentBackend>(*documents, setUp, readerSetUp, options.database.isEmpty() ? 0 : std::max(options.storeWriters, 1));
  usersBackend = std::make_unique<LocalAccountsBackend>(*users);
  // A suspended or closed account does not sign in again; the sentence says why.
  usersBackend->setSignInCheck([store = documents.get()](const QString &uid) {
    if (const std::optional<QString> why = admin::restrictionOf(*store, uid)) throw AuthError(QStringLiteral("user-disabled"), *why);
  });
  // A closed account's session ends at its next refresh as its sign-in would; a suspended person keeps
  // reading their own data until the suspension passes.
  usersBackend->setRefreshCheck([store = documents.get()](const QString &uid) {
    const std::optional<kit::Map> user = readDocument(*store, QStringLiteral("users/") + uid);
    if (!user || user->value(QStringLiteral("accountStatus")).asString() != QLatin1String("banned")) return;
    if (const std::optional<QString> why = admin::restrictionOf(*user, kit::Clock::nowUtc())) throw AuthError(QStringLiteral("user-disabled"), *why);
  });
  // Tokens and sign-in times follow the process clock, so a test's fake clock ages them.
  users->setClock([] { return kit::Clock::nowUtc(); });
  context.accounts = users.get();
  context.files = blobs.get();
  context.store = documents.get();
  context.testRails = options.testRails;
  if (db->inMemory()) {
    scratch = std::make_unique<QTemporaryDir>();
    if (scratch->isValid()) context.outboxPath = scratch->filePath(QStringLiteral("outbox.log"));
  } else {
    context.outboxPath = db->folder() + QStringLiteral("/outbox.log");
  }
  setUpCallMedia(options.mediaServer && !db->inMemory());
  // Statuses end a day after they were posted; what they showed goes with the last of them.
  jobs->add(QStringLiteral("ended statuses"), std::chrono::minutes(1), [store = documents.get(), files = blobs.get()] {
    triggers::sweepExpiredStatuses(*store, [files](const QString &media) { files->remove(media); });
  });
  // The payout subaccounts are swept hourly, on one node of a cloud of several.
  jobs->add(QStringLiteral("flutterwave sweep"), std::chrono::hours(1),
            [store = documents.get()] { providers::runScheduledSweep(*store, kit::Clock::nowUtc()); });
  // The deposit totals kept beside the ledger: the fundings from before they were kept are added once.
  jobs->add(QStringLiteral("deposit totals"), std::chrono::minutes(1),
            [store = documents.get()] { (void)admin_deposits::rebuildDepositDays(*store); });
  // The card terminals are checked hourly; the administrators hear of a new problem once.
  jobs->add(QStringLiteral("pos terminal check"), std::chrono::hours(1),
            [store = documents.get()] { pos_overview::runHealthCheck(*store, kit::Clock::nowUtc()); });
  // Kesu's planner: reminders, follow-ups and digests fall due by the minute.
  jobs->add(QStringLiteral("planner"), std::chrono::minutes(1), [store = documents.get()] { planner::runTick(*store, kit::Clock::nowUtc()); });
  // A cloud that lasts gets the learning catalogue shipped with it; a test's in-memory cloud when it asks.
  if (!db->inMemory() || !options.database.isEmpty()) {
    try {
      learning::seedCatalog(*documents);
    } catch (const std::exception &e) {
      qWarning("The learning catalogue could not be written: %s", e.what());
    }
  }
  flows = std::make_unique<FlowProcessing>(*documents, *blobs);
  if (!db->inMemory() || !options.database.isEmpty())
    jobs->add(QStringLiteral("flow processing"), std::chrono::seconds(5), [flows = flows.get()] { flows->poke(); });
  routes = std::make_unique<Router>();
  blobsBackend = std::make_shared<LocalFilesBackend>(*blobs);
  registerAllRoutes(*routes, context);
  if (options.serveApi) {
    server = std::make_unique<HttpServer>(*routes);
    if (!server->listen(0))
      throw FirestoreError(QStringLiteral("unavailable"),
                           QStringLiteral("The local cloud cannot listen on a loopback port."));
    blobs->setServerPort(server->port());
  }
}

LocalCloud::~LocalCloud() {
  // The server goes first: a request in flight must not reach parts already gone.
  server.reset();
  if (mediaLink) mediaLink->rooms = nullptr;
  context.mediaRooms = nullptr;
  rooms.reset();
  janus.reset();
}

void LocalCloud::setUpCallMedia(bool withServer) {
  if (withServer) {
    try {
      janus = std::make_shared<JanusServer>(db->folder());
      auto janusRooms = std::make_shared<JanusMediaRooms>(janus);
      // A server that (re)started has no rooms: the calls still running get theirs back.
      janus->onStarted = [store = documents.get(), weak = std::weak_ptr<JanusMediaRooms>(janusRooms)] {
        const auto r = weak.lock();
        if (!r) return;
        QuerySpec spec;
        spec.collectionPath = QStringLiteral("calls");
        spec.filters.push_back(Filter::where(QStringLiteral("status"), FilterOp::In, kit::List{kit::Value("started"), kit::Value("answered")}));
        for (const Document &d : store->query(spec, Caller::serverRights())) {
          QString room = d.data.value(QStringLiteral("channelId")).asString();
          if (room.isEmpty()) room = QStringLiteral("talvik_") + d.id();
          auto recreate = [](std::shared_ptr<JanusMediaRooms> rooms, QString name, QStringList people, QStringList muted) -> kit::Task<void> {
            auto making = rooms->ensureRoom(name);
            co_await making;
            auto allowing = rooms->allow(name, people);
            co_await allowing;
            // The new server knows nothing of the admins' mutes: the members who come back get theirs again.
            rooms->keepMuted(name, muted);
          };
          // Those removed from the call stay out of its new room.
          QStringList people = d.data.value(QStringLiteral("participants")).asStringList();
          for (const QString &gone : d.data.value(QStringLiteral("removedParticipants")).asStringList()) people.removeAll(gone);
          kit::detach(recreate(r, room, people, d.data.value(QStringLiteral("mutedByAdmin")).asStringList()),
                      QStringLiteral("LocalCloud.recreateRoom"));
        }
      };
      rooms = janusRooms;
    } catch (const std::exception &) {
      // Without its folder's secrets the server cannot run: calls then fail to connect.
    }
  }
  context.mediaRooms = rooms.get();
  mediaLink->rooms = rooms.get();
  // Ringing ends after a minute; a call nobody answered, declined or ended by then was missed.
  jobs->add(QStringLiteral("missed calls"), std::chrono::seconds(15),
            [store = documents.get()] { triggers::markExpiredCallsMissed(*store); });
}

void LocalCloud::setMediaRooms(std::shared_ptr<MediaRooms> given) {
  rooms = std::move(given);
  context.mediaRooms = rooms.get();
  mediaLink->rooms = rooms.get();
}

quint16 LocalCloud::port() const { return server ? server->port() : 0; }

QString LocalCloud::apiBaseUrl() const { return QStringLiteral("http://127.0.0.1:%1/api").arg(port()); }

std::unique_ptr<LocalCloud> LocalCloud::openDefault(Options options) {
  return std::make_unique<LocalCloud>(Database::openDefault(), options);
}

std::unique_ptr<LocalCloud> LocalCloud::openFolder(const QString &folder, Options options) {
  return std::make_unique<LocalCloud>(Database::openFolder(folder), options);
}

std::unique_ptr<LocalCloud> LocalCloud::openInMemory(Options options) {
  return std::make_unique<LocalCloud>(Database::openInMemory(), options);
}

}  // namespace cloud::local
