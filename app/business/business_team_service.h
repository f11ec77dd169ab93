#pragma once
// The signed-in user's places in business teams, and the owner's changes to a team. The roster is the
// server's (businessMembers/{businessId}/roster/{uid}); every change goes through the team routes, and
// the views follow the documents.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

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

class BusinessTeamService {
 public:
  BusinessTeamService() = default;

  // Live: the owner at once for their own business; otherwise the role of the user's active roster
  // entry, nothing for any other entry or none; nothing when signed out.
  kit::Stream<std::optional<BusinessRole>> watchRoleFor(const QString &businessId) const;

  // The user's last known memberships; empty when they were learned for another user.
  QList<BusinessMember> cachedActiveMemberships() const;
  QList<BusinessMember> cachedPendingInvites() const;
  // Live: the roster entries with the user's id that are active or invited; empty when signed out.
  kit::Stream<QList<BusinessMember>> watchMyMemberships() const;
  kit::Stream<QList<BusinessMember>> watchActiveMemberships() const;
  kit::Stream<QList<BusinessMember>> watchPendingInvites() const;

  // The owner's calls: the business is the caller's own. Each returns the reply's `data`.
  kit::Task<kit::Map> invite(QString uid, BusinessRole role) const;
  kit::Task<kit::Map> changeRole(QString uid, BusinessRole role, std::optional<bool> canWithdraw = std::nullopt,
                                 std::optional<qint64> dailyLimitKobo = std::nullopt) const;
  // A member's or invitee's calls name the business.
  kit::Task<kit::Map> removeMember(QString businessId, QString uid) const;
  kit::Task<kit::Map> respondToInvite(QString businessId, bool accept) const;

 private:
  static kit::Task<kit::Map> request(QString path, kit::Map body);
};
