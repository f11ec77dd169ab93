// A business's details document (aiBusinessProfiles/{businessId}) and its brand folder in the file
// store: read by its team; the brand colour changed only by the owner and managers; the saved letterhead
// design and the brand folder's files written by the backend alone.

#include <QRegularExpression>

#include "cloud/local/api/common/brand_kit.h"
#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/files/file_rules.h"
#include "cloud/local/rules/all_rules.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace {

bool brandColourText(const kit::Value &v) {
  static const QRegularExpression hex(u"^#{0,2}[0-9A-Fa-f]{6}$"_s);
  return v.isString() && hex.match(v.asString()).hasMatch();
}

}  // namespace

void registerBrandKitRules(AccessRules &rules, Store &store) {
  rules.allow(u"aiBusinessProfiles/{businessId}"_s, [&store](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    const QString businessId = r.params.value(u"businessId"_s);
    if (!business::isWellFormedId(businessId)) return false;
    const auto role = business::roleOf(store, businessId, r.uid);
    if (!role) return false;
    if (isRead(r.operation)) return true;
    if (!business::manages(role) || !r.after || !brandColourText(r.after->value(u"brandColorHex"_s))) return false;
    if (r.operation == Operation::Create) {
      for (const auto &e : *r.after)
        if (e.key != u"brandColorHex"_s) return false;
      return true;
    }
    return r.operation == Operation::Update && changesOnly(r, {u"brandColorHex"_s});
  });
}

void registerBrandKitStorageRules(FileRules &files, Store &store) {
  files.allow(u"business_brand/{businessId}/**"_s, [&store](const FileAccessRequest &r) {
    const QString businessId = r.params.value(u"businessId"_s);
    if (r.caller.uid.isEmpty() || !business::isWellFormedId(businessId)) return false;
    const auto role = business::roleOf(store, businessId, r.caller.uid);
    if (!role) return false;
    // Read by the team; written by the server alone (the logo now lives with the business details).
    return r.reads();
  });
}

}  // namespace cloud::local
