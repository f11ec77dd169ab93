/*
 * Serves the staff console's work on user accounts: finding people, reading their profile and
 * activity, and changing security settings, verification, details or the account itself. The
 * reading routes query the store with server rights and shape documents into plain maps. The
 * changing routes settle the admin note first, then read the user document inside a server
 * transaction and commit the change with its audit record. A transaction body may run again, so
 * results it hands out through captured variables are reset at its start. Sign-in accounts lie
 * outside that commit and are touched after it.
 */
#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

#include "cloud/firestore/field_value.h"
#include "cloud/local/accounts/accounts.h"
#include "cloud/local/api/common/account_deletion.h"
#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/admin_access.h"
#include "cloud/local/api/admin/post_interests.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/store/server_transaction.h"
#include "kit/clock.h"
#include "kit/search_tokens.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace {

// The limit of one query, not of the search. Name, e-mail as typed, e-mail in lower case and phone
// can bring 4 x 25 = 100 people, plus one found by id, before the cut to searchResults.
constexpr qint64 searchPageSize = 25;
constexpr qsizetype searchResults = 50;
// Must not be smaller than timelineEvents. With 30 from each source, the newest 18 overall are
// among those read even when they all come from one source.
constexpr qint64 timelineSourceSize = 30;
constexpr qsizetype timelineEvents = 18;

QString userPath(const QString &uid) { return u"users/"_s + uid; }

// The status key is set last and overwrites one in the reply, so a handler must put a status of
// its own inside a nested map.
Response ok(kit::Map reply = {}) {
  reply.insert(u"status"_s, true);
  return Response::ofJson(reply);
}

Response unknownAccount() { return wallet::refusal(404, u"We could not find that account."_s, u"NO_ACCOUNT"_s); }

// A stored value as the console reads times and names: text, whatever it was stored as.
QString textOf(const kit::Value &v) {
  // Timestamps become ISO text in UTC, which sorts in time order. The sorting of search results
  // and of the timeline compares such text directly.
  if (v.isTimestamp()) return kit::isoUtc(v.toTimestamp().toDateTimeUtc());
  return v.asString();
}

// An unset time, such as the last sign-in of someone who has not signed in, is given as empty
// text.
QString isoOf(const QDateTime &t) { return t.isValid() ? kit::isoUtc(t.toUTC()) : QString(); }

// The fields of `data` the console shows, texts as text; numbers and flags as stored.
kit::Map pick(const Document &doc, std::initializer_list<const char *> keys) {
  kit::Map out{{"id", doc.id()}};
  for (const char *key : keys) {
    const kit::Value &v = doc.data.value(QString::fromLatin1(key));
    // A missing field is left out of the map instead of being sent as null; the id is there in any
    // case.
    if (v.isNull()) continue;
    // Amounts such as amountKobo stay numbers and active stays a flag, so the console can
    // calculate and test with them. The rest goes through textOf, which also handles timestamps.
    out.insert(QString::fromLatin1(key), v.isNumber() || v.isBool() ? v : kit::Value(textOf(v)));
  }
  return out;
}

QuerySpec whereEqual(const QString &collection, const QString &field, const QString &value) {
  QuerySpec spec;
  spec.collectionPath = collection;
  spec.filters.push_back(Filter::where(field, FilterOp::Equal, value));
  return spec;
}

// Newest first, so a limit keeps the newest.
QuerySpec newest(QuerySpec spec, qint64 limit) {
  spec.orderBy.push_back(OrderBy{u"createdAt"_s, true});
  spec.limit = limit;
  return spec;
}

// A users document as the console lists it; the PIN's old hashes never leave the server.
kit::Map profileOf(const Document &doc) {
  // Starts from the whole document and takes fields away, so a field newly added to users reaches
  // the console unless it is removed here too. The work is done on a copy.
  kit::Map out = doc.data;
  out.remove(u"paymentPinHash"_s);
  out.remove(u"paymentPinSalt"_s);
  for (auto &e : out)
    if (e.value.isTimestamp()) e.value = kit::Value(textOf(e.value));
  // Set last, so the document's real id wins over a stored field called "id".
  out.insert(u"id"_s, doc.id());
  return out;
}

// Runs several narrow queries and merges them, since one query cannot match name, e-mail and phone
// alternatives together. The merged list is then sorted and cut.
std::vector<Document> searchUsers(Store &store, const QString &query) {
  QList<Document> found;
  // One person can match by name and by e-mail; the ids seen so far keep them from being listed
  // twice.
  QSet<QString> seen;
  auto run = [&](QuerySpec spec) {
    spec.collectionPath = u"users"_s;
    spec.limit = searchPageSize;
    for (Document &doc : store.query(spec, Caller::serverRights()))
      if (!seen.contains(doc.id())) {
        seen.insert(doc.id());
        found << std::move(doc);
      }
  };
  // A prefix search written as a range: "ann" finds values from "ann" up to, but not including,
  // "ann" followed by U+F8FF. That character sorts after ordinary letters, so "anna@..." is inside
  // and "bob@..." outside.
  auto range = [&](const QString &field, const QString &from) {
    QuerySpec spec;
    spec.filters.push_back(Filter::where(field, FilterOp::GreaterOrEqual, from));
    spec.filters.push_back(Filter::where(field, FilterOp::Less, from + QChar(char16_t(0xF8FF))));
    run(spec);
  };
  const QString prefix = kit::SearchTokens::matchablePrefix(query);
  // Text that leaves no matchable name prefix skips the name query; the e-mail and phone queries
  // still run.
  if (!prefix.isEmpty()) {
    QuerySpec byName;
    byName.filters.push_back(Filter::where(u"nameSearchPrefixes"_s, FilterOp::ArrayContains, prefix));
    run(byName);
  }
  range(u"email"_s, query);
  // The comparison is case-sensitive, so an address typed with capitals is tried as typed and in
  // lower case. Text already in lower case is not queried twice.
  if (query.toLower() != query) range(u"email"_s, query.toLower());
  range(u"phoneNumber"_s, query);
  // A pasted user id.
  if (!query.contains(u'@') && !query.contains(u' ') && query.size() >= 20 && !seen.contains(query) &&
      !carriesPathCharacters(query))
    if (auto doc = store.get(userPath(query), Caller::serverRights())) found << *doc;
  // Puts the newest accounts first. A document without createdAt compares as empty text and goes
  // to the end, and equal times keep the order in which the queries found them.
  std::stable_sort(found.begin(), found.end(), [](const Document &a, const Document &b) {
    return textOf(a.data.value(u"createdAt"_s)) > textOf(b.data.value(u"createdAt"_s));
  });
  // Cut after sorting, so the oldest accounts are the ones dropped.
  if (found.size() > searchResults) found.resize(searchResults);
  return {found.begin(), found.end()};
}

// Either half may be missing: a sign-in account without a profile comes in with an empty user map
// and shows as "active" with zero warnings.
kit::Map accountOverview(const kit::Map &user, const std::optional<UserRecord> &account) {
  kit::Map out{{"accountStatus", user.value(u"accountStatus"_s).isNull() ? u"active"_s : textOf(user.value(u"accountStatus"_s))},
               {"moderationWarnings", user.value(u"moderationWarnings"_s).asInt()},
               {"clockSkewMs", user.value(u"clockSkewMs"_s).asInt()},
               {"signupFlags", kit::Value(user.value(u"signupFlags"_s).asStringList())}};
  for (const char *key : {"accountStatusReason", "accountStatusBy", "accountStatusUntil", "createdAtClient"}) {
    const kit::Value &v = user.value(QString::fromLatin1(key));
    if (!v.isNull()) out.insert(QString::fromLatin1(key), textOf(v));
  }
  // Without a sign-in account these keys are absent, not false or empty, so the console can tell
  // "no sign-in" from "sign-in allowed".
  if (account) {
    out.insert(u"signInDisabled"_s, account->disabled);
    out.insert(u"providers"_s, kit::Value(account->providerIds));
    out.insert(u"authCreatedAt"_s, isoOf(account->createdAt));
    out.insert(u"lastSignInAt"_s, isoOf(account->lastSignInAt));
  }
  return out;
}

kit::List listOf(const std::vector<Document> &docs, std::initializer_list<const char *> keys) {
  kit::List out;
  for (const Document &doc : docs) out.push_back(pick(doc, keys));
  return out;
}

// Kesu's picture of a person: interests from their public posts (none once they switched them off);
// the assistant on this cloud keeps no memory of chats beyond their history, and says so.
kit::Map interestsOf(Store &store, const QString &uid) {
  const kit::Map stored = readDocument(store, u"aiProfiles/"_s + uid).value_or(kit::Map{});
  // A missing profile or flag counts as not opted out; a stored true is needed to switch interests
  // off.
  const bool optOut = stored.value(u"optOut"_s).optBool() == std::optional<bool>(true);
  // For someone who opted out, the posts are not read at all.
  const QStringList topics = optOut ? QStringList{} : post_interests::topicsOf(post_interests::publicPostTexts(store, uid));
  QString summary;
  if (!topics.isEmpty()) {
    // At most three topics are named. Four topics a, b, c and d give "Posts about a, b and c.",
    // two give "Posts about a and b.", and one gives "Posts about a.". The last is taken off first
    // so that "and" can stand before it.
    QStringList named = topics.mid(0, 3);
    const QString last = named.takeLast();
    summary = u"Posts about "_s + (named.isEmpty() ? last : named.join(u", "_s) + u" and "_s + last) + u'.';
  }
  // The picture is worked out on each request and not stored here, so builtAt is the present time,
  // or empty when nothing was built.
  return kit::Map{{"summary", summary}, {"topics", kit::Value(topics)}, {"builtAt", optOut ? QString() : utcIsoNow()}, {"optOut", optOut}};
}

// ---- the activity of one person ----

kit::Map summaryOf(Store &store, const QString &uid) {
  // Counts the documents whose field names this person. Equality is the default; participants is a
  // list and needs ArrayContains instead.
  auto count = [&](const QString &collection, const QString &field, FilterOp op = FilterOp::Equal) {
    QuerySpec spec;
    spec.collectionPath = collection;
    spec.filters.push_back(Filter::where(field, op, uid));
    return store.count(spec, Caller::serverRights());
  };
  QuerySpec sent;
  // Messages live under their own chat, so the count goes by collection id through all descendants
  // instead of one collection path.
  sent.collectionId = u"messages"_s;
  sent.allDescendants = true;
  sent.filters.push_back(Filter::where(u"senderId"_s, FilterOp::Equal, uid));
  return kit::Map{{"chatsJoined", count(u"chats"_s, u"participants"_s, FilterOp::ArrayContains)},
                  {"messagesSent", store.count(sent, Caller::serverRights())},
                  {"reportsSubmitted", count(u"reports"_s, u"reporterId"_s)},
                  {"reportsReceived", count(u"reports"_s, u"reportedUserId"_s)},
                  {"callsStarted", count(u"calls"_s, u"callerId"_s)},
                  {"callsReceived", count(u"calls"_s, u"receiverId"_s)},
                  {"notificationsReceived", count(u"notifications"_s, u"to"_s)},
                  {"notificationsCreated", count(u"notifications"_s, u"from"_s)},
                  {"auditRecords", count(u"adminAudit"_s, u"targetId"_s)}};
}

QString orText(const kit::Map &m, const QString &key, const QString &def) {
  const kit::Value &v = m.value(key);
  // The default stands in for a missing field. A stored empty text is kept as it is.
  return v.isNull() ? def : textOf(v);
}

// Builds one event list from six reads over four collections, giving them a common form in add,
// then sorts and cuts it. A person's reports and calls are read once for each side they can be on.
kit::List timelineOf(Store &store, const QString &uid) {
  kit::List events;
  auto read = [&](const QString &collection, const QString &field) {
    return store.query(newest(whereEqual(collection, field, uid), timelineSourceSize), Caller::serverRights());
  };
  auto add = [&](const Document &doc, const QString &kind, const QString &title, const QString &detail) {
    events.push_back(kit::Map{{"id", doc.id()},
                              {"kind", kind},
                              {"title", title},
                              {"detail", detail},
                              {"createdAt", orText(doc.data, u"createdAt"_s, {})}});
  };
  auto reports = [&](const QString &field, const QString &label) {
    for (const Document &d : read(u"reports"_s, field)) {
      // The chat is added when the report names one: reason "spam" in chat c1 reads "spam - chat
      // c1".
      QString detail = orText(d.data, u"reason"_s, u"unspecified"_s);
      const QString chat = orText(d.data, u"chatId"_s, {});
      if (!chat.isEmpty()) detail += u" - chat "_s + chat;
      add(d, u"report"_s, label + u": "_s + orText(d.data, u"status"_s, u"open"_s), detail);
    }
  };
  auto calls = [&](const QString &field, const QString &label) {
    for (const Document &d : read(u"calls"_s, field)) {
      QString detail = orText(d.data, u"status"_s, u"unknown"_s);
      const QString channel = orText(d.data, u"channelId"_s, {});
      if (!channel.isEmpty()) detail += u" - "_s + channel;
      // Anything but a stored true, including a missing flag, is labelled as a voice call.
      const bool video = d.data.value(u"isVideo"_s).optBool() == std::optional<bool>(true);
      add(d, u"call"_s, label + (video ? u": video"_s : u": voice"_s), detail);
    }
  };
  reports(u"reporterId"_s, u"Submitted report"_s);
  reports(u"reportedUserId"_s, u"Received report"_s);
  calls(u"callerId"_s, u"Started call"_s);
  calls(u"receiverId"_s, u"Received call"_s);
  for (const Document &d : read(u"notifications"_s, u"to"_s)) {
    const bool sent = d.data.value(u"sent"_s).optBool() == std::optional<bool>(true);
    add(d, u"notification"_s, sent ? u"Notification sent"_s : u"Notification pending"_s,
        orText(d.data, u"title"_s, u"Notification"_s));
  }
  // Action names are made readable by turning underscores into blanks: "user_security_reset" is
  // titled "user security reset".
  for (const Document &d : read(u"adminAudit"_s, u"targetId"_s))
    add(d, u"audit"_s, orText(d.data, u"action"_s, u"admin_action"_s).replace(u'_', u' '), orText(d.data, u"summary"_s, {}));
  // The sources arrive one after another, each in its own order, so the merged list has to be
  // sorted before the cut. Events without a time compare as empty text and sink to the end.
  std::stable_sort(events.begin(), events.end(), [](const kit::Value &a, const kit::Value &b) {
    return a[u"createdAt"_s].asString() > b[u"createdAt"_s].asString();
  });
  if (events.size() > timelineEvents) events.resize(timelineEvents);
  return events;
}

// ---- corrections ----

struct Correction {
  // Field names in the order they were checked. An empty list tells the route that there is
  // nothing to write or to audit.
  QStringList changed;
  kit::Map fields;    // what is written into users/{uid}
  kit::Map previous;  // the changed fields as they were
  QString claimName;  // a user name to claim
  // The name held before, empty when there was none. The route frees it after claiming the new
  // one.
  QString releaseName;
};

// Compares the request with the stored profile and fills c, writing nothing to the store itself. A
// refusal can come after some fields were added, so c must not be used then. E-mail and username
// are considered when the body has their key; the other fields are compared on every call.
std::optional<Response> correctionOf(const Request &r, const kit::Map &user, Correction &c) {
  const kit::Map body = bodyObject(r);
  const QString displayName = bodyText(r, "displayName").trimmed();
  if (displayName.isEmpty()) return wallet::refusal(400, u"Display name is required."_s);
  if (displayName.size() > 80) return wallet::refusal(400, u"A display name is at most 80 characters."_s);
  const QString phone = bodyText(r, "phoneNumber").trimmed();
  if (phone.size() > 40) return wallet::refusal(400, u"A phone number is at most 40 characters."_s);
  const QString about = bodyText(r, "about").trimmed();
  if (about.size() > 300) return wallet::refusal(400, u"About is at most 300 characters."_s);
  // Each flag must be a real boolean. A missing flag is refused instead of being read as false,
  // which would quietly take a verification away.
  for (const char *flag : {"emailVerified", "phoneVerified"})
    if (!body.value(QString::fromLatin1(flag)).isBool()) return wallet::refusal(400, u"Say whether the e-mail and phone are verified."_s);

  auto change = [&](const QString &key, const kit::Value &value) {
    const kit::Value &before = user.value(key);
    // A missing flag equals false, and a missing text equals empty text, so sending those for an
    // unset field is not recorded as a change.
    const bool same = value.isBool() ? before.optBool().value_or(false) == value.toBool() : textOf(before) == value.asString();
    if (same) return;
    c.changed << key;
    // A field that was not set is kept as null, so the audit record shows that it was added and
    // not altered.
    c.previous.insert(key, before.isNull() ? kit::Value() : before);
    c.fields.insert(key, value);
  };
  change(u"displayName"_s, displayName);
  bool emailChanged = false;
  if (body.contains(u"email"_s)) {
    const QString email = bodyText(r, "email").trimmed();
    // Asks for text, an @, and a domain with a dot, without blanks. An empty address skips this
    // check and clears the stored one.
    static const QRegularExpression shape(u"^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"_s);
    if (!email.isEmpty() && !shape.match(email).hasMatch()) return wallet::refusal(400, u"Enter a real email address."_s);
    if (email.size() > 120) return wallet::refusal(400, u"An e-mail address is at most 120 characters."_s);
    // Kept for the emailVerified step further down, which sets the flag to false for a changed
    // address whatever the request says.
    emailChanged = textOf(user.value(u"email"_s)) != email;
    change(u"email"_s, email);
  }
  change(u"phoneNumber"_s, phone);
  if (body.contains(u"username"_s)) {
    // "@Ann_1" becomes "ann_1". This comes before the pattern, which would refuse both the sign
    // and the capital.
    QString name = bodyText(r, "username").trimmed().toLower();
    if (name.startsWith(u'@')) name.remove(0, 1);
    // One letter plus 2 to 19 further characters makes the 3 to 20 the message speaks of.
    static const QRegularExpression shape(u"^[a-z][a-z0-9_]{2,19}$"_s);
    if (!shape.match(name).hasMatch())
      return wallet::refusal(400, u"A username is 3-20 lowercase letters, numbers and underscores, starting with a letter."_s);
    // A claim is needed just when the lower-case name differs from the stored one, so saving other
    // details leaves the usernames collection alone.
    if (textOf(user.value(u"usernameLower"_s)) != name) {
      c.claimName = name;
      c.releaseName = textOf(user.value(u"usernameLower"_s));
      c.fields.insert(u"usernameLower"_s, name);
    }
    change(u"username"_s, name);
  }
  change(u"about"_s, about);
  // A new address is not verified until its holder confirms it.
  change(u"emailVerified"_s, emailChanged ? false : body.value(u"emailVerified"_s).toBool());
  change(u"phoneVerified"_s, body.value(u"phoneVerified"_s).toBool());
  return std::nullopt;
}

}  // namespace

void registerUsersAdminRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;
  // May be null: the handlers below test it before looking up a sign-in account. The store is used
  // without such a test and must be set.
  Accounts *accounts = context.accounts;

  router.add("GET", u"/api/admin/users/search"_s, Access::Staff, [store](const Request &r) {
    const QString query = r.queryValue(u"q"_s).trimmed();
    kit::List users;
    // A query shorter than two characters gets an empty list and a normal reply, not an error.
    if (query.size() >= 2)
      for (const Document &doc : searchUsers(*store, query)) users.push_back(profileOf(doc));
    return ok({{"users", users}});
  });

  router.add("GET", u"/api/admin/users/{uid}/overview"_s, Access::Staff, [store, accounts](const Request &r) {
    const QString uid = r.param(u"uid"_s);
    const auto user = readDocument(*store, userPath(uid));
    const auto account = accounts ? accounts->getUser(uid) : std::nullopt;
    // One of the two is enough, so a sign-in account whose profile is missing can still be opened.
    if (!user && !account) return unknownAccount();
    auto query = [&](QuerySpec spec) { return store->query(spec, Caller::serverRights()); };
    kit::Map reply{
        {"account", accountOverview(user.value_or(kit::Map{}), account)},
        {"posts", listOf(query(newest(whereEqual(u"feedPosts"_s, u"authorId"_s, uid), 5)), {"text", "videoId", "createdAt", "active"})},
        {"videos", listOf(query(newest(whereEqual(u"exploreVideos"_s, u"ownerId"_s, uid), 5)), {"caption", "createdAt", "active"})},
        {"transactions", listOf(query(newest(whereEqual(u"walletTransactions"_s, u"uid"_s, uid), 8)),
                                {"type", "amountKobo", "description", "createdAt"})},
        {"reportsAgainst", listOf(query(newest(whereEqual(u"reports"_s, u"reportedUserId"_s, uid), 30)),
                                  {"type", "reason", "details", "createdAt", "status"})},
        {"reportsBy", listOf(query(newest(whereEqual(u"reports"_s, u"reporterId"_s, uid), 30)),
                             {"type", "reason", "details", "createdAt", "status"})}};
    // The business key is left out for a person without a business profile. A profile without a
    // status is shown as "draft".
    if (const auto business = readDocument(*store, u"businessProfiles/"_s + uid))
      reply.insert(u"business"_s, kit::Map{{"businessName", textOf(business->value(u"businessName"_s))},
                                           {"status", orText(*business, u"status"_s, u"draft"_s)}});
    return ok(reply);
  });

  // The account itself is not looked up, so an unknown uid gets counts in reply, not a 404. The
  // timeline route below behaves the same way.
  router.add("GET", u"/api/admin/users/{uid}/activity/summary"_s, Access::Staff, [store](const Request &r) {
    return ok({{"summary", summaryOf(*store, r.param(u"uid"_s))}});
  });

  router.add("GET", u"/api/admin/users/{uid}/activity/timeline"_s, Access::Staff, [store](const Request &r) {
    return ok({{"events", timelineOf(*store, r.param(u"uid"_s))}});
  });

  // Personal data: every opening is on the audit record.
  router.add("GET", u"/api/admin/users/{uid}/kesu"_s, Access::Staff, [store](const Request &r) {
    const QString uid = r.param(u"uid"_s);
    if (!readDocument(*store, userPath(uid))) return unknownAccount();
    // The viewing is recorded in its own transaction before interestsOf gathers anything, so the
    // entry comes ahead of the data it is about.
    runServerTransaction(*store, [&](ServerTransaction &tx) {
      admin::recordDecision(tx, r.uid,
                            admin::Decision{u"user_kesu_profile_viewed"_s, u"user"_s, uid,
                                            u"Opened Kesu's picture of this person."_s, {}},
                            utcIsoNow());
    });
    return ok({{"memory", kit::Map{{"kept", false}, {"items", kit::List{}}}}, {"interests", interestsOf(*store, uid)}});
  });

  router.add("POST", u"/api/admin/users/{uid}/security-reset"_s, Access::Staff, [store](const Request &r) {
    const QString uid = r.param(u"uid"_s);
    const admin::Note note = admin::noteOf(r, "note", u"Add an admin note for the security reset."_s);
    if (note.refused) return *note.refused;
    // Taken outside the transaction, so a repeated run writes the same time, and the audit record
    // and the profile agree.
    const QString at = utcIsoNow();
    // Two results leave the transaction: false means there is no such account, while true with
    // refused set means the request was turned down. Both paths return before a write.
    std::optional<Response> refused;
    const bool done = runServerTransaction(*store, [&](ServerTransaction &tx) {
      refused.reset();
      const auto user = tx.get(userPath(uid));
      if (!user) return false;
      // A flag that is missing or not a boolean counts as off.
      auto was = [&](const char *key) { return user->value(QString::fromLatin1(key)).optBool() == std::optional<bool>(true); };
      if (!was("twoStepPinEnabled") && !was("appLockEnabled") && !was("appLockBiometricEnabled")) {
        refused = wallet::refusal(409, u"This person has no two-step PIN or app lock on. There is nothing to reset."_s, u"NO_CHANGE"_s);
        return true;
      }
      // The earlier flags come from the profile read in this same transaction, so the audit record
      // shows what this reset really switched off.
      const QString auditId = admin::recordDecision(
          tx, r.uid,
          admin::Decision{u"user_security_reset"_s, u"user"_s, uid, note.text,
                          kit::Map{{"updatedFields", kit::List{"twoStepPinEnabled", "appLockEnabled", "appLockBiometricEnabled"}},
                                   {"previousTwoStepPinEnabled", was("twoStepPinEnabled")},
                                   {"previousAppLockEnabled", was("appLockEnabled")},
                                   {"previousAppLockBiometricEnabled", was("appLockBiometricEnabled")}}},
          at);
      // All three flags are switched off together, even if just one was on. The reset fields on
      // the profile name the staff member and link to the audit record.
      tx.set(userPath(uid),
             kit::Map{{"twoStepPinEnabled", false},
                      {"twoStepPinUpdatedAt", at},
                      {"appLockEnabled", false},
                      {"appLockBiometricEnabled", false},
                      {"appLockUpdatedAt", at},
                      {"supportSecurityResetBy", r.uid},
                      {"supportSecurityResetAt", at},
                      {"supportSecurityResetAuditId", auditId}},
             true);
      return true;
    });
    if (!done) return unknownAccount();
    if (refused) return *refused;
    return ok();
  });

  router.add("POST", u"/api/admin/users/{uid}/verification"_s, Access::Staff, [store](const Request &r) {
    const QString uid = r.param(u"uid"_s);
    // Read as a raw JSON value so that the text "true" is refused; a real boolean is required.
    const kit::Value &verified = r.json[u"verified"_s];
    if (!verified.isBool()) return wallet::refusal(400, u"Say whether the account is verified."_s);
    const admin::Note note = admin::noteOf(r, "note", u"Add an admin note for the verification decision."_s);
    if (note.refused) return *note.refused;
    if (uid == r.uid) return wallet::refusal(403, u"You cannot decide your own verification. Ask another administrator."_s, u"OWN_ACCOUNT"_s);
    const QString at = utcIsoNow();
    // The mark, its audit record and the person's written request, when they made one, in one commit.
    return runServerTransaction(*store, [&](ServerTransaction &tx) -> Response {
      const auto user = tx.get(userPath(uid));
      if (!user) return unknownAccount();
      const bool was = user->value(u"userVerified"_s).optBool() == std::optional<bool>(true);
      // Asking for the state the account already has is refused, so the audit keeps no entry for a
      // decision that changed nothing. A missing mark counts as not verified.
      if (was == verified.toBool())
        return wallet::refusal(409, was ? u"This account is verified already."_s : u"This account is not verified."_s, u"NO_CHANGE"_s);
      const QString auditId = admin::recordDecision(
          tx, r.uid,
          admin::Decision{verified.toBool() ? u"user_verified"_s : u"user_unverified"_s, u"user"_s, uid, note.text,
                          kit::Map{{"previousUserVerified", was}, {"newUserVerified", verified.toBool()}}},
          at);
      tx.set(userPath(uid),
             kit::Map{{"userVerified", verified.toBool()},
                      {"userVerifiedBy", r.uid},
                      {"userVerifiedAt", at},
                      {"userVerificationAuditId", auditId}},
             true);
      // Staff can verify someone who sent no request, so the update is made just when one exists.
      // Taking the mark away later turns an approved request into a declined one.
      const QString requestPath = u"verificationRequests/"_s + uid;
      if (tx.get(requestPath))
        tx.update(requestPath, kit::Map{{"status", verified.toBool() ? u"approved"_s : u"declined"_s},
                                        {"decidedAt", at},
                                        {"decidedBy", r.uid},
                                        {"decisionNote", note.text}});
      return ok();
    });
  });

  router.add("POST", u"/api/admin/users/{uid}/details"_s, Access::Staff, [store, accounts](const Request &r) {
    const QString uid = r.param(u"uid"_s);
    const admin::Note note = admin::noteOf(r, "reason", u"Add an admin note for the correction."_s);
    if (note.refused) return *note.refused;
    std::optional<Response> refused;
    Correction c;
    const QString at = utcIsoNow();
    const bool found = runServerTransaction(*store, [&](ServerTransaction &tx) {
      // correctionOf appends to the list of changes, so without a fresh start a repeated run would
      // list the same fields twice.
      c = Correction{};
      refused.reset();
      const auto user = tx.get(userPath(uid));
      if (!user) return false;
      // Checked against the profile read in this transaction, so the recorded earlier values are
      // those the write replaces.
      refused = correctionOf(r, *user, c);
      // A request that changes nothing ends in a normal reply with an empty list, without an audit
      // record or a new supportUpdatedAt.
      if (refused || c.changed.isEmpty()) return true;
      if (!c.claimName.isEmpty()) {
        // The document id is the name itself, so a name has one holder. Reading the claim in the
        // transaction that writes it ties the check to the claim, and a name this person already
        // holds is accepted.
        const auto claim = tx.get(u"usernames/"_s + c.claimName);
        if (claim && claim->value(u"uid"_s).asString() != uid) {
          refused = wallet::refusal(409, u"That username is already taken."_s, u"USERNAME_TAKEN"_s);
          return true;
        }
        tx.set(u"usernames/"_s + c.claimName, kit::Map{{"uid", uid}, {"username", c.claimName}, {"reservedAt", at}});
        if (!c.releaseName.isEmpty()) {
          const auto old = tx.get(u"usernames/"_s + c.releaseName);
          // The old name is freed only while its claim still points to this person; a claim held
          // by someone else is left in place.
          if (old && old->value(u"uid"_s).asString() == uid) tx.remove(u"usernames/"_s + c.releaseName);
        }
      }
      admin::recordDecision(tx, r.uid,
                            admin::Decision{u"user_profile_updated"_s, u"user"_s, uid, note.text,
                                            kit::Map{{"changedFields", kit::Value(c.changed)}, {"previous", c.previous}}},
                            at);
      // The two bookkeeping fields go into a copy, so c.fields keeps just the correction, from
      // which the display name is read after the commit.
      kit::Map fields = c.fields;
      fields.insert(u"supportUpdatedBy"_s, r.uid);
      fields.insert(u"supportUpdatedAt"_s, at);
      tx.set(userPath(uid), fields, true);
      return true;
    });
    if (!found) return unknownAccount();
    if (refused) return *refused;
    // The sign-in account has its own display name, outside the store. It is updated after the
    // commit, so a refused correction cannot leave the two different.
    if (accounts && c.changed.contains(u"displayName"_s) && accounts->getUser(uid)) {
      ProfileUpdate update;
      update.displayName = c.fields.value(u"displayName"_s).asString();
      accounts->updateProfile(uid, update);
    }
    return ok({{"changed", kit::Value(c.changed)}});
  });

  router.add("POST", u"/api/admin/users/{uid}/delete"_s, Access::Staff, [store, accounts](const Request &r) {
    const QString uid = r.param(u"uid"_s);
    const admin::Note note = admin::noteOf(r, "reason", u"Say why this account is deleted."_s);
    if (note.refused) return *note.refused;
    // Fetched before anything is removed: it supplies the e-mail when the profile has none, and
    // decides at the end whether there is a sign-in account to delete.
    const auto account = accounts ? accounts->getUser(uid) : std::nullopt;
    if (!readDocument(*store, userPath(uid)) && !account) return unknownAccount();
    if (uid == r.uid) return wallet::refusal(403, u"You cannot delete your own account from the console."_s, u"OWN_ACCOUNT"_s);
    std::optional<Response> refused;
    const QString at = utcIsoNow();
    runServerTransaction(*store, [&](ServerTransaction &tx) {
      refused.reset();
      const kit::Map user = tx.get(userPath(uid)).value_or(kit::Map{});
      // Asked in the same transaction as the deletion and before its first write, so a refusal
      // leaves the account whole.
      if (holdsMoney(tx, uid)) {
        refused = wallet::refusal(409, u"This account has money in its wallet. Pay it out before deleting the account."_s,
                                  u"WALLET_NOT_EMPTY"_s);
        return;
      }
      // Admin rights are taken away first, by those allowed to, so staff cannot remove each other here.
      if (user.value(u"isAdmin"_s).optBool() == std::optional<bool>(true)) {
        refused = wallet::refusal(409, u"Remove this person's admin rights before deleting the account."_s, u"IS_STAFF"_s);
        return;
      }
      // The profile's address comes first; the sign-in account's address stands in when the
      // profile gives none.
      const QString email = user.value(u"email"_s).asString(account ? account->email : QString());
      // Written as already reviewed, because staff made the decision here. The review route
      // accepts open requests only and would answer this one with a 409.
      tx.set(u"accountDeletionRequests/"_s + uid, kit::Map{{"uid", uid},
                                                          {"email", email},
                                                          {"displayName", user.value(u"displayName"_s).asString()},
                                                          {"reason", note.text},
                                                          {"status", "reviewed"},
                                                          {"requestedAt", at},
                                                          {"reviewedAt", at},
                                                          {"reviewedBy", r.uid},
                                                          {"reviewNote", u"Deleted by Talvik staff."_s},
                                                          {"updatedAt", at}});
      // What to remove is found on each run, after the reads above, so a retry works on fresh state.
      applyDeletion(tx, accountDeletionWrites(*store, uid));
      // The name and address are copied into the audit record, since the profile they came from is
      // being deleted.
      admin::recordDecision(tx, r.uid,
                            admin::Decision{u"user_deleted"_s, u"user"_s, uid, note.text,
                                            kit::Map{{"displayName", user.value(u"displayName"_s).asString()}, {"email", email}}},
                            at);
    });
    // Must come before the sign-in account is deleted. Otherwise someone with money or admin
    // rights would keep their data but lose their way in.
    if (refused) return *refused;
    // Last: the address is then free for a new account.
    if (account) accounts->deleteUser(uid);
    return ok();
  });
}

}  // namespace cloud::local
