/*
 * Gives audit records their wording and decides which of them a filter or counter takes in. Action
 * codes are matched as plain strings: describe returns a label, category, icon and colour, and
 * describeRecent the same with an empty category. Codes that neither knows are shown with spaces
 * for underscores, so a new action stays readable. The report and business filters use the same
 * tests as their counters, which keeps the two in agreement.
 */
#include "app/admin/console/admin_audit_vocabulary.h"

#include <QStringList>

#include "app/admin/console/admin_record_card.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace admin_audit {

namespace {

// Takes a copy because QString::replace edits in place: "pool_refund" becomes "pool refund" and
// the record keeps its code.
QString spaced(QString action) { return action.replace(u'_', u' '); }

}  // namespace

// Exact codes come before the prefixes, so the prefix tests catch just the codes not listed:
// "report_reopened" becomes "report reopened" under Moderation. Moving a prefix test up would hide
// the specific labels.
AdminAuditAction describe(const QString &a) {
  const kit::ColorScheme &c = kit::theme().colors;
  using namespace admin_look;
  if (a == "report_resolved"_L1) return {u"Report resolved"_s, u"Moderation"_s, u"verified"_s, green};
  if (a == "report_dismissed"_L1) return {u"Report dismissed"_s, u"Moderation"_s, u"rule_folder"_s, blue};
  if (a == "user_profile_updated"_L1) return {u"User profile corrected"_s, u"Profile support"_s, u"manage_accounts"_s, amber};
  if (a == "user_security_reset"_L1) return {u"Security recovery reset"_s, u"Security support"_s, u"lock_reset"_s, c.error};
  if (a == "user_verified"_L1) return {u"User verified"_s, u"User verification"_s, u"verified"_s, green};
  if (a == "user_unverified"_L1) return {u"User verification removed"_s, u"User verification"_s, u"remove_circle_outline"_s, amber};
  if (a == "admin_access_restored"_L1) return {u"Admin access restored"_s, u"Admin recovery"_s, u"admin_panel_settings"_s, green};
  if (a == "account_deletion_reviewed"_L1) return {u"Account deletion request reviewed"_s, u"Account deletion"_s, u"person_off"_s, c.error};
  if (a == "group_invite_disabled"_L1) return {u"Group invite disabled"_s, u"Group support"_s, u"link_off"_s, amber};
  if (a == "business_profile_verified"_L1) return {u"Business profile verified"_s, u"Business review"_s, u"verified"_s, green};
  if (a == "business_profile_rejected"_L1) return {u"Business profile rejected"_s, u"Business review"_s, u"block"_s, c.error};
  if (a == "pool_withdrawal"_L1) return {u"Pool withdrawal"_s, u"Platform money"_s, u"account_balance"_s, amber};
  // Without this case an empty code would give a card with a blank title.
  if (a.isEmpty()) return {u"Unknown action"_s, u"Admin action"_s, u"history"_s, c.outline};
  if (a.startsWith("report_"_L1)) return {spaced(a), u"Moderation"_s, u"history"_s, c.outline};
  if (a.startsWith("business_profile_"_L1)) return {spaced(a), u"Business review"_s, u"history"_s, c.outline};
  return {spaced(a), u"Admin action"_s, u"history"_s, c.outline};
}

// Knows fewer codes than describe. Restored admin access, deletion reviews and business decisions
// fall through to the plain form, such as "admin access restored" with the history icon. A label
// changed in one function has to be changed in the other.
AdminAuditAction describeRecent(const QString &a) {
  const kit::ColorScheme &c = kit::theme().colors;
  using namespace admin_look;
  if (a == "report_resolved"_L1) return {u"Report resolved"_s, {}, u"verified"_s, green};
  if (a == "report_dismissed"_L1) return {u"Report dismissed"_s, {}, u"rule_folder"_s, blue};
  if (a == "user_profile_updated"_L1) return {u"User profile corrected"_s, {}, u"manage_accounts"_s, amber};
  if (a == "user_security_reset"_L1) return {u"Security recovery reset"_s, {}, u"lock_reset"_s, c.error};
  if (a == "user_verified"_L1) return {u"User verified"_s, {}, u"verified"_s, green};
  if (a == "user_unverified"_L1) return {u"User verification removed"_s, {}, u"remove_circle_outline"_s, amber};
  if (a == "group_invite_disabled"_L1) return {u"Group invite disabled"_s, {}, u"link_off"_s, amber};
  if (a == "pool_withdrawal"_L1) return {u"Pool withdrawal"_s, {}, u"account_balance"_s, amber};
  if (a.isEmpty()) return {u"Unknown action"_s, {}, u"history"_s, c.outline};
  return {spaced(a), {}, u"history"_s, c.outline};
}

QString targetLabel(const AdminAuditRecord &r) {
  if (r.targetType.isEmpty()) return u"Target"_s;
  // Raises the first letter and keeps the rest, so "businessProfile" becomes "BusinessProfile".
  return r.targetType.left(1).toUpper() + r.targetType.mid(1);
}

// One line for each entry, in the map's own order; an empty map gives empty text.
QString metadataSummary(const kit::Map &metadata) {
  QStringList lines;
  for (const auto &e : metadata) lines << e.key + u": "_s + adminValueText(e.value);
  return lines.join(u'\n');
}

// Tests the prefix, so a report action without a label of its own is counted too.
bool isReportAction(const AdminAuditRecord &r) { return r.action.startsWith("report_"_L1); }

// These four codes share no prefix, so a new support action has to be added to the list to be
// counted.
bool isSupportAction(const AdminAuditRecord &r) {
  static const QStringList support{u"user_profile_updated"_s, u"user_security_reset"_s, u"account_deletion_reviewed"_s,
                                   u"admin_access_restored"_s};
  return support.contains(r.action);
}

// Goes by the target and not the action, so a business_profile_ action recorded against another
// target type isn't counted.
bool isBusinessAction(const AdminAuditRecord &r) { return r.targetType == "businessProfile"_L1; }

// Some filters test the action and others the target, so they can overlap: a user_profile_updated
// record whose target is a user passes both "profile" and "users". "all" has no test of its own
// and reaches the final return, as does any unknown word.
bool passesFilter(const AdminAuditRecord &r, const QString &filter) {
  if (filter == "reports"_L1) return isReportAction(r);
  if (filter == "profile"_L1) return r.action == "user_profile_updated"_L1;
  if (filter == "security"_L1) return r.action == "user_security_reset"_L1;
  if (filter == "deletion"_L1) return r.targetType == "accountDeletionRequest"_L1;
  if (filter == "users"_L1) return r.targetType == "user"_L1;
  if (filter == "business"_L1) return isBusinessAction(r);
  return true;
}

}  // namespace admin_audit
