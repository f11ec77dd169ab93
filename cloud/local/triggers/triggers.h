#pragma once
// The backend's reactions to committed document writes on the local cloud: unread counters, people
// search cards, delivered notifications and the removal of expired disappearing messages.
//
// Each reaction runs with server rights in the process that committed the write, once per write, from
// the event loop of the store's thread after the commit has returned: a slow or failing reaction never
// holds up or fails the write. A reaction's error is recorded (kit's detached-error hook), not passed on.
// Reactions touch only the store of their event, so a store on another thread gets its own. Their own
// writes fire reactions again; each writes only what differs from the stored state, so chains end.

#include <QString>

#include "cloud/local/store/store.h"

namespace cloud::local {

// Registers every reaction on `store` and schedules the start-up work (search card backfill, expired
// message sweep). Call it on the store's thread, once per store.
void registerAllTriggers(Store &store);

namespace triggers {

enum class On { Create, Update, Write, Delete };
// Registers `fn` to run deferred, as described above; `name` labels its recorded errors.
void react(Store &store, On on, const QString &pattern, const QString &name, TriggerFn fn);
// Runs `fn` from the store's event loop with the same error recording.
void later(Store &store, const QString &name, std::function<void(Store &)> fn);

// The feature reactions, each registered by registerAllTriggers.
void registerUnreadCounters(Store &store);
void registerSearchCards(Store &store);
void registerNotificationDelivery(Store &store);
void registerMessageExpiry(Store &store);

// userSearch/{uid} as others may see the person of users/{uid} (nullopt: the account is gone).
kit::Map searchCardOf(const QString &uid, const std::optional<kit::Map> &user);
// Makes every users/{uid}'s card and name prefixes current; returns how many documents it wrote.
int backfillSearchCards(Store &store);
// Deletes the disappearing messages whose end has passed; returns how many.
int deleteExpiredMessages(Store &store);

}  // namespace triggers
}  // namespace cloud::local
