#pragma once
// The client of the administration API. Each console screen makes its own and hands it to the dialogs
// it opens. The server alone decides who is staff.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

#include "kit/errors.h"
#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"
#include "app/admin/people/admin_users_records.h"

struct AdminAccountDeletionRequest;
struct AdminReport;
struct AdminRelease;
struct AdminReleasePushResult;
struct BusinessPortfolio;
struct AdminAuditRecord;
struct AdminCallRecord;
struct AdminMessageRecord;
struct AdminMessagingReport;
struct AdminNotificationRecord;
struct AdminPaymentRecord;
struct AdminDashboardMetrics;
struct AdminDashboardUserInsights;
struct AdminActivation;
struct AdminPlatformBreakdown;
struct AdminDeviceList;
struct AdminAiConsumption;
struct AdminPlatformUsageInsights;
struct Partner;
struct PartnerApplication;
struct PartnerRoster;
struct AdminKesuBusinessProfile;
struct AdminKesuBusinessActivity;
struct AdminProviderBalanceValue;
struct AdminFundingProvider;
struct AdminProviderBalance;
struct AdminPsaPool;
struct AdminSweepConfig;
struct AdminSweepProposal;
struct AdminSweepRecord;
struct AdminWalletFundingRecord;
struct AdminWalletLedgerRecord;
struct AdminWalletWithdrawalRecord;
struct AdminPaystackWebhookEventRecord;
struct AdminSeerbitWebhookEventRecord;
struct AdminBillReviewQueue;
struct AdminDepositTotals;
struct AdminSignupFunnel;
struct AdminChatPulse;
struct PosOverview;
struct PosTerminalSale;
struct PosApplication;
struct PosStockImport;
struct PosAccessList;
struct PosAccessPerson;
struct PosMonthlyReport;
struct PosCheckView;
struct PosEventView;
namespace cloud {
class Query;
}

// A failure whose text is the server's own sentence, shown as it stands.
class AdminServerMessage : public kit::UserError {
 public:
  using kit::UserError::UserError;
};

class AdminService {
 public:
  AdminService() = default;
  virtual ~AdminService() = default;

  // The admin API's reply envelope. POST (60 s) and GET (30 s) with the signed-in user's token; the
  // reply map when the status is 200 and its `status` is the boolean true, else a kit::UserError with
  // its `message` (as text) or `fallback`. "Sign in again." when nobody is signed in (nothing is sent).
  // `path` follows the API base ("/admin/users/..."), its ids percent-encoded by the caller.
  static kit::Task<kit::Map> adminPost(QString path, kit::Map body, QString fallback);
  static kit::Task<kit::Map> adminGet(QString path, QList<std::pair<QString, QString>> query, QString fallback);
  static kit::Task<kit::Map> adminCall(QByteArray method, QString path, kit::Value body,
                                       QList<std::pair<QString, QString>> query, std::chrono::milliseconds timeout,
                                       QString fallback);
  // The envelope's reading of a reply: a trimmed empty body is an empty map; a body that is not a JSON
  // object throws kit::FormatError.
  static kit::Map decodeAdmin(int status, const QByteArray &raw, const QString &fallback);

  // Whether the signed-in user is a full administrator, live; false once and done when signed out.
  static kit::Stream<bool> watchIsAdmin();
  // The server's count of the query's documents.
  static kit::Task<qint64> count(cloud::Query query);
  // Upper bound of a prefix range query: values >= prefix and < prefix + this.
  static const QString &prefixCeiling();

  // ---- staff: account status and admin rights ----



  // ---- users: lookup, detail, timeline ----
  // The account status and admin rights calls below are answered by the staff routes. Every call fails
  // with the server's sentence, else its own fallback, or "Sign in again." when signed out.

  // The 150 newest accounts, live.
  static kit::Stream<QList<AdminUserProfile>> watchUsers();
  // Every account by name, e-mail, phone or uid, searched by the server: at most 50, newest first. No
  // request and no result below two characters. "Could not search users." when the server gives no reason.
  virtual kit::Task<QList<AdminUserProfile>> searchUsers(QString query);
  // None for a blank id or a missing account.
  static kit::Task<std::optional<AdminUserSummary>> lookupUser(QString uid);
  virtual kit::Task<AdminUserOverview> loadUserOverview(QString uid);
  // The names of the fields the server changed.
  virtual kit::Task<QStringList> updateUserDetails(QString uid, AdminUserDetails details);
  // `status` "active", "suspended" or "banned"; `days` 0 means until reinstated.
  virtual kit::Task<void> setUserAccountStatus(QString uid, QString status, QString reason, qint64 days);
  virtual kit::Task<void> setUserAdminRights(QString uid, bool isAdmin, QString reason);
  virtual kit::Task<void> deleteUserAsAdmin(QString uid, QString reason);
  // Recorded on the audit log by the server.
  virtual kit::Task<AdminKesuProfile> fetchKesuProfile(QString uid);
  virtual kit::Task<AdminUserActivitySummary> loadUserActivitySummary(QString uid);
  // At most 18 events, newest first.
  virtual kit::Task<QList<AdminUserActivityEvent>> loadUserActivityTimeline(QString uid);
  // Audited decisions: "Not signed in" without a user; the note trimmed, required, at most 240 characters.
  virtual kit::Task<void> resetUserSecurityRecovery(AdminUserProfile profile, QString note);
  virtual kit::Task<void> setUserVerification(AdminUserProfile profile, QString note, bool verified);
  // The business profile the person owns, live; none while there is none.
  virtual kit::Stream<std::optional<AdminBusinessProfile>> watchBusinessProfile(QString uid);


  // ---- reports and deletion requests ----
  // Live, newest first by the server's order (so the limit of 200 keeps the newest); staff only.
  static kit::Stream<QList<AdminReport>> watchReports();
  static kit::Stream<QList<AdminAccountDeletionRequest>> watchAccountDeletionRequests();
  // The server acts on the report's author or content ("remove_content", "warn", "suspend" for `days`)
  // and closes it; fails with the server's sentence or "Could not act on this report.".
  virtual kit::Task<void> actOnReport(AdminReport report, QString action, int days, QString note);
  // Closes an open report as "resolved" or "dismissed" with the note (optional, at most 240).
  virtual kit::Task<void> resolveReport(AdminReport report, QString note, QString outcome);
  // Marks an open request reviewed with a required note of at most 240 characters.
  virtual kit::Task<void> reviewAccountDeletionRequest(AdminAccountDeletionRequest request, QString note);



  // ---- groups ----
  // (The records are in app/admin/people/admin_group_records.h.)
  // Group chats, at most 150, the latest `lastMessageTime` first: ordered by the server, so the limit
  // keeps the groups active last.
  static kit::Stream<QList<struct AdminGroupRecord>> watchGroups();
  // Requests to join groups, at most 150, the newest `createdAt` first (ordered by the server).
  static kit::Stream<QList<struct AdminGroupJoinRequestRecord>> watchGroupJoinRequests();
  // The group's members as the server holds them. Fails with the server's sentence or "Could not load
  // this group.".
  virtual kit::Task<struct AdminGroupMembers> loadGroupMembers(QString groupId);
  // One change ({"addAdmin": uid}, {"groupName": name}, {"inviteEnabled": false}, ...) sent with
  // `reason`, which replaces any "reason" in `changes`. Fails with the server's sentence or "Could not
  // change this group.".
  virtual kit::Task<void> moderateGroup(QString groupId, kit::Map changes, QString reason);
  // Switches the group's invite off with an admin note; the server checks the stored group and writes
  // the chat, its invite and the audit record together. "Not signed in", a missing or overlong note and
  // a group with neither an enabled invite nor a code fail before anything is sent.
  virtual kit::Task<void> disableGroupInvite(AdminGroupRecord group, QString note);

  // ---- dashboard: counts, sign-ups, devices, assistant use ----

  // The dashboard's eighteen figures, counted by the server; a figure it cannot count fails the call
  // with its sentence (never a 0). "Could not load the dashboard figures." when it gives none.
  virtual kit::Task<AdminDashboardMetrics> loadDashboardMetrics();
  // Sign-ups and activity, computed by the server at once and every 30 seconds while listened to (a
  // tick is skipped while one runs); a failed computation arrives as an error and the next tick tries
  // again. "Signup insights unavailable." when the server gives no sentence.
  virtual kit::Stream<AdminDashboardUserInsights> watchDashboardUserInsights();
  // GET /admin/activation (45 s): "Activation metrics unavailable."
  virtual kit::Task<AdminActivation> loadActivation();
  // GET /admin/users/platforms (60 s): "Could not load the platform breakdown."
  virtual kit::Task<AdminPlatformBreakdown> fetchPlatformBreakdown();
  // GET /admin/devices?limit=100[&platform=] (90 s): "Could not load devices."
  virtual kit::Task<AdminDeviceList> fetchDevices(QString platform);
  // GET /admin/ai/consumption?days= (30 s): "AI consumption unavailable."
  virtual kit::Task<AdminAiConsumption> fetchAiConsumption(int days);

  // ---- activity monitor, messaging report and audit log ----
  // The newest 150 audit records by `createdAt`, newest first, live.
  static kit::Stream<QList<AdminAuditRecord>> watchAdminAudit();
  // The activity monitor's live lists. Messages, payment messages and push requests carry other
  // people's words: their streams first open a viewing, which the server records in the audit trail,
  // and keep it open while they are listened to.
  static kit::Stream<QList<AdminMessageRecord>> watchRecentMessages();
  static kit::Stream<QList<AdminPaymentRecord>> watchRecentPayments();
  static kit::Stream<QList<AdminCallRecord>> watchRecentCalls();
  static kit::Stream<QList<AdminNotificationRecord>> watchRecentNotifications();
  // The server's report of the messages it sent out over the last `days` West Africa days. Fails with
  // the server's sentence or "Could not build the messaging report.".
  static kit::Task<AdminMessagingReport> fetchMessagingReport(int days);
  // Staff names as their users records give them, by id (ids without a name are left out).
  static kit::Task<QHash<QString, QString>> staffNames(QStringList ids);
  // "Name · Country" of people by id, as their users records give them; unknown ids are left out.
  static kit::Task<QHash<QString, QString>> peopleCaptions(QStringList ids);



  // ---- broadcast accounts and releases ----

  // The saved release announcements, in the server's order (newest first). "Could not load
  // announcements."
  virtual kit::Task<QList<AdminRelease>> fetchReleases();
  // Saves a new announcement and makes it the one users see. "Could not save that announcement."
  virtual kit::Task<AdminRelease> saveRelease(QString audience, QString body, QString title, QString version);
  // With `dryRun` only counts who it would reach; otherwise sends it (once: the server refuses a second
  // push). 300 s. "Could not send that announcement."
  virtual kit::Task<AdminReleasePushResult> pushRelease(QString id, bool dryRun = false);



  // ---- payment providers and sweeps ----

  // A provider's balance, polled: the checking value first, then an attempt at once and every 45 s
  // (70 s a request, 75 s an attempt; attempts may overlap). A failed attempt gives a value that says
  // so, then the failure as an error (after a "not configured" answer, that answer again instead).
  virtual kit::Stream<AdminProviderBalanceValue> watchFlutterwaveBalance();
  virtual kit::Stream<AdminProviderBalanceValue> watchSeerbitPocketBalance();
  // A failure's text as a balance card words it: "it timed out.", at most 120 characters, a full stop.
  static QString shortError(const QString &failure);
  // Which provider takes card payments (funding) and which sends payouts; a switch takes effect at the
  // server for the next payment.
  virtual kit::Task<AdminFundingProvider> fetchFundingProvider();
  virtual kit::Task<AdminFundingProvider> fetchPayoutProvider();
  virtual kit::Task<AdminFundingProvider> setFundingProvider(QString provider, QString reason);
  virtual kit::Task<AdminFundingProvider> setPayoutProvider(QString provider, QString reason);
  // Paystack, then the SeerBit payout pocket, read together; a failed read is its line's error.
  virtual kit::Task<QList<AdminProviderBalance>> fetchOtherProviderBalances();
  // The merchant float (HTTP 502: a record holding only `balanceError`), and the subaccount pool from
  // the last count (`detail`: with every subaccount; `fresh`: counted now, up to 175 s).
  virtual kit::Task<AdminPsaPool> fetchMerchantFloat();
  virtual kit::Task<AdminPsaPool> fetchPsaPool(bool detail = false, bool fresh = false);
  virtual kit::Task<AdminSweepConfig> fetchSweepConfig();
  virtual kit::Task<AdminSweepConfig> saveSweepConfig(bool enabled, QString destinationBarterId, qint64 floorKobo,
                                                      qint64 autoMaxKobo);
  // The destination's account name (none when Flutterwave gives none); fails when it does not resolve.
  virtual kit::Task<std::optional<QString>> validateSweepDestination(QString accountNumber);
  // `confirm` false: what a sweep would move now (`wouldMoveKobo`, `reason`); true: the sweep.
  virtual kit::Task<kit::Map> sweepSubaccount(QString subaccountReference, QString destinationBarterId, bool confirm);
  virtual kit::Task<void> refreshSweepStatuses();
  virtual kit::Task<QList<AdminSweepRecord>> fetchSweepHistory();
  virtual kit::Task<QList<AdminSweepProposal>> fetchSweepProposals();
  // ---- wallet monitor, held payments and deposits ----
  // (The records are in app/admin/money/admin_wallet_records.h.) Live, newest first by the server's
  // order: fundings, withdrawals and Paystack and SeerBit deliveries 150, ledger rows 200.
  static kit::Stream<QList<AdminWalletFundingRecord>> watchWalletFundings();
  static kit::Stream<QList<AdminWalletLedgerRecord>> watchWalletLedger();
  static kit::Stream<QList<AdminWalletWithdrawalRecord>> watchWalletWithdrawals();
  static kit::Stream<QList<AdminPaystackWebhookEventRecord>> watchPaystackWebhookEvents();
  static kit::Stream<QList<AdminSeerbitWebhookEventRecord>> watchSeerbitWebhookEvents();
  // The bill payments held for a person. "Could not load bill payments needing review."
  virtual kit::Task<AdminBillReviewQueue> fetchBillsNeedingReview();
  // `outcome` "refund" or "confirmed_paid", with the staff member's reason (the server keeps it on the
  // audit record). Fails with the server's sentence or "Could not resolve this bill payment.".
  virtual kit::Task<void> resolveBillPayment(QString outcome, QString billPaymentId, QString note);
  // A refusal with a sentence fails as AdminServerMessage carrying it, trimmed; without one, plainly
  // with "Could not resolve this withdrawal.".
  virtual kit::Task<void> resolveWalletWithdrawal(QString outcome, QString withdrawalId, QString note);
  // Deposits over the last `days` West Africa days, computed by the server. "Could not load deposit totals."
  virtual kit::Task<AdminDepositTotals> fetchDepositTotals(int days);

  // ---- money ----

  // Sends `amount` naira of a platform pool to a bank account. Fails with the server's sentence, "Could
  // not start this withdrawal." when it gives none, or "Sign in again." (nothing sent) when signed out.
  // A retry of the same withdrawal within 180 seconds carries the same idempotency key.
  virtual kit::Task<void> requestPoolWithdrawal(QString accountId, QString accountNumber, QString bankCode,
                                                double amount);
  // The health ratings of up to 100 businesses, graded by the server. Fails with the server's sentence,
  // "The portfolio could not be loaded." when it gives none, or "Sign in again." when signed out.
  virtual kit::Task<BusinessPortfolio> loadBusinessPortfolio();

  // ---- partners, operational settings and platform usage ----
  // (The records are in app/admin/platform/.) Each fails with the server's sentence, else the fallback
  // named, or "Sign in again." when signed out.

  // GET /admin/partners?limit=200 (45 s): "Partners could not be loaded."
  virtual kit::Task<PartnerRoster> loadPartners();
  // The pending applications in the server's order (45 s): "Applications could not be loaded."
  virtual kit::Task<QList<PartnerApplication>> loadPartnerApplications();
  // Always with an empty reason (30 s): "Could not decline that application."
  virtual kit::Task<void> declinePartnerApplication(QString applicationId);
  // The owner is the account's user id; `lga`, `referralCode` and `applicationId` are sent only when not
  // empty. The partner as created, with the code generated for a blank one (45 s). "The partner could
  // not be created."
  virtual kit::Task<Partner> createPartner(QString applicationId, QString lga, QString name, QString ownerUid,
                                           QString referralCode, QString state, QString type);
  // Where the welcome e-mail went (empty when the reply names none) (45 s): "The email could not be sent."
  virtual kit::Task<QString> resendPartnerWelcome(QString partnerId);
  // The whole reply; the stored values are its `data`, and `secretsSet` names the secrets that hold a
  // value (never the value). "Could not read that setting."
  virtual kit::Task<kit::Map> fetchAdminConfig(QString key);
  // `updates` maps a dotted field path to its new value (null clears it); the note is sent empty.
  // "Could not save that setting."
  virtual kit::Task<kit::Map> saveAdminConfig(QString key, kit::Map updates);
  // The platform's money and usage, counted by the server: at once and every 45 seconds while listened
  // to, one refresh at a time. Each refresh emits the money (60 s) merged with the last usage, then the
  // usage (120 s); a failed money read repeats the last value (an error before the first), a failed usage
  // read emits nothing.
  virtual kit::Stream<AdminPlatformUsageInsights> watchPlatformUsageInsights();
  // ---- businesses: profiles, verification, plans, assistant workspaces ----
  // (The records are in app/admin/business/admin_business_records.h.)
  // Business profiles, at most 150, the latest `updatedAt` first (ordered by the server).
  static kit::Stream<QList<AdminBusinessProfile>> watchBusinessProfiles();
  // Verifies or rejects a profile in review; the server writes the decision with its audit record.
  // "Not signed in", "Choose a valid business profile outcome.", "Only submitted business profiles can be
  // reviewed." and the note's sentences before anything is sent.
  virtual kit::Task<void> reviewBusinessProfile(AdminBusinessProfile profile, QString note, QString outcome);
  // The `index`-th document of a business's verification submission, read through the server: its
  // bytes and content type.
  struct VerificationDocument {
    QByteArray bytes;
    QString contentType;
  };
  virtual kit::Task<VerificationDocument> fetchVerificationDocument(QString businessId, int index);
  // GET /admin/businesses: the reply with its `data` rows and `counts`. "Could not load businesses."
  virtual kit::Task<kit::Map> fetchBusinessesOverview();
  // Sets a plan by hand (no money moves): the reply, whose `data.expiresAt` is the end of a paid plan.
  // "Could not set that plan."
  virtual kit::Task<kit::Map> setBusinessPlan(QString businessId, int days, QString note, QString plan);
  // The assistant's business workspaces with a name, at most 150, the latest `updatedAt` first.
  static kit::Stream<QList<AdminKesuBusinessProfile>> watchKesuBusinesses();
  // The newest records, documents and cash book entries of one workspace and its owner's wallet balance,
  // read together; any failed read fails the whole.
  virtual kit::Task<AdminKesuBusinessActivity> loadKesuBusinessActivity(QString businessId);

  // ---- learning and messaging report (learnmsg)
  // The learning centre's figures, lists, tracks and certificates as the server counts them, the reply
  // unchanged. "Could not read the Learning Center." when the server gives no sentence.
  virtual kit::Task<kit::Map> learnOverview();
  // `action` "revoke", "reinstate" or "reissue"; `name` is sent only when not empty; the server checks
  // the reason and writes the audit record. "Could not change this certificate."
  virtual kit::Task<kit::Map> learnCertificateAction(QString number, QString action, QString name, QString reason);
  // ---- growth insights (growth)
  // (The records are in app/admin/growth/admin_growth_records.h.)
  // The anonymous sign-up funnel summed over the last `days` West Africa days. "Could not load the
  // sign-up funnel."
  virtual kit::Task<AdminSignupFunnel> loadSignupFunnel(int days);
  // Counts over the newest 150 messages of all chats; no message's words leave the server. "Could not
  // load chat operations."
  virtual kit::Task<AdminChatPulse> loadChatPulse();
  // ---- card-terminal desk: terminals (posdesk)
  // (The records are in app/admin/pos/admin_pos_records.h.) Each fails with the server's sentence, else
  // its fallback, or "Sign in again." when signed out. Empty texts and amounts of 0 are left out.
  // "Could not read the terminals."
  virtual kit::Task<PosOverview> posOverview();
  // `action` "approve", "suspend", "reinstate", "reassign", "terminal_id" or "note". "Could not change
  // this terminal."
  virtual kit::Task<kit::Map> posTerminalAction(QString serial, QString action, QString businessId, QString terminalId,
                                                QString note);
  // "Could not add this device to stock."
  virtual kit::Task<kit::Map> posAddStock(QString serial, QString model, qint64 costKobo, QString provider,
                                          QString terminalId);
  // "Could not read the sales."
  virtual kit::Task<QList<PosTerminalSale>> posTerminalSales(QString serial);
  // "Could not send the message."
  virtual kit::Task<kit::Map> posMessage(QString serial, QString text);
  // Every application (all statuses), in the server's order. "Could not read the applications."
  virtual kit::Task<QList<PosApplication>> posApplications();
  // `action` "approve", "decline" (with a note) or "issue". "Could not change this application."
  virtual kit::Task<kit::Map> posApplicationAction(QString id, QString action, QString note, QString serial, QString model,
                                                   qint64 depositKobo, qint64 monthlyFeeKobo);
  // The text as typed; with `dryRun` only what the import would do. "Could not import the devices."
  virtual kit::Task<PosStockImport> posImportStock(QString text, QString provider, QString model, bool dryRun);
  // ---- card-terminal desk: money and access (posmoney)
  // (The records are in app/admin/pos/admin_pos_money_records.h.) Each fails with the server's
  // sentence, else its own fallback, or "Sign in again." when signed out.
  virtual kit::Task<PosAccessList> posOperators();
  // The account an e-mail, phone number or @username names, without changing anything.
  virtual kit::Task<PosAccessPerson> posFindOperator(QString identifier);
  virtual kit::Task<kit::Map> posGrantOperator(QString identifier, QString reason);
  virtual kit::Task<kit::Map> posRemoveOperator(QString uid, QString reason);
  // `month` is "yyyy-MM".
  virtual kit::Task<PosMonthlyReport> posReport(QString month);
  virtual kit::Task<QList<PosCheckView>> posChecks();
  // `action` "paid" or "not_charged"; the note is always sent.
  virtual kit::Task<kit::Map> posResolveCheck(QString id, QString action, QString note);
  // The reply names the RRNs `settled`, `already`, `unmatched` and `refused`.
  virtual kit::Task<kit::Map> posOliveSettle(QString rrns, QString note);
  // `state` empty for every notification.
  virtual kit::Task<QList<PosEventView>> posEvents(QString state);
  virtual kit::Task<kit::Map> posEventRetry(QString key);
  virtual kit::Task<kit::Map> posEventAttach(QString key, QString businessId);
  // The exported files' bytes as the server made them (60 s); any status but 200 fails with
  // AdminServerMessage "Could not export the report (<status>)." / "... the notifications (<status>).".
  virtual kit::Task<QByteArray> posReportCsv(QString month);
  virtual kit::Task<QByteArray> posEventsCsv();
};
