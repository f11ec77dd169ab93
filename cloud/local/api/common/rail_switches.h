#pragma once
// What the tester tells the payout rail and the bill vendors on their simulator pages, as the checkout
// page's test cards decide a card: the next withdrawals paid out, refused or left uncertain (held for a
// person to decide), the next bills delivered, refused or held. Kept in the cloud (testRailSwitches),
// so every process that settles sees the same switch.

#include <QString>

#include "cloud/local/api/api_context.h"
#include "cloud/local/store/store.h"

namespace cloud::local {
class Router;
}

namespace cloud::local::wallet {

// "pay" (the default), "uncertain", "fail".
QString payoutSwitch(Store &store);
// "deliver" (the default), "hold" (the vendor says it is still processing), "lost" (the vendor has no
// record of it), "fail".
QString billSwitch(Store &store);

// Why a held payment waits, as the console shows it.
inline const QString payoutUncertainReason =
    QStringLiteral("The payout provider did not confirm whether this transfer went out.");
inline const QString billHeldReason = QStringLiteral("The biller did not confirm whether this payment landed.");

//   GET  /rails/payouts            the payout simulator: its switch and the withdrawals under way
//   POST /rails/payouts/switch     next=pay|uncertain|fail
//   GET  /rails/bills              the bill vendors' simulator
//   POST /rails/bills/switch       next=deliver|hold|lost|fail
void registerRailSwitchPages(Router &router, ApiContext &context);

}  // namespace cloud::local::wallet
