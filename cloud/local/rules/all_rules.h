#pragma once
// Each feature's access rules live in cloud/local/rules/<feature>_rules.cpp behind one registration
// function declared here and called from registerAllRules. An explicit list, as for the API routes.

#include "cloud/local/store/rules.h"

namespace cloud::local {

// notifications/{id}: only the addressee reads and updates a request; a writer signs it as `from`.
void registerNotificationRules(AccessRules &rules);

// users/{uid} (owner writes only client fields), its private and devices subcollections,
// verificationRequests, accountDeletionRequests, and the server-only account records.
void registerAccountRules(AccessRules &rules);

void registerAllRules(AccessRules &rules);

}  // namespace cloud::local
