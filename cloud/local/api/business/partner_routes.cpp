// The partner programme's server side: public territory applications, limited per phone number and
// per network address, and an approved partner's own figures, counted here from the referral links and
// the referred people's wallet records.

#include <QCryptographicHash>
#include <QRegularExpression>

#include <algorithm>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/partner_figures.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/store/server_transaction.h"
#include "kit/clock.h"

namespace cloud::local {

namespace {

constexpr qint64 partnerPhoneWindowMs = 10LL * 60 * 1000;  // one application per number in ten minutes
constexpr qint64 partnerPeerWindowMs = 60LL * 60 * 1000;         // and a few an hour from one address
// The fifth application within the window still passes; the sixth is refused.
constexpr int partnerPeerLimit = 5;

Response partnerRefusal(int status, const QString &message) {
  return Response::ofJson(kit::Map{{"status", false}, {"message", message}}, status);
}

Response partnerTooSoon(qint64 waitMs) {
  // Rounds up so that nobody is told to come back too early: 61,001 ms gives 62 seconds. The floor
  // of 1 covers a wait of zero or less.
  const qint64 seconds = std::max<qint64>(1, (waitMs + 999) / 1000);
  return Response::ofJson(kit::Map{{"status", false},
                                   {"message", QStringLiteral("An application was sent from here a moment ago. Try again later.")},
                                   {"retryAfterSeconds", seconds}},
                          429);
}

// Keeps the digits alone, so "0807 700 0001" becomes "08077000001". The result serves for the
// length check and as the fallback limit key.
QString partnerDigits(const QString &phone) {
  QString digits;
  for (const QChar ch : phone)
    if (ch.isDigit()) digits += ch;
  return digits;
}

// The times still inside the window, oldest first.
QList<qint64> partnerRecent(const std::optional<kit::Map> &doc, qint64 now, qint64 window) {
  QList<qint64> out;
  // No record means nothing was sent from this number or address before.
  if (!doc) return out;
  // An entry exactly as old as the window has expired: with ten minutes, one of 599,999 ms still
  // counts and one of 600,000 ms does not.
  for (const kit::Value &v : doc->value(QStringLiteral("sentAtMs")).asList())
    if (v.isNumber() && now - v.asInt() < window) out << v.asInt();
  // The callers take first() as the oldest and last() as the newest, so the order matters even if
  // the stored list is unsorted.
  std::sort(out.begin(), out.end());
  return out;
}

kit::List partnerTimes(const QList<qint64> &times) {
  kit::List out;
  for (qint64 t : times) out.push_back(t);
  return out;
}

}  // namespace

void registerPartnerRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;

  // Anyone may apply, signed in or not; the team reads the applications in the console.
  router.add("POST", QStringLiteral("/api/partners/apply"), Access::Public, [store](const Request &r) {
    // Also collapses runs of spaces inside the name, so the length limit applies to the tidied
    // text.
    const QString name = bodyText(r, "name").simplified();
    const QString phone = bodyText(r, "phone").trimmed();
    const QString type = bodyText(r, "type");
    const QString state = bodyText(r, "state").trimmed();
    const QString lga = bodyText(r, "lga").trimmed();
    const QString email = bodyText(r, "email").trimmed();
    const QString about = bodyText(r, "about").trimmed();
    const QString digits = partnerDigits(phone);
    static const QRegularExpression phoneShape(QStringLiteral("^\\+?[0-9 ()-]{7,20}$"));
    static const QRegularExpression emailShape(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    if (name.isEmpty() || name.size() > 100) return partnerRefusal(400, QStringLiteral("Write your full name."));
    // The shape alone would accept seven brackets or spaces, so the digits are counted separately:
    // 7 to 15 of them.
    if (!phoneShape.match(phone).hasMatch() || digits.size() < 7 || digits.size() > 15)
      return partnerRefusal(400, QStringLiteral("Write a phone number we can call."));
    if (type != QLatin1String("lga") && type != QLatin1String("state"))
      return partnerRefusal(400, QStringLiteral("Choose a local government or a whole state."));
    if (state.isEmpty() || state.size() > 60) return partnerRefusal(400, QStringLiteral("Choose your state."));
    // The local government area is required only for an "lga" application. For a "state" one it is
    // neither checked nor stored.
    if (type == QLatin1String("lga") && (lga.isEmpty() || lga.size() > 80))
      return partnerRefusal(400, QStringLiteral("Choose your local government area."));
    // Email is optional, and its shape is tested only when something was written.
    if (!email.isEmpty() && (email.size() > 200 || !emailShape.match(email).hasMatch()))
      return partnerRefusal(400, QStringLiteral("That email address does not look right."));
    if (about.size() > 1000) return partnerRefusal(400, QStringLiteral("Keep the note about your area under 1,000 characters."));

    const qint64 now = kit::Clock::nowMs();
    // One number however it is written: "0807 700 0001" and "+2348077000001" share the limit.
    const QString number = normalisePhone(phone);
    // The normalised number loses its first character. When normalisation gives an empty string,
    // the plain digits stand in, so the number is still limited.
    const QString phoneKey = QStringLiteral("partnerApplyLimits/phone_") + (number.isEmpty() ? digits : number.mid(1));
    // Hashing gives a key of fixed length made of hex digits only, whatever characters the address
    // contains, and keeps the address itself out of the stored path. The first 32 digits carry 128
    // bits.
    const QString peerKey = QStringLiteral("partnerApplyLimits/peer_") +
                            QString::fromLatin1(QCryptographicHash::hash(r.peer.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
    // The limit is read and written in one transaction, so two quick sends cannot both pass.
    return runServerTransaction(*store, [&](ServerTransaction &tx) -> Response {
      const QList<qint64> byPhone = partnerRecent(tx.get(phoneKey), now, partnerPhoneWindowMs);
      QList<qint64> byPeer = partnerRecent(tx.get(peerKey), now, partnerPeerWindowMs);
      // The wait runs from the newest application: one sent 4 minutes ago leaves 6 minutes,
      // reported as 360 seconds. Refusals return before any write, so retrying too early does not
      // lengthen the wait.
      if (!byPhone.isEmpty()) return partnerTooSoon(byPhone.last() + partnerPhoneWindowMs - now);
      // A place frees up when the oldest entry expires. If the oldest of five was sent 50 minutes
      // ago, the wait is 10 minutes.
      if (byPeer.size() >= partnerPeerLimit) return partnerTooSoon(byPeer.first() + partnerPeerWindowMs - now);
      byPeer << now;
      // Earlier times for this number have all expired by now, so the new one replaces the whole
      // list.
      tx.set(phoneKey, kit::Map{{"sentAtMs", partnerTimes({now})}});
      // partnerRecent has already dropped expired times, so writing the list back also prunes it,
      // and it never holds more than five.
      tx.set(peerKey, kit::Map{{"sentAtMs", partnerTimes(byPeer)}});
      kit::Map application{{"name", name},   {"phone", phone},          {"type", type},
                           {"state", state}, {"status", "submitted"},   {"createdAt", utcIsoNow()}};
      // Optional details are added only when given, so a reader finds the field missing rather
      // than empty. The uid is there only if the applicant was signed in.
      if (type == QLatin1String("lga")) application.insert(QStringLiteral("lga"), lga);
      if (!email.isEmpty()) application.insert(QStringLiteral("email"), email);
      if (!about.isEmpty()) application.insert(QStringLiteral("about"), about);
      if (!r.uid.isEmpty()) application.insert(QStringLiteral("uid"), r.uid);
      tx.set(QStringLiteral("partnerApplications/") + wallet::randomId(), application);
      return Response::ofJson(kit::Map{{"status", true}});
    });
  });

  // The caller's own partner record with the figures counted now.
  router.add("GET", QStringLiteral("/api/partners/me"), Access::SignedIn, [store](const Request &r) {
    QuerySpec spec;
    spec.collectionPath = QStringLiteral("partners");
    // The owner is the signed-in uid and not a request parameter, so callers can reach only their
    // own record even though the query runs with server rights.
    spec.filters.push_back(Filter::where(QStringLiteral("ownerUid"), FilterOp::Equal, r.uid));
    spec.limit = 1;
    const auto found = store->query(spec, Caller::serverRights());
    // Not being a partner is a normal answer with status true, not an error.
    if (found.empty()) return Response::ofJson(kit::Map{{"status", true}, {"isPartner", false}});
    const Document &partner = found.front();
    const kit::Map &p = partner.data;
    // The order matters: the terms come from the partner record, the count applies them, and the
    // tier needs both.
    const partners::Terms terms = partners::Terms::of(p);
    const partners::Figures f = partners::count(*store, partner.id(), terms);
    const qint64 tier = partners::tierOf(p, terms, f);
    // The earned total is worked out on each request from the current terms: 12 activations at a
    // bounty of 50,000 kobo give 600,000. Changing the bounty therefore also changes this figure
    // for past activations.
    kit::Map out{{"type", p.value(QStringLiteral("type")).asString()},
                 {"state", p.value(QStringLiteral("state")).asString()},
                 {"lga", p.value(QStringLiteral("lga")).asString()},
                 {"status", p.value(QStringLiteral("status")).asString()},
                 {"referralCode", p.value(QStringLiteral("referralCode")).asString()},
                 {"referralLink", p.value(QStringLiteral("referralLink")).asString()},
                 {"referredCount", f.referred},
                 {"activationCount", f.activated},
                 {"totalEarnedKobo", f.activated * terms.bountyKobo},
                 {"tier", tier},
                 {"bountyKobo", terms.bountyKobo},
                 {"minFundingKobo", terms.minFundingKobo},
                 {"minSpendKobo", terms.minSpendKobo},
                 {"tier2UnlockActivations", terms.tier2UnlockActivations}};
    return Response::ofJson(kit::Map{{"status", true}, {"isPartner", true}, {"partner", out}});
  });
}

}  // namespace cloud::local
