// A new follow of a business: both edges get the server's time of the follow, and the business's
// owner hears of a follower once, however often that person follows again. The memory of who has been
// announced, businessProfiles/{businessId}/followerNotices/{uid}, has no rule: clients never see it.

#include "cloud/local/triggers/triggers.h"
#include "kit/clock.h"

namespace cloud::local::triggers {

void registerBusinessFollows(Store &store) {
  react(store, On::Create, QStringLiteral("businessProfiles/{businessId}/followers/{uid}"), QStringLiteral("businessFollows"),
        [](const TriggerEvent &e) {
          const QString businessId = e.params.value(QStringLiteral("businessId"));
          const QString uid = e.params.value(QStringLiteral("uid"));
          if (businessId.isEmpty() || uid.isEmpty() || uid == businessId) return;
          Store &s = *e.store;
          const QString follower = e.path;
          const QString following = QStringLiteral("users/%1/followingBusinesses/%2").arg(uid, businessId);
          std::vector<Write> writes;
          // Only while the follow stands: an update fails the commit when an edge has gone meanwhile.
          if (s.get(follower, Caller::serverRights()) && s.get(following, Caller::serverRights())) {
            const QString at = kit::isoUtc(kit::Clock::nowUtc());
            writes.push_back(Write::update(follower, kit::Map{{"createdAt", at}}));
            writes.push_back(Write::update(following, kit::Map{{"createdAt", at}}));
          }
          const QString marker = QStringLiteral("businessProfiles/%1/followerNotices/%2").arg(businessId, uid);
          const auto profile = s.get(QStringLiteral("businessProfiles/") + businessId, Caller::serverRights());
          if (profile && !s.get(marker, Caller::serverRights())) {
            const auto person = s.get(QStringLiteral("users/") + uid, Caller::serverRights());
            QString name = person ? person->data.value(QStringLiteral("displayName")).asString().trimmed() : QString();
            if (name.isEmpty()) name = QStringLiteral("Someone");
            QString business = profile->data.value(QStringLiteral("businessName")).asString().trimmed();
            if (business.isEmpty()) business = QStringLiteral("your business");
            const QString now = kit::isoUtc(kit::Clock::nowUtc());
            writes.push_back(Write::set(marker, kit::Map{{"at", now}}));
            writes.push_back(Write::set(QStringLiteral("notifications/bizfollow_%1_%2").arg(businessId, uid),
                                        kit::Map{{"from", uid},
                                                 {"to", businessId},
                                                 {"title", QStringLiteral("New follower")},
                                                 {"body", name + QStringLiteral(" started following ") + business + u'.'},
                                                 {"type", QStringLiteral("business_follower")},
                                                 {"businessId", businessId},
                                                 {"createdAt", now},
                                                 {"sent", false}}));
          }
          if (!writes.empty()) s.commit(writes, Caller::serverRights());
        });
}

}  // namespace cloud::local::triggers
