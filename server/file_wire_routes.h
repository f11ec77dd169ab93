#pragma once
// The file routes of the backend interface (/v1/files/...): uploads, metadata, removals and download
// locations, for the caller the bearer token names, each through the file rules of the cloud.
// Downloads stay on the embedded cloud's own route, which checks the location's token.

#include <memory>

#include "cloud/backend/accounts_backend.h"
#include "cloud/backend/files_backend.h"
#include "cloud/local/api/router.h"

namespace cloud::server {

class TokenCheck;

void registerFileWireRoutes(local::Router &router, TokenCheck &tokens, std::shared_ptr<FilesBackend> files);

}  // namespace cloud::server
