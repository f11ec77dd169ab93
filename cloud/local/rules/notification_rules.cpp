#include "cloud/local/rules/all_rules.h"

namespace cloud::local {

namespace {

bool addressedTo(const std::optional<kit::Map> &data, const QString &uid) {
  return data && (*data)["to"].optString() == uid;
}

}  // namespace

void registerNotificationRules(AccessRules &rules) {
  rules.allow(QStringLiteral("notifications/{id}"), [](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    switch (r.operation) {
      case Operation::Get:
      case Operation::List: return addressedTo(r.before, r.uid);
      case Operation::Update: return addressedTo(r.before, r.uid) && addressedTo(r.after, r.uid);
      case Operation::Create: {
        // Requests are written for other people; the writer cannot pose as someone else.
        if (!r.after || (*r.after)["from"].optString() != r.uid) return false;
        const auto to = (*r.after)["to"].optString();
        return to && !to->isEmpty();
      }
      case Operation::Delete: return false;  // the backend clears requests
    }
    return false;
  });
}

}  // namespace cloud::local
