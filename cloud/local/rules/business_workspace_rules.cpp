// The assistant's business workspace: the details and brand its documents carry, the log of what the
// assistant wrote, and the balance the wallet card reads.

#include <QDateTime>
#include <QRegularExpression>

#include <cstdlib>

#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/rules/all_rules.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace business_workspace_rules {

inline constexpr qsizetype maxDetailText = 2000;
inline constexpr qsizetype maxRequestText = 8000;
inline constexpr qsizetype maxResultText = 200'000;
inline constexpr qint64 serverTimeSkewMs = 2 * 60 * 1000;

bool detailText(const kit::Value &v) { return v.isString() && v.toString().size() <= maxDetailText; }

// A save of the details: the twelve texts, the save's time and the brand kit's letterhead choice; a
// colour of six hex digits (or none) and a font the documents know.
bool detailsShape(const kit::Map &d) {
  static const QSet<QString> texts{"businessName", "industry",     "description",         "contactPhone",
                                   "contactEmail", "address",      "website",             "socialHandle",
                                   "paymentInstructions", "logoUrl", "brandColorHex", "documentFont",
                                   "updatedAt",    "letterheadDesign"};
  for (const auto &field : d)
    if (!texts.contains(field.key) || !detailText(field.value)) return false;
  static const QRegularExpression hex(u"^#?[0-9a-fA-F]{6}$"_s);
  const QString colour = d.value(u"brandColorHex"_s).optString().value_or(QString());
  if (!colour.isEmpty() && !hex.match(colour).hasMatch()) return false;
  static const QSet<QString> fonts{"", "inter", "roboto", "openSans", "montserrat", "lora", "merriweather", "playfairDisplay", "verdana"};
  return fonts.contains(d.value(u"documentFont"_s).optString().value_or(QString()));
}

// A new log record: what was asked and written, by the caller, at the server's time.
bool recordShape(const AccessRequest &r) {
  const kit::Map &d = *r.after;
  static const QSet<QString> keys{"type", "request", "result", "createdBy", "createdAt"};
  if (d.size() != keys.size()) return false;
  for (const auto &field : d)
    if (!keys.contains(field.key)) return false;
  const kit::Value &type = d.value(u"type"_s), &request = d.value(u"request"_s), &result = d.value(u"result"_s);
  if (!type.isString() || type.toString().size() > 60) return false;
  if (!request.isString() || request.toString().size() > maxRequestText) return false;
  if (!result.isString() || result.toString().size() > maxResultText) return false;
  if (d.value(u"createdBy"_s).optString() != r.uid) return false;
  const kit::Value &created = d.value(u"createdAt"_s);
  if (!created.isTimestamp()) return false;
  const qint64 ms = created.toTimestamp().toDateTimeUtc().toMSecsSinceEpoch();
  return std::abs(ms - QDateTime::currentMSecsSinceEpoch()) <= serverTimeSkewMs;
}

}  // namespace business_workspace_rules

void registerBusinessWorkspaceRules(AccessRules &rules, Store &store) {
  // The whole team reads the details its documents carry; the owner and managers keep them. Saves
  // merge, so nothing is ever removed.
  rules.allow(u"aiBusinessProfiles/{businessId}"_s, [&store](const AccessRequest &r) {
    const QString businessId = r.params.value(u"businessId"_s);
    if (r.uid.isEmpty() || !business::isWellFormedId(businessId)) return false;
    const auto role = business::roleOf(store, businessId, r.uid);
    if (r.operation == Operation::Get) return role.has_value();
    if (r.operation != Operation::Create && r.operation != Operation::Update) return false;
    return business::manages(role) && r.after && business_workspace_rules::detailsShape(*r.after);
  });
  // The log: the team reads it and adds what it wrote; a record is never changed. The owner and
  // managers remove any record, a staff member only their own.
  rules.allow(u"aiBusinessOperations/{businessId}/records/{recordId}"_s, [&store](const AccessRequest &r) {
    const QString businessId = r.params.value(u"businessId"_s);
    if (r.uid.isEmpty() || !business::isWellFormedId(businessId)) return false;
    const auto role = business::roleOf(store, businessId, r.uid);
    if (!role) return false;
    if (isRead(r.operation)) return true;
    if (r.operation == Operation::Create) return r.after && business_workspace_rules::recordShape(r);
    if (r.operation == Operation::Delete)
      return business::manages(role) || (r.before && r.before->value(u"createdBy"_s).optString() == r.uid);
    return false;
  });
  rules.serverOnly(u"aiBusinessOperations/{businessId}"_s);
  // The business balance the backend keeps beside the wallet: the money's readers read it.
  rules.allow(u"businessWallets/{businessId}"_s, [&store](const AccessRequest &r) {
    const QString businessId = r.params.value(u"businessId"_s);
    return !r.uid.isEmpty() && r.operation == Operation::Get && business::isWellFormedId(businessId) &&
           business::manages(business::roleOf(store, businessId, r.uid));
  });
}

}  // namespace cloud::local
