#include "cloud/local/local_cloud.h"

namespace cloud::local {

LocalCloud::LocalCloud(std::unique_ptr<Database> database)
    : db(std::move(database)), documents(std::make_unique<Store>(*db)) {}

std::unique_ptr<LocalCloud> LocalCloud::openDefault() { return std::make_unique<LocalCloud>(Database::openDefault()); }
std::unique_ptr<LocalCloud> LocalCloud::openInMemory() {
  return std::make_unique<LocalCloud>(Database::openInMemory());
}

}  // namespace cloud::local
