/*
 * Collects a customer and item lines, shows running totals, saves the document and then makes its
 * PDF. Each edit in a line runs recompute, which reads the fields again and sets the totals and
 * the main button. That button runs saveAndExport: save keeps the created document in saved and
 * locks the form, then exportPdf builds the file, uploads or shares it and closes the screen with
 * the document's card. While busy is set a second run is refused, and once saved is filled a later
 * press goes straight to the PDF.
 */
#include "app/business/documents/invoice_creator_screen.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/business/documents/business_documents_service.h"
#include "app/business/documents/invoice_pdf.h"
#include "app/business/documents/kesu_business_invoice_service.h"
#include "app/common/business_card.h"
#include "app/common/errors/error_handler.h"
#include "app/common/files/generated_files.h"
#include "app/common/page_header.h"
#include "app/common/talvik_icons.h"
#include "app/shell/navigation/destinations.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

const QString invoicePdfFailed = u"Saved, but the PDF could not be created. Open it from your invoices to try again."_s;

QLabel *invoiceCreatorValue(QWidget *parent, int px, bool bold) {
  QLabel *label = businessText(QString(), px, bold, parent);
  QFont f = label->font();
  f.setStyleHint(QFont::Monospace, QFont::PreferDefault);
  label->setFont(f);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

}  // namespace

// Unreadable text falls back to a default, so totals can be shown while the user is still typing.
// Quantity 3 stays 3, while an empty field or 2.5 becomes 1. Price 1,250.50 loses its comma and
// becomes 125050 kobo; an empty price counts as 0.
InvoiceLineItem InvoiceCreatorScreen::lineItemOf(const QString &item, const QString &quantity, const QString &price) {
  InvoiceLineItem line;
  line.description = item;
  bool wholeOk = false;
  const qint64 count = quantity.trimmed().toLongLong(&wholeOk);
  line.quantity = wholeOk ? count : 1;
  bool priceOk = false;
  const double naira = QString(price).remove(u',').trimmed().toDouble(&priceOk);
  line.unitPriceKobo = priceOk && std::isfinite(naira) ? qint64(std::llround(naira * 100)) : 0;
  return line;
}

QString InvoiceCreatorScreen::money(qint64 kobo) {
  const qint64 whole = std::llabs(kobo) / 100;
  QString digits = QString::number(whole);
  // Commas go in from the right so that one insertion doesn't shift the next position: for
  // 123456789 kobo, 1234567 becomes 1234,567 and then 1,234,567. Stopping above 0 keeps a
  // three-digit number free of a leading comma.
  for (int i = int(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, u',');
  // The sign is written apart from the digits and the kobo are padded to two places: -250 gives
  // -₦2.50 and 5 gives ₦0.05.
  return (kobo < 0 ? u"-₦"_s : u"₦"_s) + digits + u'.' + QString::number(std::llabs(kobo) % 100).rightJustified(2, u'0');
}

InvoiceCreatorScreen::InvoiceCreatorScreen(InvoiceCreatorOptions opts, PdfUpload uploader, QWidget *parent)
    : QWidget(parent), options(std::move(opts)), upload(std::move(uploader)) {
  setObjectName(u"InvoiceCreatorScreen"_s);
  // A caller may pass its own upload function; this is the one used otherwise. It is separate from
  // options.upload, the flag that decides whether exportPdf uploads at all.
  if (!upload)
    upload = [](QByteArray bytes, QString documentId, QString businessId) {
      return BusinessDocumentsService().uploadPdf(std::move(bytes), std::move(documentId), std::move(businessId));
    };
  const QString label = businessDocumentKindLabel(options.kind);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto *header = new PageHeader(u"New "_s + label.toLower(), this);
  header->setObjectName(u"invoiceCreatorHeader"_s);
  outer->addWidget(header);
  const BusinessColumn page = businessScrollColumn(this, 10);
  outer->addWidget(page.scroll, 1);
  QWidget *holder = page.holder;
  QVBoxLayout *column = page.column;

  column->addWidget(businessText(u"Customer name"_s, 13, true, holder));
  customer = new QLineEdit(holder);
  customer->setObjectName(u"invoiceCustomer"_s);
  customer->setPlaceholderText(u"Kemi Daro"_s);
  customer->setAccessibleName(u"Customer name"_s);
  column->addWidget(customer);

  column->addWidget(businessText(u"Items"_s, 15, true, holder, u"invoiceItemsHeading"_s));
  rowsColumn = new QVBoxLayout;
  rowsColumn->setSpacing(8);
  column->addLayout(rowsColumn);
  addButton = new QPushButton(u"Add item"_s, holder);
  addButton->setObjectName(u"invoiceAddItem"_s);
  addButton->setIcon(TalvikIcons::icon(u"add"_s, kit::theme().colors.onPrimary, false, 18));
  connect(addButton, &QPushButton::clicked, this, [this] { addRow(); });
  column->addWidget(addButton, 0, Qt::AlignLeft);

  vat = new QCheckBox(u"Add VAT (7.5%)"_s, holder);
  vat->setObjectName(u"invoiceVat"_s);
  connect(vat, &QCheckBox::toggled, this, [this](bool on) {
    // The rate is held in tenths of a percent, so 75 means 7.5% without a fraction.
    taxTenthPercent = on ? 75 : 0;
    recompute();
  });
  column->addWidget(vat);

  auto *totals = new QWidget(holder);
  auto *t = new QVBoxLayout(totals);
  t->setContentsMargins(0, 0, 0, 0);
  // value refers to a label member, so each call stores the new label where recompute later writes
  // the amount. The returned row lets the VAT line be hidden as a whole.
  const auto totalRow = [&](const QString &name, QLabel *&value, int px, bool bold) {
    auto *row = new QWidget(totals);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->addWidget(businessText(name, px, bold, row), 1);
    value = invoiceCreatorValue(row, px, bold);
    line->addWidget(value);
    t->addWidget(row);
    return row;
  };
  totalRow(u"Subtotal"_s, subtotalValue, 14, false);
  subtotalValue->setObjectName(u"invoiceSubtotal"_s);
  vatRow = totalRow(u"VAT (7.5%)"_s, vatValue, 14, false);
  vatValue->setObjectName(u"invoiceVatAmount"_s);
  auto *divider = new QFrame(totals);
  divider->setFrameShape(QFrame::HLine);
  t->addWidget(divider);
  totalRow(u"Total"_s, totalValue, 18, true);
  totalValue->setObjectName(u"invoiceTotal"_s);
  column->addWidget(new BusinessCard(totals, 16, false, holder));

  auto *note = new QWidget(holder);
  auto *n = new QHBoxLayout(note);
  n->setContentsMargins(0, 0, 0, 0);
  auto *qrMark = new QLabel(note);
  qrMark->setPixmap(TalvikIcons::icon(u"qr_code_2"_s, kit::theme().colors.primary, false, 20).pixmap(20, 20));
  n->addWidget(qrMark);
  n->addWidget(businessText(u"Your account number and a payment QR are added to the PDF automatically."_s, 12, false, note), 1);
  column->addWidget(note);
  column->addStretch();

  auto *bar = new QWidget(this);
  auto *b = new QHBoxLayout(bar);
  b->setContentsMargins(16, 8, 16, 12);
  ring = new kit::ProgressRing(bar);
  ring->setDiameter(18);
  ring->hide();
  mainButton = new QPushButton(bar);
  mainButton->setObjectName(u"invoiceSaveSend"_s);
  mainButton->setMinimumHeight(48);
  connect(mainButton, &QPushButton::clicked, this, [this] { kit::detach(saveAndExport(), u"InvoiceCreatorScreen._saveAndExport"_s); });
  b->addWidget(ring);
  b->addWidget(mainButton, 1);
  outer->addWidget(bar);

  // Both calls reach recompute, which writes to the totals, the VAT row and the main button, so
  // they must come after those are built. The second also gives the button its text and icon.
  addRow();
  setWorking(false);
}

void InvoiceCreatorScreen::addRow() {
  QWidget *parent = rowsColumn->parentWidget();
  Row row;
  row.holder = new QWidget(parent);
  row.holder->setObjectName(u"invoiceLineRow"_s);
  auto *line = new QHBoxLayout(row.holder);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(6);
  const auto field = [&](const QString &name, const QString &label, int stretch) {
    auto *edit = new QLineEdit(row.holder);
    edit->setObjectName(name);
    edit->setPlaceholderText(label);
    edit->setAccessibleName(label);
    connect(edit, &QLineEdit::textChanged, this, [this] { recompute(); });
    line->addWidget(edit, stretch);
    return edit;
  };
  row.item = field(u"invoiceItem"_s, u"Item"_s, 4);
  row.quantity = field(u"invoiceQty"_s, u"Qty"_s, 1);
  // This already fires textChanged and so recompute, but the row is not in rows yet and isn't
  // counted; the call at the end of the method brings it in.
  row.quantity->setText(u"1"_s);
  row.quantity->setInputMethodHints(Qt::ImhDigitsOnly);
  row.price = field(u"invoicePrice"_s, u"Price"_s, 2);
  row.price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  // The naira sign stands in front of the typed price.
  auto *prefix = new QHBoxLayout(row.price);
  prefix->setContentsMargins(8, 0, 0, 0);
  prefix->addWidget(new QLabel(u"₦"_s, row.price));
  prefix->addStretch();
  row.price->setTextMargins(14, 0, 0, 0);
  row.remove = new QToolButton(row.holder);
  row.remove->setObjectName(u"invoiceRemoveItem"_s);
  row.remove->setIcon(TalvikIcons::icon(u"close"_s, kit::theme().colors.onSurfaceVariant, false, 18));
  row.remove->setToolTip(u"Remove item"_s);
  row.remove->setAccessibleName(u"Remove item"_s);
  QWidget *holder = row.holder;
  // The handler remembers the widget and not an index, because removing a row shifts the indexes
  // of those after it.
  connect(row.remove, &QToolButton::clicked, this, [this, holder] { removeRow(holder); });
  line->addWidget(row.remove);
  rowsColumn->addWidget(row.holder);
  rows << row;
  recompute();
}

// Does nothing when one line remains, so the form keeps at least one. The row leaves rows before
// recompute reads them. Its widget is deleted later because this runs inside the click signal of a
// button it contains, and deleting it here would destroy the sender during its own signal.
void InvoiceCreatorScreen::removeRow(QWidget *holder) {
  if (rows.size() <= 1) return;
  for (int i = 0; i < rows.size(); ++i)
    if (rows[i].holder == holder) {
      rows.removeAt(i);
      holder->deleteLater();
      break;
    }
  recompute();
}

// Parsed afresh from the fields at each call, so the totals on screen and the lines that save
// sends come from the same text.
QList<InvoiceLineItem> InvoiceCreatorScreen::items() const {
  QList<InvoiceLineItem> out;
  for (const Row &row : rows) out << lineItemOf(row.item->text(), row.quantity->text(), row.price->text());
  return out;
}

qint64 InvoiceCreatorScreen::subtotalKobo() const {
  qint64 sum = 0;
  for (const InvoiceLineItem &line : items()) sum += line.amountKobo();
  return sum;
}

qint64 InvoiceCreatorScreen::taxKobo() const { return businessDocumentTaxKobo(subtotalKobo(), taxTenthPercent); }

qint64 InvoiceCreatorScreen::totalKobo() const { return subtotalKobo() + taxKobo(); }

// Must run after any change to the lines, the tax rate, busy or saved. Lines can be removed only
// while there are two or more and nothing is saved; the main button needs a total of at least 1
// kobo and no run in progress.
void InvoiceCreatorScreen::recompute() {
  for (const Row &row : rows) row.remove->setVisible(rows.size() > 1 && !saved);
  subtotalValue->setText(money(subtotalKobo()));
  vatValue->setText(money(taxKobo()));
  vatRow->setVisible(taxKobo() > 0);
  totalValue->setText(money(totalKobo()));
  mainButton->setEnabled(!busy && totalKobo() >= 1);
}

void InvoiceCreatorScreen::setWorking(bool on) {
  busy = on;
  ring->setVisible(on);
  // "&&": a single ampersand would be taken for a shortcut mark and not shown.
  mainButton->setText(on ? u"Working..."_s : u"Save && send "_s + businessDocumentKindLabel(options.kind).toLower());
  mainButton->setAccessibleName(mainButton->text().replace(u"&&"_s, u"&"_s));
  mainButton->setIcon(on ? QIcon() : TalvikIcons::icon(u"picture_as_pdf"_s, kit::theme().colors.onPrimary, false, 20));
  // This comes after busy is set because recompute reads it to enable or disable the button.
  recompute();
}

// The saved document cannot change, so the page stops offering to change what it shows.
void InvoiceCreatorScreen::lockForm() {
  // Read-only fields keep their text selectable, unlike disabled ones. The remove buttons
  // disappear through recompute, which looks at saved, so saved must be set before this method is
  // called.
  customer->setReadOnly(true);
  for (const Row &row : rows)
    for (QLineEdit *edit : {row.item, row.quantity, row.price}) edit->setReadOnly(true);
  addButton->setEnabled(false);
  vat->setEnabled(false);
  recompute();
}

// Gives true only when the document was created and the screen still exists. On failure it shows
// the error and leaves the form editable with saved unset, so the next press tries the creation
// again.
kit::Task<bool> InvoiceCreatorScreen::save() {
  kit::Alive alive(this);
  setWorking(true);
  try {
    const KesuBusinessInvoiceService service(options.businessId.isEmpty() ? std::nullopt : std::optional<QString>(options.businessId));
    auto creating = service.createDocument(customer->text(), items(), options.kind, taxTenthPercent);
    const KesuBusinessInvoice made = co_await creating;
    // The screen may have been destroyed during the wait, so no member is touched before this
    // check.
    if (!alive) co_return false;
    saved = made;
    lockForm();
    setWorking(false);
    co_return true;
  } catch (...) {
    if (!alive) co_return false;
    ErrorHandler::show(this, std::current_exception());
    setWorking(false);
    co_return false;
  }
}

kit::Task<void> InvoiceCreatorScreen::exportPdf() {
  kit::Alive alive(this);
  setWorking(true);
  // saved must be set before this method is called. The copy lives in the coroutine's own frame,
  // so the document's id, number and kind stay at hand across the waits.
  const KesuBusinessInvoice document = *saved;
  try {
    const QString payload = options.businessId.isEmpty()
                                ? QString()
                                : invoiceQrPayload(options.businessId, document.id, options.businessName, options.accountNumber);
    auto building = buildInvoicePdf(InvoicePdfInput{document, options.businessName, options.contactLine, options.accountNumber,
                                                    options.bankName, options.accountName, payload});
    const QByteArray pdf = co_await building;
    if (options.upload) {
      // Without an id in the options, the service's own merchant id is used; the card returned at
      // the end follows the same rule.
      const QString businessId = options.businessId.isEmpty() ? KesuBusinessInvoiceService().merchantId() : options.businessId;
      auto uploading = upload(pdf, document.id, businessId);
      const QString publicId = co_await uploading;
      Q_UNUSED(publicId);
    } else {
      shareGeneratedFileBytes(pdf, document.number + u".pdf"_s);
    }
  } catch (...) {
    if (!alive) co_return;
    // saved stays set, so the document is kept and the next press repeats only the PDF part. The
    // exception itself is recorded here, and the text passed to show says that the save went
    // through.
    ErrorHandler::recordError(std::current_exception(), {}, u"InvoiceCreatorScreen._saveAndExport"_s);
    ErrorHandler::show(this, std::current_exception(), ShowOptions{invoicePdfFailed});
    setWorking(false);
    co_return;
  }
  if (!alive) co_return;
  setWorking(false);
  ErrorHandler::success(this, businessDocumentKindLabel(document.kind) + u" "_s + document.number + u" ready"_s);
  const QString merchant = options.businessId.isEmpty() ? KesuBusinessInvoiceService().merchantId() : options.businessId;
  if (kit::Navigator *nav = kit::Navigator::of(this)) nav->pop(kit::Value(businessDocumentCardOf(document, merchant)));
}

kit::Task<void> InvoiceCreatorScreen::saveAndExport() {
  // save and exportPdf set busy themselves, so a call made while either is working returns at once
  // and creates no second document.
  if (busy) co_return;
  kit::Alive alive(this);
  if (!saved) {
    auto saving = save();
    const bool ok = co_await saving;
    if (!ok || !alive) co_return;
  }
  auto exporting = exportPdf();
  co_await exporting;
}

// Registration happens during static initialization. No uploader is named here; the page's upload
// flag only chooses between uploading the PDF and sharing it.
[[maybe_unused]] const bool invoiceCreatorDestination = Destinations::add<destination::InvoiceCreatorPage>(
    destination::invoiceCreator, [](const destination::InvoiceCreatorPage &p) {
      return new InvoiceCreatorScreen(InvoiceCreatorOptions{businessDocumentKindFrom(p.kind), p.businessName, p.contactLine,
                                                            p.accountNumber, p.bankName, p.accountName, p.businessId, p.upload});
    });
