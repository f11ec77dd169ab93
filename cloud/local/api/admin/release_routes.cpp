// Release announcements as staff keep them: saved here with the server's time and shown to users from
// releaseAnnouncements (read-only for them), and pushed once per announcement to every account of its
// audience that allows updates from Talvik and has a registered device.

#include <QHash>
#include <QSet>

#include "cloud/local/accounts/accounts.h"
#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/admin_access.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/store/server_transaction.h"
#include "cloud/local/store/store.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace release_routes {

const QString collection = u"releaseAnnouncements"_s;
constexpr qint64 listLimit = 50;

// A missing field or one of another type gives `def`; a stored empty string is returned as it is,
// not replaced.
QString textOf(const kit::Map &m, const QString &key, const QString &def = {}) {
  const kit::Value &v = m.value(key);
  return v.isString() ? v.toString() : def;
}

// Both the list and the reply to a save go through here, so the console sees one shape. Missing
// fields get defaults: not active, audience "all", push "not_sent".
kit::Map releaseOf(const QString &id, const kit::Map &stored) {
  return kit::Map{{"id", id},
                  {"version", textOf(stored, u"version"_s)},
                  {"title", textOf(stored, u"title"_s)},
                  {"body", textOf(stored, u"body"_s)},
                  {"active", stored.value(u"active"_s).optBool().value_or(false)},
                  {"audience", textOf(stored, u"audience"_s, u"all"_s)},
                  {"pushState", textOf(stored, u"pushState"_s, u"not_sent"_s)},
                  {"pushDelivered", stored.value(u"pushDelivered"_s).asInt()},
                  {"pushFailed", stored.value(u"pushFailed"_s).asInt()},
                  {"createdAt", textOf(stored, u"createdAt"_s)},
                  {"pushedAt", textOf(stored, u"pushedAt"_s)}};
}

std::vector<Document> queryOf(Store &store, QuerySpec spec) { return store.query(spec, Caller::serverRights()); }

Response list(Store &store) {
  QuerySpec spec;
  spec.collectionPath = collection;
  spec.orderBy.push_back(OrderBy{u"createdAt"_s, true});
  spec.limit = listLimit;
  kit::List releases;
  for (const Document &doc : queryOf(store, spec)) releases.push_back(releaseOf(doc.id(), doc.data));
  return Response::ofJson(kit::Map{{"status", true}, {"releases", releases}});
}

// Compared with QString::size, which counts UTF-16 units: an emoji that needs a surrogate pair
// counts as 2, so 21 of them make 42 and are too long for a version.
constexpr qsizetype maxVersion = 40, maxTitle = 120, maxBody = 4000;
// Read and written by every save, so two saves that race commit one after the other.
const QString shownPath = u"releaseState/shown"_s;

Response save(Store &store, const Request &r) {
  // Trimmed before the checks, so text made only of spaces counts as empty and the lengths apply
  // to what is stored.
  const QString version = bodyText(r, "version").trimmed();
  const QString title = bodyText(r, "title").trimmed();
  const QString body = bodyText(r, "body").trimmed();
  if (version.isEmpty() || title.isEmpty() || body.isEmpty())
    return wallet::refusal(400, u"A version, a title and a message are all required."_s);
  if (version.size() > maxVersion) return wallet::refusal(400, u"Keep the version to 40 characters."_s);
  if (title.size() > maxTitle) return wallet::refusal(400, u"Keep the title to 120 characters."_s);
  if (body.size() > maxBody) return wallet::refusal(400, u"Keep the message to 4,000 characters."_s);
  const QString audience = bodyText(r, "audience").trimmed().isEmpty() ? u"all"_s : bodyText(r, "audience").trimmed();
  // Other values must be refused here, because audienceOf narrows only for "no_email": a misspelt
  // audience would be pushed to everyone.
  if (audience != "all"_L1 && audience != "no_email"_L1)
    return wallet::refusal(400, u"Choose who sees the announcement: everyone or people without an email yet."_s);
  // Shown unless the request says otherwise, whereas releaseOf reads a stored release without the
  // field as not active.
  const bool active = r.json[u"active"_s].optBool().value_or(true);

  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const QString id = wallet::randomId();
    const QString at = utcIsoNow();
    // Users are shown the first active announcement, so saving one as shown takes the others down,
    // in this commit: each attempt reads them afresh.
    tx.get(shownPath);
    // An announcement saved as not shown leaves the one on display untouched.
    if (active) {
      QuerySpec shown;
      shown.collectionPath = collection;
      shown.filters.push_back(Filter::where(u"active"_s, FilterOp::Equal, true));
      // The query goes through the store, not the transaction, so each hit is read again through
      // `tx` before the update; one deleted in between is skipped.
      for (const Document &doc : queryOf(store, shown))
        if (tx.get(doc.path)) tx.update(doc.path, kit::Map{{"active", false}, {"updatedAt", at}});
    }
    // Written even when the new announcement is not active: this shared write is what makes two
    // racing saves conflict.
    tx.set(shownPath, kit::Map{{"savedId", id}, {"updatedAt", at}});
    // The same map is stored and returned, so the reply matches the document without reading it
    // back.
    const kit::Map stored{{"version", version},   {"title", title},       {"body", body},
                          {"active", active},     {"audience", audience}, {"pushState", "not_sent"},
                          {"pushDelivered", 0},   {"pushFailed", 0},      {"createdAt", at}};
    tx.set(collection + u'/' + id, stored);
    admin::recordDecision(tx, r.uid,
                          admin::Decision{u"release_saved"_s, u"release"_s, id, title,
                                          kit::Map{{"version", version}, {"audience", audience}, {"active", active}}},
                          at);
    return Response::ofJson(kit::Map{{"status", true}, {"release", releaseOf(id, stored)}});
  });
}

// Who a push reaches: everyone of the audience is considered; those who allow updates from Talvik and
// have a registered device receive it, once per device.
struct Audience {
  // Counted before the opt-outs and the device test, so it is at least the number of recipients.
  qint64 considered = 0;
  QStringList recipients;
  // The sum over the recipients: two people with 1 and 3 devices give 2 recipients and 4 devices.
  qint64 devices = 0;
};

// Accounts that sign in by phone can carry an address made for that purpose; it counts as having
// none.
bool withoutEmail(const kit::Map &user) {
  const QString email = user.value(u"email"_s).asString().trimmed();
  return email.isEmpty() || Accounts::isPhoneSignInEmail(email);
}

// Tallies the devices per user first, so the pass over the users needs no query for each person.
Audience audienceOf(Store &store, const QString &audience) {
  QHash<QString, qint64> devicesOf;
  QuerySpec devices;
  devices.collectionId = u"devices"_s;
  devices.allDescendants = true;
  for (const Document &doc : queryOf(store, devices)) {
    const QStringList parts = doc.path.split(u'/');
    // The query finds collections named "devices" at any depth. Only paths of the form
    // users/{uid}/devices/{id} have four parts starting with "users"; others are ignored.
    if (parts.size() == 4 && parts[0] == "users"_L1) ++devicesOf[parts[1]];
  }
  QuerySpec users;
  users.collectionPath = u"users"_s;
  Audience out;
  for (const Document &user : queryOf(store, users)) {
    if (audience == "no_email"_L1 && !withoutEmail(user.data)) continue;
    ++out.considered;
    // Only an explicit false opts a person out; an account without the setting counts as allowing
    // the push. The same holds for the next switch.
    if (user.data.value(u"notificationsEnabled"_s).optBool() == std::optional<bool>(false)) continue;
    if (user.data.value(u"talvikUpdatesEnabled"_s).optBool() == std::optional<bool>(false)) continue;
    const qint64 count = devicesOf.value(user.id());
    if (count == 0) continue;
    out.recipients << user.id();
    out.devices += count;
  }
  return out;
}

Response alreadyPushed() { return wallet::refusal(409, u"This announcement was already pushed."_s, u"ALREADY_PUSHED"_s); }
Response missing() { return wallet::refusal(404, u"That announcement no longer exists."_s); }

// Looks at the announcement twice: once before the costly pass over users and devices, to answer
// early, and again inside the commit, which decides.
Response push(Store &store, const Request &r) {
  const QString id = r.param(u"id"_s);
  const QString path = collection + u'/' + id;
  // A request without the field is a real push, so a caller who wants only the numbers must send
  // true.
  const bool dryRun = r.json[u"dryRun"_s].optBool().value_or(false);
  const auto before = readDocument(store, path);
  if (!before) return missing();
  // Pushed once: `force` is not honoured, a second press (or a second console) is told it went out.
  if (textOf(*before, u"pushState"_s) == "sent"_L1) return alreadyPushed();
  // Worked out once, before the transaction, and reused if that runs again; a device registered
  // after this point is not included.
  const Audience audience = audienceOf(store, textOf(*before, u"audience"_s, u"all"_s));
  if (dryRun)
    return Response::ofJson(kit::Map{{"status", true}, {"dryRun", true}, {"considered", audience.considered},
                                     {"recipients", qint64(audience.recipients.size())}, {"delivered", 0}, {"failed", 0}});

  // The announcement's state is read inside the commit that sends it: of two pushes racing, the second
  // runs again, finds it sent and sends nothing.
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto release = tx.get(path);
    if (!release) return missing();
    if (textOf(*release, u"pushState"_s) == "sent"_L1) return alreadyPushed();
    const QString at = utcIsoNow();
    // Title and text come from the copy read in this commit, not from `before`, so the
    // notifications carry what is stored at the moment of sending.
    const QString title = textOf(*release, u"title"_s);
    const QString body = textOf(*release, u"body"_s);
    // One notification per person, not per device, with an id made of release and user. Both are
    // filled in by a single arg call, so a percent sign in the first cannot be taken for a place
    // marker.
    for (const QString &uid : audience.recipients)
      tx.set(u"notifications/release_%1_%2"_s.arg(id, uid),
             kit::Map{{"to", uid}, {"from", u"talvik"_s}, {"title", title}, {"body", body},
                      {"type", u"release_announcement"_s}, {"releaseId", id}, {"createdAt", at}, {"sent", false}});
    const qint64 recipients = audience.recipients.size();
    // Marks the announcement sent in the commit that writes the notifications, so neither can
    // exist without the other. `pushDelivered` is the number of devices counted in audienceOf.
    tx.update(path, kit::Map{{"pushState", "sent"},
                             {"pushDelivered", audience.devices},
                             {"pushFailed", 0},
                             {"pushRecipients", recipients},
                             {"pushConsidered", audience.considered},
                             {"pushedAt", at}});
    admin::recordDecision(tx, r.uid,
                          admin::Decision{u"release_pushed"_s, u"release"_s, id, title,
                                          kit::Map{{"recipients", recipients}, {"delivered", audience.devices}}},
                          at);
    return Response::ofJson(kit::Map{{"status", true}, {"considered", audience.considered}, {"recipients", recipients},
                                     {"delivered", audience.devices}, {"failed", 0}});
  });
}

}  // namespace release_routes

void registerReleaseAdminRoutes(Router &router, ApiContext &context) {
  // Copied into the handlers below, so the store has to live as long as the router does.
  Store *store = context.store;
  router.add("GET", u"/api/admin/releases"_s, Access::Staff, [store](const Request &) { return release_routes::list(*store); });
  router.add("POST", u"/api/admin/releases"_s, Access::Staff, [store](const Request &r) { return release_routes::save(*store, r); });
  // The name in braces must stay "id", since push reads the parameter by that name.
  router.add("POST", u"/api/admin/releases/{id}/push"_s, Access::Staff,
             [store](const Request &r) { return release_routes::push(*store, r); });
}

}  // namespace cloud::local
