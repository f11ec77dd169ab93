#pragma once
// The signed-in user's places in business teams, and the owner's changes to a team. The roster is the
// server's (businessMembers/{businessId}/roster/{uid}); every change goes through the team routes, and
// the views follow the documents.

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

#include "app/people/user_model.h"
#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"

enum class BusinessRole { owner, manager, staff };
enum class BusinessMemberStatus { active, invited, removed };

// "owner" and "manager" in any case; anything else staff, the role with the fewest rights.
BusinessRole businessRoleFromName(const QString &name);
QString businessRoleName(BusinessRole role);
// "active" and "removed" in any case; anything else, a missing status included, invited.
BusinessMemberStatus businessMemberStatusFromName(const QString &name);

struct BusinessMember {
  QString businessId;
  QString businessName;
  BusinessMemberStatus status = BusinessMemberStatus::invited;
  QString uid;
  BusinessRole role = BusinessRole::staff;
  QString displayName;
  QString username;
  QString invitedByName;
  std::optional<QDateTime> addedAt;
  bool canWithdraw = false;

  static BusinessMember fromMap(const kit::Map &map, const QString &businessId, const QString &uid);
  QString bestName() const;
  QString bestBusinessName() const;
};

// The plan of a business as it stands now: an ended paid plan reads as the free plan of one seat, with
// what was bought kept for the "Renew" offers.
struct BusinessPlan {
  QString plan = QStringLiteral("free");  // in force, lower case
  int seats = 1;                           // at least 1
  QString purchasedPlan = QStringLiteral("free");
  std::optional<QDateTime> expiresAt;

  // Reads businessPlans/{businessId} at `now`; no document gives the default plan.
  static BusinessPlan fromMap(const std::optional<kit::Map> &map, const QDateTime &now);
  bool isFree() const { return plan == QLatin1String("free"); }
  bool isExpired() const { return purchasedPlan != QLatin1String("free") && plan == QLatin1String("free"); }
  QString label() const { return displayNameOf(plan); }
  QString purchasedLabel() const { return displayNameOf(purchasedPlan); }
  // "Free" for the empty text, else the text with its first character in upper case.
  static QString displayNameOf(const QString &plan);
};

struct BusinessPlanOption {
  QString plan;
  int seats = 0;
  qint64 priceKobo = 0;  // 30 days

  QString label() const { return plan.isEmpty() ? QString() : plan.left(1).toUpper() + plan.mid(1); }
  // "₦" and the whole naira with comma thousands separators.
  QString priceLabel() const;
};

class BusinessTeamService {
 public:
  BusinessTeamService() = default;

  // Live: the owner at once for their own business; otherwise the role of the user's active roster
  // entry, nothing for any other entry or none; nothing when signed out.
  kit::Stream<std::optional<BusinessRole>> watchRoleFor(const QString &businessId) const;
  // Live: true for the owner; for a member, only an active manager whose `canWithdraw` is true.
  kit::Stream<bool> watchCanWithdrawFor(const QString &businessId) const;
  // Live: the roster of one business without removed entries, owner first, then managers, then staff,
  // each by the time they were added (none counting as 1 January 2000).
  kit::Stream<QList<BusinessMember>> watchTeam(const QString &businessId) const;
  // Live: the plan of one business; a malformed document delivers nothing (a refused read is the
  // stream's error, which the views ignore).
  kit::Stream<BusinessPlan> watchPlan(const QString &businessId) const;
  // The plans on sale, in the server's order; none priced at 0.
  kit::Task<QList<BusinessPlanOption>> fetchPlans() const;
  // Buys or renews `plan` for the signed-in owner's business from their wallet. The caller has just
  // passed the payment PIN gate; the PIN token and an idempotency key ride along. Returns `data`.
  kit::Task<kit::Map> subscribe(QString plan) const;

  // The user's last known memberships; empty when they were learned for another user.
  QList<BusinessMember> cachedActiveMemberships() const;
  QList<BusinessMember> cachedPendingInvites() const;
  // Live: the roster entries with the user's id that are active or invited; empty when signed out.
  kit::Stream<QList<BusinessMember>> watchMyMemberships() const;
  kit::Stream<QList<BusinessMember>> watchActiveMemberships() const;
  kit::Stream<QList<BusinessMember>> watchPendingInvites() const;
  // The business the signed-in person works for: their own when they keep one (a business profile or
  // workspace details under their id), else the first business they are an active member of; none
  // when signed out or neither.
  kit::Task<std::optional<QString>> myBusinessId() const;

  // The owner's calls: the business is the caller's own. Each returns the reply's `data`.
  kit::Task<kit::Map> invite(QString uid, BusinessRole role) const;
  kit::Task<kit::Map> changeRole(QString uid, BusinessRole role, std::optional<bool> canWithdraw = std::nullopt,
                                 std::optional<qint64> dailyLimitKobo = std::nullopt) const;
  // A member's or invitee's calls name the business.
  kit::Task<kit::Map> removeMember(QString businessId, QString uid) const;
  kit::Task<kit::Map> respondToInvite(QString businessId, bool accept) const;
  // The person whose verified phone is the number typed, in either form, as their public card (the
  // number itself never comes back); none when nobody, or nobody findable, has it.
  kit::Task<std::optional<kit::Map>> findByPhone(QString businessId, QString phone) const;
  // A people search's `found`, with the holder of `query` first when it is a number the server knows;
  // a failed lookup leaves the search's answer as it was.
  kit::Task<QList<UserModel>> withPhoneHolder(QString businessId, QString query, QList<UserModel> found) const;
  static bool looksLikePhone(const QString &text);

 private:
  static kit::Task<kit::Map> request(QString path, kit::Map body, std::chrono::milliseconds timeout = std::chrono::seconds(20));
};
