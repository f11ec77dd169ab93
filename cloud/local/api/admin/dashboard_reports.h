#pragma once
// The console dashboard's reports, computed from the records (server rights) for staff routes.

#include "cloud/local/api/http_types.h"
#include "cloud/local/store/store.h"

namespace cloud::local {

class Accounts;

namespace admin_dashboard {

// Has the store's index keep the fields the dashboard's figures are counted by.
void learnCountedFields(Store &store);
Response metrics(Store &store);
// Sign-ups from the accounts, who is around and where they signed up from the newest 2,000 profiles.
Response signupInsights(Store &store, Accounts &accounts);
// Of everyone who signed up: verified, funded a wallet, sent money, and how soon.
Response activation(Store &store);
Response platforms(Store &store);
// ?platform= (all when empty) &limit= (at most 100), last seen first.
Response devices(Store &store, const Request &r);
// ?days=: the assistant's calls logged in assistantCalls and what people paid for its tokens.
Response aiConsumption(Store &store, const Request &r);

}  // namespace admin_dashboard
}  // namespace cloud::local
