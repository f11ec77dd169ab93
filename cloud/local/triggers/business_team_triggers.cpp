// What follows a business's team: whoever joins sees the business's chats and has the business on
// their profile; whoever leaves loses both.

#include "cloud/local/api/business/business_chats.h"
#include "cloud/local/store/server_transaction.h"
#include "cloud/local/triggers/triggers.h"

namespace cloud::local::triggers {

namespace {

kit::Map activeTeamOf(const std::optional<kit::Map> &summary) {
  return summary ? summary->value(QStringLiteral("active")).asMap() : kit::Map{};
}

// users/{uid}.businessLinks holds the person's link to `businessId` with `role`, or none without a role.
void setBusinessLink(Store &store, const QString &uid, const QString &businessId, const QString &role) {
  runServerTransaction(store, [&](ServerTransaction &tx) {
    const QString path = QStringLiteral("users/") + uid;
    const auto user = tx.get(path);
    if (!user) return;
    const kit::List before = user->value(QStringLiteral("businessLinks")).asList();
    kit::List after;
    for (const kit::Value &link : before)
      if (!link.isMap() || link.asMap().value(QStringLiteral("businessId")).asString() != businessId) after.push_back(link);
    if (!role.isEmpty()) after.push_back(kit::Map{{"businessId", businessId}, {"role", role}});
    if (after == before) return;
    tx.update(path, kit::Map{{"businessLinks", after}});
  });
}

}  // namespace

void registerBusinessTeamFollowers(Store &store) {
  // The team's summary changes with every join, role change and removal.
  react(store, On::Write, QStringLiteral("businessMembers/{businessId}"), QStringLiteral("business team followers"),
        [](const TriggerEvent &e) {
          if (!e.store) return;
          const QString businessId = e.params.value(QStringLiteral("businessId"));
          const kit::Map before = activeTeamOf(e.before), after = activeTeamOf(e.after);
          if (before == after) return;
          QStringList ids = before.keys(), now = after.keys();
          ids.sort();
          now.sort();
          if (ids != now) business_chats::syncParticipants(*e.store, businessId);
          for (const auto &entry : after)
            if (!(before.value(entry.key) == entry.value)) setBusinessLink(*e.store, entry.key, businessId, entry.value.asString());
          for (const auto &entry : before)
            if (!after.contains(entry.key)) setBusinessLink(*e.store, entry.key, businessId, {});
        });
}

}  // namespace cloud::local::triggers
