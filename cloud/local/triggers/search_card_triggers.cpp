#include <QDateTime>

#include "cloud/local/triggers/triggers.h"
#include "kit/clock.h"
#include "kit/search_tokens.h"

namespace cloud::local::triggers {

namespace {

const QString userPattern = QStringLiteral("users/{uid}");

bool isFalse(const kit::Map &m, const char *key) { return m.value(QString::fromLatin1(key)).optBool() == std::optional<bool>(false); }
bool isTrue(const kit::Map &m, const char *key) { return m.value(QString::fromLatin1(key)).optBool() == std::optional<bool>(true); }

// Nobody finds a closed account, nor one whose holder asked not to be suggested.
bool hiddenFromSearch(const kit::Map &user) {
  return user.value(QStringLiteral("accountStatus")).asString() == QLatin1String("banned") ||
         isFalse(user, "privacyDiscoverable");
}

// The day of the person's last activity, in UTC ("2026-01-15"): orders the directory without telling the hour.
QString activeDayOf(const kit::Value &lastSeen) {
  QDateTime t;
  if (lastSeen.isTimestamp()) t = lastSeen.toTimestamp().toDateTimeUtc();
  else if (lastSeen.isString()) t = kit::parseIso(lastSeen.toString()).value_or(QDateTime());
  if (!t.isValid()) return {};
  return t.toUTC().date().toString(Qt::ISODate);
}

QStringList namePrefixesOf(const kit::Map &user) {
  return kit::SearchTokens::indexPrefixes(
      {user.value(QStringLiteral("displayName")).asString(), user.value(QStringLiteral("username")).asString()});
}

}  // namespace

std::optional<kit::Map> searchCardOf(const QString &uid, const std::optional<kit::Map> &user) {
  if (!user || hiddenFromSearch(*user)) return std::nullopt;
  const kit::Map &u = *user;
  kit::Map card{{"uid", uid}};
  // What anyone signed in may see of a profile; contact details only where their owner shows them.
  for (const char *key : {"displayName", "username", "photoURL", "photoPath", "photoPreviewBase64", "about",
                          "userVerified", "privacyShowPresence", "createdAt"}) {
    const kit::Value &v = u.value(QString::fromLatin1(key));
    if (!v.isNull()) card.insert(QString::fromLatin1(key), v);
  }
  if (isTrue(u, "privacyShowEmail") && !u.value(QStringLiteral("email")).isNull())
    card.insert(QStringLiteral("email"), u.value(QStringLiteral("email")));
  if (isTrue(u, "privacyShowPhone") && !u.value(QStringLiteral("phoneNumber")).isNull())
    card.insert(QStringLiteral("phoneNumber"), u.value(QStringLiteral("phoneNumber")));
  const QString day = activeDayOf(u.value(QStringLiteral("lastSeen")));
  if (!day.isEmpty()) card.insert(QStringLiteral("lastActiveDay"), day);
  card.insert(QStringLiteral("nameSearchPrefixes"), kit::Value(namePrefixesOf(u)));
  card.insert(QStringLiteral("redacted"), false);
  return card;
}

namespace {

// The writes that bring the card and the user's own prefixes up to date (none when they are).
std::vector<Write> cardWrites(Store &store, const QString &uid, const std::optional<kit::Map> &user) {
  std::vector<Write> writes;
  const QString cardPath = QStringLiteral("userSearch/") + uid;
  const std::optional<kit::Map> card = searchCardOf(uid, user);
  const auto stored = store.get(cardPath, Caller::serverRights());
  // A person nobody may find has no card at all: a card that only said so would still hand out the id.
  if (!card) {
    if (stored) writes.push_back(Write::remove(cardPath));
  } else if (!stored || !(kit::Value(stored->data) == kit::Value(*card))) {
    writes.push_back(Write::set(cardPath, *card));
  }
  if (user) {
    // Staff search over users finds the same people as the cards.
    const kit::Value prefixes = user && !hiddenFromSearch(*user) ? kit::Value(namePrefixesOf(*user)) : kit::Value(kit::List{});
    if (!(user->value(QStringLiteral("nameSearchPrefixes")) == prefixes)) {
      Write w = Write::update(QStringLiteral("users/") + uid, kit::Map{{"nameSearchPrefixes", prefixes}});
      w.precondition.exists = true;
      writes.push_back(std::move(w));
    }
  }
  return writes;
}

}  // namespace

int backfillSearchCards(Store &store) {
  QuerySpec spec;
  spec.collectionPath = QStringLiteral("users");
  int written = 0;
  std::vector<Write> batch;
  auto flush = [&] {
    if (batch.empty()) return;
    store.commit(batch, Caller::serverRights());
    written += int(batch.size());
    batch.clear();
  };
  for (const Document &user : store.query(spec, Caller::serverRights())) {
    for (Write &w : cardWrites(store, user.id(), user.data)) batch.push_back(std::move(w));
    if (batch.size() >= 200) flush();
  }
  // Cards left from accounts that are gone (older files kept one that only said so).
  QuerySpec cards;
  cards.collectionPath = QStringLiteral("userSearch");
  for (const Document &card : store.query(cards, Caller::serverRights())) {
    if (store.get(QStringLiteral("users/") + card.id(), Caller::serverRights())) continue;
    batch.push_back(Write::remove(card.path));
    if (batch.size() >= 200) flush();
  }
  flush();
  return written;
}

void registerSearchCards(Store &store) {
  react(store, On::Write, userPattern, QStringLiteral("userSearch"), [](const TriggerEvent &e) {
    const QString uid = e.params.value(QStringLiteral("uid"));
    // Read again: a later write may already have replaced what this event carries.
    const auto now = e.store->get(e.path, Caller::serverRights());
    const std::vector<Write> writes = cardWrites(*e.store, uid, now ? std::optional<kit::Map>(now->data) : std::nullopt);
    if (!writes.empty()) e.store->commit(writes, Caller::serverRights());
  });
}

}  // namespace cloud::local::triggers
