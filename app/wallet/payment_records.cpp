/*
 * Turns the wallet API's JSON replies into typed records and computes fees from a FeeRule. Most
 * fromMap readers go through integerOf, textOf and flagOf, which put a default in place of a bad
 * value. Fee rules and schedules use strictInteger instead, which throws on a value of the wrong
 * kind, so a malformed price is not mistaken for a free one.
 */
#include "app/wallet/payment_records.h"

#include <cmath>
#include <limits>

#include "kit/errors.h"
#include "kit/json.h"

namespace payment_records {

qint64 integerOf(const kit::Value &value, qint64 def) {
  if (value.isInt()) return value.toInt();
  if (value.isDouble()) {
    const double d = value.toDouble();
    // Converting a double outside the qint64 range is undefined behaviour, so NaN, infinities and
    // anything from 9.2e18 up, just under the 2^63 limit, give the default. Within it 1500.75
    // becomes 1500 and -1.9 becomes -1.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return def;
    return qint64(std::trunc(d));
  }
  return def;
}

QString textOf(const kit::Value &value) {
  if (value.isNull()) return {};
  if (value.isString()) return value.toString();
  // A code or account number sent as a JSON number is still read, as its JSON text.
  if (value.isNumber() || value.isBool()) return kit::json::encodeToString(value);
  return value.asString();
}

// The number 1 and the string "true" are both false here.
bool flagOf(const kit::Value &value) { return value.isBool() && value.toBool(); }

}  // namespace payment_records

using payment_records::flagOf;
using payment_records::integerOf;
using payment_records::textOf;

namespace {

// A strict integer: missing or null is 0, a number is truncated, anything else spoils the reply.
qint64 strictInteger(const kit::Value &value) {
  // An absent fee field means no fee; only a value of another kind, such as the string "150", is
  // an error.
  if (value.isNull()) return 0;
  if (!value.isNumber()) throw kit::FormatError(QStringLiteral("A fee value is not a number."));
  return integerOf(value);
}

}  // namespace

// Negative fields are raised to 0, so a rule never yields a negative fee, and a negative cap reads
// as no cap.
std::optional<FeeRule> FeeRule::fromMap(const kit::Value &value) {
  if (!value.isMap()) return std::nullopt;
  FeeRule rule;
  rule.rateBps = std::max<qint64>(0, strictInteger(value["rateBps"]));
  rule.floorKobo = std::max<qint64>(0, strictInteger(value["floorKobo"]));
  rule.capKobo = std::max<qint64>(0, strictInteger(value["capKobo"]));
  return rule;
}

qint64 FeeRule::feeKoboFor(qint64 amountKobo) const {
  // Nothing is charged on an empty amount, even when the rule has a floor.
  if (amountKobo < 1) return 0;
  // ceil(amount × rate / 10,000) without floating point: exact for every amount a wallet can hold.
  const __int128 product = __int128(amountKobo) * rateBps;
  // Adding 9999 before dividing rounds up. 150000 kobo at 150 basis points is 22500000, giving
  // 2250; 101 kobo is 15150, giving 2 rather than 1. A product of two qint64 values always fits in
  // 128 bits.
  __int128 fee = (product + 9999) / 10000;
  // Clamped while still 128 bits wide, since narrowing first would lose the high bits.
  if (fee > std::numeric_limits<qint64>::max()) fee = std::numeric_limits<qint64>::max();
  qint64 result = qint64(fee);
  // The order matters: the cap is applied last, so a floor of 5000 with a cap of 2000 charges
  // 2000.
  if (result < floorKobo) result = floorKobo;
  if (capKobo > 0 && capKobo < result) result = capKobo;
  return result;
}

WalletFeeSchedule WalletFeeSchedule::fromMap(const kit::Map &map) {
  WalletFeeSchedule schedule;
  schedule.transferFeeKobo = strictInteger(map.value(QStringLiteral("transferFeeKobo")));
  const kit::Value rules = map.value(QStringLiteral("schedule"));
  if (rules.isMap()) {
    // A missing or non-object rule becomes an all-zero one, which charges nothing. A rule with a
    // field of the wrong kind still throws out of the whole schedule.
    schedule.merchantAcceptance = FeeRule::fromMap(rules["merchantAcceptance"]).value_or(FeeRule{});
    schedule.businessSpend = FeeRule::fromMap(rules["businessSpend"]).value_or(FeeRule{});
  }
  const kit::Value bills = map.value(QStringLiteral("billFeesKobo"));
  if (bills.isMap()) {
    const kit::Map fees = bills.toMap();
    // One bad category value fails the entire reply; categories not listed are later read as 0 by
    // billFeeKoboFor.
    for (const auto &entry : fees) schedule.billFeesKobo.insert(entry.key, strictInteger(entry.value));
  }
  return schedule;
}

WalletVirtualAccount WalletVirtualAccount::fromMap(const kit::Map &map) {
  WalletVirtualAccount account;
  account.accountNumber = textOf(map.value(QStringLiteral("accountNumber")));
  account.bankName = textOf(map.value(QStringLiteral("bankName")));
  account.accountName = textOf(map.value(QStringLiteral("accountName")));
  const kit::Value backup = map.value(QStringLiteral("backupAccount"));
  // The nested map wins outright: when it is present the flat keys are not consulted, even for a
  // field it lacks.
  if (backup.isMap()) {
    account.backupAccountNumber = textOf(backup["accountNumber"]);
    account.backupBankName = textOf(backup["bankName"]);
  } else {
    account.backupAccountNumber = textOf(map.value(QStringLiteral("backupAccountNumber")));
    account.backupBankName = textOf(map.value(QStringLiteral("backupBankName")));
  }
  return account;
}

PaymentBank PaymentBank::fromMap(const kit::Map &map) {
  // Filled by position, so the values must follow the field order of the struct. Both are strings,
  // and a swap would still compile.
  return {textOf(map.value(QStringLiteral("name"))), textOf(map.value(QStringLiteral("code")))};
}

PaymentResolvedAccount PaymentResolvedAccount::fromMap(const kit::Map &map) {
  PaymentResolvedAccount account;
  account.accountName = textOf(map.value(QStringLiteral("accountName")));
  account.verificationUnavailable = flagOf(map.value(QStringLiteral("verificationUnavailable")));
  account.verificationMessage = textOf(map.value(QStringLiteral("verificationMessage")));
  return account;
}

// The totals are the server's own figures and are not added up here. A missing sufficient flag
// reads as false.
WithdrawalQuote WithdrawalQuote::fromJson(const kit::Map &map) {
  WithdrawalQuote quote;
  quote.amountKobo = integerOf(map.value(QStringLiteral("amountKobo")));
  quote.providerFeeKobo = integerOf(map.value(QStringLiteral("providerFeeKobo")));
  quote.platformFeeKobo = integerOf(map.value(QStringLiteral("platformFeeKobo")));
  quote.totalFeeKobo = integerOf(map.value(QStringLiteral("totalFeeKobo")));
  quote.totalChargeKobo = integerOf(map.value(QStringLiteral("totalChargeKobo")));
  quote.sufficient = flagOf(map.value(QStringLiteral("sufficient")));
  return quote;
}

BankTransferFunding BankTransferFunding::fromMap(const kit::Map &map) {
  BankTransferFunding funding;
  funding.reference = textOf(map.value(QStringLiteral("reference")));
  funding.amountKobo = integerOf(map.value(QStringLiteral("amountKobo")));
  const kit::Value payable = map.value(QStringLiteral("payableKobo"));
  // Depends on amountKobo having been read above: without a numeric payableKobo, an amount of
  // 500000 is also what has to be paid.
  funding.payableKobo = payable.isNumber() ? integerOf(payable) : funding.amountKobo;
  funding.feeKobo = integerOf(map.value(QStringLiteral("feeKobo")));
  funding.accountNumber = textOf(map.value(QStringLiteral("accountNumber")));
  funding.bankName = textOf(map.value(QStringLiteral("bankName")));
  funding.accountName = textOf(map.value(QStringLiteral("accountName")));
  QString expiry = textOf(map.value(QStringLiteral("expiresAt"))).trimmed();
  const qsizetype blank = expiry.indexOf(QLatin1Char(' '));
  // Brings "2026-01-05 14:30:00" to the ISO form with a T. Trimming came first, so a leading blank
  // is not the one replaced.
  if (blank >= 0) expiry[blank] = QLatin1Char('T');
  if (!expiry.isEmpty()) {
    const QDateTime at = QDateTime::fromString(expiry, Qt::ISODateWithMs);
    // An unreadable time leaves expiresAt unset and does not fail the reply.
    if (at.isValid()) funding.expiresAt = at;
  }
  const kit::Value credited = map.value(QStringLiteral("creditedTo"));
  // Null or missing keeps the "personal" default; an empty string would replace it.
  if (!credited.isNull()) funding.creditedTo = textOf(credited);
  return funding;
}

BillBiller BillBiller::fromMap(const kit::Map &map) {
  // Positional as well: billerCode first, then name.
  return {textOf(map.value(QStringLiteral("billerCode"))), textOf(map.value(QStringLiteral("name")))};
}

BillItem BillItem::fromMap(const kit::Map &map) {
  BillItem item;
  item.itemCode = textOf(map.value(QStringLiteral("itemCode")));
  item.name = textOf(map.value(QStringLiteral("name")));
  item.amountKobo = integerOf(map.value(QStringLiteral("amountKobo")));
  const QString label = textOf(map.value(QStringLiteral("labelName")));
  // A blank label keeps the default "Customer ID", so the field is not left without a name.
  if (!label.trimmed().isEmpty()) item.labelName = label;
  item.isResolvable = flagOf(map.value(QStringLiteral("isResolvable")));
  return item;
}

BillCustomerValidation BillCustomerValidation::fromMap(const kit::Map &map) {
  BillCustomerValidation validation;
  validation.customerName = textOf(map.value(QStringLiteral("customerName")));
  validation.unverified = flagOf(map.value(QStringLiteral("unverified")));
  return validation;
}
