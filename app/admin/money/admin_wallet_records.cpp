/*
 * Turns stored documents and server replies, both held as loose maps, into typed records. Every
 * reader starts from a record with its defaults, fills it key by key and returns it by value, with
 * no state shared between calls. Bill reviews and deposit rows are built one at a time by the
 * reader of the whole reply, so an error in one row ends the parse of that reply. Nothing is
 * checked across fields: sums and balances are taken as they come.
 */
#include "app/admin/money/admin_wallet_records.h"

#include "app/admin/admin_records.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;
using admin_records::flag;
using admin_records::text;
using admin_records::whole;

AdminWalletFundingRecord AdminWalletFundingRecord::fromDoc(const QString &id, const kit::Map &d) {
  AdminWalletFundingRecord r;
  r.uid = text(d, u"uid"_s);
  r.email = text(d, u"email"_s);
  r.amountKobo = whole(d, u"amountKobo"_s);
  r.reference = text(d, u"reference"_s, id);
  // The cloud keeps a funding's progress as `state` ("success" once credited); older records say `status`.
  r.status = text(d, u"status"_s, text(d, u"state"_s, u"pending"_s));
  r.paystackStatus = text(d, u"paystackStatus"_s);
  r.createdAt = text(d, u"createdAt"_s);
  // The credit time serves when no completion time is stored: {creditedAt: "T1"} gives completedAt
  // "T1". With both present, completedAt wins.
  r.completedAt = text(d, u"completedAt"_s, text(d, u"creditedAt"_s));
  r.failedAt = text(d, u"failedAt"_s);
  return r;
}

// The id parameter is unnamed because the record keeps no document id, and a missing reference is
// not filled from it as a funding's is.
AdminWalletLedgerRecord AdminWalletLedgerRecord::fromDoc(const QString &, const kit::Map &d) {
  AdminWalletLedgerRecord r;
  r.uid = text(d, u"uid"_s);
  r.type = text(d, u"type"_s);
  r.direction = text(d, u"direction"_s);
  r.amountKobo = whole(d, u"amountKobo"_s);
  r.balanceAfterKobo = whole(d, u"balanceAfterKobo"_s);
  r.reference = text(d, u"reference"_s);
  r.status = text(d, u"status"_s, u"pending"_s);
  r.counterpartyUid = text(d, u"counterpartyUid"_s);
  r.withdrawalId = text(d, u"withdrawalId"_s);
  r.fundingId = text(d, u"fundingId"_s);
  r.createdAt = text(d, u"createdAt"_s);
  r.completedAt = text(d, u"completedAt"_s);
  r.failedAt = text(d, u"failedAt"_s);
  return r;
}

AdminWalletWithdrawalRecord AdminWalletWithdrawalRecord::fromDoc(const QString &id, const kit::Map &d) {
  AdminWalletWithdrawalRecord r;
  // Comes from the document's id, not from a field. resolveWithdrawal sends it to the service and
  // uses it as the key of the card's busy state, so it must stay the real document id.
  r.id = id;
  r.uid = text(d, u"uid"_s);
  r.amountKobo = whole(d, u"amountKobo"_s);
  r.accountNumberLast4 = text(d, u"accountNumberLast4"_s);
  r.bankCode = text(d, u"bankCode"_s);
  r.accountName = text(d, u"accountName"_s);
  r.reference = text(d, u"reference"_s);
  // The default matters to the later decision: refundHeldByProvider compares this name, so a
  // document that names no provider counts as Paystack and its refund choice stays open.
  r.provider = text(d, u"provider"_s, u"paystack"_s);
  r.status = text(d, u"status"_s, u"pending"_s);
  r.providerStatus = text(d, u"providerStatus"_s);
  r.payoutId = text(d, u"payoutId"_s);
  r.paystackStatus = text(d, u"paystackStatus"_s);
  r.recipientCode = text(d, u"recipientCode"_s);
  r.transferCode = text(d, u"transferCode"_s);
  r.otpRequestedAt = text(d, u"otpRequestedAt"_s);
  r.otpRequestStatus = text(d, u"otpRequestStatus"_s);
  r.otpRequestMessage = text(d, u"otpRequestMessage"_s);
  r.createdAt = text(d, u"createdAt"_s);
  r.submittedAt = text(d, u"submittedAt"_s);
  r.completedAt = text(d, u"completedAt"_s);
  r.failedAt = text(d, u"failedAt"_s);
  r.needsManualReview = flag(d, u"needsManualReview"_s);
  r.manualReviewReason = text(d, u"manualReviewReason"_s);
  return r;
}

AdminPaystackWebhookEventRecord AdminPaystackWebhookEventRecord::fromDoc(const QString &, const kit::Map &d) {
  AdminPaystackWebhookEventRecord r;
  r.eventName = text(d, u"eventName"_s);
  r.reference = text(d, u"reference"_s);
  r.status = text(d, u"status"_s);
  r.httpStatus = whole(d, u"httpStatus"_s);
  r.paystackStatus = text(d, u"paystackStatus"_s);
  r.message = text(d, u"message"_s);
  r.attempts = whole(d, u"attempts"_s);
  r.firstSeenAt = text(d, u"firstSeenAt"_s);
  r.lastSeenAt = text(d, u"lastSeenAt"_s);
  r.amountKobo = whole(d, u"amountKobo"_s);
  r.channel = text(d, u"channel"_s);
  r.transferCode = text(d, u"transferCode"_s);
  return r;
}

AdminSeerbitWebhookEventRecord AdminSeerbitWebhookEventRecord::fromDoc(const QString &, const kit::Map &d) {
  AdminSeerbitWebhookEventRecord r;
  const kit::Value &refs = d.value(u"candidateReferences"_s);
  // Null leaves the list empty, while any other value that is not a list throws, which drops the
  // whole record instead of showing the event without its references.
  if (!refs.isNull()) {
    if (!refs.isList()) throw kit::FormatError(u"candidateReferences is not a list"_s);
    // Wrapping the element in a one-entry map lets text() convert list items by the same rule as
    // fields. Order and duplicates are kept: "A", "B", "A" gives three entries.
    for (const kit::Value &v : refs.toList()) r.candidateReferences << text(kit::Map{{"v", v}}, u"v"_s);
  }
  r.matchedType = text(d, u"matchedType"_s, u"unmatched"_s);
  r.matchedId = text(d, u"matchedId"_s);
  r.receivedAt = text(d, u"receivedAt"_s);
  const kit::Value &raw = d.value(u"rawBody"_s);
  // Null keeps the empty map, a map is taken over whole with its nested values unread, and
  // anything else throws.
  if (!raw.isNull()) {
    if (!raw.isMap()) throw kit::FormatError(u"rawBody is not a map"_s);
    r.rawBody = raw.toMap();
  }
  return r;
}

// A biller of " Power " gives "Power", and one made of spaces gives the category, which is
// returned untrimmed and can itself be blank.
QString AdminBillReview::label() const {
  const QString biller = billerName.trimmed();
  return biller.isEmpty() ? category : biller;
}

// Matches the words anywhere and in any letter case: "No Record found" gives true, an empty
// message gives false.
bool AdminBillReview::providerNeverReceived() const { return providerMessage.toLower().contains(u"no record"_s); }

AdminBillReview AdminBillReview::fromMap(const kit::Map &m) {
  AdminBillReview r;
  // Read from the map itself, because bills arrive as items of a reply and not as documents.
  // resolveBill sends this id back to the service.
  r.id = text(m, u"id"_s);
  r.uid = text(m, u"uid"_s);
  r.ownerName = text(m, u"ownerName"_s);
  r.ownerEmail = text(m, u"ownerEmail"_s);
  r.category = text(m, u"category"_s);
  r.billerName = text(m, u"billerName"_s);
  r.customerId = text(m, u"customerId"_s);
  r.amountKobo = whole(m, u"amountKobo"_s);
  // Kept apart from amountKobo: this is the figure that the resolve dialog and the refund message
  // show.
  r.totalChargeKobo = whole(m, u"totalChargeKobo"_s);
  r.provider = text(m, u"provider"_s);
  r.reference = text(m, u"reference"_s);
  r.providerReference = text(m, u"providerReference"_s);
  r.providerMessage = text(m, u"providerMessage"_s);
  r.providerRawStatus = text(m, u"providerRawStatus"_s);
  r.manualReviewReason = text(m, u"manualReviewReason"_s);
  r.createdAt = text(m, u"createdAt"_s);
  r.flaggedAt = text(m, u"flaggedAt"_s);
  return r;
}

AdminBillReviewQueue AdminBillReviewQueue::fromReply(const kit::Map &reply) {
  const kit::Map data = admin_records::mapOf(reply, u"data"_s);
  AdminBillReviewQueue q;
  for (const kit::Map &item : admin_records::maps(data, u"items"_s)) q.items << AdminBillReview::fromMap(item);
  // Taken from the reply, not added up from the items, so the two can differ.
  q.heldKobo = whole(data, u"heldKobo"_s);
  return q;
}

// The keys with two words are in snake case here, unlike the camel case of the other readers. A
// mistyped key would read as zero rather than fail.
AdminDepositRow AdminDepositRow::fromMap(const kit::Map &m) {
  AdminDepositRow r;
  r.period = text(m, u"period"_s);
  r.virtualAccount = whole(m, u"virtual_account"_s);
  r.card = whole(m, u"card"_s);
  r.checkoutOther = whole(m, u"checkout_other"_s);
  r.unclassified = whole(m, u"unclassified"_s);
  r.flutterwave = whole(m, u"flutterwave"_s);
  r.seerbit = whole(m, u"seerbit"_s);
  r.paystack = whole(m, u"paystack"_s);
  r.unknownProcessor = whole(m, u"unknown_processor"_s);
  // Read as sent, not computed from the amounts above: {card: 500, total: 700} keeps 700.
  r.total = whole(m, u"total"_s);
  r.count = whole(m, u"count"_s);
  return r;
}

// Reads its keys from the top of the reply, where the bill queue looks under `data`.
AdminDepositTotals AdminDepositTotals::fromMap(const kit::Map &reply) {
  AdminDepositTotals t;
  t.totals = AdminDepositRow::fromMap(admin_records::mapOf(reply, u"totals"_s));
  for (const kit::Map &m : admin_records::maps(reply, u"daily"_s)) t.daily << AdminDepositRow::fromMap(m);
  for (const kit::Map &m : admin_records::maps(reply, u"weekly"_s)) t.weekly << AdminDepositRow::fromMap(m);
  for (const kit::Map &m : admin_records::maps(reply, u"monthly"_s)) t.monthly << AdminDepositRow::fromMap(m);
  t.windowDays = whole(reply, u"windowDays"_s);
  t.recordsScanned = whole(reply, u"recordsScanned"_s);
  t.recordsSkipped = whole(reply, u"recordsSkipped"_s);
  return t;
}
