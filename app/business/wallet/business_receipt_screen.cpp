/*
 * Opens the receipt for one entry of a business's books. The constructor shows a progress ring and
 * starts load(), which reads the entry, checks that it belongs to this business and is money in,
 * then fetches the business identity. It ends in showProblem() or showReceipt(), and both clear
 * the column before drawing and set `loaded`. The merchant fee travels beside the receipt data and
 * not inside it, so that it stays off the customer's copy.
 */
#include "app/business/wallet/business_receipt_screen.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/common/app_cloud.h"
#include "app/common/business_card.h"
#include "app/common/page_header.h"
#include "app/shell/navigation/destinations.h"
#include "app/wallet/receipt_share_sheet.h"
#include "cloud/firestore/firestore.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// Registered during static initialisation; the page's three strings are passed on in the order the
// constructor takes them.
[[maybe_unused]] const bool businessReceiptDestination = Destinations::add<destination::BusinessReceiptPage>(
    destination::businessReceipt, [](const destination::BusinessReceiptPage &p) {
      return new BusinessReceiptScreen(p.businessId, p.entryId, p.fallbackName);
    });

}  // namespace

// The parameters have the same names as the members and are moved from in the initialiser list.
// Inside this body the bare names mean the emptied parameters, so code that needs the ids belongs
// in load() or must use this->.
BusinessReceiptScreen::BusinessReceiptScreen(QString businessId, QString entryId, QString fallbackName, QWidget *parent)
    : QWidget(parent), businessId(std::move(businessId)), entryId(std::move(entryId)), fallbackName(std::move(fallbackName)) {
  setObjectName(u"BusinessReceiptScreen"_s);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new PageHeader(u"Issue receipt"_s, this));
  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  body = new QWidget(scroll);
  column = new QVBoxLayout(body);
  column->setContentsMargins(20, 16, 20, 24);
  column->setSpacing(8);
  auto *ring = new kit::ProgressRing(body);
  ring->setDiameter(28);
  column->addWidget(ring, 0, Qt::AlignHCenter);
  column->addStretch(1);
  scroll->setWidget(body);
  layout->addWidget(scroll, 1);
  // Comes last because load() replaces the contents of `column` and parents its labels to `body`,
  // so both must exist by then.
  kit::detach(load(), u"BusinessReceiptScreen.load"_s);
}

// merchantFeeKobo is deliberately absent from the copy: whatever is set here can reach the receipt
// the customer gets.
ReceiptLedgerEntry BusinessReceiptScreen::receiptEntryOf(const BusinessLedgerEntry &entry) {
  ReceiptLedgerEntry r;
  r.id = entry.id;
  r.isInflow = entry.isInflow;
  r.amountKobo = entry.amountKobo;
  r.description = entry.description;
  r.counterparty = entry.counterparty;
  r.reference = entry.reference;
  r.narration = entry.narration;
  r.createdAt = entry.createdAt;
  r.source = entry.source;
  r.paidBy = entry.paidBy;
  // The values are matched by position, so their order must follow the fields of the receipt's
  // line type.
  for (const SaleLine &l : entry.lines) r.lines.append({l.name, l.quantity, l.unitKobo, l.lineKobo});
  return r;
}

// isVisibleTo(body) asks whether a label would show if `body` were shown, so the result does not
// depend on the window being open. The search is recursive and includes labels inside the share
// sheet.
QStringList BusinessReceiptScreen::shownTexts() const {
  QStringList out;
  for (QLabel *l : body->findChildren<QLabel *>())
    if (l->isVisibleTo(body) && !l->text().isEmpty()) out << l->text();
  return out;
}

kit::Task<void> BusinessReceiptScreen::load() {
  // The page may be closed during a wait. Up to the check after the catch, the code following the
  // read uses only locals, so one check serves both the successful and the failed read.
  QPointer<BusinessReceiptScreen> alive(this);
  cloud::Firestore *db = AppCloud::firestore();
  std::optional<BusinessLedgerEntry> entry;
  // A slash in the id would add segments to the path and point somewhere other than a document of
  // businessTransactions, so such an id is treated as not found without a read.
  if (db && !entryId.isEmpty() && !entryId.contains(u'/')) {
    try {
      auto reading = db->doc(u"businessTransactions/"_s + entryId).get();
      const cloud::DocumentSnapshot doc = co_await reading;
      if (doc.exists()) entry = BusinessLedgerEntry::fromMap(doc.id(), doc.data());
    } catch (...) {
      // Read as missing: the member may not read the books, or the connection failed.
    }
  }
  if (!alive) co_return;
  // An entry that names another business gets the same words as a missing one. An entry with no
  // business id is accepted.
  if (!entry || (!entry->businessId.isEmpty() && entry->businessId != businessId)) {
    showProblem(u"Could not open the receipt."_s);
    co_return;
  }
  if (!entry->isInflow) {
    showProblem(u"Only money received has a receipt."_s);
    co_return;
  }
  auto identifying = loadBusinessIdentity(businessId, fallbackName);
  const BusinessIdentity identity = co_await identifying;
  if (!alive) co_return;
  showReceipt(businessReceiptOf(receiptEntryOf(*entry), identity), entry->merchantFeeKobo);
}

void BusinessReceiptScreen::showProblem(const QString &words) {
  // Deleting a layout item does not delete its widget, so both are deleted. For a stretch or
  // spacing, widget() is null and that delete does nothing.
  while (QLayoutItem *item = column->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  column->addWidget(businessText(words, 15, false, body));
  column->addStretch(1);
  loaded = true;
}

void BusinessReceiptScreen::showReceipt(const BusinessReceiptData &data, qint64 merchantFeeKobo) {
  while (QLayoutItem *item = column->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  column->addWidget(businessText(data.businessName, 18, true, body));
  auto *amount = businessText(data.amount(), 28, true, body);
  amount->setObjectName(u"receiptAmount"_s);
  column->addWidget(amount);
  for (const BusinessReceiptRow &row : data.rows()) column->addWidget(businessText(row.label + u": "_s + row.value, 13, false, body));
  for (const BusinessReceiptItemRow &item : data.itemRows())
    column->addWidget(businessText(item.name + u" · "_s + item.quantityAndPrice + u" · "_s + item.line, 13, false, body));
  // For the business only: the customer's receipt shows what they paid.
  if (merchantFeeKobo > 0) {
    // With 500000 kobo paid and a fee of 7500, the line gives the fee as ₦75 and the amount
    // received as 492500 kobo, which is ₦4,925. A fee of 0 draws no line.
    QLabel *fee = businessText(u"Talvik's fee "_s + businessMoney(merchantFeeKobo) + u" · you received "_s +
                                   businessMoney(data.amountKobo - merchantFeeKobo) + u" (not on the customer's receipt)"_s,
                               12, false, body);
    fee->setObjectName(u"receiptMerchantFee"_s);
    column->addWidget(fee);
  }
  column->addSpacing(8);
  // The lambda keeps its own copy of `data`, since the PDF is built when a format is asked for,
  // after this method's reference may have ended.
  column->addWidget(new ReceiptShareSheet([data](ReceiptPageFormat format) { return buildBusinessReceiptPdf(data, format); },
                                          data.fileName(), data.summary(), body));
  column->addStretch(1);
  loaded = true;
}
