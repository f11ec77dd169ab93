// The broadcast accounts: people and businesses whose new posts, Flow videos and statuses every user
// hears of. broadcastAccounts/{id} is kept here (clients only read it); the daily cap is the platform's
// setting, and the log of recent broadcasts is the backend's.

#include <algorithm>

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

namespace broadcast_routes {

const QString collection = u"broadcastAccounts"_s;
// Used when the settings document is missing or its dailyCap is not an integer.
constexpr qint64 defaultDailyCap = 2;
constexpr qint64 recentLimit = 20;

// Gives empty text for a missing field or one of another type, so callers need no type check of
// their own.
QString textOf(const kit::Map &m, const QString &key) {
  const kit::Value &v = m.value(key);
  return v.isString() ? v.toString() : QString();
}

// Queries run with the server's own rights, not the caller's, so who may see the results rests on
// the Access level set at registration.
std::vector<Document> queryOf(Store &store, QuerySpec spec) { return store.query(spec, Caller::serverRights()); }

Response load(Store &store) {
  qint64 cap = defaultDailyCap;
  // The setting is read on each load, so a changed cap shows without a restart.
  if (const auto config = readDocument(store, u"platformConfig/broadcasts"_s))
    if (const kit::Value &v = config->value(u"dailyCap"_s); v.isInt()) cap = v.toInt();
  QuerySpec accounts;
  accounts.collectionPath = collection;
  std::vector<Document> kept = queryOf(store, accounts);
  // Newest first; an account kept without the time it was added comes last.
  std::stable_sort(kept.begin(), kept.end(), [](const Document &a, const Document &b) {
    // Compares the times as text, which matches time order because add writes them all with
    // utcIsoNow. Empty text is smaller than any time, which puts undated accounts last.
    return textOf(a.data, u"addedAt"_s) > textOf(b.data, u"addedAt"_s);
  });
  kit::List listed;
  for (const Document &doc : kept)
    listed.push_back(kit::Map{{"id", doc.id()},
                              {"kind", textOf(doc.data, u"kind"_s) == "business"_L1 ? u"business"_s : u"person"_s},
                              {"name", textOf(doc.data, u"name"_s)}});
  QuerySpec log;
  log.collectionPath = u"broadcastLog"_s;
  log.orderBy.push_back(OrderBy{u"startedAt"_s, true});
  log.limit = recentLimit;
  kit::List recent;
  for (const Document &doc : queryOf(store, log)) {
    kit::Map entry{{"id", doc.id()}};
    // The reply is built from named fields, so anything else in a log document stays out of it.
    for (const char *key : {"source", "title", "body", "status", "startedAt"})
      entry.insert(QString::fromLatin1(key), textOf(doc.data, QString::fromLatin1(key)));
    for (const char *key : {"recipients", "delivered", "failed", "cappedToday", "optedOut"})
      entry.insert(QString::fromLatin1(key), doc.data.value(QString::fromLatin1(key)).asInt());
    recent.push_back(entry);
  }
  return Response::ofJson(kit::Map{{"status", true}, {"dailyCap", cap}, {"accounts", listed}, {"recent", recent}});
}

// A display name of only spaces counts as empty and gives way to the name field; the result may
// still be empty.
QString displayName(const kit::Map &user) {
  QString name = textOf(user, u"displayName"_s).trimmed();
  if (name.isEmpty()) name = textOf(user, u"name"_s).trimmed();
  return name;
}

// The person an identifier names: an @username, an e-mail address, a user id, a user name without
// its "@", or a display name that only one person has.
struct Found {
  // Three outcomes: a uid, a refusal, or neither. Neither means nobody was found, which add turns
  // into a 404.
  QString uid;
  std::optional<Response> refused;
};

// The forms are tried from the most exact to the least, and the first match wins. A word that is
// both a user id and someone's display name therefore means the user id.
Found personOf(Store &store, Accounts *accounts, const QString &identifier) {
  const auto byUsername = [&](const QString &name) -> QString {
    // The name becomes part of a document path, so one with path characters is turned away before
    // the read. Claims are looked up in lower case: "@Ada" reads usernames/ada.
    if (name.isEmpty() || carriesPathCharacters(name)) return {};
    const auto claim = readDocument(store, u"usernames/"_s + name.toLower());
    return claim ? textOf(*claim, u"uid"_s) : QString();
  };
  // Must come before the e-mail test, since "@ada" also contains an "@". A username that is not
  // found ends here and is not tried as anything else.
  if (identifier.startsWith(u'@')) return {byUsername(identifier.mid(1).trimmed()), std::nullopt};
  if (identifier.contains(u'@')) {
    // The accounts service may be absent. Then, or when it has no such address, the email field of
    // the user documents is searched instead.
    if (accounts)
      if (const auto account = accounts->findByEmail(identifier)) return {account->uid, std::nullopt};
    QuerySpec byEmail;
    byEmail.collectionPath = u"users"_s;
    byEmail.filters.push_back(Filter::where(u"email"_s, FilterOp::Equal, identifier));
    byEmail.limit = 1;
    const auto found = queryOf(store, byEmail);
    return {found.empty() ? QString() : found.front().id(), std::nullopt};
  }
  // The path check must come first, because the identifier is put into the path as typed.
  if (!carriesPathCharacters(identifier) && readDocument(store, u"users/"_s + identifier)) return {identifier, std::nullopt};
  if (const QString uid = byUsername(identifier); !uid.isEmpty()) return {uid, std::nullopt};
  QuerySpec byName;
  byName.collectionPath = u"users"_s;
  byName.filters.push_back(Filter::where(u"displayName"_s, FilterOp::Equal, identifier));
  // Two results are enough to tell a unique name from a shared one without fetching the rest.
  byName.limit = 2;
  const auto named = queryOf(store, byName);
  if (named.size() > 1)
    return {{}, wallet::refusal(409, u"More than one person has that name. Type their @username instead."_s)};
  return {named.empty() ? QString() : named.front().id(), std::nullopt};
}

// The businesses a person runs besides their own (a business is known by its owner's id, so their own
// is the person's own broadcast account): those whose team has them as an active manager.
QStringList managedBusinesses(Store &store, const QString &uid) {
  QuerySpec roster;
  roster.collectionId = u"roster"_s;
  // Searches roster collections under any parent, because the person's entries lie under other
  // people's businesses.
  roster.allDescendants = true;
  roster.filters.push_back(Filter::where(u"uid"_s, FilterOp::Equal, uid));
  QStringList out;
  for (const Document &entry : queryOf(store, roster)) {
    // An entry at businessMembers/b1/roster/m7 splits into four parts and gives business b1. The
    // length is tested first so that the parts read after it exist; other collections named roster
    // are skipped.
    const QStringList parts = entry.path.split(u'/');
    if (parts.size() != 4 || parts[0] != "businessMembers"_L1 || parts[1] == uid) continue;
    if (textOf(entry.data, u"status"_s).toLower() != "active"_L1) continue;
    const QString role = textOf(entry.data, u"role"_s).toLower();
    if (role != "manager"_L1 && role != "owner"_L1) continue;
    // A roster entry can name a business without a profile; such a business has no name to list
    // and is left out.
    if (readDocument(store, u"businessProfiles/"_s + parts[1])) out << parts[1];
  }
  return out;
}

// Finding the person and their businesses happens before the transaction, with plain reads.
// Whether an account already broadcasts is then read inside it, so two staff adding the same
// person do not both record it.
Response add(Store &store, Accounts *accounts, const Request &r) {
  const QString identifier = bodyText(r, "identifier").trimmed();
  if (identifier.isEmpty()) return wallet::refusal(400, u"Enter the account's @username, user id or email."_s);
  // Leaving the field out means yes; only an explicit false limits the request to the person.
  const bool withBusinesses = r.json[u"includeBusinesses"_s].optBool().value_or(true);
  const Found found = personOf(store, accounts, identifier);
  if (found.refused) return *found.refused;
  // The uid may come from a username claim or the accounts service, neither of which proves that a
  // user document exists.
  const auto person = found.uid.isEmpty() ? std::nullopt : readDocument(store, u"users/"_s + found.uid);
  if (!person) return wallet::refusal(404, u"We could not find that account."_s);
  const QStringList businesses = withBusinesses ? managedBusinesses(store, found.uid) : QStringList{};

  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const QString at = utcIsoNow();
    // Created inside the body, so a rerun of the transaction starts with an empty list and does
    // not report an account twice.
    kit::List added;
    if (!tx.get(collection + u'/' + found.uid)) {
      tx.set(collection + u'/' + found.uid,
             kit::Map{{"kind", "person"}, {"name", displayName(*person)}, {"addedAt", at}});
      added.push_back(found.uid);
    }
    for (const QString &business : businesses) {
      // Accounts already kept are skipped, which preserves their addedAt and so their place in the
      // list.
      if (tx.get(collection + u'/' + business)) continue;
      // Read again here because the profile may have gone since managedBusinesses saw it; its name
      // is also taken from this newer copy.
      const auto profile = tx.get(u"businessProfiles/"_s + business);
      if (!profile) continue;
      tx.set(collection + u'/' + business, kit::Map{{"kind", "business"},
                                                     {"name", textOf(*profile, u"businessName"_s).trimmed()},
                                                     {"addedAt", at}});
      added.push_back(business);
    }
    // Refused only when nothing at all was new: a person already listed whose newly managed
    // business is added still succeeds, with just that business in the reply.
    if (added.empty()) return wallet::refusal(409, u"That account already broadcasts."_s);
    admin::recordDecision(tx, r.uid,
                          admin::Decision{u"broadcast_account_added"_s, u"user"_s, found.uid, identifier,
                                          kit::Map{{"added", added}, {"includeBusinesses", withBusinesses}}},
                          at);
    return Response::ofJson(kit::Map{{"status", true}, {"added", added}});
  });
}

Response remove(Store &store, const Request &r) {
  const QString id = r.param(u"id"_s);
  const QString path = collection + u'/' + id;
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    // Read before the removal, since the audit record below takes its kind and name from the
    // document.
    const auto account = tx.get(path);
    if (!account) return wallet::refusal(404, u"That account is not broadcasting."_s);
    tx.remove(path);
    admin::recordDecision(tx, r.uid,
                          admin::Decision{u"broadcast_account_removed"_s,
                                          textOf(*account, u"kind"_s) == "business"_L1 ? u"business"_s : u"user"_s, id,
                                          textOf(*account, u"name"_s), kit::Map{}},
                          utcIsoNow());
    return Response::ofJson(kit::Map{{"status", true}});
  });
}

}  // namespace broadcast_routes

// The handlers copy both pointers, so the store, and the accounts service where there is one, must
// outlive the router.
void registerBroadcastAdminRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;
  Accounts *accounts = context.accounts;
  router.add("GET", u"/api/admin/broadcast-accounts"_s, Access::Staff,
             [store](const Request &) { return broadcast_routes::load(*store); });
  router.add("POST", u"/api/admin/broadcast-accounts"_s, Access::Staff,
             [store, accounts](const Request &r) { return broadcast_routes::add(*store, accounts, r); });
  router.add("DELETE", u"/api/admin/broadcast-accounts/{id}"_s, Access::Staff,
             [store](const Request &r) { return broadcast_routes::remove(*store, r); });
}

}  // namespace cloud::local
