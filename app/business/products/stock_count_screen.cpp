/*
 * Lets the user type or scan how many of each item are on the shelf, sends all the figures in one
 * call and shows the outcome. The text in the fields is the source: each change passes through
 * fieldChanged into counted, which feeds the item's small line and the button at the bottom. A
 * scan writes a higher number into the same field and so takes the same path. Choosing a heading
 * rebuilds the rows but keeps the fields and counted, so done() records the counts of every
 * heading, not just the one on show.
 */
#include "app/business/products/stock_count_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/common/business_card.h"
#include "app/common/code_scanner_screen.h"
#include "app/common/errors/error_handler.h"
#include "app/common/page_header.h"
#include "kit/errors.h"
#include "kit/ui/controls.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// Reads a number that may be stored whole or as a decimal, cutting toward zero, so -2.9 gives -2.
// A missing key, text or a value that is not finite gives 0.
qint64 stockCountWhole(const kit::Map &m, const QString &key) {
  const kit::Value &v = m.value(key);
  if (v.isInt()) return v.asInt();
  if (v.isDouble() && std::isfinite(v.asDouble())) return qint64(std::trunc(v.asDouble()));
  return 0;
}

QString stockCountSigned(qint64 n) { return n >= 1 ? u"+"_s + QString::number(n) : QString::number(n); }

// "₦1,501": the naira to the nearest one, a half going up.
QString stockCountNaira(qint64 kobo) {
  // Integer division does the rounding: 150050 kobo becomes 150100, formatted as "₦1,501.00", and
  // the text is then cut at its last dot. 150049 becomes 150000 and gives "₦1,500".
  const QString full = ProductItem::formatNaira(kobo >= 0 ? (kobo + 50) / 100 * 100 : -((-kobo + 50) / 100 * 100));
  return full.left(full.lastIndexOf(u'.'));
}

// What the result dialog shows, with its one "Done".
class StockCountResultView : public QWidget {
 public:
  // The position of a line sets its look: 0 is the summary, 1 the bold value of the missing stock,
  // and from 2 on come the small item lines. An empty line is skipped but still holds its place,
  // so resultLines must keep this order.
  explicit StockCountResultView(const QStringList &lines) {
    setObjectName(u"stockCountResult"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *title = new QLabel(u"Count recorded"_s, this);
    title->setObjectName(u"kitDialogTitle"_s);
    column->addWidget(title);
    for (int i = 0; i < lines.size(); ++i) {
      if (lines.at(i).isEmpty()) continue;
      auto *label = new QLabel(lines.at(i), this);
      label->setTextFormat(Qt::PlainText);
      label->setWordWrap(true);
      QFont f = label->font();
      if (i == 1) f.setBold(true);
      if (i >= 2) f.setPixelSize(12);
      label->setFont(f);
      column->addWidget(label);
    }
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *doneButton = new QPushButton(u"Done"_s, this);
    kit::setButtonVariant(doneButton, kit::ButtonVariant::Filled);
    row->addWidget(doneButton);
    column->addLayout(row);
    connect(doneButton, &QPushButton::clicked, this, [this] {
      // Closing the route completes the dialog that done() is waiting on.
      if (kit::Route *route = kit::Route::of(this)) route->close(true);
    });
  }
};

}  // namespace

// id, list and heads are moved into the members, so the body must use headings and the other
// members instead.
StockCountScreen::StockCountScreen(QString id, QList<ProductItem> list, QList<ProductCategory> heads, QWidget *parent)
    : QWidget(parent), businessId(std::move(id)), products(std::move(list)), headings(std::move(heads)) {
  setObjectName(u"stockCountScreen"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto *header = new PageHeader(u"Stock count"_s, this);
  scan = new QToolButton(header);
  scan->setObjectName(u"stockCountScan"_s);
  scan->setToolTip(u"Scan one unit"_s);
  scan->setAccessibleName(u"Scan one unit"_s);
  scan->setIcon(kit::Icons::icon(u"qr_code_scanner"_s, palette().color(QPalette::WindowText), 22));
  header->addAction(scan);
  connect(scan, &QToolButton::clicked, this, [this] { kit::detach(scanUnit(), "StockCountScreen._scan"); });
  column->addWidget(header);

  auto *chipScroll = new QScrollArea(this);
  chipScroll->setFrameShape(QFrame::NoFrame);
  chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipScroll->setWidgetResizable(true);
  chipScroll->setFixedHeight(52);
  auto *chipsHolder = new QWidget;
  chipsRow = new QHBoxLayout(chipsHolder);
  chipsRow->setContentsMargins(16, 4, 16, 4);
  chipsRow->setSpacing(8);
  const auto addChip = [this, chipsHolder](const QString &label, std::optional<QString> value) {
    auto *chip = new kit::Chip(label, chipsHolder);
    chip->setObjectName(u"stockCountChip"_s);
    chip->setCheckable(true);
    chip->setShowCheckmark(false);
    // "Everything" carries no value at all, while a heading carries its id. rebuildList tells them
    // apart by whether the value is valid, so even a heading with an empty id is not taken for
    // "Everything".
    chip->setProperty("headingId", value ? QVariant(*value) : QVariant());
    chipsRow->addWidget(chip);
    connect(chip, &QAbstractButton::clicked, this, [this, value] { chooseHeading(value); });
  };
  addChip(u"Everything"_s, std::nullopt);
  for (const ProductCategory &h : headings) addChip(h.name, h.id);
  chipsRow->addStretch(1);
  chipScroll->setWidget(chipsHolder);
  column->addWidget(chipScroll);

  auto *scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  listHolder = new QWidget;
  auto *listColumn = new QVBoxLayout(listHolder);
  listColumn->setContentsMargins(16, 0, 16, 16);
  rows = new QVBoxLayout;
  rows->setSpacing(0);
  listColumn->addLayout(rows);
  nothing = new QLabel(u"No counted goods under this heading."_s, listHolder);
  nothing->setObjectName(u"stockCountNothing"_s);
  nothing->setAlignment(Qt::AlignCenter);
  kit::setThemedColor(nothing, &kit::ColorScheme::onSurfaceVariant);
  listColumn->addWidget(nothing, 1);
  listColumn->addStretch(1);
  scroll->setWidget(listHolder);
  column->addWidget(scroll, 1);

  auto *bottom = new QHBoxLayout;
  bottom->setContentsMargins(16, 8, 16, 16);
  send = businessRingButton(u"stockCountSend"_s, sendRing, this);
  bottom->addWidget(send);
  column->addLayout(bottom);
  connect(send, &QPushButton::clicked, this, [this] { kit::detach(done(), "StockCountScreen._done"); });
  // Comes last because it fills or updates widgets made above: the chips, the rows, the empty
  // notice, the scan button and the send button.
  rebuildList();
}

// Accepts digits with an optional sign and surrounding spaces: " 7 " and "+7" both give 7, and "0"
// is a real count of none. Empty text, "12.5" and a figure too large for 64 bits give nothing,
// which callers treat as not counted.
std::optional<qint64> StockCountScreen::readCount(const QString &text) {
  static const QRegularExpression whole(u"^[+-]?[0-9]+$"_s);
  const QString t = text.trimmed();
  if (!whole.match(t).hasMatch()) return std::nullopt;
  bool ok = false;
  const qint64 n = t.toLongLong(&ok);
  // Nothing is ever below none on a shelf: a negative figure is a slip of the keys, never a count.
  if (!ok || n < 0) return std::nullopt;
  return n;
}

std::optional<ProductItem> StockCountScreen::productOf(const QString &itemId) const {
  for (const ProductItem &p : products)
    if (p.itemId == itemId) return p;
  return std::nullopt;
}

// Keeps only goods whose stock is tracked, and without a chosen heading it keeps all of those. A
// product belongs to a heading by id; one with no category id is matched by name regardless of
// case, so "drinks" falls under "Drinks". If the heading has no name, only the id counts.
QList<ProductItem> StockCountScreen::listed() const {
  QString headingName;
  if (selected)
    for (const ProductCategory &h : headings)
      if (h.id == *selected) headingName = h.name;
  QList<ProductItem> out;
  for (const ProductItem &p : products) {
    if (!p.tracksStock()) continue;
    if (selected && p.categoryId != *selected &&
        !(p.categoryId.isEmpty() && !headingName.isEmpty() && p.category.compare(headingName, Qt::CaseInsensitive) == 0))
      continue;
    out << p;
  }
  return out;
}

// Gives one field per item id for the life of the screen, made on first use. The signal captures
// the id and not the product, which is only a reference here. A new field has no parent until
// rebuildList places it in a row.
QLineEdit *StockCountScreen::fieldFor(const ProductItem &product) {
  if (QLineEdit *existing = fields.value(product.itemId)) return existing;
  auto *field = new QLineEdit;
  field->setObjectName(u"stockCountField"_s);
  field->setPlaceholderText(u"count"_s);
  field->setAccessibleName(product.name);
  field->setAlignment(Qt::AlignCenter);
  field->setInputMethodHints(Qt::ImhDigitsOnly);
  field->setFixedWidth(96);
  fields.insert(product.itemId, field);
  const QString id = product.itemId;
  connect(field, &QLineEdit::textChanged, this, [this, id](const QString &text) { fieldChanged(id, text); });
  return field;
}

// Keeps at most one entry per item, in the order the items were first counted. Typing "12" adds an
// entry, changing it to "15" replaces the figure in place, and clearing the field removes it.
// Typing "0" keeps an entry, since finding none is also a count.
void StockCountScreen::fieldChanged(const QString &itemId, const QString &text) {
  const std::optional<qint64> n = readCount(text);
  qsizetype at = -1;
  for (qsizetype i = 0; i < counted.size() && at < 0; ++i)
    if (counted.at(i).first == itemId) at = i;
  if (n && at >= 0) counted[at].second = *n;
  else if (n) counted.append({itemId, *n});
  else if (at >= 0) counted.removeAt(at);
  refreshRow(itemId);
  renderButton();
}

// With 10 on the shelf and 7 counted this gives "Shelf says 10 · -3"; with 10 counted the
// difference is left out. An item with no stock date starts with "Not counted yet", but a
// difference from stockQty is still added.
QString StockCountScreen::smallText(const QString &itemId) const {
  const std::optional<ProductItem> p = productOf(itemId);
  if (!p) return {};
  QString text = p->stockUpdatedAt ? u"Shelf says "_s + QString::number(p->stockQty) : u"Not counted yet"_s;
  for (const auto &[id, n] : counted)
    if (id == itemId && n != p->stockQty) text += u" · "_s + stockCountSigned(n - p->stockQty);
  return text;
}

// Red marks only a shortfall. A surplus, an exact match and an item without a count keep the quiet
// colour.
bool StockCountScreen::smallTextIsRed(const QString &itemId) const {
  const std::optional<ProductItem> p = productOf(itemId);
  for (const auto &[id, n] : counted)
    if (p && id == itemId) return n < p->stockQty;
  return false;
}

void StockCountScreen::refreshRow(const QString &itemId) {
  QLabel *line = smallLines.value(itemId);
  // A product hidden by the chosen heading has no line; its text is worked out afresh when its row
  // is built again.
  if (!line) return;
  line->setText(smallText(itemId));
  // The theme's red: it stays readable on both backgrounds, where #DC2626 falls short of 4.5:1.
  kit::setThemedColor(line, smallTextIsRed(itemId) ? &kit::ColorScheme::error : &kit::ColorScheme::onSurfaceVariant);
}

QStringList StockCountScreen::chipLabels() const {
  QStringList out;
  // The row ends in a stretch, whose widget() is null; the cast passes that through and the item
  // is skipped.
  for (int i = 0; i < chipsRow->count(); ++i)
    if (auto *chip = qobject_cast<kit::Chip *>(chipsRow->itemAt(i)->widget())) out << chip->text();
  return out;
}

void StockCountScreen::chooseHeading(std::optional<QString> headingId) {
  selected = std::move(headingId);
  rebuildList();
}

void StockCountScreen::rebuildList() {
  // Every chip is set again, because a click on a checkable button toggles it first: clicking the
  // chosen chip would otherwise leave it unchecked.
  for (int i = 0; i < chipsRow->count(); ++i)
    if (auto *chip = qobject_cast<kit::Chip *>(chipsRow->itemAt(i)->widget())) {
      const QVariant id = chip->property("headingId");
      chip->setChecked(selected ? id.isValid() && id.toString() == *selected : !id.isValid());
    }
  // The fields outlive their rows: they keep what was typed while another heading is shown.
  for (QLineEdit *field : std::as_const(fields)) {
    // This must come before the rows are deleted. A field still inside its row would be destroyed
    // with it, leaving a dangling pointer in fields and losing the typed text.
    field->hide();
    field->setParent(this);
  }
  // takeAt hands over the layout item, which has to be deleted here; its widget is separate and
  // goes through deleteLater.
  while (QLayoutItem *item = rows->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  // The labels belonged to the rows just discarded, so refreshRow must not find them any more.
  smallLines.clear();
  const QList<ProductItem> goods = listed();
  for (qsizetype i = 0; i < goods.size(); ++i) {
    const ProductItem &p = goods.at(i);
    auto *row = new QWidget(listHolder);
    row->setObjectName(u"stockCountRow"_s);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 8, 0, 8);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *name = new QLabel(row);
    name->setTextFormat(Qt::PlainText);
    QFont nf = name->font();
    nf.setPixelSize(15);
    nf.setWeight(QFont::DemiBold);
    name->setFont(nf);
    name->setText(QFontMetrics(nf).elidedText(p.name, Qt::ElideRight, 260));
    // The label is cut at 260 pixels, so the tooltip keeps the full name within reach.
    name->setToolTip(p.name);
    names->addWidget(name);
    auto *small = new QLabel(row);
    small->setObjectName(u"stockCountSmall"_s);
    QFont sf = small->font();
    sf.setPixelSize(12);
    small->setFont(sf);
    names->addWidget(small);
    smallLines.insert(p.itemId, small);
    line->addLayout(names, 1);
    QLineEdit *field = fieldFor(p);
    field->setParent(row);
    line->addWidget(field);
    // Needed because the field was hidden above and setParent hides a widget as well.
    field->show();
    rows->addWidget(row);
    if (i + 1 < goods.size()) {
      auto *divider = new QFrame(listHolder);
      divider->setFrameShape(QFrame::HLine);
      divider->setObjectName(u"stockCountDivider"_s);
      rows->addWidget(divider);
    }
    // Runs after the small label is in smallLines, and brings back the difference for an item
    // counted earlier.
    refreshRow(p.itemId);
  }
  nothing->setVisible(goods.isEmpty());
  renderButton();
}

// Derives all three widgets from busy and counted, so it must be called after either changes. The
// number on the button covers all headings.
void StockCountScreen::renderButton() {
  scan->setEnabled(!busy);
  sendRing->setVisible(busy);
  send->setText(busy ? QString()
                     : counted.isEmpty() ? u"Type or scan what is there"_s
                                         : u"Record %1 %2"_s.arg(counted.size()).arg(counted.size() == 1 ? u"count"_s : u"counts"_s));
  send->setEnabled(!busy && !counted.isEmpty());
}

kit::Task<void> StockCountScreen::scanUnit() {
  if (busy) co_return;
  QPointer<StockCountScreen> alive(this);
  auto scanning = CodeScannerScreen::scan(this, u"Scan one unit"_s, {.hint = u"Each scan adds one to that item's count."_s});
  const std::optional<QString> code = co_await scanning;
  // Leaves quietly when the screen has gone or the scanner was closed without a code.
  if (!alive || !code) co_return;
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
    // The lookup succeeded without a match, so there is no exception to pass on; one is made to
    // show the message through the same handler.
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(u"unknown"_s)), {.message = *code + u" is not on your list."_s});
    co_return;
  }
  // The screen's own copy wins over the one just looked up, so the difference is still measured
  // against the shelf figure already on show.
  const ProductItem product = productOf(matched->itemId).value_or(*matched);
  if (!productOf(product.itemId)) products << product;  // scanned but added to the list after this screen opened
  QLineEdit *field = fieldFor(product);
  // A field with "7" becomes "8"; an empty or unreadable one becomes "1". Setting the text fires
  // textChanged, and fieldChanged then updates counted, the small line and the button.
  field->setText(QString::number(readCount(field->text()).value_or(0) + 1));
  field->deselect();
}

kit::Task<void> StockCountScreen::done() {
  if (counted.isEmpty() || busy) co_return;
  QPointer<StockCountScreen> alive(this);
  auto asking = kit::showAlert(this, {.title = u"Record %1 counts?"_s.arg(counted.size()),
                                      .content = u"The shelf figures become what you counted. Anything missing is written "
                                                 u"down as such, with its value."_s,
                                      .actions = {{u"Keep counting"_s, false, kit::DialogAction::Role::Normal},
                                                  {u"Record"_s, true, kit::DialogAction::Role::Primary}}});
  const kit::Value answer = co_await asking;
  // Only a true answer goes on; "Keep counting" and any answer that is not a bool leave the counts
  // as they are.
  if (!alive || !(answer.isBool() && answer.asBool())) co_return;
  busy = true;
  renderButton();
  // A copy fixes what is sent, since fieldChanged can still alter counted while the call runs.
  const QList<std::pair<QString, qint64>> sending = counted;
  try {
    auto counting = service.stockCount(businessId, sending);
    const StockCountResult result = co_await counting;
    if (!alive) co_return;
    const QStringList lines = resultLines(result);
    auto showing = kit::showDialog(this, [lines]() -> QWidget * { return new StockCountResultView(lines); },
                                   {.name = u"stockCountResult"_s});
    co_await showing;
    if (!alive) co_return;
    busy = false;
    // The true result tells whoever opened this screen that a count was recorded.
    if (kit::Route *route = kit::Route::of(this)) route->close(true);
    co_return;
  } catch (...) {
    if (alive) ErrorHandler::show(alive, std::current_exception(), {.message = u"Could not record the count."_s});
  }
  // Reached only after a failure: the counts are still in place, and the button is enabled again
  // for another try.
  if (!alive) co_return;
  busy = false;
  renderButton();
}

QStringList StockCountScreen::resultLines(const StockCountResult &r) {
  QStringList out;
  // Either figure alone is enough to leave the "matched" wording: none missing and 3 extra reads
  // "0 units missing, 3 more than expected."
  if (r.missingUnits != 0 || r.surplusUnits != 0)
    out << u"%1 units missing%2."_s.arg(r.missingUnits)
               .arg(r.surplusUnits >= 1 ? u", %1 more than expected"_s.arg(r.surplusUnits) : QString());
  else
    out << u"Everything matched. Nothing is missing."_s;
  // An empty string is added when nothing is missing in value, so the item lines still start at
  // index 2.
  out << (r.shrinkageKobo > 0 ? u"Missing stock at selling price: "_s + stockCountNaira(r.shrinkageKobo) : QString());
  int shown = 0;
  for (const kit::Map &line : r.lines) {
    const qint64 diff = stockCountWhole(line, u"diff"_s);
    if (diff == 0) continue;
    // Shows at most four items that differ; the fifth ends the loop. Items without a difference
    // were skipped above and do not use up a place.
    if (shown++ == 4) break;
    out << u"%1: %2 → %3 (%4)"_s.arg(line.value(u"name"_s).asString())
               .arg(stockCountWhole(line, u"before"_s))
               .arg(stockCountWhole(line, u"counted"_s))
               .arg(stockCountSigned(diff));
  }
  return out;
}
