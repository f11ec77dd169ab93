#include <QHash>
#include <QTimer>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/admin/dashboard_reports.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/store/store.h"

namespace cloud::local {

namespace admin_dashboard {
namespace {

Response failed(const QString &sentence) {
  return Response::ofJson(kit::Map{{"status", false}, {"message", sentence}}, 500);
}

// One figure of the dashboard: the store's count of a query, or the sentence its failure shows.
struct Figure {
  const char *key;
  const char *what;  // "Could not count <what>."
  QuerySpec spec;
};

QuerySpec collection(const QString &path, std::vector<Filter> filters = {}) {
  QuerySpec spec;
  spec.collectionPath = path;
  spec.filters = std::move(filters);
  return spec;
}

Filter equal(const char *field, kit::Value value) {
  return Filter::where(QString::fromLatin1(field), FilterOp::Equal, std::move(value));
}

std::vector<Figure> dashboardFigures() {
  QuerySpec messages;
  messages.collectionId = QStringLiteral("messages");
  messages.allDescendants = true;
  const QString users = QStringLiteral("users");
  const QString audit = QStringLiteral("adminAudit");
  return {
      {"profiles", "profiles", collection(users)},
      {"businessProfiles", "business profiles", collection(QStringLiteral("businessProfiles"))},
      {"pendingKyc", "business profiles in review",
       collection(QStringLiteral("businessProfiles"), {equal("kycStatus", QStringLiteral("pending"))})},
      {"chats", "chats", collection(QStringLiteral("chats"))},
      {"groups", "groups", collection(QStringLiteral("chats"), {equal("isGroup", true)})},
      {"messages", "messages", messages},
      {"openReports", "open reports", collection(QStringLiteral("reports"), {equal("status", QStringLiteral("open"))})},
      {"activeCalls", "active calls", collection(QStringLiteral("calls"), {equal("status", QStringLiteral("started"))})},
      {"unsentNotifications", "unsent notifications", collection(QStringLiteral("notifications"), {equal("sent", false)})},
      {"auditRecords", "audit records", collection(audit)},
      {"adminAccounts", "admin accounts", collection(users, {equal("isAdmin", true)})},
      {"profileCorrections", "profile corrections", collection(audit, {equal("action", QStringLiteral("user_profile_updated"))})},
      {"securityResets", "security resets", collection(audit, {equal("action", QStringLiteral("user_security_reset"))})},
      {"openDeletionRequests", "open deletion requests",
       collection(QStringLiteral("accountDeletionRequests"), {equal("status", QStringLiteral("open"))})},
      {"heldWithdrawals", "withdrawals held for review",
       // A withdrawal the payout rail left uncertain waits "under_review" until staff decide it.
       collection(QStringLiteral("walletWithdrawals"),
                  {equal("needsManualReview", true),
                   Filter::where(QStringLiteral("status"), FilterOp::In,
                                 kit::List{QStringLiteral("processing"), QStringLiteral("under_review")})})},
      {"emailVerified", "verified e-mail addresses", collection(users, {equal("emailVerified", true)})},
      {"phoneVerified", "verified phone numbers", collection(users, {equal("phoneVerified", true)})},
      {"googleAdsSignups", "sign-ups from Google Ads",
       collection(users, {Filter::where(QStringLiteral("signupReferrer"), FilterOp::GreaterOrEqual, QStringLiteral("gclid=")),
                          Filter::where(QStringLiteral("signupReferrer"), FilterOp::Less, QStringLiteral("gclid>"))})},
  };
}

}  // namespace

// Every figure counted by the store; the first that cannot be counted fails the whole answer, so that
// the console never shows a figure it does not know as 0.
void learnCountedFields(Store &store) {
  // The fields each collection is counted by, learnt by the index together rather than one by one.
  QHash<QString, QStringList> fieldsOf;
  for (const Figure &figure : dashboardFigures())
    for (const Filter &f : figure.spec.filters) {
      const QString id = figure.spec.allDescendants ? figure.spec.collectionId : figure.spec.collectionPath;
      if (!fieldsOf[id].contains(f.field)) fieldsOf[id] << f.field;
    }
  try {
    for (auto it = fieldsOf.cbegin(); it != fieldsOf.cend(); ++it) store.learnIndexFields(it.key(), it.value());
  } catch (const std::exception &e) {
    qWarning() << "admin dashboard: cannot index the counted fields" << e.what();  // each count learns its own
  }
}

Response metrics(Store &store) {
  kit::Map out;
  const std::vector<Figure> figures = dashboardFigures();
  learnCountedFields(store);
  for (const Figure &figure : figures) {
    try {
      out.insert(QString::fromLatin1(figure.key), store.count(figure.spec, Caller::serverRights()));
    } catch (const std::exception &e) {
      qWarning() << "admin dashboard: cannot count" << figure.key << e.what();
      return failed(QStringLiteral("Could not count %1.").arg(QString::fromLatin1(figure.what)));
    }
  }
  out.insert(QStringLiteral("verifiedContacts"), out.value(QStringLiteral("emailVerified")).asInt() +
                                                     out.value(QStringLiteral("phoneVerified")).asInt());
  out.remove(QStringLiteral("emailVerified"));
  out.remove(QStringLiteral("phoneVerified"));
  // The total the view counter keeps: none yet is none viewed; anything but a number is a total that
  // cannot be read.
  std::optional<kit::Map> stats;
  try {
    stats = readDocument(store, QStringLiteral("platformStats/videoViews"));
  } catch (const std::exception &e) {
    qWarning() << "admin dashboard: cannot read the video views" << e.what();
    return failed(QStringLiteral("Could not count video views."));
  }
  const kit::Value total = stats ? stats->value(QStringLiteral("totalViews")) : kit::Value();
  if (!total.isNull() && !total.isNumber()) return failed(QStringLiteral("Could not count video views."));
  out.insert(QStringLiteral("videoViews"), total.isInt() ? total.toInt() : total.isDouble() ? qint64(total.toDouble()) : 0);
  return Response::ofJson(kit::Map{{"status", true}, {"metrics", out}});
}

}  // namespace admin_dashboard

void registerDashboardAdminRoutes(Router &router, ApiContext &context) {
  using namespace admin_dashboard;
  Store *store = context.store;
  Accounts *accounts = context.accounts;
  // Learnt as the cloud starts, so that new documents carry their entries and the dashboard's first
  // opening does not index a whole cloud while staff wait; on a file that has them it costs a lookup.
  QTimer::singleShot(0, store, [store] { learnCountedFields(*store); });
  router.add("GET", QStringLiteral("/api/admin/dashboard/metrics"), Access::Staff, [store](const Request &) { return metrics(*store); });
  router.add("GET", QStringLiteral("/api/admin/users/signup-insights"), Access::Staff,
             [store, accounts](const Request &) { return signupInsights(*store, *accounts); });
  router.add("GET", QStringLiteral("/api/admin/activation"), Access::Staff, [store](const Request &) { return activation(*store); });
  router.add("GET", QStringLiteral("/api/admin/users/platforms"), Access::Staff, [store](const Request &) { return platforms(*store); });
  router.add("GET", QStringLiteral("/api/admin/devices"), Access::Staff, [store](const Request &r) { return devices(*store, r); });
  router.add("GET", QStringLiteral("/api/admin/ai/consumption"), Access::Staff,
             [store](const Request &r) { return aiConsumption(*store, r); });
}

}  // namespace cloud::local
