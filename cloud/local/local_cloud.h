#pragma once
// The embedded local cloud as one object: the database file, the document store, accounts, files, and
// the loopback API server with every feature's routes. Opening fails with FirestoreError "unavailable"
// when the file cannot be used (corrupt, locked, not creatable) or no loopback port can be bound.

#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "cloud/local/accounts/accounts.h"
#include "cloud/local/api/api_context.h"
#include "cloud/local/api/http_server.h"
#include "cloud/local/api/router.h"
#include "cloud/local/files/files.h"
#include "cloud/local/local_accounts_backend.h"
#include "cloud/local/local_document_backend.h"
#include "cloud/local/local_files_backend.h"
#include "cloud/local/media/flow_processing.h"
#include "cloud/local/media/media_rooms.h"
#include "cloud/local/store/database.h"
#include "cloud/local/store/store.h"
#include "cloud/local/timed_jobs.h"
#include "kit/clock.h"

namespace cloud::local {

// Outside the class: a nested struct with member initialisers cannot be a default argument there.
struct LocalCloudOptions {
  Accounts::Options accounts;
  bool serveApi = true;  // false: no HTTP server (download URLs then name port 0)
  bool mediaServer = true;  // a cloud with a folder runs the call media server there when calls need it
  TestRails testRails{};
  // A PostgreSQL address (postgresql://...): the documents, accounts and files live there, shared with
  // the other nodes on it; the cloud file then holds nothing another node needs.
  QString database{};
  // With a database: how long a node may take to run the triggers it owes before another node takes
  // them over.
  int triggerLeaseMs = 30000;
  // With a database: connections the clients' commits go through side by side.
  int storeWriters = defaultStoreWriters;
  static constexpr int defaultStoreWriters = 2;
};

class LocalCloud {
 public:
  using Options = LocalCloudOptions;

  static std::unique_ptr<LocalCloud> openDefault(Options options = {});  // see Database::openDefault
  static std::unique_ptr<LocalCloud> openFolder(const QString &folder, Options options = {});
  static std::unique_ptr<LocalCloud> openInMemory(Options options = {});  // a fresh cloud for a test
  explicit LocalCloud(std::unique_ptr<Database> db, Options options = {});
  ~LocalCloud();
  LocalCloud(const LocalCloud &) = delete;
  LocalCloud &operator=(const LocalCloud &) = delete;

  Database &database() { return *db; }
  Store &store() { return *documents; }
  Accounts &accounts() { return *users; }
  Files &files() { return *blobs; }
  Router &router() { return *routes; }
  // What the clients of this process work over (cloud::Firestore, cloud::Auth, cloud::Storage).
  std::shared_ptr<DocumentBackend> documentBackend() { return documentsBackend; }
  AccountsBackend &accountsBackend() { return *usersBackend; }
  std::shared_ptr<FilesBackend> filesBackend() { return blobsBackend; }

  // The jobs on an interval, on one node of a shared cloud at a time.
  TimedJobs &timedJobs() { return *jobs; }

  // The job that finishes posted Flow videos; it runs on its own on a cloud with a folder or a
  // database, and when a test asks it to on an in-memory one.
  FlowProcessing &flowProcessing() { return *flows; }

  // The call media server; none for an in-memory cloud until a test gives it one.
  MediaRooms *mediaRooms() const { return context.mediaRooms; }
  void setMediaRooms(std::shared_ptr<MediaRooms> rooms);
  std::shared_ptr<JanusServer> mediaServer() const { return janus; }

  // The network server's limiter of sign-in attempts, for the sign-in routes among the API's.
  void setSignInLimit(std::function<kit::Task<void>(QString account, QString address)> limit) {
    context.signInAttempts = std::move(limit);
  }

  quint16 port() const;       // 0 without a server
  QString apiBaseUrl() const;  // "http://127.0.0.1:<port>/api"
  // The file one-time codes and other messages for people are written to (<cloud folder>/outbox.log;
  // a temporary folder of its own for an in-memory cloud), one line per message, mode 0600.
  QString outboxPath() const { return context.outboxPath; }

 private:
  std::unique_ptr<Database> db;
  std::unique_ptr<TimedJobs> jobs;  // outlives the store, whose sweeper asks it
  std::unique_ptr<Store> documents;
  std::unique_ptr<Accounts> users;
  std::unique_ptr<Files> blobs;
  std::shared_ptr<LocalDocumentBackend> documentsBackend;
  std::unique_ptr<LocalAccountsBackend> usersBackend;
  std::shared_ptr<LocalFilesBackend> blobsBackend;
  std::unique_ptr<FlowProcessing> flows;
  std::unique_ptr<QTemporaryDir> scratch;  // in-memory clouds: holds the outbox
  ApiContext context;
  std::unique_ptr<Router> routes;
  std::unique_ptr<HttpServer> server;
  std::shared_ptr<JanusServer> janus;
  std::shared_ptr<MediaRooms> rooms;
  struct MediaLink;
  std::shared_ptr<MediaLink> mediaLink;  // how triggers on any thread reach the media server
  void setUpCallMedia(bool withServer);
};

}  // namespace cloud::local
