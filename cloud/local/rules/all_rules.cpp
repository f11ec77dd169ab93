/*
 * Holds two checks that the features' rules share for judging client writes, and the one function
 * that installs the rules of every feature listed in it. One check compares the stored document
 * with the written one; the other compares a written time with the backend's clock. Both only
 * return a verdict and change nothing.
 */
#include "cloud/local/rules/all_rules.h"

#include <QRegularExpression>

#include "kit/clock.h"

namespace cloud::local {

bool changesOnly(const AccessRequest &r, const QSet<QString> &allowed) {
  // A create has no before and a delete no after, so neither ever passes.
  if (!r.before || !r.after) return false;
  // Catches fields added or altered; the second loop catches removed ones, which this one cannot
  // see.
  for (const auto &e : *r.after)
    if (!allowed.contains(e.key) && !(r.before->contains(e.key) && (*r.before)[e.key] == e.value)) return false;
  for (const auto &e : *r.before)
    if (!allowed.contains(e.key) && !r.after->contains(e.key)) return false;
  return true;
}

// A zone-less text names no instant the server could check, and one form for every writer keeps lists
// ordered by the text in the order of the instants, whatever the writers' zones.
bool writtenAsNow(const kit::Value &time, std::chrono::milliseconds oldest) {
  static const QRegularExpression storedForm(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?Z$)"));
  if (!time.isString() || !storedForm.match(time.toString()).hasMatch()) return false;
  // The pattern checks shape alone: month 13 matches it, so the text must also parse.
  const std::optional<QDateTime> at = kit::parseIsoInstant(time.toString());
  if (!at) return false;
  constexpr qint64 skewMs = 5 * 60 * 1000;
  const qint64 ms = at->toMSecsSinceEpoch(), now = kit::Clock::nowMs();
  // Both ends are inclusive: at 12:00 with `oldest` five minutes, 11:55 to 12:05 passes.
  return ms <= now + skewMs && ms >= now - qint64(oldest.count());
}

// `store` is captured by reference in registered rules, so it must outlive `rules`. With
// `withAccounts` false, the account rules refuse any non-empty email or phone number a client
// writes.
void registerAllRules(AccessRules &rules, Store &store, bool withAccounts) {
  registerNotificationRules(rules, store, withAccounts);
  registerAccountRules(rules, store, withAccounts);
  registerWalletRules(rules);
  registerMessagingRules(rules, store, withAccounts);
  registerCallRules(rules, store);
  registerReportRules(rules, store);
  registerSearchCardRules(rules);
  registerGroupInviteRules(rules, store);
  registerSocialRules(rules, store, withAccounts);
  registerFeedRules(rules, store, withAccounts);
  registerExploreRules(rules, store, withAccounts);
  registerFollowRules(rules, store);
  registerShellRules(rules);
  registerAssistantRules(rules);
  registerBusinessShelfRules(rules, store);
  registerCashbookRules(rules, store);
  registerCounterRules(rules, store);
  registerBusinessWalletRules(rules, store);
  registerBusinessAlertRules(rules, store);
  registerLearningRules(rules);
  registerDriveRules(rules, store);
  registerPosApplicationRules(rules, store);
  registerBusinessDocumentRules(rules, store);
  registerBusinessWorkspaceRules(rules, store);
  registerBrandKitRules(rules, store);
  // Staff reads are added as further rules beside the members' own, so they widen who may read
  // without loosening any write.
  registerGroupAdminRules(rules, store);
  registerMonitorAdminRules(rules, store);
  registerBusinessAdminRules(rules, store);
  registerProviderAdminRules(rules, store);
  registerGrowthAdminRules(rules, store);
  registerWalletMonitorAdminRules(rules, store);
  registerReleaseAnnouncementRules(rules);
}

}  // namespace cloud::local
