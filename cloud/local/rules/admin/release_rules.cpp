#include "cloud/local/rules/all_rules.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

// Everyone signed in reads the announcement that is showing; the rest, and every write, is the server's
// (staff read and write them through the console's routes).
void registerReleaseAnnouncementRules(AccessRules &rules) {
  rules.allow(u"releaseAnnouncements/{id}"_s, [](const AccessRequest &r) {
    if (r.uid.isEmpty() || !isRead(r.operation) || !r.before) return false;
    return r.before->value(u"active"_s).optBool() == std::optional<bool>(true);
  });
}

}  // namespace cloud::local
