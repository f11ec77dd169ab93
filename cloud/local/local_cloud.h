#pragma once
// The embedded local cloud's shared pieces: the one database file and the document store over it.
// Accounts, files and the API stand-in open their own tables on database().

#include <memory>

#include "cloud/local/store/database.h"
#include "cloud/local/store/store.h"

namespace cloud::local {

class LocalCloud {
 public:
  static std::unique_ptr<LocalCloud> openDefault();  // the cloud file (see Database::openDefault)
  static std::unique_ptr<LocalCloud> openInMemory();  // a fresh cloud for a test
  explicit LocalCloud(std::unique_ptr<Database> db);

  Database &database() { return *db; }
  Store &store() { return *documents; }

 private:
  std::unique_ptr<Database> db;
  std::unique_ptr<Store> documents;
};

}  // namespace cloud::local
