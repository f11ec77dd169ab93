#pragma once
// Each feature's routes live in cloud/local/api/<feature>_routes.cpp behind one registration function
// declared here and called from registerAllRoutes (routes.cpp). An explicit list, not static
// self-registration: a static library drops object files nothing refers to.

#include "cloud/local/api/api_context.h"
#include "cloud/local/api/router.h"

namespace cloud::local {

// File downloads: GET /v0/b/{bucket}/o/{path...}?alt=media&token=...
void registerFileRoutes(Router &router, ApiContext &context);

// Installs the token check (through context.accounts) and every feature's routes.
void registerAllRoutes(Router &router, ApiContext &context);

}  // namespace cloud::local
