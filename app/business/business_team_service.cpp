#include "app/business/business_team_service.h"

#include <QHash>

#include "app/common/app_cloud.h"
#include "cloud/firestore/firestore.h"

using namespace Qt::StringLiterals;

namespace {

struct TeamCache {
  QString uid;
  QList<BusinessMember> active;
};

TeamCache &teamCache() {
  static TeamCache cache;
  return cache;
}

}  // namespace

QList<BusinessMember> BusinessTeamService::cachedActiveMemberships() const {
  const TeamCache &c = teamCache();
  if (c.uid.isEmpty() || c.uid != AppCloud::currentUid()) return {};
  return c.active;
}

kit::Stream<QList<BusinessMember>> BusinessTeamService::watchActiveMemberships() const {
  cloud::Firestore *db = AppCloud::firestore();
  const QString uid = AppCloud::currentUid();
  if (!db || uid.isEmpty()) return kit::Stream<QList<BusinessMember>>::value({});
  const kit::List statuses{u"active"_s, u"invited"_s};
  return db->collectionGroup(u"roster"_s)
      .whereEqualTo(u"uid"_s, uid)
      .whereIn(u"status"_s, statuses)
      .snapshots()
      .map([uid](const cloud::QuerySnapshot &snap) {
        QList<BusinessMember> active;
        for (const cloud::DocumentSnapshot &doc : snap.docs()) {
          const kit::Map d = doc.data();
          if (d.value(u"status"_s).asString() != u"active"_s) continue;
          // roster entries live at businessMembers/{businessId}/roster/{uid}
          const QStringList path = doc.reference().path().split(u'/');
          QString business = d.value(u"businessId"_s).asString();
          if (business.isEmpty() && path.size() >= 2) business = path.at(1);
          if (business.isEmpty()) continue;
          active << BusinessMember{business, d.value(u"businessName"_s).asString(), u"active"_s};
        }
        teamCache() = TeamCache{uid, active};
        return active;
      });
}
