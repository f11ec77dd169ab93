#pragma once
// Each feature's access rules live in cloud/local/rules/<feature>_rules.cpp behind one registration
// function declared here and called from registerAllRules. An explicit list, as for the API routes.

#include <QSet>

#include <chrono>

#include "cloud/local/store/rules.h"

namespace cloud::local {

class FileRules;
class Store;

inline bool isRead(Operation op) { return op == Operation::Get || op == Operation::List; }

// Only `allowed` fields differ between the stored document and the one the write leaves.
bool changesOnly(const AccessRequest &r, const QSet<QString> &allowed);

// A creation time a client wrote as the present moment: ISO text in the stored form whose text order is
// time order ("2026-01-15T09:00:00.123Z", UTC, three more fraction digits at most), no later than the
// backend's clock give or take a little skew, and no older than `oldest`: by default what a write kept
// back while offline may be.
bool writtenAsNow(const kit::Value &time, std::chrono::milliseconds oldest = std::chrono::hours(24));

// notifications/{id}: only the addressee reads and updates a request; `sent` is the backend's. Clients
// write the types chat_message (from a message's sender to another participant of its chat), new_follower
// (from a new follower) and call_invite (inside a call), each signed as `from`, with the keys of its type
// only and the title and body that its sender and subject bear out; other types are the backend's.
void registerNotificationRules(AccessRules &rules, Store &store, bool withAccounts = false);

// The names the backend knows a person by: the profile's and, `withAccounts`, the account's, trimmed.
QSet<QString> knownNamesOf(Store &store, bool withAccounts, const QString &uid);

// users/{uid} (read by id or user name, never listed whole; owner writes only client fields; contact
// details hidden from others unless shown), its
// private, devices and beneficiaries subcollections,
// verificationRequests (the owner submits and withdraws, an admin reads and decides), accountDeletionRequests,
// and the server-only account records.
// Reads the caller's own users/{uid} from `store` (which owns `rules`) where a rule depends on it, and,
// `withAccounts`, the caller's account; without it no client writes a contact into the profile.
void registerAccountRules(AccessRules &rules, Store &store, bool withAccounts = false);

// wallets, walletTransactions, billPayments, walletWithdrawals: kept by the backend, read by the holder.
void registerWalletRules(AccessRules &rules);

// chats and their messages: their participants'; a group's texts within their lengths, a ride's chat
// silent once the trip is over. A sender's name is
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
// Staff's reads of group chats and join requests (the console's changes go through its routes).
void registerGroupAdminRules(AccessRules &rules, Store &store);

// userStories (with views and reactions), broadcastAccounts, businessProfiles. An owner is named as
// their users/{uid} and, `withAccounts`, their account show them.
void registerSocialRules(AccessRules &rules, Store &store, bool withAccounts = false);
// Whose statuses a person is shown: their own, the people they follow, everyone they share a chat
// with, and the broadcast accounts'.
bool seesStatusesOf(Store &store, const QString &reader, const QString &owner);
// Whether `reader` is shown this stored status now: it is up, has not ended, and its owner is one whose
// statuses they see.
bool statusShownTo(Store &store, const kit::Map &story, const QString &reader);

// The reaction types the reaction picker offers, on Flow videos and statuses alike.
bool knownReactionType(const kit::Value &type);
// The name a status or Flow video shows of the person `uid`: the stand-in "Talvik user", or a name the
// backend knows them by.
bool ownerNameShown(Store &store, bool withAccounts, const kit::Value &name, const QString &uid);
// The photo it shows of them: their profile's, else their account's, else none; and only ever one of
// the cloud's own files.
bool ownerPhotoShown(Store &store, bool withAccounts, const kit::Value &photo, const QString &uid);

// feedPosts with their replies and likes, and each person's lists of liked, saved and liked-reply ids.
// An author is named as their users/{uid} and, `withAccounts`, their account show them.
void registerFeedRules(AccessRules &rules, Store &store, bool withAccounts = false);
// Posting as a business: none (and no price) without a businessId; otherwise a verified business under
// its own name, the writer its owner or an active member, the price within bounds.
bool businessPostingAllowed(Store &store, const kit::Map &post, const QString &uid);

// exploreVideos with their views, reactions and comments: read by everyone signed in, posted and
// edited by their owner only, counters the backend's, server-only fields refused; a comment's author is
// named as their users/{uid} and, `withAccounts`, their account show them.
void registerExploreRules(AccessRules &rules, Store &store, bool withAccounts = false);

// users/{uid}/following and users/{uid}/followers (written by the follower only), a business's
// followers and each person's followingBusinesses (written by the follower only), discover/activeUsers
// (read by everyone signed in) and the server-only activity it is counted from.
void registerFollowRules(AccessRules &rules, Store &store);

// clientErrors and analyticsEvents (write-only records), platformConfig/appRelease (public).
void registerShellRules(AccessRules &rules);

// The file store's folders. Written: chat_media/{chatId}/{uid} by that participant, group_media/{chatId}
// by the group's admins, avatars, walls, feed, short-video and status media by their owner. Read: chat
// and group files by the chat's people, status media by the audience of its owner or of a repost,
// assistant uploads by their owner, verification documents by the business owner and staff, the rest
// by everyone signed in.
void registerStorageRules(FileRules &rules, Store &store);

// aiConversations/{uid}/threads/{id}: the owner's alone; the assistant's allowance and profile records
// are the backend's; orders read by their buyer and their business; planner tasks read by their owner.
void registerAssistantRules(AccessRules &rules);

// A business's list (businessProfiles/{businessId}/menu, categories, itemPrivate): read, never written, by
// clients; a hidden product by the team only, a cost by the owner and managers only. The stock records
// beside them stay the backend's.
void registerBusinessShelfRules(AccessRules &rules, Store &store);

// aiBusinessBooks/{businessId}/entries: a business's cash book, kept by its owner and active members,
// added whole with the server's time and removed, never changed.
void registerCashbookRules(AccessRules &rules, Store &store);
// aiBusinessInvoices/{merchantId}/invoices: a business's documents, read and created whole ("open", its
// amount what its lines come to) by its team; every later change is the backend's.
void registerBusinessDocumentRules(AccessRules &rules, Store &store);
// aiBusinessProfiles/{businessId} read by the team, its brand colour set by the owner and managers
// (the saved letterhead design is the backend's); the file store's business_brand/{businessId}: read by
// the team, the logo put by the owner and managers, the finished documents the backend's.
void registerBrandKitRules(AccessRules &rules, Store &store);
void registerBrandKitStorageRules(FileRules &files, Store &store);
// The sales counter: sales, the customer book and the daily closes, read-only to the team (staff see
// only the sales they made).
void registerCounterRules(AccessRules &rules, Store &store);

// learnTracks, learnModules and learnLessons read by everyone signed in; the learners' progress and the
// shipped catalogue's mark the backend's.
void registerLearningRules(AccessRules &rules);

// releaseAnnouncements: the one showing (active) read by everyone signed in; the rest and every write
// the backend's.
void registerReleaseAnnouncementRules(AccessRules &rules);

// rides (read by their rider and driver), driveDrivers presence (the driver writes only its position;
// read by the driver and the rider being carried), driveRiders, driveAreas and the operators' driver rows.
void registerDriveRules(AccessRules &rules, Store &store);
// The business wallet (businesses/{businessId}) and its books: the owner's consent on the server's
// terms; owners and managers read.
void registerBusinessWalletRules(AccessRules &rules, Store &store);
// businessAlerts: the owner and managers read them and mark one read; the backend writes them.
void registerBusinessAlertRules(AccessRules &rules, Store &store);
// posApplications: a business's card terminal requests, read by its owner and managers and by Talvik
// staff, written by the backend only; posApplicationIndex and posTerminals are the backend's.
void registerPosApplicationRules(AccessRules &rules, Store &store);
// The assistant's business workspace: aiBusinessProfiles (the team reads, owner and managers save the
// details), aiBusinessOperations/{businessId}/records (the team reads and adds, never changes) and
// businessWallets (the backend's balance, read by the owner and managers).
void registerBusinessWorkspaceRules(AccessRules &rules, Store &store);

// The activity monitor: staff read other people's messages and push requests only while a viewing the
// server recorded is open, and read calls; the viewings and the records of sent messages are the
// backend's.
void registerMonitorAdminRules(AccessRules &rules, Store &store);
// Staff read the assistant's business workspaces (details, records, documents, cash book) and the
// owner's wallet balance.
void registerBusinessAdminRules(AccessRules &rules, Store &store);

// The money at the payment providers: staff read the sweeps and the scheduler's proposals; the sweep
// settings, checks, pool counts and switch history are the server's.
void registerProviderAdminRules(AccessRules &rules, Store &store);
// platformConfig/ads and adsDaily read by staff; the public pages' views the server's alone.
void registerGrowthAdminRules(AccessRules &rules, Store &store);
// The wallet monitor: staff read every wallet funding, ledger row, withdrawal and provider webhook
// record; the backend alone writes them. The simulators' switches are the backend's.
void registerWalletMonitorAdminRules(AccessRules &rules, Store &store);

void registerAllRules(AccessRules &rules, Store &store, bool withAccounts = false);

}  // namespace cloud::local
