#pragma once
// Stand-ins for the bill vendors: four mobile networks (airtime and data), two electricity
// distributors and three TV providers, with their plans. A fixed-price plan is priced here, from its
// item code; the app's amount for it must match to the kobo. A vendor answers a few seconds after the
// wallet was charged; a failed vendor is refunded by a second journal entry.
//
// Designated customer numbers:
//   - all zeros ("00000000000", "0000000000"): the vendor knows no such customer; the check and the
//     purchase are refused before any money moves;
//   - ending in five nines (a phone "09099999999", a meter "45099999999"): the vendor fails after the
//     wallet was charged, and the payment is refunded;
//   - ending in five ones: the vendor cannot confirm the name (an "unverified" answer).

#include <QList>
#include <QString>

#include <optional>

#include "cloud/local/store/store.h"

namespace cloud::local::wallet {

inline const QString billVendors = QStringLiteral("bill_vendors");

enum class CustomerKind { Phone, Meter, Smartcard };

struct BillPlan {
  QString itemCode;
  QString name;
  qint64 amountKobo = 0;  // 0: the customer chooses the amount
};

struct BillVendor {
  QString billerCode;
  QString name;
  QString category;  // "airtime", "data", "electricity", "tv"
  CustomerKind customer = CustomerKind::Phone;
  QList<BillPlan> plans;

  QString labelName() const;
  bool resolvable() const { return customer != CustomerKind::Phone; }
  bool issuesToken() const { return category == QLatin1String("electricity"); }
};

const QList<BillVendor> &billVendorList();
const BillVendor *billVendorOf(const QString &billerCode);
// The vendor and plan of an item code, or none.
std::optional<std::pair<BillVendor, BillPlan>> billPlanOf(const QString &itemCode);

// The smallest and largest amount of a plan without a fixed price.
inline constexpr qint64 minBillKobo = 1000;           // ₦10
inline constexpr qint64 maxBillKobo = 50'000'000;     // ₦500,000

// None when the number has the shape the vendor needs, else the sentence for the user.
std::optional<QString> customerShapeProblem(CustomerKind kind, const QString &customerId);
bool customerUnknown(const QString &customerId);
bool vendorFailsFor(const QString &customerId);
bool customerUnconfirmed(const QString &customerId);
// The name the vendor holds for a customer it knows.
QString customerNameOf(const BillVendor &vendor, const QString &customerId);

inline const QString unknownCustomer = QStringLiteral("We could not find that customer. Check the number and try again.");
inline const QString vendorFailed = QStringLiteral("The biller could not complete this payment. Your money was returned.");

// A 20-digit electricity token.
QString newRechargeToken();

// Settles a bill after `delayMs` in this process (if it still runs then); settles it now; settles every
// processing bill that is due (after the process that accepted it went away).
void scheduleBill(Store *store, const QString &paymentId, qint64 delayMs);
void settleBill(Store &store, const QString &paymentId);
void settleDueBills(Store &store);

}  // namespace cloud::local::wallet
