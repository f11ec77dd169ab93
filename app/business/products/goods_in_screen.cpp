/*
 * Collects the goods of one delivery and records them through ProductService. A scanned code or a
 * choice in the picker sheet becomes a product, the line editor sheet turns that product into a
 * quantity and an optional cost, and the screen keeps the result as a delivery line. The sheets
 * never touch the screen's lines: they hand back an item id or a map through the route they close.
 * The screen's `lines` and `busy` decide what is drawn, so a change to either is followed by
 * render(). Sending locks the screen, then offers a PDF of the receipt, then closes the route.
 */
#include "app/business/products/goods_in_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/business/products/stock_pdf.h"
#include "app/common/business_card.h"
#include "app/common/code_scanner_screen.h"
#include "app/common/errors/error_handler.h"
#include "app/common/page_header.h"
#include "app/wallet/receipt_share_sheet.h"
#include "kit/errors.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// Gives the singular word, since callers add the "s" themselves. An unknown product or a blank
// unit falls back to "unit".
QString goodsInUnitWord(const std::optional<ProductItem> &p) {
  return p && !p->unit.trimmed().isEmpty() ? p->unit.trimmed() : u"unit"_s;
}

// The caller passes the fallback because its case depends on the place: "Pack" opens a radio
// button's label, "pack" stands inside a sentence.
QString goodsInPackWord(const std::optional<ProductItem> &p, const QString &none) {
  return p && !p->packName.trimmed().isEmpty() ? p->packName.trimmed() : none;
}

// Never below 1, so a pack size of zero or less can't turn a line's unit count into zero or a
// negative number.
qint64 goodsInPackOf(const std::optional<ProductItem> &p) { return p ? std::max<qint64>(1, p->packOf) : 1; }

// Converts a line to single units: 3 packs of 12 give 36, while 36 loose units stay 36. An unknown
// product counts as packs of 1.
qint64 goodsInUnits(const GoodsInLine &line, const std::optional<ProductItem> &p) {
  return line.inPacks ? line.quantity * goodsInPackOf(p) : line.quantity;
}

// Wraps a problem found on this side in a UserError, so it is shown through the same ErrorHandler
// as a caught exception.
void showGoodsInError(QWidget *context, const QString &key, const QString &message) {
  ErrorHandler::show(context, std::make_exception_ptr(kit::UserError(key)), {.message = message});
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// GoodsInScreen

GoodsInScreen::GoodsInScreen(QString id, QString name, QList<ProductItem> list, QWidget *parent)
    : QWidget(parent), businessId(std::move(id)), businessName(std::move(name)), products(std::move(list)) {
  setObjectName(u"goodsInScreen"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new PageHeader(u"Goods in"_s, this));

  auto *scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto *page = new QWidget;
  auto *body = new QVBoxLayout(page);
  body->setContentsMargins(16, 12, 16, 12);
  body->setSpacing(10);
  auto *buttons = new QHBoxLayout;
  scan = new QPushButton(u"Scan"_s, page);
  scan->setObjectName(u"goodsInScan"_s);
  kit::setButtonVariant(scan, kit::ButtonVariant::Elevated);
  scan->setIcon(kit::Icons::icon(u"qr_code_scanner"_s, kit::theme().colors.onPrimary, 18));
  pick = new QPushButton(u"Pick from the list"_s, page);
  pick->setObjectName(u"goodsInPick"_s);
  kit::setButtonVariant(pick, kit::ButtonVariant::Outlined);
  pick->setIcon(kit::Icons::icon(u"list"_s, palette().color(QPalette::ButtonText), 18));
  buttons->addWidget(scan, 1);
  buttons->addWidget(pick, 1);
  body->addLayout(buttons);
  connect(scan, &QPushButton::clicked, this, [this] { kit::detach(scanCode(), "GoodsInScreen._scan"); });
  connect(pick, &QPushButton::clicked, this, [this] { kit::detach(pickFromList(), "GoodsInScreen._pick"); });

  emptyState = new QWidget(page);
  auto *emptyColumn = new QVBoxLayout(emptyState);
  emptyColumn->setContentsMargins(16, 48, 16, 16);
  auto *inbox = new QLabel(emptyState);
  kit::Icons::showThemed(inbox, u"inbox"_s, &kit::ColorScheme::onSurfaceVariant, 48);
  inbox->setAlignment(Qt::AlignCenter);
  emptyColumn->addWidget(inbox);
  QLabel *title = businessText(u"Nothing added yet"_s, 17, true, emptyState);
  title->setAlignment(Qt::AlignCenter);
  emptyColumn->addWidget(title);
  QLabel *hint = businessText(u"Scan each product as you unpack it, or pick it from the list. Cartons go in as cartons; the "
                             u"shelf counts the pieces."_s, 14, false, emptyState);
  hint->setAlignment(Qt::AlignCenter);
  kit::setThemedColor(hint, &kit::ColorScheme::onSurfaceVariant);
  emptyColumn->addWidget(hint);
  body->addWidget(emptyState);

  filled = new QWidget(page);
  auto *filledColumn = new QVBoxLayout(filled);
  filledColumn->setContentsMargins(0, 0, 0, 0);
  filledColumn->setSpacing(8);
  rowsColumn = new QVBoxLayout;
  rowsColumn->setSpacing(0);
  filledColumn->addLayout(rowsColumn);
  auto *divider = new QFrame(filled);
  divider->setFrameShape(QFrame::HLine);
  filledColumn->addWidget(divider);
  supplier = new QLineEdit(filled);
  supplier->setObjectName(u"goodsInSupplier"_s);
  supplier->setPlaceholderText(u"Supplier (optional)"_s);
  supplier->setAccessibleName(u"Supplier (optional)"_s);
  supplier->setMaxLength(80);
  filledColumn->addWidget(supplier);
  note = new QLineEdit(filled);
  note->setObjectName(u"goodsInNote"_s);
  note->setAccessibleName(u"Note (optional)"_s);
  note->setPlaceholderText(u"Invoice number, who delivered it"_s);
  note->setToolTip(u"Note (optional)"_s);
  note->setMaxLength(200);
  filledColumn->addWidget(note);
  // A capital at the start of each word of the supplier and of each sentence of the note, as typed.
  connect(supplier, &QLineEdit::textEdited, this, [this](const QString &text) {
    // Group 2 is the lowercase letter itself. Each one is swapped for a single character, so the
    // length stays the same and the positions found in `text` remain valid in `next`.
    static const QRegularExpression wordStart(u"(^|\\s)(\\p{Ll})"_s);
    QString next = text;
    for (auto it = wordStart.globalMatch(text); it.hasNext();) {
      const auto m = it.next();
      next[m.capturedStart(2)] = m.captured(2).at(0).toUpper();
    }
    // setText() moves the cursor to the end, which would disturb typing in the middle of the text,
    // so the position is put back. It doesn't emit textEdited, so this handler isn't entered
    // again.
    if (next != text) {
      const int at = supplier->cursorPosition();
      supplier->setText(next);
      supplier->setCursorPosition(at);
    }
  });
  connect(note, &QLineEdit::textEdited, this, [this](const QString &text) {
    // A stop counts only when white space follows it: "paid. ask bola" becomes "Paid. Ask bola",
    // while the "n" in "inv.no" stays small.
    static const QRegularExpression sentenceStart(u"(^\\s*|[.!?]\\s+)(\\p{Ll})"_s);
    QString next = text;
    for (auto it = sentenceStart.globalMatch(text); it.hasNext();) {
      const auto m = it.next();
      next[m.capturedStart(2)] = m.captured(2).at(0).toUpper();
    }
    if (next != text) {
      const int at = note->cursorPosition();
      note->setText(next);
      note->setCursorPosition(at);
    }
  });
  cost = businessText({}, 14, false, filled);
  cost->setObjectName(u"goodsInCost"_s);
  kit::setThemedColor(cost, &kit::ColorScheme::onSurfaceVariant);
  filledColumn->addWidget(cost);
  body->addWidget(filled);
  body->addStretch(1);
  scroll->setWidget(page);
  column->addWidget(scroll, 1);

  auto *bottom = new QHBoxLayout;
  bottom->setContentsMargins(16, 8, 16, 16);
  send = businessRingButton(u"goodsInSend"_s, sendRing, this);
  bottom->addWidget(send);
  column->addLayout(bottom);
  connect(send, &QPushButton::clicked, this, [this] { kit::detach(done(), "GoodsInScreen._done"); });
  // Without this first call the empty state and the filled part would both be showing, and the
  // send button would have no text.
  render();
}

// Searches the list given at construction and returns a copy. A scan can add a product that isn't
// in that list, so callers must handle an empty result.
std::optional<ProductItem> GoodsInScreen::itemOf(const QString &itemId) const {
  for (const ProductItem &p : products)
    if (p.itemId == itemId) return p;
  return std::nullopt;
}

// What the picker offers. Services carry no stock and are left out here; one that arrives by a
// scan is turned away in addLine().
QList<ProductItem> GoodsInScreen::goods() const {
  QList<ProductItem> out;
  for (const ProductItem &p : products)
    if (p.kind != u"service"_s) out << p;
  return out;
}

// Cuts the text at its last dot, so the part after it is dropped and not rounded. Text without a
// dot comes back whole, because left() with -1 returns the full string.
QString GoodsInScreen::wholeNaira(qint64 kobo) {
  const QString full = ProductItem::formatNaira(kobo);
  return full.left(full.lastIndexOf(u'.'));
}

// With a pack called "carton" holding 12, a quantity of 3 reads "3 cartons · 36 units"; one loose
// item with the unit "bottle" reads "1 bottle". The plural follows the quantity entered, not the
// units it comes to.
QString GoodsInScreen::quantityText(const GoodsInLine &line, const std::optional<ProductItem> &product) {
  const QString plural = line.quantity == 1 ? QString() : u"s"_s;
  if (!line.inPacks) return u"%1 %2%3"_s.arg(line.quantity).arg(goodsInUnitWord(product), plural);
  return u"%1 %2%3 · %4 units"_s.arg(line.quantity).arg(goodsInPackWord(product, u"pack"_s), plural).arg(goodsInUnits(line, product));
}

// Each entry is the name, a line break, then the subtitle. render() takes the subtitle from after
// that break, so the two must keep the same format. The cost shown is per unit, even on a line
// counted in packs.
QStringList GoodsInScreen::rowTexts() const {
  QStringList out;
  for (const GoodsInLine &line : lines) {
    QString subtitle = quantityText(line, itemOf(line.itemId));
    if (line.unitCostKobo) subtitle += u" · "_s + wholeNaira(*line.unitCostKobo) + u" each"_s;
    out << line.name + u'\n' + subtitle;
  }
  return out;
}

// isVisibleTo() asks whether the label would show if the screen did, so the answer is right even
// before the screen itself is on display.
QString GoodsInScreen::costText() const { return cost->isVisibleTo(this) && !lines.isEmpty() ? cost->text() : QString(); }

// Rebuilds the rows from scratch and sets each control's state from `lines` and `busy`. It has to
// run after either one changes, because the rows hold positions in `lines`.
void GoodsInScreen::render() {
  // This can run inside the click of a row's own remove button, so the old widgets are deleted
  // later and not at once. Hiding them first keeps them from lingering over the new rows until
  // then. The layout item belongs to us after takeAt() and is deleted directly.
  while (QLayoutItem *item = rowsColumn->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  const QStringList texts = rowTexts();
  for (int i = 0; i < lines.size(); ++i) {
    const GoodsInLine line = lines.at(i);
    const std::optional<ProductItem> product = itemOf(line.itemId);
    auto *row = new QPushButton(filled);
    row->setObjectName(u"goodsInRow"_s);
    row->setFlat(true);
    row->setMinimumHeight(56);
    row->setEnabled(!busy && product.has_value());
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(4, 6, 4, 6);
    auto *textColumn = new QVBoxLayout;
    textColumn->setSpacing(2);
    QLabel *name = businessText(line.name, 15, false, row);
    QFont nf = name->font();
    nf.setWeight(QFont::DemiBold);
    name->setFont(nf);
    textColumn->addWidget(name);
    QLabel *sub = businessText(texts.at(i).section(u'\n', 1), 13, false, row);
    kit::setThemedColor(sub, &kit::ColorScheme::onSurfaceVariant);
    textColumn->addWidget(sub);
    rowLayout->addLayout(textColumn, 1);
    auto *remove = new QToolButton(row);
    remove->setObjectName(u"goodsInRemove"_s);
    remove->setToolTip(u"Remove"_s);
    remove->setAccessibleName(u"Remove"_s);
    remove->setIcon(kit::Icons::icon(u"close"_s, palette().color(QPalette::WindowText), 18));
    remove->setEnabled(!busy);
    rowLayout->addWidget(remove);
    rowsColumn->addWidget(row);
    // The captured position stays right because removing or adding a line is followed by a render
    // that builds new rows with new positions.
    connect(remove, &QToolButton::clicked, this, [this, i] { removeLine(i); });
    // Pressing a row opens the editor again on its line. The product is captured by value, as the
    // local optional is gone by the time of the click.
    if (product)
      connect(row, &QPushButton::clicked, this, [this, p = *product] { kit::detach(addLine(p), "GoodsInScreen._addLine"); });
  }
  qint64 deliveryCost = 0;
  // Costs are per unit, so packs are converted first: 3 cartons of 12 at 50,000 kobo a unit add 36
  // × 50,000 = 1,800,000 kobo, or 18,000 naira. A line without a cost adds nothing, so the total
  // covers only the lines that have one.
  for (const GoodsInLine &line : lines)
    if (line.unitCostKobo) deliveryCost += goodsInUnits(line, itemOf(line.itemId)) * *line.unitCostKobo;
  cost->setText(u"Cost of this delivery: "_s + wholeNaira(deliveryCost));
  // Hidden when no line has a cost or the costs given are all zero.
  cost->setVisible(deliveryCost > 0);
  emptyState->setVisible(lines.isEmpty());
  filled->setVisible(!lines.isEmpty());
  scan->setEnabled(!busy);
  pick->setEnabled(!busy);
  sendRing->setVisible(busy);
  // The text is blank while sending, leaving the button to the ring. Otherwise it counts lines,
  // not units: 40 pieces of one product are "1 line".
  send->setText(busy ? QString()
                     : lines.isEmpty() ? u"Add what came in"_s
                                       : u"Put %1 %2 on the shelf"_s.arg(lines.size()).arg(lines.size() == 1 ? u"line"_s : u"lines"_s));
  send->setEnabled(!busy && !lines.isEmpty());
}

// Refuses while a delivery is being sent, so the list on screen stays the one that was handed to
// the service.
void GoodsInScreen::removeLine(int index) {
  if (busy || index < 0 || index >= lines.size()) return;
  lines.removeAt(index);
  render();
}

// Opens the editor for a product and stores what it returns, keeping one line per product. The
// product is taken by value because the coroutine goes on after its caller may have let go of its
// own copy.
kit::Task<void> GoodsInScreen::addLine(ProductItem product) {
  if (product.kind == u"service"_s) {
    showGoodsInError(this, u"service"_s, product.name + u" is a service; it has no stock."_s);
    co_return;
  }
  // The screen may be destroyed while the sheet is open. This pointer then turns null, and it must
  // be checked after the wait before any member is used.
  QPointer<GoodsInScreen> alive(this);
  int index = -1;
  for (int i = 0; i < lines.size() && index < 0; ++i)
    if (lines.at(i).itemId == product.itemId) index = i;
  const std::optional<GoodsInLine> existing = index >= 0 ? std::optional<GoodsInLine>(lines.at(index)) : std::nullopt;
  // Only a new line gets a reader for the stored cost price. On an existing line the cost field
  // shows what was entered before, and an empty one may have been left so on purpose.
  const std::optional<ProductService> reader = existing ? std::nullopt : std::optional<ProductService>(service);
  const QString id = businessId;
  kit::SheetOptions options;
  options.name = u"goodsInLine"_s;
  auto editing = kit::showSheet(this, [product, existing, reader, id]() -> QWidget * {
    return new GoodsInLineEditor(product, existing, reader, id);
  }, options);
  const kit::Value chosen = co_await editing;
  // Anything but a map means no line was submitted, and the delivery stays as it was.
  if (!alive || !chosen.isMap()) co_return;
  const kit::Map m = chosen.asMap();
  GoodsInLine line;
  line.itemId = product.itemId;
  line.name = product.name;
  line.quantity = m.value(u"quantity"_s).asInt();
  line.inPacks = m.value(u"inPacks"_s).asBool();
  // A missing key means no cost was given, which is kept apart from a cost of zero.
  if (m.contains(u"unitCostKobo"_s)) line.unitCostKobo = m.value(u"unitCostKobo"_s).asInt();
  // The product's line may have moved while the sheet was open (a removal): find it again.
  int at = -1;
  for (int i = 0; i < lines.size() && at < 0; ++i)
    if (lines.at(i).itemId == line.itemId) at = i;
  // The new line replaces the old one and isn't added to it: entering 5 for a product that had 3
  // leaves 5, not 8. If the line was removed in the meantime, it comes back at the end.
  if (at >= 0) lines[at] = line;
  else lines << line;
  render();
}

// The picker returns only an item id, which is looked up again in the screen's own list before the
// editor opens.
kit::Task<void> GoodsInScreen::pickFromList() {
  if (busy) co_return;
  QPointer<GoodsInScreen> alive(this);
  const QList<ProductItem> choices = goods();
  kit::SheetOptions options;
  options.name = u"goodsInPicker"_s;
  auto picking = kit::showSheet(this, [choices]() -> QWidget * { return new GoodsInItemPicker(choices); }, options);
  const kit::Value chosen = co_await picking;
  if (!alive || !chosen.isString()) co_return;
  const std::optional<ProductItem> product = itemOf(chosen.asString());
  if (!product) co_return;
  auto adding = addLine(*product);
  co_await adding;
}

kit::Task<void> GoodsInScreen::scanCode() {
  if (busy) co_return;
  QPointer<GoodsInScreen> alive(this);
  auto scanning = CodeScannerScreen::scan(this, u"Scan what came in"_s);
  const std::optional<QString> code = co_await scanning;
  if (!alive || !code) co_return;
  // Declared outside the try so that addLine() runs after it. An error while adding is then not
  // reported as a code that couldn't be read.
  std::optional<ProductItem> matched;
  try {
    auto looking = service.lookupCode(businessId, *code);
    const CodeLookup found = co_await looking;
    matched = found.item;
  } catch (...) {
    if (alive) ErrorHandler::show(alive, std::current_exception(), {.message = u"Could not read that code."_s});
    co_return;
  }
  if (!alive) co_return;
  if (!matched) {
    showGoodsInError(this, u"unknown"_s, *code + u" is not on your list yet. Add it on the Shelf first."_s);
    co_return;
  }
  // The screen's own copy of the product comes first; the one from the lookup serves when the list
  // doesn't hold that id.
  const ProductItem product = itemOf(matched->itemId).value_or(*matched);
  auto adding = addLine(product);
  co_await adding;
}

// `busy` is set before the first wait, so a second press returns at the guard and the same
// delivery isn't sent twice. It stays set while the share sheet is open, since the lines are still
// in place then.
kit::Task<void> GoodsInScreen::done() {
  if (lines.isEmpty() || busy) co_return;
  QPointer<GoodsInScreen> alive(this);
  busy = true;
  render();
  try {
    auto sending = service.goodsIn(businessId, lines, note->text().trimmed(), supplier->text().trimmed());
    const GoodsInReceipt receipt = co_await sending;
    if (!alive) co_return;
    // The total comes from the receipt and not from the lines on screen. A quantity may arrive as
    // an integer or a double; 12.7 counts as 12, and a value that is neither, or isn't finite,
    // counts as 0.
    qint64 units = 0;
    for (const kit::Map &line : receipt.lines) {
      const kit::Value &q = line.value(u"quantity"_s);
      units += q.isInt() ? q.asInt() : q.isDouble() && std::isfinite(q.asDouble()) ? qint64(std::trunc(q.asDouble())) : 0;
    }
    ErrorHandler::success(this, u"%1 units added to the shelf."_s.arg(units));
    const QString name = businessName;
    // The builder owns copies of the receipt and the name, so it can be called for any page format
    // without reaching back into the screen.
    ReceiptPdfBuilder builder = [receipt, name](ReceiptPageFormat format) { return buildGoodsInPdf(receipt, format, name); };
    auto sharing = ReceiptShareSheet::show(this, builder, u"goods-in-"_s + receipt.number + u".pdf"_s,
                                           u"Goods in %1: %2 units"_s.arg(receipt.number).arg(units));
    co_await sharing;
    if (!alive) co_return;
    busy = false;
    if (kit::Route *route = kit::Route::of(this)) route->close(true);
    co_return;
  } catch (...) {
    if (alive) ErrorHandler::show(alive, std::current_exception(), {.message = u"Could not record the goods."_s});
  }
  if (!alive) co_return;
  // Only an exception leads here, as the success path has already returned. The lines, supplier
  // and note are untouched, and the render makes the controls usable again.
  busy = false;
  render();
}

// ---------------------------------------------------------------------------------------------------------
// GoodsInItemPicker

GoodsInItemPicker::GoodsInItemPicker(QList<ProductItem> choices, QWidget *parent) : QWidget(parent), products(std::move(choices)) {
  // A search field over a list of choices. The sheet's result is the pressed product's item id,
  // passed to the route when it closes.
  setObjectName(u"goodsInPicker"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(16, 8, 16, 16);
  search = new QLineEdit(this);
  search->setObjectName(u"goodsInFind"_s);
  search->setPlaceholderText(u"Find an item"_s);
  search->addAction(kit::Icons::icon(u"search"_s, palette().color(QPalette::PlaceholderText), 18), QLineEdit::LeadingPosition);
  column->addWidget(search);
  list = new QListWidget(this);
  list->setObjectName(u"goodsInChoices"_s);
  list->setFrameShape(QFrame::NoFrame);
  list->setMinimumHeight(280);
  column->addWidget(list, 1);
  connect(search, &QLineEdit::textChanged, this, [this] { refill(); });
  connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
    // Row numbers can index `matching` because refill() fills both in the same order. Sorting or
    // filtering only the widget would make a press return the wrong product.
    const int row = list->row(item);
    if (row < 0 || row >= matching.size()) return;
    if (kit::Route *route = kit::Route::of(this)) route->close(matching.at(row).itemId);
  });
  refill();
  // Queued so that focus is asked for once control is back in the event loop; inside the
  // constructor the widget isn't on display yet.
  QMetaObject::invokeMethod(search, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
}

// Matches the typed text anywhere in the name, category or SKU, ignoring case. Empty or blank text
// keeps the full list.
void GoodsInItemPicker::refill() {
  const QString needle = search->text().trimmed().toLower();
  matching.clear();
  for (const ProductItem &p : products)
    if (needle.isEmpty() || p.name.toLower().contains(needle) || p.category.toLower().contains(needle) ||
        p.sku.toLower().contains(needle))
      matching << p;
  list->clear();
  for (const ProductItem &p : matching) {
    QStringList sub;
    if (!p.category.isEmpty()) sub << p.category;
    if (!p.stockLabel().isEmpty()) sub << p.stockLabel();
    // Passing the list as parent both appends the item and gives the list ownership of it.
    auto *item = new QListWidgetItem(sub.isEmpty() ? p.name : p.name + u'\n' + sub.join(u" · "_s), list);
    // A screen reader gets the name alone, without the category and stock line below it.
    item->setData(Qt::AccessibleTextRole, p.name);
  }
}

// ---------------------------------------------------------------------------------------------------------
// GoodsInLineEditor

GoodsInLineEditor::GoodsInLineEditor(ProductItem item, std::optional<GoodsInLine> line,
                                     std::optional<ProductService> readCostOf, QString businessId, QWidget *parent)
    : QWidget(parent), product(std::move(item)) {
  // Takes the quantity and cost for one product. A given line fills the fields with its earlier
  // values; without one they start empty and the stored cost may arrive later.
  setObjectName(u"goodsInLineEditor"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 8, 20, 20);
  column->setSpacing(10);
  column->addWidget(businessText(product.name, 18, true, this));
  if (!product.stockLabel().isEmpty()) {
    QLabel *stock = businessText(u"On the shelf now: "_s + product.stockLabel(), 12, false, this);
    kit::setThemedColor(stock, &kit::ColorScheme::onSurfaceVariant);
    column->addWidget(stock);
  }
  const QString unit = goodsInUnitWord(product);
  // The choice exists only when a pack holds more than one unit, so code that uses `packs` tests
  // it for null first. A new line starts in packs; an existing one keeps the way it was counted.
  if (product.packOf > 1) {
    auto *choice = new QHBoxLayout;
    packs = new QRadioButton(u"%1s of %2"_s.arg(goodsInPackWord(product, u"Pack"_s)).arg(product.packOf), this);
    units = new QRadioButton(unit + u"s"_s, this);
    choice->addWidget(packs);
    choice->addWidget(units);
    choice->addStretch(1);
    column->addLayout(choice);
    (line ? line->inPacks : true) ? packs->setChecked(true) : units->setChecked(true);
    // The two buttons share a parent and exclude each other, so `packs` toggles whichever one is
    // pressed and a single connection is enough.
    connect(packs, &QRadioButton::toggled, this, [this] { relabel(); });
  }
  qtyLabel = businessText({}, 13, false, this);
  column->addWidget(qtyLabel);
  qty = new QLineEdit(this);
  qty->setObjectName(u"goodsInQuantity"_s);
  qty->setInputMethodHints(Qt::ImhDigitsOnly);
  if (line) qty->setText(QString::number(line->quantity));
  column->addWidget(qty);
  auto *costLabel = businessText(u"Cost of one "_s + unit + u" (optional)"_s, 13, false, this);
  column->addWidget(costLabel);
  costEdit = new QLineEdit(this);
  costEdit->setObjectName(u"goodsInUnitCost"_s);
  costEdit->setAccessibleName(costLabel->text());
  costEdit->setInputMethodHints(Qt::ImhDigitsOnly);
  // The currency sign is a label laid over the field, not part of its text, so check() sees only
  // what was typed. The text margin below moves the input clear of it.
  auto *naira = new QLabel(u"₦ "_s, costEdit);
  auto *prefix = new QHBoxLayout(costEdit);
  prefix->setContentsMargins(14, 0, 0, 0);
  prefix->addWidget(naira, 0, Qt::AlignLeft | Qt::AlignVCenter);
  prefix->addStretch(1);
  costEdit->setTextMargins(naira->sizeHint().width() + 4, 0, 0, 0);
  // Kobo to whole naira: 150,000 shows as 1500. Nothing is lost for a line made by check(), which
  // builds its cost from whole naira.
  if (line && line->unitCostKobo) costEdit->setText(QString::number(*line->unitCostKobo / 100));
  column->addWidget(costEdit);
  QLabel *costNote = businessText(u"Recorded as the item's cost price. Only you and managers see it."_s, 12, false, this);
  kit::setThemedColor(costNote, &kit::ColorScheme::onSurfaceVariant);
  column->addWidget(costNote);
  save = new QPushButton(u"Add to the delivery"_s, this);
  save->setObjectName(u"goodsInAddLine"_s);
  kit::setButtonVariant(save, kit::ButtonVariant::Filled);
  save->setMinimumHeight(44);
  column->addWidget(save);
  column->addStretch(1);
  connect(save, &QPushButton::clicked, this, [this] { submit(); });
  connect(qty, &QLineEdit::returnPressed, this, [this] { submit(); });
  connect(costEdit, &QLineEdit::returnPressed, this, [this] { submit(); });
  // textEdited fires for the user's own edits and not for setText(), so filling the field from
  // code doesn't count as typing.
  connect(costEdit, &QLineEdit::textEdited, this, [this] { costTyped = true; });
  relabel();
  QMetaObject::invokeMethod(qty, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
  // Started last, when the field it fills exists, and detached so that the sheet can be used while
  // the price is being read.
  if (readCostOf) kit::detach(fillCost(*readCostOf, businessId), "GoodsInLineEditor.readCost");
}

QString GoodsInLineEditor::quantityLabel() const { return qtyLabel->text(); }

// Keeps the question above the quantity in step with the chosen way of counting, and gives the
// field the same text as its accessible name.
void GoodsInLineEditor::relabel() {
  const bool inPacks = packs && packs->isChecked() && product.packOf > 1;
  qtyLabel->setText(inPacks ? u"How many "_s + goodsInPackWord(product, u"pack"_s) + u"s"_s
                            : u"How many "_s + goodsInUnitWord(product) + u"s"_s);
  qty->setAccessibleName(qtyLabel->text());
}

// Offers the stored cost price as a starting value, for example 45,000 kobo as "450". The answer
// may come late, so it is dropped if the sheet is gone, the field has text or the user has edited
// it, even if they cleared it again. A missing, zero or negative price fills nothing.
kit::Task<void> GoodsInLineEditor::fillCost(ProductService reader, QString businessId) {
  QPointer<GoodsInLineEditor> alive(this);
  auto reading = reader.readCost(businessId, product.itemId);
  const std::optional<qint64> stored = co_await reading;
  if (!alive || !stored || *stored <= 0 || costTyped || !costEdit->text().isEmpty()) co_return;
  costEdit->setText(QString::number(*stored / 100));
}

// Works on plain values without touching a widget. It returns either a line, or a key and a
// message for the first problem found, with the quantity checked before the cost.
GoodsInLineEditor::Checked GoodsInLineEditor::check(const ProductItem &product, const QString &quantityText,
                                                    const QString &costText, bool inPacks) {
  // Plain digits only, so signs, decimal points and forms such as "1e3" are refused before
  // conversion. A number too long for 64 bits passes this pattern but makes toLongLong() report
  // failure, which is caught as well.
  static const QRegularExpression digits(u"^[0-9]+$"_s);
  const QString q = quantityText.trimmed();
  bool ok = false;
  const qint64 quantity = digits.match(q).hasMatch() ? q.toLongLong(&ok) : 0;
  if (!ok || quantity < 1) return {std::nullopt, u"qty"_s, u"How many came in?"_s};
  // Commas are dropped, so "1,500" is read as 1500 naira and stored as 150,000 kobo. An empty
  // field is valid and leaves the cost unset, while "0" sets a cost of zero.
  const QString c = QString(costText).remove(u',').trimmed();
  std::optional<qint64> costKobo;
  if (!c.isEmpty()) {
    bool costOk = false;
    const qint64 naira = digits.match(c).hasMatch() ? c.toLongLong(&costOk) : -1;
    // Ten million naira a unit is past anything a shop receives, and keeps kobo well inside 64 bits.
    if (!costOk || naira < 0 || naira > 10'000'000) return {std::nullopt, u"cost"_s, u"Enter the cost in naira, or leave it empty."_s};
    costKobo = naira * 100;
  }
  GoodsInLine line;
  line.itemId = product.itemId;
  line.name = product.name;
  line.quantity = quantity;
  // A product without real packs is always counted in units, whatever the caller asked for.
  line.inPacks = inPacks && product.packOf > 1;
  line.unitCostKobo = costKobo;
  return {line, {}, {}};
}

// A failed check shows its message and returns with the sheet still open, so the typed values can
// be corrected.
void GoodsInLineEditor::submit() {
  const Checked checked = check(product, qty->text(), costEdit->text(), packs && packs->isChecked());
  if (!checked.line) {
    showGoodsInError(this, checked.key, checked.message);
    return;
  }
  // addLine() reads these same keys, so the names and types must match there. The cost key is left
  // out when no cost was given.
  kit::Map out{{u"quantity"_s, checked.line->quantity}, {u"inPacks"_s, checked.line->inPacks}};
  if (checked.line->unitCostKobo) out.insert(u"unitCostKobo"_s, *checked.line->unitCostKobo);
  if (kit::Route *route = kit::Route::of(this)) route->close(out);
}
