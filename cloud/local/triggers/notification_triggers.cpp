#include "cloud/local/triggers/triggers.h"

namespace cloud::local::triggers {

// There is no push service here: a committed request is already delivered, to the addressee's own
// listener, so the backend's part is to mark it sent.
void registerNotificationDelivery(Store &store) {
  react(store, On::Create, QStringLiteral("notifications/{id}"), QStringLiteral("notification sent"),
        [](const TriggerEvent &e) {
          if (e.after->value(QStringLiteral("sent")).optBool() == std::optional<bool>(true)) return;
          Write mark = Write::update(e.path, kit::Map{{"sent", true}});
          mark.precondition.exists = true;
          try {
            e.store->commit({mark}, Caller::serverRights());
          } catch (const std::exception &) {
            // Removed before it could be marked: nothing left to mark.
            if (e.store->get(e.path, Caller::serverRights())) throw;
          }
        });
}

}  // namespace cloud::local::triggers
