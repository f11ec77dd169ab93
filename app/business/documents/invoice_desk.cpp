/*
 * Puts a business's invoices and quotations on screen as searchable tiles, and carries out what
 * can follow: issuing, turning a quotation into an invoice, recording a payment and showing a
 * payment QR. The desk watches the service for the document list, keeps the latest list and the
 * search text, and rebuilds its tiles from both. A tile asks the service for a change and leaves
 * the redrawing to that watch. Issuing opens a form dialog, then a QR panel that watches its one
 * document and turns into a confirmation once it is paid. These steps run as detached coroutines
 * that can outlive their widgets, so after a wait they check the widget before touching it.
 */
#include "app/business/documents/invoice_desk.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "app/common/app_cloud.h"
#include "app/common/business_card.h"
#include "app/common/errors/error_handler.h"
#include "app/common/text/amount_field.h"
#include "app/wallet/payment_service.h"
#include "app/wallet/wallet_payment_code.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/json.h"
#include "kit/platform.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace invoice_desk {

// Works on the digits themselves, never on a floating-point number, so no kobo is lost to binary
// rounding. "12.345" gives 1200 + 34, and the third decimal, 5, lifts it to 1235; "12.5" gives
// 1250 and ".5" gives 50. Signs, commas and inner spaces do not match the pattern and give no
// amount.
std::optional<qint64> amountKoboOf(const QString &typed) {
  static const QRegularExpression plain(u"^(\\d*)(?:\\.(\\d*))?$"_s);
  const QString text = typed.trimmed();
  const auto m = plain.match(text);
  if (!m.hasMatch() || text == u"."_s || text.isEmpty()) return std::nullopt;
  const QString whole = m.captured(1), fraction = m.captured(2);
  // Thirteen digits times 100 is at most fifteen digits, well inside a qint64. A longer whole part
  // is refused here, before the multiplication could overflow; leading zeros count towards the
  // limit.
  if (whole.size() > 13) return std::nullopt;
  qint64 kobo = whole.isEmpty() ? 0 : whole.toLongLong() * 100;
  // Padding before cutting makes one decimal mean tens of kobo: "5" becomes "500" and then "50",
  // and a missing fraction becomes "00".
  const QString cents = (fraction + u"00"_s).left(2);
  kobo += cents.toLongLong();
  // The third decimal alone decides the rounding, since later digits cannot change which side of
  // the half the amount is on. The carry may reach the naira: "0.995" is 99 + 1, which is 100
  // kobo.
  if (fraction.size() > 2 && fraction.at(2) >= u'5') ++kobo;  // halves away from zero
  // Not greater than zero: refused here; a positive amount under a kobo reaches the service as 0.
  bool anyDigit = false;
  for (QChar c : whole + fraction)
    if (c != u'0') anyDigit = true;
  // The test looks at the typed digits, not at the kobo: "0.00" is refused, while "0.004" passes
  // and returns 0.
  if (!anyDigit) return std::nullopt;
  return kobo;
}

// Splits a ten-character number 3-3-4, so "0123456789" reads "012 345 6789". Any other length
// comes back unchanged, because the grouping would not fit it. The result is for display only: it
// contains spaces.
QString groupedAccountNumber(const QString &number) {
  if (number.size() != 10) return number;
  return number.left(3) + u' ' + number.mid(3, 3) + u' ' + number.mid(6);
}

// The one place where the payment code is put together. The QR picture and the copied text both
// come from here, so a customer who scans and one who pastes hand over the same content. It names
// the merchant and the invoice but no amount.
QString invoiceQrPayload(const QString &merchantUid, const QString &invoiceId) {
  return kit::json::encode(kit::Value(kit::Map{{"type", "talvik_business_invoice"}, {"merchantUid", merchantUid}, {"invoiceId", invoiceId}}));
}

// Each pair holds the value sent to the service, then the label shown. The order is the order of
// the rows in the mark-paid dialog. A new entry also needs an icon in the table in markPaid, which
// is keyed by the first value.
const QList<std::pair<QString, QString>> &paymentMethods() {
  static const QList<std::pair<QString, QString>> methods{{u"cash"_s, u"Cash"_s},
                                                          {u"talvik_account"_s, u"Transfer to our Talvik account"_s},
                                                          {u"bank_transfer"_s, u"Transfer to another bank account"_s},
                                                          {u"pos_card"_s, u"Card on another machine"_s},
                                                          {u"other"_s, u"Other"_s}};
  return methods;
}

// The query must already be in lower case, as the desk's search handler makes it: only the
// document's side is lowered here, so a capital letter in the query would match nothing. A hit in
// the customer name, the number or the description is enough, and the order of the list is kept.
QList<KesuBusinessInvoice> matching(const QList<KesuBusinessInvoice> &all, const QString &query) {
  if (query.isEmpty()) return all;
  QList<KesuBusinessInvoice> out;
  for (const KesuBusinessInvoice &d : all)
    if (d.customerName.toLower().contains(query) || d.number.toLower().contains(query) || d.description.toLower().contains(query))
      out << d;
  return out;
}

}  // namespace invoice_desk

namespace {

// Base colours. The status pill shifts them to suit the surface behind it, while the large paid
// mark uses the green as it is.
const QColor deskGreen(0xFF1F9D55);
const QColor deskAmber(0xFFB7791F);

// Ends the dialog that holds the widget and hands the value to whoever awaits it. When no route is
// found around the widget, nothing happens.
void closeDeskRoute(QWidget *widget, const kit::Value &value) {
  if (kit::Route *route = kit::Route::of(widget)) route->close(value);
}

QLabel *deskTitle(const QString &text, QWidget *parent, const QString &name = u"dialogTitle"_s) {
  return businessText(text, 18, true, parent, name);
}

// The name becomes the object name, by which the button can be found; it is not shown. An empty
// icon name leaves a text-only button.
QPushButton *deskButton(const QString &label, const QString &name, kit::ButtonVariant variant, QWidget *parent,
                        const QString &icon = {}) {
  auto *b = new QPushButton(label, parent);
  b->setObjectName(name);
  kit::setButtonVariant(b, variant);
  if (!icon.isEmpty()) kit::Icons::showThemed(b, kit::ThemedIcon(icon, &kit::ColorScheme::primary, 18));
  return b;
}

// The stretch goes in first, so buttons added to the returned row later gather at its right end.
// The row belongs to the column; callers only add to it.
QHBoxLayout *dialogButtons(QVBoxLayout *column) {
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  column->addLayout(row);
  return row;
}

// Wrapping is off because the grouped number contains spaces, at which a narrow dialog could
// otherwise break it over two lines. Selecting with the mouse copies the text as shown, spaces
// included.
QLabel *accountNumberText(const QString &number, QWidget *parent) {
  auto *label = businessText(invoice_desk::groupedAccountNumber(number), 20, true, parent, u"accountNumber"_s);
  QFont mono = label->font();
  mono.setStyleHint(QFont::Monospace);
  mono.setFamily(u"monospace"_s);
  label->setFont(mono);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setWordWrap(false);
  return label;
}

}  // namespace

// The colours are worked out once, from the theme in force when the pill is made. A changed status
// needs no update here, since the desk makes new tiles, and so new pills, for each list it
// receives.
InvoiceStatusPill::InvoiceStatusPill(bool paid, QWidget *parent) : QLabel(paid ? u"Paid"_s : u"Open"_s, parent), paid(paid) {
  setObjectName(u"statusPill"_s);
  // The amber and green are deepened on a light surface and brightened on a dark one, to stay readable.
  const bool dark = kit::theme().colors.surface.lightness() < 128;
  // Qt's factors are percentages of the colour's brightness. The green has a brightness of 157:
  // darker(150) brings it to about 105 for a light surface, lighter(135) to about 212 for a dark
  // one.
  const QColor ink = paid ? (dark ? deskGreen.lighter(135) : deskGreen.darker(150)) : (dark ? deskAmber.lighter(150) : deskAmber.darker(150));
  QColor tint = ink;
  // The background is the ink itself at 36 of 255, about 14 percent opaque, so text and tint
  // always share a hue.
  tint.setAlpha(36);
  setStyleSheet(u"QLabel { color: %1; background: rgba(%2,%3,%4,%5); border-radius: 9px; padding: 2px 8px; "
                "font-weight: bold; font-size: 11px; }"_s
                    .arg(ink.name())
                    .arg(tint.red())
                    .arg(tint.green())
                    .arg(tint.blue())
                    .arg(tint.alpha()));
  // With Maximum in both directions the size hint is the upper limit, so the tile's top row cannot
  // stretch the pill to fill spare space.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
}

// The parameter has the member's name and is moved from in the initialiser list. Inside this body
// the plain name still means that emptied parameter, which is why the QR handler goes through
// this->service. The tile shows a fixed copy of its document and is replaced, not updated, when
// the list changes.
InvoiceTile::InvoiceTile(KesuBusinessInvoice invoice, KesuBusinessInvoiceService service, QWidget *parent)
    : QWidget(parent), document(std::move(invoice)), service(std::move(service)) {
  setObjectName(u"invoiceTile"_s);
  auto *content = new QWidget;
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto *top = new QHBoxLayout;
  top->addWidget(businessText(document.number, 14, true, content, u"invoiceNumber"_s), 1);
  top->addWidget(new InvoiceStatusPill(document.status == u"paid"_s, content));
  column->addLayout(top);
  auto *customer = businessText(document.customerName, 13, false, content, u"invoiceCustomer"_s);
  customer->setWordWrap(false);
  // The text is set a second time because eliding has to measure with the font the label was
  // given. The name is cut to 212 pixels on one line, and the tooltip keeps it whole.
  customer->setText(customer->fontMetrics().elidedText(document.customerName, Qt::ElideRight, 212));
  customer->setToolTip(document.customerName);
  column->addWidget(customer);
  column->addWidget(businessText(formatNaira(document.amountKobo), 16, true, content, u"invoiceAmount"_s));
  const QString status = document.status;
  if (status == u"converted"_s) column->addWidget(businessText(u"Turned into an invoice"_s, 12, false, content, u"convertedLine"_s));
  // Paid, cancelled and converted documents are finished, so they get no action row. In any other
  // state an invoice can be marked paid, a quotation can be turned into an invoice, and both offer
  // the QR.
  if (status != u"paid"_s && status != u"cancelled"_s && status != u"converted"_s) {
    auto *actions = new QHBoxLayout;
    actions->setSpacing(4);
    QPointer<InvoiceTile> self(this);
    if (document.kind == BusinessDocumentKind::invoice) {
      auto *paid = deskButton(u"Mark as paid"_s, u"markPaid"_s, kit::ButtonVariant::Text, content, u"check"_s);
      connect(paid, &QPushButton::clicked, this, [this] { kit::detach(markPaid(), "InvoiceTile._markPaid"); });
      actions->addWidget(paid);
    } else if (document.kind == BusinessDocumentKind::quotation) {
      auto *turn = deskButton(u"Turn into invoice"_s, u"convert"_s, kit::ButtonVariant::Text, content, u"receipt_long"_s);
      connect(turn, &QPushButton::clicked, this, [this] { kit::detach(convert(), "InvoiceTile._convert"); });
      actions->addWidget(turn);
    }
    actions->addStretch(1);
    auto *qr = new QToolButton(content);
    qr->setObjectName(u"showQr"_s);
    qr->setToolTip(u"Show payment QR"_s);
    qr->setAutoRaise(true);
    kit::Icons::showThemed(qr, kit::ThemedIcon(u"qr_code"_s, &kit::ColorScheme::primary, 20));
    connect(qr, &QToolButton::clicked, this, [this] {
      kit::detach(InvoiceDesk::showInvoiceQr(this, this->service, document), "InvoiceDesk._showInvoiceQr");
    });
    actions->addWidget(qr);
    column->addLayout(actions);
  }
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new BusinessTile(content, {}, tileWidth - 8, 14, this));
  setFixedWidth(tileWidth);
}

// Finds a widget that is likely to outlast the tile, for messages shown after a server call. A
// tile used outside a desk has only itself to offer.
QWidget *InvoiceTile::deskOrSelf() {
  for (QWidget *w = parentWidget(); w; w = w->parentWidget())
    if (qobject_cast<InvoiceDesk *>(w)) return w;
  return this;
}

// Asks first, then has the service make the invoice. The tile may vanish at either wait: the first
// is guarded by the alive check, and after the second only the context pointer and local values
// are used, never a member.
kit::Task<void> InvoiceTile::convert() {
  kit::Alive alive(this);
  auto asking = kit::showConfirm(this, u"Turn into an invoice?"_s,
                                 u"Talvik makes a new invoice for "_s + document.customerName +
                                     u" with the same items and price. The quotation stays as it was quoted."_s,
                                 u"Make the invoice"_s, u"Cancel"_s);
  const bool yes = co_await asking;
  if (!yes || !alive) co_return;
  // The live list replaces this tile as soon as the server changes the document: the answer is told
  // from the desk that holds it.
  QPointer<QWidget> context = deskOrSelf();
  try {
    auto converting = service.convertQuotation(document.id);
    const QString number = co_await converting;
    if (context) ErrorHandler::success(context, number.isEmpty() ? u"Invoice made."_s : u"Invoice "_s + number + u" made."_s);
  } catch (...) {
    if (context) {
      ShowOptions options;
      options.message = u"Could not make the invoice."_s;
      ErrorHandler::show(context, std::current_exception(), options);
    }
  }
}

// Asks how the customer paid, then tells the service. The dialog hands back only yes or no; the
// chosen method and the reference travel through two shared strings.
kit::Task<void> InvoiceTile::markPaid() {
  kit::Alive alive(this);
  // Shared ownership lets the dialog's handlers write these strings and this coroutine read them
  // after the dialog's widgets may be gone. Cash is the choice if no row is clicked.
  auto method = std::make_shared<QString>(u"cash"_s);
  auto reference = std::make_shared<QString>();
  const QString title = u"Mark "_s + document.number + u" paid"_s;
  const QString question = u"How did "_s + document.customerName + u" pay "_s + formatNaira(document.amountKobo) + u"?"_s;
  kit::DialogOptions options;
  options.name = u"markPaidDialog"_s;
  options.maxWidth = 460;
  auto asking = kit::showDialog(
      this,
      [=] {
        auto *box = new QWidget;
        box->setObjectName(u"markPaidDialog"_s);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(20, 20, 20, 16);
        column->setSpacing(8);
        column->addWidget(deskTitle(title, box));
        column->addWidget(businessText(question, 14, false, box, u"markPaidQuestion"_s));
        // Made before the rows because refresh writes into it, but added to the column further
        // down, below the reference field.
        auto *note = businessText({}, 12, false, box, u"markPaidNote"_s);
        // Brings the rows and the note in line with the chosen method. Each handler keeps its own
        // copy of this lambda, but the row list is shared, so a copy taken while the first row was
        // being made still reaches the rows added later.
        const auto refresh = [rows = std::make_shared<QList<QPushButton *>>(), method, note](QPushButton *added = nullptr) {
          if (added) rows->append(added);
          for (QPushButton *row : *rows) {
            const bool chosen = row->property("method").toString() == *method;
            // A click on a checkable button flips it, so clicking the row already chosen would
            // uncheck it. Setting the state from the method puts that right.
            row->setChecked(chosen);
            QFont f = row->font();
            f.setBold(chosen);
            row->setFont(f);
            // The text is rebuilt from the stored label each time; adding the tick to the current
            // text would pile up ticks with every refresh.
            row->setText(row->property("label").toString() + (chosen ? u"  ✓"_s : QString()));
            kit::Icons::showThemed(row, kit::ThemedIcon(row->property("icon").toString(),
                                                        chosen ? &kit::ColorScheme::primary : &kit::ColorScheme::onSurfaceVariant, 20));
          }
          note->setText(*method == u"talvik_account"_s ? u"The money is already in your business wallet; this only closes the invoice."_s
                                                       : u"Recorded in your books as money received. Talvik did not move it."_s);
        };
        static const QHash<QString, QString> icons{{u"cash"_s, u"payments"_s},
                                                   {u"talvik_account"_s, u"account_balance_wallet"_s},
                                                   {u"bank_transfer"_s, u"account_balance"_s},
                                                   {u"pos_card"_s, u"credit_card"_s},
                                                   {u"other"_s, u"more_horiz"_s}};
        for (const auto &[wire, label] : invoice_desk::paymentMethods()) {
          auto *row = new QPushButton(label, box);
          row->setObjectName(u"method_"_s + wire);
          row->setCheckable(true);
          row->setProperty("method", wire);
          row->setProperty("label", label);
          row->setProperty("icon", icons.value(wire));
          kit::setButtonVariant(row, kit::ButtonVariant::Text);
          row->setStyleSheet(u"text-align: left;"_s);
          column->addWidget(row);
          QObject::connect(row, &QPushButton::clicked, box, [method, wire, refresh] {
            *method = wire;
            refresh();
          });
          // Registers the new row and restyles those added so far, so after the last pass exactly
          // the cash row is marked.
          refresh(row);
        }
        auto *field = new QLineEdit(box);
        field->setObjectName(u"referenceField"_s);
        field->setMaxLength(80);
        field->setPlaceholderText(u"Transfer reference or receipt number"_s);
        column->addWidget(businessText(u"Reference (optional)"_s, 12, true, box));
        column->addWidget(field);
        QObject::connect(field, &QLineEdit::textChanged, box, [reference](const QString &t) { *reference = t; });
        column->addWidget(note);
        QHBoxLayout *buttons = dialogButtons(column);
        auto *cancel = deskButton(u"Cancel"_s, u"cancel"_s, kit::ButtonVariant::Text, box);
        auto *yes = deskButton(u"Mark paid"_s, u"confirmMarkPaid"_s, kit::ButtonVariant::Filled, box);
        buttons->addWidget(cancel);
        buttons->addWidget(yes);
        QObject::connect(cancel, &QPushButton::clicked, box, [box] { closeDeskRoute(box, kit::Value(false)); });
        QObject::connect(yes, &QPushButton::clicked, box, [box] { closeDeskRoute(box, kit::Value(true)); });
        return box;
      },
      options);
  const kit::Value answer = co_await asking;
  const QString chosen = *method, ref = reference->trimmed();
  // Only a true value counts as consent. Cancel gives false, and an answer that is not a boolean
  // is treated in the same way. The document may be read only after the alive check.
  if (!(answer.isBool() && answer.toBool()) || !alive) co_return;
  QPointer<QWidget> context = deskOrSelf();
  // Copied before the wait: the change to paid can replace this tile before the success message is
  // built.
  const QString number = document.number;
  try {
    auto marking = service.markPaid(document.id, chosen, ref);
    co_await marking;
    if (context) ErrorHandler::success(context, number + u" marked paid. Receipts sent."_s);
  } catch (...) {
    if (context) {
      ShowOptions failure;
      failure.message = u"Could not mark it paid."_s;
      ErrorHandler::show(context, std::current_exception(), failure);
    }
  }
}

// Builds the whole card once and then starts listening; later changes only show, hide or refill
// its parts. The service parameter is moved into the member first, hence this->service in the
// body.
InvoiceDesk::InvoiceDesk(KesuBusinessInvoiceService service, QWidget *parent) : QWidget(parent), service(std::move(service)) {
  setObjectName(u"invoiceDesk"_s);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto *content = new QWidget;
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto *titleRow = new QHBoxLayout;
  titleRow->addWidget(businessText(u"Invoices"_s, 18, true, content, u"deskTitle"_s), 1);
  auto *issue = deskButton(u"New"_s, u"newInvoice"_s, kit::ButtonVariant::Text, content, u"add"_s);
  connect(issue, &QPushButton::clicked, this, [this] {
    kit::detach(issueInvoice(this, this->service), "InvoiceDesk.issueInvoice");
  });
  titleRow->addWidget(issue);
  column->addLayout(titleRow);
  // "New" makes an invoice paid from its QR code; one for a named customer, with VAT if wanted, goes
  // from the business's chat with them.
  auto *where = businessText(u"To send an invoice or quotation to a customer, open Message a customer, pick them, then "
                             "tap Attach and choose Business document. VAT is a switch on the invoice."_s,
                             12, false, content, u"deskWhere"_s);
  where->setWordWrap(true);
  column->addWidget(where);
  problem = businessText(u"Could not load invoices."_s, 13, false, content, u"deskProblem"_s);
  problem->hide();
  column->addWidget(problem);
  search = new QLineEdit(content);
  search->setObjectName(u"invoiceSearch"_s);
  auto *clear = new QAction(kit::Icons::icon(u"close"_s, QColor(0x80, 0x80, 0x80), 18), u"Clear"_s, search);
  clear->setObjectName(u"clearSearch"_s);
  businessFieldDecoration(search, u"Search invoices by customer or number"_s, clear);
  clear->setVisible(false);
  connect(clear, &QAction::triggered, search, [this] { search->clear(); });
  connect(search, &QLineEdit::textChanged, this, [this, clear](const QString &t) {
    // Trimmed and lowered here because matching compares the query as it is. The query is a
    // member, so a list that arrives during a search is filtered by it too.
    query = t.trimmed().toLower();
    clear->setVisible(!query.isEmpty());
    refill();
  });
  column->addWidget(search);
  listHolder = new QWidget(content);
  new QGridLayout(listHolder);
  listHolder->layout()->setContentsMargins(0, 0, 0, 0);
  static_cast<QGridLayout *>(listHolder->layout())->setSpacing(12);
  column->addWidget(listHolder);
  card = new BusinessCard(content, 20, false, this);
  outer->addWidget(card);
  card->hide();
  // The desk stays hidden until there is something to show. This comes before listening starts, so
  // the first list or failure decides what is seen and is not hidden again afterwards.
  hide();
  try {
    subscription = this->service.watchInvoices().listen(
        this, [this](const QList<KesuBusinessInvoice> &list) { showDocuments(list); }, [this](const std::exception_ptr &) { showFailure(); });
  } catch (...) {
    // A watch that cannot even be started looks the same to the user as one that fails later.
    showFailure();
  }
}

// Also the way back from a failure: the message goes and the search and list return. An empty list
// hides the desk, and the "no match" label that refill then leaves in the grid stays out of sight
// with it.
void InvoiceDesk::showDocuments(const QList<KesuBusinessInvoice> &list) {
  documents = list;
  // Without documents the desk takes no room at all.
  setVisible(!list.isEmpty());
  card->setVisible(!list.isEmpty());
  problem->hide();
  search->show();
  listHolder->show();
  refill();
}

// Shows the desk even if it was hidden, since otherwise a failed first load would look like having
// no invoices. The last list is kept, and the next one to arrive undoes this state.
void InvoiceDesk::showFailure() {
  setVisible(true);
  card->setVisible(true);
  problem->show();
  search->hide();
  listHolder->hide();
}

// Throws the tiles away and builds new ones from the kept list and the query, so no tile ever has
// to be updated in place.
void InvoiceDesk::refill() {
  auto *grid = static_cast<QGridLayout *>(listHolder->layout());
  while (QLayoutItem *item = grid->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      w->hide();
      // Deletion is put off because a refill can begin while an old tile is still handling an
      // event. Hiding it at once keeps it from being drawn under the new tiles until then.
      w->deleteLater();
    }
    // takeAt hands the layout item to the caller, and deleting it does not delete the widget it
    // pointed to.
    delete item;
  }
  const QList<KesuBusinessInvoice> shown = invoice_desk::matching(documents, query);
  if (shown.isEmpty()) {
    grid->addWidget(businessText(u"No invoices match that search."_s, 13, false, listHolder, u"noMatch"_s), 0, 0);
    return;
  }
  // A wrapping row: as many 240-wide tiles to a line as the card's width holds.
  const int perLine = std::max(1, (listHolder->width() + 12) / (InvoiceTile::tileWidth + 12));
  // Kept so that resizeEvent can tell whether a new width really changes the number of columns.
  shownPerLine = perLine;
  for (int i = 0; i < shown.size(); ++i)
    grid->addWidget(new InvoiceTile(shown[i], service, listHolder), i / perLine, i % perLine, Qt::AlignTop | Qt::AlignLeft);
  grid->setColumnStretch(perLine, 1);
}

void InvoiceDesk::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // Must be the same sum as in refill. A row of n tiles has n - 1 gaps of 12, so one gap is added
  // to the width before dividing by tile plus gap. With tiles 240 wide, 744 gives 756 / 252 = 3
  // and 743 gives 2. The lower bound of one keeps a very narrow desk from dividing by zero in
  // refill.
  const int perLine = std::max(1, (listHolder->width() + 12) / (InvoiceTile::tileWidth + 12));
  if (perLine != shownPerLine && !documents.isEmpty()) refill();
}

// Replaced tiles remain children of the holder until their delayed deletion runs. Only those the
// layout still knows are current, so the others are left out.
QList<InvoiceTile *> InvoiceDesk::tiles() const {
  QList<InvoiceTile *> out;
  for (InvoiceTile *t : listHolder->findChildren<InvoiceTile *>(Qt::FindDirectChildrenOnly))
    if (listHolder->layout()->indexOf(t) >= 0) out << t;
  return out;
}

// Visibility is asked relative to the card, so the answer reflects what showFailure or
// showDocuments set, even while the window itself is not on screen.
QString InvoiceDesk::problemText() const { return problem->isVisibleTo(card) ? problem->text() : QString(); }

// The form creates the invoice itself and closes its route with a map holding the new id. Cancel
// closes it with an empty value, and issueInvoice tells the two apart by that. After a failed call
// the form stays open with its texts, ready for another try.
QWidget *InvoiceDesk::issueInvoiceForm(KesuBusinessInvoiceService service) {
  auto *box = new QWidget;
  box->setObjectName(u"issueInvoiceDialog"_s);
  auto *column = new QVBoxLayout(box);
  column->setContentsMargins(20, 20, 20, 16);
  column->setSpacing(8);
  column->addWidget(deskTitle(u"Issue invoice"_s, box));
  // Labelled, hinted and priced as the invoice creator's fields are, so both forms read alike.
  const auto labelled = [box, column](const QString &label, QWidget *field) {
    column->addWidget(businessText(label, 13, true, box));
    field->setAccessibleName(label);
    column->addWidget(field);
  };
  auto *customer = new QLineEdit(box);
  customer->setObjectName(u"customerField"_s);
  customer->setPlaceholderText(u"Kemi Daro"_s);
  labelled(u"Customer name"_s, customer);
  auto *purpose = new QTextEdit(box);
  purpose->setObjectName(u"purposeField"_s);
  purpose->setAcceptRichText(false);
  purpose->setTabChangesFocus(true);
  purpose->setFixedHeight(purpose->fontMetrics().lineSpacing() * 2 + 26);
  labelled(u"What is this for?"_s, purpose);
  auto *amount = new QLineEdit(box);
  amount->setObjectName(u"amountField"_s);
  amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  setFieldPrefix(amount, u"₦"_s);
  // Digits and points only: "1,500" typed or pasted stays 1500, never an amount refused for its comma.
  amount->setValidator(new AmountCharactersValidator(amount));
  labelled(u"Amount (NGN)"_s, amount);
  QHBoxLayout *buttons = dialogButtons(column);
  auto *cancel = deskButton(u"Cancel"_s, u"cancel"_s, kit::ButtonVariant::Text, box);
  auto *go = deskButton(u"Issue invoice"_s, u"confirmIssue"_s, kit::ButtonVariant::Filled, box);
  buttons->addWidget(cancel);
  buttons->addWidget(go);
  QObject::connect(cancel, &QPushButton::clicked, box, [box] { closeDeskRoute(box, {}); });
  QObject::connect(go, &QPushButton::clicked, box, [box, go, customer, purpose, amount, service] {
    // The validator limits the characters, not the meaning: an empty field, a lone point or plain
    // zeros still end up here without an amount.
    const std::optional<qint64> kobo = invoice_desk::amountKoboOf(amount->text());
    if (!kobo) {
      ErrorHandler::show(box, std::make_exception_ptr(kit::UserError(u"Enter a valid amount."_s)));
      return;
    }
    // Blocks a second click while the call is running, which would create a second invoice. Only a
    // failure enables the button again; success closes the form.
    go->setEnabled(false);
    QPointer<QWidget> open(box);
    // Everything the coroutine needs is passed as a parameter, because parameters are copied into
    // its frame. Captures would live in the temporary lambda, which is gone once this handler
    // returns while the call is still waiting. The button is a child of the box, so it is valid
    // whenever the guarded pointer is.
    kit::detach(
        [](QPointer<QWidget> open, QPushButton *go, KesuBusinessInvoiceService service, qint64 kobo, QString name,
           QString what) -> kit::Task<void> {
          try {
            auto creating = service.createInvoice(kobo, name, what);
            const KesuBusinessInvoice made = co_await creating;
            if (open) closeDeskRoute(open, kit::Value(kit::Map{{"id", made.id}}));
          } catch (...) {
            if (open) {
              ErrorHandler::show(open, std::current_exception());
              go->setEnabled(true);
            }
          }
        }(open, go, service, *kobo, customer->text(), purpose->toPlainText()),
        "InvoiceDesk.issueInvoice");
  });
  return box;
}

// Runs the form, reads the new document back and shows its QR. It needs no desk, only a widget to
// open the dialogs over, and it stops quietly if that widget goes away between the steps.
kit::Task<void> InvoiceDesk::issueInvoice(QWidget *context, KesuBusinessInvoiceService service, InvoiceAccountDetails account) {
  QPointer<QWidget> alive(context);
  kit::DialogOptions options;
  options.name = u"issueInvoiceDialog"_s;
  options.maxWidth = 460;
  auto asking = kit::showDialog(context, [service] { return issueInvoiceForm(service); }, options);
  const kit::Value answer = co_await asking;
  if (!answer.isMap() || !alive) co_return;
  const QString id = answer.toMap().value(u"id"_s).asString();
  // The new record as the store has it (the server's time filled in), else as it was written.
  KesuBusinessInvoice made;
  // Only the id is certain at this point. If the read below fails or finds nothing, the panel
  // opens with the id alone, which is enough for a valid payment code, and its own watch fills in
  // the number and amount when the record arrives.
  made.id = id;
  try {
    auto first = service.watchInvoice(id).first();
    const std::optional<KesuBusinessInvoice> got = co_await first;
    if (got) made = *got;
  } catch (...) {
  }
  if (!alive) co_return;
  auto showing = showInvoiceQr(context, service, made, account);
  co_await showing;
}

// Finishes only when the dialog is closed, so a caller that awaits it resumes after the user is
// done with the QR.
kit::Task<void> InvoiceDesk::showInvoiceQr(QWidget *context, KesuBusinessInvoiceService service, KesuBusinessInvoice invoice,
                                           InvoiceAccountDetails account) {
  kit::DialogOptions options;
  options.name = u"invoiceQrDialog"_s;
  options.maxWidth = 420;
  auto showing = kit::showDialog(context, [=] { return new InvoiceQrPanel(service, invoice, account); }, options);
  co_await showing;
}

InvoiceQrPanel::InvoiceQrPanel(KesuBusinessInvoiceService service, KesuBusinessInvoice invoice, InvoiceAccountDetails account,
                               QWidget *parent)
    : QWidget(parent), service(std::move(service)), current(std::move(invoice)), account(std::move(account)) {
  setObjectName(u"invoiceQrDialog"_s);
  column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 16);
  column->setSpacing(8);
  // Drawn at once from the record passed in, so the panel is not blank while the live record and
  // the fee are on their way. It also has to precede loadFee, which looks for a label made here.
  build();
  kit::detach(loadFee(), "InvoiceQrPanel.loadFee");
  try {
    subscription = this->service.watchInvoice(current.id).listen(this, [this](const std::optional<KesuBusinessInvoice> &live) {
      if (!live) return;  // while it is missing the record it was given stays
      // Each live change redraws the whole panel. This is how a payment made while the QR is on
      // screen replaces it with the paid view.
      current = *live;
      build();
    });
  } catch (...) {
  }
}

kit::Task<void> InvoiceQrPanel::loadFee() {
  kit::Alive alive(this);
  auto fees = PaymentService().fetchWalletFees();
  const WalletFeeSchedule schedule = co_await fees;
  if (!alive) co_return;
  // Stored as well as shown, because a later build makes a new fee label and takes its text from
  // feeText again.
  merchantFee = schedule.merchantAcceptance;
  // The paid view has no fee line, so the label may be missing if the payment came before the fees
  // did.
  if (auto *line = findChild<QLabel *>(u"qrFee"_s)) {
    line->setText(feeText());
    line->setVisible(!line->text().isEmpty());
  }
}

// Empties the column and fills it again for the current status. It runs in the constructor and on
// every live change, so whatever it adds must be something the loop below can take away.
void InvoiceQrPanel::build() {
  while (QLayoutItem *item = column->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    // The button row is a nested layout whose buttons are children of the panel. Deleting the row
    // alone would leave them behind on the panel, so they are removed one by one first. Only one
    // level of nesting is handled, which is all that build creates.
    if (QLayout *l = item->layout()) {
      while (QLayoutItem *inner = l->takeAt(0)) {
        if (QWidget *w = inner->widget()) {
          w->hide();
          w->deleteLater();
        }
        delete inner;
      }
    }
    delete item;
  }
  paidView = current.status == u"paid"_s;
  const auto centred = [this](QWidget *w) { column->addWidget(w, 0, Qt::AlignHCenter); };
  // Paid is the one status with its own view, without QR, code or bank details, so a settled
  // invoice is not offered for payment again. Every other status falls through to the QR.
  if (paidView) {
    auto *mark = new QLabel(this);
    mark->setObjectName(u"paidMark"_s);
    kit::Icons::show(mark, u"check_circle"_s, deskGreen, 72);
    centred(mark);
    centred(businessText(u"Paid"_s, 22, true, this, u"paidTitle"_s));
    centred(businessText(formatNaira(current.amountKobo), 18, true, this, u"paidAmount"_s));
    centred(businessText(current.number + u" · paid into your business wallet"_s, 13, false, this, u"paidLine"_s));
    QHBoxLayout *buttons = dialogButtons(column);
    auto *done = deskButton(u"Done"_s, u"done"_s, kit::ButtonVariant::Filled, this);
    buttons->addWidget(done);
    connect(done, &QPushButton::clicked, this, [this] { closeDeskRoute(this, {}); });
    return;
  }
  centred(deskTitle(current.number, this));
  auto *qr = new QrCodeView(invoice_desk::invoiceQrPayload(service.merchantId(), current.id), 220, this);
  qr->setObjectName(u"invoiceQr"_s);
  centred(qr);
  centred(businessText(formatNaira(current.amountKobo), 20, true, this, u"qrAmount"_s));
  // Added even when there is no text yet, and then hidden: loadFee finds the label by its name and
  // fills it once the fee is known.
  auto *fee = businessText(feeText(), 12, false, this, u"qrFee"_s);
  fee->setAlignment(Qt::AlignHCenter);
  fee->setVisible(!fee->text().isEmpty());
  column->addWidget(fee);
  // A customer on a computer cannot scan: the same code, copied, is pasted in Wallet > Scan to pay.
  auto *ask = businessText(u"Ask "_s + current.customerName +
                               u" to scan this with Talvik Wallet. On a computer they paste the payment code in Wallet > "
                               "Scan to pay instead."_s,
                           13, false, this, u"qrAsk"_s);
  ask->setAlignment(Qt::AlignHCenter);
  column->addWidget(ask);
  const QString payload = invoice_desk::invoiceQrPayload(service.merchantId(), current.id);
  auto *copyCode = deskButton(u"Copy payment code"_s, u"copyPaymentCode"_s, kit::ButtonVariant::Outlined, this);
  connect(copyCode, &QPushButton::clicked, this, [this, payload] {
    if (auto clipboard = AppCloud::platform().clipboard) clipboard->setText(payload);
    ErrorHandler::success(this, u"Payment code copied. Send it to your customer to paste in Wallet > Scan to pay."_s);
  });
  column->addWidget(copyCode, 0, Qt::AlignHCenter);
  // The bank transfer part appears only when the caller passed an account number. The backup
  // account sits inside this block, so it is never shown without the main one.
  if (!account.accountNumber.isEmpty()) {
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);
    auto *heading = businessText(u"OR TRANSFER FROM ANY BANK"_s, 11, true, this, u"transferHeading"_s);
    heading->setWordWrap(false);
    centred(heading);
    centred(accountNumberText(account.accountNumber, this));
    QStringList names;
    // Empty names are skipped before joining, so a single known name stands without a stray
    // separator.
    for (const QString &t : {account.bankName, account.accountName})
      if (!t.isEmpty()) names << t;
    if (!names.isEmpty()) centred(businessText(names.join(u"  ·  "_s), 12, false, this, u"accountNames"_s));
    if (!account.backupAccountNumber.isEmpty()) {
      centred(businessText(u"OR"_s, 11, true, this));
      auto *backup = accountNumberText(account.backupAccountNumber, this);
      // Replaces the name accountNumberText gave it, so that the main and the backup number can be
      // told apart when looked up.
      backup->setObjectName(u"backupAccountNumber"_s);
      centred(backup);
      centred(businessText(account.backupBankName.isEmpty() ? u"Flutterwave MFB"_s : account.backupBankName, 12, false, this,
                           u"backupBankName"_s));
    }
  }
  QHBoxLayout *buttons = dialogButtons(column);
  auto *close = deskButton(u"Close"_s, u"close"_s, kit::ButtonVariant::Text, this);
  buttons->addWidget(close);
  connect(close, &QPushButton::clicked, this, [this] { closeDeskRoute(this, {}); });
}
