// Operational settings as staff change them, one key at a time: what each platform is told about app
// releases, the ads sync, the assistant's monthly budget and the pinned follow suggestions. Values are
// checked against the field table here; a change commits with its audit record and is read by its user
// at the next use, so nothing waits for a restart. A secret is kept in a server-only collection and
// never answered: the reply says only that one is set.

#include <QSet>

#include <cmath>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/admin_access.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/store/server_transaction.h"
#include "cloud/local/store/store.h"
#include "cloud/local/triggers/triggers.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace config_admin {

// Reads and saves the settings of one fixed table, where a setting has a key and typed fields
// addressed by dotted paths. A read joins a plain document and a secret one into a single view
// that names the secrets which are set. A save refuses the whole request unless each field it
// names is in the table and passes its check, and only then opens a transaction that writes the
// documents and the audit record together. Between check and write, a null value is the sign to
// clear a field. A successful save of the pinned list also refreshes the active users.
enum class Kind { integer, number, text, url, secret, pinned };

// For a plain field the dotted path is a route through nested maps: "android.minBuild" is minBuild
// inside android. For a secret the same text is one flat key in the secret document's values map,
// dots included.
struct Field {
  QString path;
  Kind kind;
};

// The key is at once the {key} of the route, the id of the document in both collections and the
// target named in the audit record, so renaming one here cuts it off from what is already stored.
struct Setting {
  QString key;
  QList<Field> fields;
};

constexpr qsizetype textLimit = 300;
constexpr qsizetype reasonLimit = 120;
// The refusal in checkPinned spells this number out, so the two have to change together.
constexpr qsizetype pinnedLimit = 20;
// Below 2^53, so a whole number that arrives as a double is still exact when check turns it into a
// qint64.
constexpr double numberCeiling = 1e15;

// The list is built at the first call and lives as long as the program, which is why settingOf and
// save may hand out and keep pointers into it.
const QList<Setting> &settings() {
  static const QList<Setting> all{
      {u"appRelease"_s,
       {{u"android.latestBuild"_s, Kind::integer}, {u"android.minBuild"_s, Kind::integer}, {u"android.url"_s, Kind::url},
        {u"ios.latestBuild"_s, Kind::integer}, {u"ios.minBuild"_s, Kind::integer}, {u"ios.url"_s, Kind::url},
        {u"windows.latestBuild"_s, Kind::integer}, {u"windows.minBuild"_s, Kind::integer}, {u"windows.url"_s, Kind::url},
        {u"message"_s, Kind::text}}},
      {u"ads"_s,
       {{u"config.dailyBudgetMicros"_s, Kind::integer}, {u"config.apiVersion"_s, Kind::text}, {u"config.usdRate"_s, Kind::number},
        {u"config.customerId"_s, Kind::text}, {u"config.loginCustomerId"_s, Kind::text},
        {u"config.developerToken"_s, Kind::secret}}},
      {u"kesuBudget"_s, {{u"monthlyCapUsd"_s, Kind::number}}},
      {u"discover"_s, {{u"pinned"_s, Kind::pinned}}},
      {u"posProcessor"_s, {{u"webhookSecret"_s, Kind::secret}}},
  };
  return all;
}

const Setting *settingOf(const QString &key) {
  for (const Setting &s : settings())
    if (s.key == key) return &s;
  return nullptr;
}

QString configPath(const QString &key) { return u"platformConfig/"_s + key; }
// No rule opens this collection: only the server reads what is kept here.
QString secretPath(const QString &key) { return u"platformSecrets/"_s + key; }

// Walks all parts but the last as maps. A missing step, or one that holds something other than a
// map, gives a null value, which view then leaves out.
kit::Value valueAt(const kit::Map &data, const QString &path) {
  const QStringList parts = path.split(u'.');
  kit::Map at = data;
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
    const kit::Value &next = at.value(parts[i]);
    if (!next.isMap()) return {};
    at = next.asMap();
  }
  return at.value(parts.last());
}

// Recursion works on a copy of each inner map and puts it back on the way out; without that last
// insert the change would be lost. Setting "android.minBuild" copies android, changes minBuild in
// the copy, then stores the copy under android again, with its other fields kept. Clearing the
// last field of a map leaves the empty map behind.
void setAt(kit::Map &data, const QStringList &parts, qsizetype i, const kit::Value &value) {
  if (i + 1 == parts.size()) {
    if (value.isNull())
      data.remove(parts[i]);
    else
      data.insert(parts[i], value);
    return;
  }
  kit::Map inner = data.value(parts[i]).asMap();
  setAt(inner, parts, i + 1, value);
  data.insert(parts[i], inner);
}

void setAt(kit::Map &data, const QString &path, const kit::Value &value) { setAt(data, path.split(u'.'), 0, value); }

// The stored settings as the console reads them: the fields of the table, secrets left out.
kit::Map view(const Setting &setting, const kit::Map &stored, const kit::Map &secrets) {
  kit::Map data;
  kit::List secretsSet;
  for (const Field &f : setting.fields) {
    if (f.kind == Kind::secret) {
      // Only the path goes into the reply, and an empty stored secret counts as not set.
      if (!secrets.value(f.path).asString().isEmpty()) secretsSet.push_back(f.path);
      continue;
    }
    const kit::Value v = valueAt(stored, f.path);
    if (!v.isNull()) setAt(data, f.path, v);
  }
  // Not a field of the table, so it is copied by hand; a time that is not stored as text is left
  // out.
  if (stored.value(u"updatedAt"_s).isString()) data.insert(u"updatedAt"_s, stored.value(u"updatedAt"_s));
  return kit::Map{{"status", true}, {"data", data}, {"secretsSet", secretsSet}};
}

Response unknownKey() { return wallet::refusal(404, u"There is no setting with that name."_s); }

Response read(Store &store, const Request &r) {
  const Setting *setting = settingOf(r.param(u"key"_s));
  if (!setting) return unknownKey();
  // A setting nobody has saved yet has no document and is answered as empty data, not as an error.
  const kit::Map stored = readDocument(store, configPath(setting->key)).value_or(kit::Map{});
  const kit::Map secrets = readDocument(store, secretPath(setting->key)).value_or(kit::Map{}).value(u"values"_s).asMap();
  return Response::ofJson(view(*setting, stored, secrets));
}

// A refusal that is not empty means the value must not be used. With both members empty the check
// has passed and the field is to be cleared.
struct Checked {
  kit::Value value;  // null: clear the value
  QString refusal;
};

Checked checkPinned(Store &store, const kit::Value &raw) {
  if (!raw.isList()) return {{}, u"The pinned accounts must be a list."_s};
  // An empty list clears the field instead of storing a list without entries.
  if (raw.asList().empty()) return {};
  if (raw.asList().size() > pinnedLimit) return {{}, u"Pin at most 20 accounts."_s};
  kit::List out;
  QSet<QString> seen;
  for (const kit::Value &e : raw.asList()) {
    const kit::Map entry = e.asMap();
    const QString uid = entry.value(u"uid"_s).asString().trimmed();
    const QString reason = entry.value(u"reason"_s).asString().trimmed();
    // The id is joined into a document path below, and a slash in it would make the path point
    // somewhere other than a profile.
    if (uid.isEmpty() || uid.contains(u'/')) return {{}, u"Every pinned account needs its user id."_s};
    if (reason.size() > reasonLimit) return {{}, u"Keep each reason under 120 characters."_s};
    if (seen.contains(uid)) return {{}, u"%1 is pinned twice."_s.arg(uid)};
    // Each entry costs a read of the store, so the cheaper checks come first and the length limit
    // above bounds the number of reads.
    if (!readDocument(store, u"users/"_s + uid)) return {{}, u"There is no Talvik account with the user id %1."_s.arg(uid)};
    seen.insert(uid);
    // The entry is built anew from the two trimmed texts, so other keys the request sent with it
    // are not stored.
    out.push_back(kit::Map{{"uid", uid}, {"reason", reason}});
  }
  return {kit::Value(out), {}};
}

Checked check(Store &store, const Field &field, const kit::Value &raw) {
  // Null clears a field of whatever kind, before the rules of its kind are looked at. For a link
  // this is the only way, since an empty text fails the https test.
  if (raw.isNull()) return {};
  const QString &p = field.path;
  switch (field.kind) {
    case Kind::integer: {
      // A double is accepted when it has no fraction: 42.0 is stored as the integer 42, while 42.5
      // is refused. The finite test comes first because infinity equals its own floor.
      const bool whole = raw.isInt() || (raw.isDouble() && std::isfinite(raw.toDouble()) && std::floor(raw.toDouble()) == raw.toDouble());
      if (!whole || raw.asDouble() < 0 || raw.asDouble() > numberCeiling) return {{}, u"%1 must be a whole number."_s.arg(p)};
      return {kit::Value(qint64(raw.asDouble())), {}};
    }
    case Kind::number:
      if (!raw.isNumber() || !std::isfinite(raw.asDouble()) || raw.asDouble() < 0 || raw.asDouble() > numberCeiling)
        return {{}, u"%1 must be a number."_s.arg(p)};
      return {raw, {}};
    case Kind::text:
    case Kind::secret: {
      if (!raw.isString()) return {{}, u"%1 must be text."_s.arg(p)};
      const QString text = raw.toString().trimmed();
      if (text.size() > textLimit) return {{}, u"%1 is too long."_s.arg(p)};
      // Text of nothing but spaces is empty once trimmed and so clears the field, a secret
      // included.
      return {text.isEmpty() ? kit::Value() : kit::Value(text), {}};
    }
    case Kind::url: {
      const QString text = raw.isString() ? raw.toString().trimmed() : QString();
      if (!text.startsWith(u"https://"_s) || text.size() > textLimit || text.contains(u' '))
        return {{}, u"%1 must be a link beginning https://."_s.arg(p)};
      return {kit::Value(text), {}};
    }
    case Kind::pinned:
      return checkPinned(store, raw);
  }
  return {};
}

Response save(Store &store, const Request &r) {
  const Setting *setting = settingOf(r.param(u"key"_s));
  if (!setting) return unknownKey();
  const admin::Note note = admin::noteOf(r, "note");
  if (note.refused) return *note.refused;
  const kit::Value updatesValue = r.json[u"updates"_s];
  if (!updatesValue.isMap() || updatesValue.asMap().isEmpty()) return wallet::refusal(400, u"There is nothing to save."_s);
  const kit::Map updates = updatesValue.asMap();

  // Collected in full before anything is written, so one bad field among several leaves the others
  // unsaved too.
  QList<std::pair<Field, kit::Value>> changes;
  for (const QString &path : updates.keys()) {
    const Field *field = nullptr;
    for (const Field &f : setting->fields)
      if (f.path == path) field = &f;
    if (!field) return wallet::refusal(400, u"%1 cannot be changed here."_s.arg(path));
    const Checked checked = check(store, *field, updates.value(path));
    if (!checked.refusal.isEmpty()) return wallet::refusal(400, checked.refusal);
    changes.push_back({*field, checked.value});
  }

  const QString docPath = configPath(setting->key);
  const QString secretsDoc = secretPath(setting->key);
  Response reply = runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    // Read again inside the transaction, so the fields this request does not name are written back
    // as they stand now.
    kit::Map stored = tx.get(docPath).value_or(kit::Map{});
    kit::Map secretDoc = tx.get(secretsDoc).value_or(kit::Map{});
    kit::Map secrets = secretDoc.value(u"values"_s).asMap();
    bool secretsChanged = false;
    QStringList paths;
    for (const auto &[field, value] : changes) {
      paths << field.path;
      if (field.kind == Kind::secret) {
        if (value.isNull())
          secrets.remove(field.path);
        else
          secrets.insert(field.path, value);
        // A save that touches no secret leaves the secret document and its time alone.
        secretsChanged = true;
      } else {
        setAt(stored, field.path, value);
      }
    }
    // One time serves both documents and the audit record, so they can be matched to each other.
    const QString at = utcIsoNow();
    stored.insert(u"updatedAt"_s, at);
    // Some settings are read by every signed-in person: who saved them is the audit log's to say.
    stored.remove(u"updatedBy"_s);
    tx.set(docPath, stored);
    if (secretsChanged) {
      secretDoc.insert(u"values"_s, secrets);
      secretDoc.insert(u"updatedAt"_s, at);
      tx.set(secretsDoc, secretDoc);
    }
    kit::List fields;
    for (const QString &p : paths) fields.push_back(p);
    // The audit record names the fields, never a value: one of them may be a secret.
    admin::recordDecision(tx, r.uid,
                          admin::Decision{u"settings_changed"_s, u"platformConfig"_s, setting->key,
                                          note.text.isEmpty() ? u"Changed "_s + paths.join(u", "_s) : note.text,
                                          kit::Map{{"fields", fields}}},
                          at);
    return Response::ofJson(view(*setting, stored, secrets));
  });
  // The suggestions follow the pinned list at once.
  if (setting->key == "discover"_L1 && reply.status == 200) triggers::refreshActiveUsers(store);
  return reply;
}

}  // namespace config_admin

// The handlers keep the bare store pointer, not the context, so the store has to outlive the
// router.
void registerConfigAdminRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;
  router.add("GET", u"/api/admin/config/{key}"_s, Access::Staff, [store](const Request &r) { return config_admin::read(*store, r); });
  router.add("POST", u"/api/admin/config/{key}"_s, Access::Staff, [store](const Request &r) { return config_admin::save(*store, r); });
}

}  // namespace cloud::local
