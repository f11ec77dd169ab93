#include <QRegularExpression>
#include <QSet>

#include "cloud/firestore/firestore_error.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/store/store.h"
#include "kit/clock.h"

namespace cloud::local {

namespace invite_routes {

// One request carries at most one batch of the app's invite sheet.
constexpr qsizetype mostNumbers = 200;

Response refusal(const QString &message, int status) {
  return Response::ofJson(kit::Map{{"status", false}, {"message", message}}, status);
}

// A number WhatsApp can be asked to reach: an optional "+" and 8 to 15 digits.
bool reachable(const QString &number) {
  static const QRegularExpression pattern(QStringLiteral("^\\+?[0-9]{8,15}$"));
  return pattern.match(number).hasMatch();
}

// The record's key: the digits alone, so "+234..." and "234..." are one person.
QString digitsOf(const QString &number) {
  QString digits;
  for (const QChar c : number)
    if (c.isDigit()) digits += c;
  return digits;
}

}  // namespace invite_routes

void registerInviteRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;

  // Records one invitation per number; a number already invited (by anyone) is skipped, so nobody gets
  // the same invitation twice. Nothing leaves this machine: there is no WhatsApp provider here.
  router.add("POST", QStringLiteral("/api/invites/whatsapp/bulk-send"), Access::SignedIn, [store](const Request &r) {
    using namespace invite_routes;
    const kit::Value numbers = r.json.asMap().value(QStringLiteral("phoneNumbers"));
    if (!numbers.isList() || numbers.asList().empty())
      return refusal(QStringLiteral("Send the phone numbers to invite."), 400);
    if (qsizetype(numbers.asList().size()) > mostNumbers)
      return refusal(QStringLiteral("Send at most %1 numbers at a time.").arg(mostNumbers), 400);
    qint64 sent = 0, failed = 0, skipped = 0;
    QSet<QString> seen;
    const QString at = kit::isoUtc(kit::Clock::nowUtc());
    for (const kit::Value &v : numbers.asList()) {
      const QString number = v.isString() ? v.asString().trimmed() : QString();
      if (!reachable(number)) {
        ++failed;
        continue;
      }
      const QString digits = digitsOf(number);
      if (seen.contains(digits)) {
        ++skipped;
        continue;
      }
      seen.insert(digits);
      Write record = Write::set(QStringLiteral("whatsappInvites/") + digits,
                                kit::Map{{"phoneNumber", number}, {"invitedBy", r.uid}, {"invitedAt", at},
                                         {"channel", "whatsapp"}});
      record.precondition.exists = false;
      try {
        store->commit({record}, Caller::serverRights());
        ++sent;
      } catch (const FirestoreError &e) {
        if (e.code() != QLatin1String("already-exists")) throw;
        ++skipped;
      }
    }
    return Response::ofJson(
        kit::Map{{"status", true}, {"sentCount", sent}, {"failedCount", failed}, {"skippedCount", skipped}});
  });
}

}  // namespace cloud::local
