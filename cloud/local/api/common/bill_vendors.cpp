/*
 * Holds a fixed catalogue of billers and plans, checks customer numbers against it, and settles
 * payments that were charged earlier. A payment waits as "processing" until settleBill moves it to
 * completed, failed with a refund, or under_review. scheduleBill reaches settleBill after a delay
 * inside this process, and settleDueBills finds payments still waiting in the store and settles or
 * reschedules them. Because settleBill checks the status inside its transaction, several of these
 * routes may reach the same payment and only the first one has an effect.
 */
#include "cloud/local/api/common/bill_vendors.h"

#include <sodium.h>

#include <QPointer>
#include <QRegularExpression>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/rail_switches.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/store/server_transaction.h"
#include "cloud/wallet_status.h"
#include "kit/clock.h"
#include "kit/task.h"

namespace cloud::local::wallet {

namespace {

// Builds the catalogue with amounts in kobo, so 35000 is ₦350. The network loops derive codes from
// the network code: MTN gives the biller "DATA-MTN" and the item "DATA-MTN-1GB". An amount of 0
// marks airtime and prepaid meters, where the customer chooses what to pay.
QList<BillVendor> makeVendors() {
  QList<BillVendor> list;
  const QList<std::pair<QString, QString>> networks{{QStringLiteral("MTN"), QStringLiteral("MTN")},
                                                    {QStringLiteral("AIRTEL"), QStringLiteral("Airtel")},
                                                    {QStringLiteral("GLO"), QStringLiteral("Glo")},
                                                    {QStringLiteral("9MOBILE"), QStringLiteral("9mobile")}};
  for (const auto &[code, name] : networks)
    list.append({QStringLiteral("AIRTIME-") + code, name + QStringLiteral(" Airtime"), QStringLiteral("airtime"),
                 CustomerKind::Phone, {{QStringLiteral("AIR-") + code, name + QStringLiteral(" Airtime"), 0}}});
  for (const auto &[code, name] : networks)
    list.append({QStringLiteral("DATA-") + code, name + QStringLiteral(" Data"), QStringLiteral("data"),
                 CustomerKind::Phone,
                 {{QStringLiteral("DATA-") + code + QStringLiteral("-1GB"), name + QStringLiteral(" 1GB - 1 day"), 35000},
                  {QStringLiteral("DATA-") + code + QStringLiteral("-3GB"), name + QStringLiteral(" 3GB - 7 days"), 100000},
                  // Priced in kobo as the network prices it, not in whole naira.
                  {QStringLiteral("DATA-") + code + QStringLiteral("-10GB"), name + QStringLiteral(" 10GB - 30 days"), 150050}}});
  list.append({QStringLiteral("ELEC-IKEJA"), QStringLiteral("Ikeja Electric"), QStringLiteral("electricity"),
               CustomerKind::Meter, {{QStringLiteral("ELEC-IKEJA-PREPAID"), QStringLiteral("Prepaid meter"), 0}}});
  list.append({QStringLiteral("ELEC-EKO"), QStringLiteral("Eko Electricity"), QStringLiteral("electricity"),
               CustomerKind::Meter, {{QStringLiteral("ELEC-EKO-PREPAID"), QStringLiteral("Prepaid meter"), 0}}});
  list.append({QStringLiteral("TV-DSTV"), QStringLiteral("DStv"), QStringLiteral("tv"), CustomerKind::Smartcard,
               {{QStringLiteral("TV-DSTV-PADI"), QStringLiteral("DStv Padi"), 360000},
                {QStringLiteral("TV-DSTV-YANGA"), QStringLiteral("DStv Yanga"), 510000},
                {QStringLiteral("TV-DSTV-COMPACT"), QStringLiteral("DStv Compact"), 1570000}}});
  list.append({QStringLiteral("TV-GOTV"), QStringLiteral("GOtv"), QStringLiteral("tv"), CustomerKind::Smartcard,
               {{QStringLiteral("TV-GOTV-SMALLIE"), QStringLiteral("GOtv Smallie"), 190000},
                {QStringLiteral("TV-GOTV-MAX"), QStringLiteral("GOtv Max"), 850000}}});
  list.append({QStringLiteral("TV-STARTIMES"), QStringLiteral("StarTimes"), QStringLiteral("tv"), CustomerKind::Smartcard,
               {{QStringLiteral("TV-STARTIMES-BASIC"), QStringLiteral("StarTimes Basic"), 370000}}});
  return list;
}

const QString paymentsCollection = QStringLiteral("billPayments/");

// The id is taken by value because the coroutine outlives the call that started it. The QPointer
// becomes null if the store is destroyed during the wait.
kit::Task<void> settleBillLater(QPointer<Store> store, QString paymentId, qint64 delayMs) {
  auto waiting = kit::delay(std::chrono::milliseconds(delayMs));
  co_await waiting;
  // Checked after the wait, not before it, as the store may have gone in between. The payment then
  // stays "processing" for settleDueBills to find.
  if (store) settleBill(*store, paymentId);
}

}  // namespace

QString BillVendor::labelName() const {
  switch (customer) {
    case CustomerKind::Phone:
      return QStringLiteral("Phone number");
    case CustomerKind::Meter:
      return QStringLiteral("Meter number");
    case CustomerKind::Smartcard:
      return QStringLiteral("Smartcard number");
  }
  // Reached only by a value outside the enum, as each kind returns above.
  return {};
}

const QList<BillVendor> &billVendorList() {
  // Built on the first call and never changed afterwards, which is why billVendorOf can hand out
  // pointers into it.
  static const QList<BillVendor> list = makeVendors();
  return list;
}

const BillVendor *billVendorOf(const QString &billerCode) {
  for (const BillVendor &v : billVendorList())
    if (v.billerCode == billerCode) return &v;
  return nullptr;
}

std::optional<std::pair<BillVendor, BillPlan>> billPlanOf(const QString &itemCode) {
  // Compares the item code with each plan in turn and returns copies of the vendor and the plan,
  // so the caller holds nothing that points into the list.
  for (const BillVendor &v : billVendorList())
    for (const BillPlan &p : v.plans)
      if (p.itemCode == itemCode) return std::pair{v, p};
  return std::nullopt;
}

std::optional<QString> customerShapeProblem(CustomerKind kind, const QString &customerId) {
  // A 0, then 7, 8 or 9, then 0 or 1, then eight more digits. 08031234567 splits into 0, 8, 0 and
  // 31234567, eleven digits in total.
  static const QRegularExpression phone(QStringLiteral("^0[789][01][0-9]{8}$"));
  // Eleven or thirteen digits, so a number of twelve is refused.
  static const QRegularExpression meter(QStringLiteral("^(?:[0-9]{11}|[0-9]{13})$"));
  static const QRegularExpression smartcard(QStringLiteral("^[0-9]{10}$"));
  switch (kind) {
    case CustomerKind::Phone:
      if (!phone.match(customerId).hasMatch()) return QStringLiteral("Enter an 11-digit phone number, like 08031234567.");
      break;
    case CustomerKind::Meter:
      if (!meter.match(customerId).hasMatch()) return QStringLiteral("Enter the 11- or 13-digit meter number.");
      break;
    case CustomerKind::Smartcard:
      if (!smartcard.match(customerId).hasMatch()) return QStringLiteral("Enter the 10-digit smartcard number.");
      break;
  }
  return std::nullopt;
}

bool customerUnknown(const QString &customerId) {
  // Needs at least one zero, so an empty number is not reported as unknown. Eleven zeros pass the
  // meter shape and ten pass the smartcard shape, which is why this is a separate test; a phone
  // number of zeros already fails its shape.
  static const QRegularExpression zeros(QStringLiteral("^0+$"));
  return zeros.match(customerId).hasMatch();
}
bool vendorFailsFor(const QString &customerId) { return customerId.endsWith(QLatin1String("99999")); }
bool customerUnconfirmed(const QString &customerId) { return customerId.endsWith(QLatin1String("11111")); }

// Made from the kind and the last four characters: meter 45012345678 gives "METER HOLDER 5678".
// Any kind other than a meter is called a subscriber.
QString customerNameOf(const BillVendor &vendor, const QString &customerId) {
  const QString kind = vendor.customer == CustomerKind::Meter ? QStringLiteral("METER HOLDER ") : QStringLiteral("SUBSCRIBER ");
  return kind + customerId.right(4);
}

QString newRechargeToken() {
  QString token;
  // randombytes_uniform(10) gives 0 to 9 with equal chance, without the bias of a plain remainder.
  // The token is text because it may start with zeros, which a number would lose.
  for (int i = 0; i < 20; ++i) token += QChar(u'0' + int(randombytes_uniform(10)));
  return token;
}

// Returns at once and leaves the wait to a detached task. The task lives only in memory, so after
// a restart settleDueBills has to pick the payment up.
void scheduleBill(Store *store, const QString &paymentId, qint64 delayMs) {
  kit::detach(settleBillLater(QPointer<Store>(store), paymentId, delayMs), QStringLiteral("wallet.bill"));
}

void settleBill(Store &store, const QString &paymentId) {
  const QString path = paymentsCollection + paymentId;
  // Read once before the transaction, so each test below judges by the same answer.
  const QString told = billSwitch(store);
  runServerTransaction(store, [&](ServerTransaction &tx) {
    const auto payment = tx.get(path);
    // This makes a second settlement harmless. A timer that fires after settleDueBills has already
    // settled the bill finds another status and leaves, so no bill is refunded twice or given a
    // second token.
    if (!payment || payment->value(QStringLiteral("status")).asString() != QLatin1String("processing")) return;
    const QString uid = payment->value(QStringLiteral("uid")).asString();
    const QString customerId = payment->value(QStringLiteral("customerId")).asString();
    const qint64 amount = payment->value(QStringLiteral("amountKobo")).asInt();
    const QString rowPath =
        QStringLiteral("walletTransactions/") + payment->value(QStringLiteral("transactionId")).asString();
    const QString now = kit::isoUtc(kit::Clock::nowUtc());
    // Tested before the failing numbers, so while the switch says "hold" or "lost" even a number
    // ending in 99999 goes to review instead of being refunded. No ledger entry is posted on this
    // path.
    if (told == QLatin1String("hold") || told == QLatin1String("lost")) {
      // The vendor took the order but cannot say whether it landed: the money stays with the vendor
      // until a person refunds it or confirms it.
      const bool lost = told == QLatin1String("lost");
      tx.update(path, kit::Map{{"status", "under_review"},
                               {"needsManualReview", true},
                               {"manualReviewReason", billHeldReason},
                               {"provider", "local_billers"},
                               {"providerReference", newReference(QStringLiteral("VND"))},
                               {"providerMessage", lost ? "No record of this transaction" : "Transaction is being processed"},
                               {"providerRawStatus", lost ? "NOT_FOUND" : "PENDING"},
                               {"flaggedAt", now}});
      tx.update(rowPath, kit::Map{{"status", "under_review"}});
      return;
    }
    // A switch set to "fail" fails the bill for any customer number.
    if (vendorFailsFor(customerId) || told == QLatin1String("fail")) {
      Ledger ledger(tx);
      const QString refund = newReference(QStringLiteral("RFD"));
      // The two legs cancel out, so the entry sums to zero: for 250000 kobo the vendors' account
      // gets -250000 and the wallet +250000. The same reference goes on the entry, the user's
      // record and the payment, so the three can be matched.
      ledger.post(QStringLiteral("bill_refund"), refund, {{systemAccount(billVendors), -amount}, {walletAccount(uid), amount}},
                  kit::Map{{"to", uid}, {"billPaymentId", paymentId}});
      // The refund gets a credit record of its own, and the row of the original payment is only
      // marked refunded. The user's history then shows both movements.
      ledger.record(uid, kit::Map{{"direction", "credit"},
                                  {"type", "bill_refund"},
                                  {"status", cloud::wallet_status::completed},
                                  {"amountKobo", amount},
                                  {"reference", refund},
                                  {"billPaymentId", paymentId},
                                  {"counterpartyName", payment->value(QStringLiteral("billerName"))},
                                  {"description", QStringLiteral("Refund of a bill payment")},
                                  {"createdAt", now},
                                  {"completedAt", now}});
      tx.update(rowPath, kit::Map{{"status", "refunded"}});
      // "failed" ends the app's wait with "not charged", which the refund makes true.
      tx.update(path, kit::Map{{"status", cloud::wallet_status::failed}, {"failureReason", vendorFailed}, {"refundReference", refund},
                               {"refundedAt", now}});
      return;
    }
    // One map goes to both the payment and its wallet row, so the status, the time and any
    // recharge token agree in the two places.
    kit::Map done{{"status", cloud::wallet_status::completed}, {"completedAt", now}};
    if (payment->value(QStringLiteral("category")).asString() == QLatin1String("electricity"))
      done.insert(QStringLiteral("rechargeToken"), newRechargeToken());
    tx.update(path, done);
    tx.update(rowPath, done);
  });
}

void settleDueBills(Store &store) {
  QuerySpec open;
  open.collectionPath = QStringLiteral("billPayments");
  // Payments in under_review do not match, so this sweep leaves them to the person who decides
  // them.
  open.filters.push_back(Filter::where(QStringLiteral("status"), FilterOp::Equal, QStringLiteral("processing")));
  const qint64 now = kit::Clock::nowMs();
  for (const Document &doc : store.query(open, Caller::serverRights())) {
    // A bill whose time has passed is settled now, and a later one waits only for the rest. With
    // settleAfterMs 3000 ahead of now, it is scheduled for 3000 ms.
    const qint64 due = doc.data.value(QStringLiteral("settleAfterMs")).asInt();
    if (due <= now) settleBill(store, doc.id());
    else scheduleBill(&store, doc.id(), due - now);
  }
}

}  // namespace cloud::local::wallet
