/*
 * Moves platform money from one of two pools to a payout source in the ledger, on a staff request.
 * The request is checked field by field first, then one transaction looks for an earlier reply,
 * checks the balance, posts the movement and writes the withdrawal, its audit record and the reply
 * to keep. That order matters: the earlier reply must be looked for before the balance is judged.
 */
#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/account_status.h"
#include "cloud/local/api/common/admin_access.h"
#include "cloud/local/api/common/provider_accounts.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/store/server_transaction.h"
#include "cloud/wallet_status.h"

namespace cloud::local {

namespace admin_pool_routes {

using namespace wallet;

// The platform's own money that staff may send to a bank: the pool's id as the console names it and
// its ledger account.
QString ledgerAccountOf(const QString &accountId) {
  // Only these two ids are known; anything else gives an empty name, which poolWithdrawal refuses,
  // so a request cannot name a ledger account directly.
  if (accountId == QLatin1String("kesuPool")) return QStringLiteral("kesu_pool");
  if (accountId == QLatin1String("payoutFeeRevenue")) return fees;
  return {};
}

Response poolWithdrawal(Store &store, const Request &r) {
  const QString accountId = bodyText(r, "accountId").trimmed();
  const QString pool = ledgerAccountOf(accountId);
  if (pool.isEmpty()) return refusal(400, QStringLiteral("Choose a pool to withdraw from."));
  const auto amount = koboOfNaira(r.json["amount"]);
  // Amounts are in kobo, 100 to the naira: NGN 100 is 10000 and passes, NGN 99.99 is 9999 and is
  // refused.
  if (!amount || *amount < 10000) return refusal(400, QStringLiteral("Enter a valid amount (minimum NGN 100)."), QStringLiteral("INVALID_AMOUNT"));
  const QString bankCode = bodyText(r, "bankCode").trimmed();
  // The name comes from the bank code, not from the request, so the stored name and code agree.
  const QString bankName = bankNameOf(bankCode);
  if (bankName.isEmpty()) return refusal(400, QStringLiteral("Choose a bank from the list."));
  const QString number = bodyText(r, "accountNumber").trimmed();
  if (!isAccountNumber(number)) return refusal(400, QStringLiteral("Enter a valid 10-digit account number."));
  // The fields that define the withdrawal go in with the key; a new field that changes where or
  // how much money goes belongs in this map too.
  const Idempotency idempotency(r.uid, bodyText(r, "idempotencyKey"), QStringLiteral("pool-withdraw"),
                                kit::Map{{"accountId", accountId}, {"amountKobo", *amount}, {"bankCode", bankCode},
                                         {"accountNumber", number}});
  if (!idempotency.usable()) return refusal(400, QStringLiteral("This withdrawal needs an idempotency key."));

  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    // Comes before the balance check: a retry of a withdrawal that emptied the pool gets its first
    // reply, not a 402.
    if (auto earlier = idempotency.earlier(tx)) return *earlier;
    // Read inside the movement, unlike the blind increments elsewhere: a pool never pays out more than
    // it holds, and a second withdrawal racing this one reruns on the new balance.
    const qint64 held = tx.get(QStringLiteral("ledgerAccounts/") + pool).value_or(kit::Map{}).value(QStringLiteral("balanceKobo")).asInt();
    // A missing ledger account counts as 0. With 15000 held, a request for 20000 is refused and
    // one for exactly 15000 passes. A negative balance is shown as zero.
    if (held < *amount)
      return refusal(402, QStringLiteral("The pool holds only %1.").arg(nairaText(std::max<qint64>(0, held))),
                     QStringLiteral("INSUFFICIENT_BALANCE"));
    Ledger ledger(tx);
    const QString at = admin::decisionTime();
    const QString reference = newReference(QStringLiteral("PWD"));
    const QString id = randomId();
    // The two entries cancel out: for 20000 kobo the pool gets -20000 and the payout source
    // +20000.
    ledger.post(QStringLiteral("pool_withdrawal"), reference,
                {{systemAccount(pool), -*amount}, {systemAccount(providers::payoutSource(providers::payoutProvider(store))), *amount}},
                kit::Map{{"requestedBy", r.uid}, {"poolWithdrawalId", id}});
    tx.set(QStringLiteral("poolWithdrawals/") + id,
           kit::Map{{"accountId", accountId}, {"amountKobo", *amount}, {"bankCode", bankCode}, {"bankName", bankName},
                    {"accountNumber", number}, {"reference", reference}, {"requestedBy", r.uid},
                    {"status", cloud::wallet_status::completed}, {"createdAt", at}});
    // The audit record carries only these digits, such as 6789 of 0123456789; the full number
    // stays in the withdrawal document.
    const QString lastFour = number.right(4);
    admin::recordDecision(tx, r.uid,
                          admin::Decision{QStringLiteral("pool_withdrawal"), QStringLiteral("pool"), accountId,
                                          QStringLiteral("%1 to %2 ****%3").arg(nairaText(*amount), bankName, lastFour),
                                          kit::Map{{"pool", accountId}, {"amountKobo", *amount}, {"bankCode", bankCode},
                                                   {"bankName", bankName}, {"accountLastFour", lastFour},
                                                   {"reference", reference}, {"withdrawalId", id}}},
                          at);
    const kit::Map reply{{"status", true}, {"reference", reference}, {"withdrawalId", id}};
    // Kept in the same transaction as the movement, so neither can commit without the other.
    idempotency.keep(tx, reply);
    return Response::ofJson(reply);
  });
}

}  // namespace admin_pool_routes

void registerAdminPoolRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;
  router.add("POST", QStringLiteral("/api/admin/pool/withdraw/request"), Access::Staff,
             [store](const Request &r) { return admin_pool_routes::poolWithdrawal(*store, r); });
}

}  // namespace cloud::local
