#include "app/business/business_team_service.h"

#include "app/accounts/account_api.h"
#include "app/common/app_cloud.h"
#include "cloud/api_client.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

BusinessRole businessRoleFromName(const QString &name) {
  const QString n = name.toLower();
  if (n == u"owner"_s) return BusinessRole::owner;
  if (n == u"manager"_s) return BusinessRole::manager;
  return BusinessRole::staff;
}

QString businessRoleName(BusinessRole role) {
  switch (role) {
    case BusinessRole::owner: return u"owner"_s;
    case BusinessRole::manager: return u"manager"_s;
    case BusinessRole::staff: break;
  }
  return u"staff"_s;
}

BusinessMemberStatus businessMemberStatusFromName(const QString &name) {
  const QString n = name.toLower();
  if (n == u"active"_s) return BusinessMemberStatus::active;
  if (n == u"removed"_s) return BusinessMemberStatus::removed;
  return BusinessMemberStatus::invited;
}

BusinessMember BusinessMember::fromMap(const kit::Map &map, const QString &businessId, const QString &uid) {
  const auto text = [&](const char *key) {
    const kit::Value &v = map.value(QString::fromLatin1(key));
    return v.isNull() ? QString() : v.asString();
  };
  BusinessMember m;
  m.businessId = businessId;
  m.uid = uid;
  m.role = businessRoleFromName(text("role"));
  m.status = businessMemberStatusFromName(text("status"));
  m.displayName = text("displayName");
  m.username = text("username");
  m.businessName = text("businessName");
  m.invitedByName = text("invitedByName");
  m.addedAt = kit::parseIso(text("addedAt"));
  const kit::Value &withdraw = map.value(u"canWithdraw"_s);
  m.canWithdraw = withdraw.isBool() && withdraw.asBool();
  return m;
}

QString BusinessMember::bestName() const {
  if (!displayName.trimmed().isEmpty()) return displayName.trimmed();
  if (!username.trimmed().isEmpty()) return u"@"_s + username.trimmed();
  return u"Talvik user"_s;
}

QString BusinessMember::bestBusinessName() const {
  return businessName.trimmed().isEmpty() ? u"A business on Talvik"_s : businessName.trimmed();
}

namespace {

struct TeamCache {
  QString uid;
  QList<BusinessMember> memberships;
};

TeamCache &teamCache() {
  static TeamCache cache;
  return cache;
}

QList<BusinessMember> withStatus(const QList<BusinessMember> &list, BusinessMemberStatus status) {
  QList<BusinessMember> out;
  for (const BusinessMember &m : list)
    if (m.status == status) out << m;
  return out;
}

}  // namespace

kit::Stream<std::optional<BusinessRole>> BusinessTeamService::watchRoleFor(const QString &businessId) const {
  using Role = std::optional<BusinessRole>;
  cloud::Firestore *db = AppCloud::firestore();
  const QString uid = AppCloud::currentUid();
  if (!db || uid.isEmpty()) return kit::Stream<Role>::value(std::nullopt);
  if (uid == businessId) return kit::Stream<Role>::value(BusinessRole::owner);
  if (businessId.isEmpty() || businessId.contains(u'/')) return kit::Stream<Role>::value(std::nullopt);
  return db->doc(u"businessMembers/%1/roster/%2"_s.arg(businessId, uid)).snapshots().map([](const cloud::DocumentSnapshot &doc) -> Role {
    if (!doc.exists()) return std::nullopt;
    const kit::Map d = doc.data();
    if (businessMemberStatusFromName(d.value(u"status"_s).asString()) != BusinessMemberStatus::active) return std::nullopt;
    return businessRoleFromName(d.value(u"role"_s).asString());
  });
}

QList<BusinessMember> BusinessTeamService::cachedActiveMemberships() const {
  const TeamCache &c = teamCache();
  if (c.uid.isEmpty() || c.uid != AppCloud::currentUid()) return {};
  return withStatus(c.memberships, BusinessMemberStatus::active);
}

QList<BusinessMember> BusinessTeamService::cachedPendingInvites() const {
  const TeamCache &c = teamCache();
  if (c.uid.isEmpty() || c.uid != AppCloud::currentUid()) return {};
  return withStatus(c.memberships, BusinessMemberStatus::invited);
}

kit::Stream<QList<BusinessMember>> BusinessTeamService::watchMyMemberships() const {
  cloud::Firestore *db = AppCloud::firestore();
  const QString uid = AppCloud::currentUid();
  if (!db || uid.isEmpty()) return kit::Stream<QList<BusinessMember>>::value({});
  const kit::List statuses{u"active"_s, u"invited"_s};
  return db->collectionGroup(u"roster"_s)
      .whereEqualTo(u"uid"_s, uid)
      .whereIn(u"status"_s, statuses)
      .snapshots()
      .map([uid](const cloud::QuerySnapshot &snap) {
        QList<BusinessMember> list;
        for (const cloud::DocumentSnapshot &doc : snap.docs()) {
          // roster entries live at businessMembers/{businessId}/roster/{uid}
          const QStringList path = doc.reference().path().split(u'/');
          const QString business = path.size() >= 4 ? path.at(path.size() - 3) : QString();
          if (business.isEmpty()) continue;
          list << BusinessMember::fromMap(doc.data(), business, doc.id());
        }
        teamCache() = TeamCache{uid, list};
        return list;
      });
}

kit::Stream<QList<BusinessMember>> BusinessTeamService::watchActiveMemberships() const {
  return watchMyMemberships().map([](const QList<BusinessMember> &l) { return withStatus(l, BusinessMemberStatus::active); });
}

kit::Stream<QList<BusinessMember>> BusinessTeamService::watchPendingInvites() const {
  return watchMyMemberships().map([](const QList<BusinessMember> &l) { return withStatus(l, BusinessMemberStatus::invited); });
}

kit::Task<kit::Map> BusinessTeamService::request(QString path, kit::Map body) {
  auto getting = AccountApi::idToken();
  const QString token = co_await getting;
  if (token.isEmpty()) throw kit::UserError(u"Sign in again to manage your team."_s);
  cloud::ApiCallOptions options;
  options.timeout = std::chrono::seconds(20);
  auto posting = AccountApi::api().post(path, body, options);
  const cloud::ApiReply reply = co_await posting;
  const kit::Map answer = AccountApi::objectOf(reply.raw, true);
  const kit::Value status = answer.value(u"status"_s);
  if (reply.status == 200 && status.isBool() && status.asBool()) {
    const kit::Value data = answer.value(u"data"_s);
    co_return data.isMap() ? data.asMap() : kit::Map{};
  }
  const QString message = answer.value(u"message"_s).asString();
  throw kit::UserError(message.isEmpty() ? u"That did not work. Try again."_s : message);
}

kit::Task<kit::Map> BusinessTeamService::invite(QString uid, BusinessRole role) const {
  if (role == BusinessRole::owner) throw kit::UserError(u"A business has one owner."_s);
  auto sending = request(u"/business/team/invite"_s, kit::Map{{"uid", uid}, {"role", businessRoleName(role)}});
  kit::Map data = co_await sending;
  co_return data;
}

kit::Task<kit::Map> BusinessTeamService::changeRole(QString uid, BusinessRole role, std::optional<bool> canWithdraw,
                                                    std::optional<qint64> dailyLimitKobo) const {
  if (role == BusinessRole::owner) throw kit::UserError(u"A business has one owner."_s);
  kit::Map body{{"uid", uid}, {"role", businessRoleName(role)}};
  if (canWithdraw) body.insert(u"canWithdraw"_s, *canWithdraw);
  if (dailyLimitKobo) body.insert(u"dailyLimitKobo"_s, *dailyLimitKobo);
  auto sending = request(u"/business/team/role"_s, body);
  kit::Map data = co_await sending;
  co_return data;
}

kit::Task<kit::Map> BusinessTeamService::removeMember(QString businessId, QString uid) const {
  auto sending = request(u"/business/team/remove"_s, kit::Map{{"businessId", businessId}, {"uid", uid}});
  kit::Map data = co_await sending;
  co_return data;
}

kit::Task<kit::Map> BusinessTeamService::respondToInvite(QString businessId, bool accept) const {
  auto sending = request(u"/business/team/respond"_s, kit::Map{{"businessId", businessId}, {"accept", accept}});
  kit::Map data = co_await sending;
  co_return data;
}
