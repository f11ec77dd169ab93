/*
 * Checks, suggests and reserves user names for signed-in callers. Input is brought to one
 * lower-case form first, and both the format check and the look-ups in usernames/ work on that
 * form. The check and suggest routes only read, so a name they report as free can be gone a moment
 * later. The reserve route settles the matter in one commit that claims the new name, releases the
 * old one and updates the profile in users/.
 */
#include <sodium.h>

#include <QRegularExpression>

#include "cloud/firestore/firestore_error.h"
#include "cloud/local/api/account_support.h"
#include "cloud/local/api/routes.h"

namespace cloud::local {

namespace {

// User names are unique without regard to case: usernames/{lower-case name} holds the owner's uid, and
// a reservation creates it with an "it must not exist" precondition, so two claims cannot both win.
QString normalised(QString name) {
  // Trimming comes before the test for "@", so " @Ada " becomes "ada"; only one leading "@" is
  // dropped.
  name = name.trimmed();
  if (name.startsWith(QLatin1Char('@'))) name.remove(0, 1);
  return name.toLower();
}

// Expects a normalised name and returns the message to show, or an empty string when the format is
// good.
QString formatError(const QString &name) {
  if (name.isEmpty()) return QStringLiteral("Enter a username.");
  if (name.size() < 3 || name.size() > 20) return QStringLiteral("Username must be 3-20 characters.");
  static const QRegularExpression shape(QStringLiteral("^[a-z][a-z0-9_]*$"));
  if (!shape.match(name).hasMatch()) return QStringLiteral("Lowercase letters, numbers, underscores - start with a letter.");
  return {};
}

// An empty result means that nobody holds the name.
QString ownerOf(Store &store, const QString &name) {
  const auto doc = readDocument(store, QStringLiteral("usernames/") + name);
  return doc ? (*doc)["uid"].asString() : QString();
}

// A name the caller already holds counts as free, while a badly formed one never does.
bool freeFor(Store &store, const QString &name, const QString &uid) {
  if (!formatError(name).isEmpty()) return false;
  const QString owner = ownerOf(store, name);
  return owner.isEmpty() || owner == uid;
}

QStringList suggestionsFor(Store &store, const QString &desired, const QString &uid) {
  QString base;
  for (const QChar c : normalised(desired))
    if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c.isDigit() || c == QLatin1Char('_')) base += c;
  while (!base.isEmpty() && !base.front().isLetter()) base.remove(0, 1);
  if (base.isEmpty()) base = QStringLiteral("user");
  // Cutting to 15 leaves room for a suffix of three characters within the limit of 20. A short
  // base is padded: "9Jo" loses its digit, becomes "jo" and ends as "jo_tv".
  base = base.left(15);
  if (base.size() < 3) base += QStringLiteral("_tv");

  QStringList out;
  auto consider = [&](const QString &name) {
    if (out.size() < 5 && !out.contains(name) && freeFor(store, name, uid)) out.append(name);
  };
  consider(base);
  consider(base + QStringLiteral("_ng"));
  // The suffix runs from 10 to 999. The bound of 20 tries ends the search when most names are
  // taken, so fewer than five suggestions can come back.
  for (int tries = 0; tries < 20 && out.size() < 5; ++tries)
    consider(base + QString::number(10 + randombytes_uniform(990)));
  return out;
}

}  // namespace

void registerUsernameRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;

  router.add("GET", QStringLiteral("/api/username/check"), Access::SignedIn, [store](const Request &r) {
    const QString name = normalised(r.queryValue(QStringLiteral("username")));
    const QString error = formatError(name);
    if (!error.isEmpty())
      return Response::ofJson(kit::Map{{"available", false}, {"username", name}, {"message", error}});
    return Response::ofJson(kit::Map{{"available", freeFor(*store, name, r.uid)}, {"username", name}});
  });

  router.add("GET", QStringLiteral("/api/username/suggest"), Access::SignedIn, [store](const Request &r) {
    const QStringList names = suggestionsFor(*store, r.queryValue(QStringLiteral("desired")), r.uid);
    return Response::ofJson(kit::Map{{"suggestions", names}});
  });

  router.add("POST", QStringLiteral("/api/username/check-and-reserve"), Access::SignedIn, [store](const Request &r) {
    const QString name = normalised(bodyText(r, "username"));
    const QString error = formatError(name);
    if (!error.isEmpty()) return Response::ofJson(kit::Map{{"status", false}, {"message", error}}, 400);

    const QString owner = ownerOf(*store, name);
    // Shared by the early look-up and the failed commit; the suggestions are searched for only
    // when it is called.
    auto taken = [&] {
      return Response::ofJson(kit::Map{{"status", false},
                                       {"message", QStringLiteral("That username is already taken.")},
                                       {"suggestions", suggestionsFor(*store, name, r.uid)}},
                              409);
    };
    if (!owner.isEmpty() && owner != r.uid) return taken();

    const QString userPath = QStringLiteral("users/") + r.uid;
    const auto user = readDocument(*store, userPath);
    const QString previous = user ? (*user)["usernameLower"].asString() : QString();

    std::vector<Write> writes;
    // A caller who already owns the name makes no new claim, since the precondition would fail on
    // their own document. Repeating a reservation therefore succeeds.
    if (owner.isEmpty()) {
      Write claim = Write::set(QStringLiteral("usernames/") + name,
                               kit::Map{{"uid", r.uid}, {"username", name}, {"reservedAt", utcIsoNow()}});
      claim.precondition.exists = false;
      writes.push_back(std::move(claim));
    }
    // The old name is released only while it still points to this caller, so another user's claim
    // is not removed.
    if (!previous.isEmpty() && previous != name && ownerOf(*store, previous) == r.uid)
      writes.push_back(Write::remove(QStringLiteral("usernames/") + previous));
    writes.push_back(Write::set(userPath, kit::Map{{"username", name}, {"usernameLower", name}}, true));
    try {
      store->commit(writes, Caller::serverRights());
    } catch (const FirestoreError &e) {
      // Someone else's reservation committed between the look-up and this commit.
      if (isPreconditionFailure(e))
        return taken();
      throw;
    }
    return Response::ofJson(kit::Map{{"status", true}, {"reserved", true}, {"username", name}});
  });
}

}  // namespace cloud::local
