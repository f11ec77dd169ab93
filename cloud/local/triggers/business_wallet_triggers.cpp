// The business balance the workspace's wallet card reads: businessWallets/{businessId} follows the
// business wallet (businesses/{businessId}) while it is turned on, and is gone while it is not, so a
// client reads the balance without reading the wallet's consent and books.

#include "cloud/local/api/account_support.h"
#include "cloud/local/store/server_transaction.h"
#include "cloud/local/triggers/triggers.h"

namespace cloud::local::triggers {

void registerBusinessWalletBalances(Store &store) {
  react(store, On::Write, QStringLiteral("businesses/{businessId}"), QStringLiteral("businessWallets"),
        [](const TriggerEvent &e) {
          if (!e.store) return;
          const QString businessId = e.params.value(QStringLiteral("businessId"));
          const QString path = QStringLiteral("businessWallets/") + businessId;
          // Read again inside the transaction: a later write may have overtaken this event.
          runServerTransaction(*e.store, [&](ServerTransaction &tx) {
            const auto wallet = tx.get(QStringLiteral("businesses/") + businessId);
            const auto shown = tx.get(path);
            const bool on = wallet && wallet->contains(QStringLiteral("consentedAt")) &&
                            !wallet->value(QStringLiteral("consentedAt")).isNull();
            if (!on) {
              if (shown) tx.remove(path);
              return;
            }
            const kit::Value balance = wallet->value(QStringLiteral("balanceKobo"));
            const qint64 kobo = balance.isInt() ? balance.toInt() : 0;
            const kit::Value held = wallet->value(QStringLiteral("heldKobo"));
            const qint64 heldKobo = held.isInt() ? std::max<qint64>(0, held.toInt()) : 0;
            if (shown && shown->value(QStringLiteral("balanceKobo")) == kit::Value(kobo) &&
                shown->value(QStringLiteral("heldKobo")) == kit::Value(heldKobo))
              return;
            tx.set(path, kit::Map{{"balanceKobo", kobo}, {"heldKobo", heldKobo}, {"updatedAt", utcIsoNow()}});
          });
        });
}

}  // namespace cloud::local::triggers
