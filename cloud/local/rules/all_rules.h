#pragma once
// Each feature's access rules live in cloud/local/rules/<feature>_rules.cpp behind one registration
// function declared here and called from registerAllRules. An explicit list, as for the API routes.

#include <QSet>

#include "cloud/local/store/rules.h"

namespace cloud::local {

class FileRules;
class Store;

inline bool isRead(Operation op) { return op == Operation::Get || op == Operation::List; }

// Only `allowed` fields differ between the stored document and the one the write leaves.
bool changesOnly(const AccessRequest &r, const QSet<QString> &allowed);

// notifications/{id}: only the addressee reads and updates a request; a writer signs it as `from`, and
// a chat message request comes from that message's sender to another participant. `sent` is the backend's.
void registerNotificationRules(AccessRules &rules, Store &store);

// users/{uid} (owner writes only client fields; contact details hidden from others unless shown), its
// private, devices and beneficiaries subcollections,
// verificationRequests (the owner submits and withdraws, an admin reads and decides), accountDeletionRequests,
// and the server-only account records.
// Reads the caller's own users/{uid} from `store` (which owns `rules`) where a rule depends on it, and,
// `withAccounts`, the caller's account; without it no client writes a contact into the profile.
void registerAccountRules(AccessRules &rules, Store &store, bool withAccounts = false);

// wallets, walletTransactions, billPayments, walletWithdrawals: kept by the backend, read by the holder.
void registerWalletRules(AccessRules &rules);

// chats and their messages: their participants'. A sender's name is
// checked against users/{uid} and, `withAccounts` (the store's file holds the accounts), the account.
void registerMessagingRules(AccessRules &rules, Store &store, bool withAccounts = false);

// calls and their telemetry events: their participants', moved on only by the legal status changes;
// a direct call only between two people who share the chat and do not block each other.
void registerCallRules(AccessRules &rules, Store &store);
// A call_invite notification: from a participant of the call to another of its participants.
bool callInviteRequestHolds(Store &store, const kit::Map &request, const QString &uid);

// reports (written once by a participant of the chat, reviewed by staff) and userSearch cards (read by
// everyone signed in, written by the backend).
void registerReportRules(AccessRules &rules, Store &store);
void registerSearchCardRules(AccessRules &rules);

// groupInvites (read by their code, written by the group's admins), groupJoinRequests (the requester's
// own pending request; the group's admins answer it) and the backend's whatsappInvites records.
void registerGroupInviteRules(AccessRules &rules, Store &store);

// userStories (with views and reactions), businessProfiles.
void registerSocialRules(AccessRules &rules, Store &store);

// feedPosts with their replies and likes, and each person's lists of liked, saved and liked-reply ids.
void registerFeedRules(AccessRules &rules, Store &store);
// Posting as a business: none (and no price) without a businessId; otherwise a verified business under
// its own name, the writer its owner or an active member, the price within bounds.
bool businessPostingAllowed(Store &store, const kit::Map &post, const QString &uid);

// exploreVideos with their views, reactions and comments: read by everyone signed in, posted and
// edited by their owner only, counters moved one step at a time, server-only fields refused.
void registerExploreRules(AccessRules &rules, Store &store);

// users/{uid}/following and users/{uid}/followers (written by the follower only), discover/activeUsers
// (read by everyone signed in) and the server-only activity it is counted from.
void registerFollowRules(AccessRules &rules);

// clientErrors and analyticsEvents (write-only records), platformConfig/appRelease (public).
void registerShellRules(AccessRules &rules);

// The file store's media folders: chat_media/{chatId}/{uid} by that participant, group_media/{chatId} by
// the group's admins, avatars, walls, feed, short-video and status media by their owner.
void registerStorageRules(FileRules &rules, Store &store);

void registerAllRules(AccessRules &rules, Store &store, bool withAccounts = false);

}  // namespace cloud::local
