#pragma once
// The backend's reactions to committed document writes on the local cloud: unread counters, people
// search cards, delivered notifications, status counters and the removal of expired disappearing
// messages.
//
// Each reaction runs with server rights in the process that committed the write, once per write, from
// the event loop of the store's thread after the commit has returned: a slow or failing reaction never
// holds up or fails the write. A reaction's error is recorded (kit's detached-error hook), not passed on.
// Reactions touch only the store of their event, so a store on another thread gets its own. Their own
// writes fire reactions again; each writes only what differs from the stored state, so chains end.
// The unread counters are the exception: they are written in the message's own commit (see
// Store::onCommitting), so that the chat changes once a message and nobody sees one without the other.

#include <QString>

#include "cloud/local/store/store.h"
#include "cloud/local/timed_jobs.h"

namespace cloud::local {

// Tells the sweeper of another thread's store of the end of a new disappearing message. Callable from
// any thread; does nothing once that sweeper has gone.
using ExpiryNotice = std::function<void(const kit::Timestamp &end)>;

// Registers every reaction on `store` and schedules the start-up work (search card backfill, expired
// message sweep). Call it on the store's thread, once per store and process. Returns what a store that
// follows this one on another thread (registerFollowerTriggers) tells of the ends of its messages.
// With `jobs`, the sweep runs only while this node holds its lock there.
ExpiryNotice registerAllTriggers(Store &store, TimedJobs *jobs = nullptr);
// The reactions of a store on another thread that follows one registered with registerAllTriggers (the
// clients' store on its worker) to its own commits: the start-up work and the sweep of expired messages
// stay with that first store, whose timers live on its thread; `notice` tells it of new ends.
void registerFollowerTriggers(Store &store, ExpiryNotice notice);

namespace triggers {

enum class On { Create, Update, Write, Delete };
// Registers `fn` to run deferred, as described above; `name` labels its recorded errors.
void react(Store &store, On on, const QString &pattern, const QString &name, TriggerFn fn);
// The same for a reaction that `when` says, from the document before and after alone, has nothing to do
// for most changes (see Store::onCommitted): those owe it no run.
void react(Store &store, On on, const QString &pattern, const QString &name, Store::TriggerWhen when, TriggerFn fn);
// Runs `fn` from the store's event loop with the same error recording (reported on the application's
// thread).
void later(Store &store, const QString &name, std::function<void(Store &)> fn);
// As later(), for work that reads again what it writes (start-up work): it never sleeps on another
// connection's write lock, which would stop the thread's event loop; a commit that meets the lock
// ends the run, and `fn` runs again from the start a little later.
void laterWhenFree(Store &store, const QString &name, std::function<void(Store &)> fn);

// The feature reactions, each registered by registerAllTriggers.
void registerUnreadCounters(Store &store);
void registerSearchCards(Store &store);
void registerNotificationDelivery(Store &store);
void registerFeedCounters(Store &store);
// A notice to each person a new post names by @handle (at most 10 a post).
void registerFeedMentions(Store &store);
ExpiryNotice registerMessageExpiry(Store &store, TimedJobs *jobs = nullptr);
// discover/activeUsers: the people who posted (feed posts, statuses) in the last 7 days, most posts
// first, administrators' pins kept, without people who are hidden, restricted or nameless.
void registerActiveUsers(Store &store);
// A new feed post, Flow video or status of a broadcast account: a notice to everyone else within the
// day's cap (platformConfig/broadcasts.dailyCap, 2 unless set), none to people who switched updates
// from Talvik off; each run is kept in broadcastLog for the console.
void registerBroadcasts(Store &store);
void forwardMessageEnds(Store &store, ExpiryNotice notice);
// userStories counters (viewCount, repostCount, reactionCounts) counted from the views, the reactions
// and the reposts stored, and each new status's `expiresAt`.
void registerStoryCounters(Store &store);
constexpr int statusLifetimeSeconds = 24 * 3600;
// Deletes the statuses whose end has passed with their views and reactions, and through `removeMedia`
// the files of their owners' status folders that no status shows any more; returns how many statuses
// went.
int sweepExpiredStatuses(Store &store, const std::function<void(const QString &mediaPath)> &removeMedia);
// exploreVideos counters (viewCount, commentCount, repostCount, reactionCounts, lastViewedAt) counted from
// the views, comments, reactions and reposts stored.
void registerExploreCounters(Store &store);
// A new follow of a business: the server's time on both edges, and one notice to the owner per follower.
void registerBusinessFollows(Store &store);

// A call that reaches a final status has its media room destroyed through `destroyRoom` (called on
// the store's thread).
void registerCallRoomCleanup(Store &store, std::function<void(const QString &room)> destroyRoom);
// People who leave a group (or are taken out of it) are removed from its running calls: recorded in
// each call's `removedParticipants` (no more join tokens) and put out of its media room through `expel`
// (called on the store's thread).
void registerCallMemberRemoval(Store &store, std::function<void(const QString &room, const QStringList &uids)> expel);
// Who is busy on a call, as the server decides it from the call's document: users/{uid} gets
// `activeCallId`, `activeCallIsGroup` and `activeCallExpiresAt` while they are on it (renewed as the
// call's heartbeats come), and loses them when the call ends or they leave it. Readers count a call
// whose expiry has passed (its people went away without ending it) as over.
inline constexpr qint64 callPresenceMs = 3 * 60 * 1000;
inline constexpr qint64 callPresenceRenewMs = 2 * 60 * 1000;
void registerCallPresence(Store &store);
// A new entry in a business's books writes the alerts it gives (businessAlerts, server only).
void registerBusinessAlerts(Store &store);
// A business's team decides the participants of its chats (the customer, the owner and the active
// members) and each member's users/{uid}.businessLinks.
void registerBusinessTeamFollowers(Store &store);
// businessWallets/{businessId}: the balance of a business wallet that is on, for the workspace's card.
void registerBusinessWalletBalances(Store &store);
// Marks the started calls whose ringing time has passed as missed; returns how many.
int markExpiredCallsMissed(Store &store);

// userSearch/{uid} as others may see the person of users/{uid}; nullopt when nobody may find them (the
// account is gone or closed, or its holder turned discovery off).
std::optional<kit::Map> searchCardOf(const QString &uid, const std::optional<kit::Map> &user);
// Makes every users/{uid}'s card and name prefixes current; returns how many documents it wrote.
int backfillSearchCards(Store &store);
// Brings discover/activeUsers up to date with the activity of the last 7 days and the profiles.
void refreshActiveUsers(Store &store);
// Deletes the disappearing messages whose end has passed; returns how many.
int deleteExpiredMessages(Store &store);

}  // namespace triggers
}  // namespace cloud::local
