#pragma once
// Each feature's access rules live in cloud/local/rules/<feature>_rules.cpp behind one registration
// function declared here and called from registerAllRules. An explicit list, as for the API routes.

#include "cloud/local/store/rules.h"

namespace cloud::local {

class Store;

// notifications/{id}: only the addressee reads and updates a request; a writer signs it as `from`.
void registerNotificationRules(AccessRules &rules);

// users/{uid} (owner writes only client fields), its private and devices subcollections,
// verificationRequests (the owner submits and withdraws, an admin reads and decides), accountDeletionRequests,
// and the server-only account records.
// Reads the caller's own users/{uid} from `store` (which owns `rules`) where a rule depends on it.
void registerAccountRules(AccessRules &rules, Store &store);

void registerAllRules(AccessRules &rules, Store &store);

}  // namespace cloud::local
