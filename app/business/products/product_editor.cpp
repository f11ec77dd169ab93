/*
 * Shows the form for one product, checks what was typed and hands the result to the product
 * service as one change. The constructor builds all the widgets first, then selects the heading,
 * locks the form for a read-only member, and calls refresh(), which works out visibility, notes
 * and enabled states from the controls and a few flags. Barcodes, the picked photo and the shelf
 * figure are held in members instead of fields, and each has its own step that redraws it. Saving,
 * removing, reading the cost, picking a photo, scanning and adjusting stock are coroutines, since
 * the sheet can be closed while one of them waits. Stock adjustment is sent on its own, separately
 * from Save.
 */
#include "app/common/busy_button.h"
#include "app/common/wheel_guard.h"
#include "app/business/products/product_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

#include "app/common/app_cloud.h"
#include "app/common/code_scanner_screen.h"
#include "app/common/errors/error_handler.h"
#include "app/common/media/app_network_image.h"
#include "kit/errors.h"
#include "kit/ui/controls.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// The text is forced to plain because some callers pass product names: a name such as
// "<b>Rice</b>" must appear as typed and not be rendered as markup.
QLabel *editorText(const QString &text, int px, bool bold, QWidget *parent, bool muted = false) {
  auto *label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  QFont f = label->font();
  f.setPixelSize(px);
  f.setBold(bold);
  label->setFont(f);
  if (muted) kit::setThemedColor(label, &kit::ColorScheme::onSurfaceVariant);
  return label;
}

// The label is also the accessible name, because a placeholder disappears once something is typed.
// An empty hint falls back to the label, and a maxLength of 0 leaves Qt's own limit in place.
QLineEdit *editorField(const QString &label, const QString &hint, int maxLength, QWidget *parent) {
  auto *edit = new QLineEdit(parent);
  edit->setPlaceholderText(hint.isEmpty() ? label : hint);
  edit->setAccessibleName(label);
  if (maxLength > 0) edit->setMaxLength(maxLength);
  return edit;
}

// A labelled field: the label above, an optional note below.
QWidget *editorLabelled(const QString &label, QWidget *field, QWidget *parent, QLabel **noteOut = nullptr,
                        const QString &note = {}) {
  auto *box = new QWidget(parent);
  auto *col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  col->addWidget(editorText(label, 12, true, box, true));
  field->setParent(box);
  col->addWidget(field);
  // The note is created only when the caller passes noteOut, so a note text without it is ignored.
  // The pointer handed back lets the caller change the text later, as refresh() does with the cost
  // note.
  if (noteOut) {
    *noteOut = editorText(note, 12, false, box, true);
    col->addWidget(*noteOut);
  }
  return box;
}

QCheckBox *editorSwitch(const QString &text, QWidget *parent) {
  auto *s = new QCheckBox(text, parent);
  QFont f = s->font();
  f.setPixelSize(15);
  s->setFont(f);
  return s;
}

// Whole naira as typed: commas dropped, nothing else.
std::optional<qint64> wholeNaira(QString text) {
  // Commas go first, so "2,500" gives 2500, while "2500.50", "2k" and an empty text give none. The
  // limit of 12 digits keeps the number, and the same number times 100 in kobo, well inside
  // qint64. A minus sign is accepted here, so callers must check the range themselves.
  text.remove(u',');
  text = text.trimmed();
  static const QRegularExpression digits(u"^-?[0-9]{1,12}$"_s);
  if (!digits.match(text).hasMatch()) return std::nullopt;
  return text.toLongLong();
}

}  // namespace

ProductEditor::ProductEditor(QString businessId, std::optional<ProductItem> product, const ProductService &service,
                             QList<ProductCategory> headings, QString initialHeading, QString presetBarcode, bool canEdit,
                             QWidget *parent)
    : QWidget(parent), businessId(std::move(businessId)), product(std::move(product)), service(service),
      headings(std::move(headings)), canEdit(canEdit) {
  setObjectName(u"productEditor"_s);
  // Inside this body the bare names product and headings mean the constructor's parameters, which
  // have already been moved from. The members have to be reached through this->.
  if (this->product) {
    codes = this->product->barcodes;
    stockQty = this->product->stockQty;
  }
  if (!presetBarcode.isEmpty()) codes << presetBarcode;
  // A new product has no cost to read, so its cost field is open at once. For an existing one the
  // field stays disabled until loadCost() has finished.
  costLoaded = !this->product;
  build();
  const QString start = initialHeadingOf(this->product, this->headings, initialHeading);
  // findData() gives -1 for a heading that is not in the list, and max() turns that into entry 0,
  // "No heading". A changed index already runs refresh() through the connection made in build(),
  // so all the widgets must exist by now.
  heading->setCurrentIndex(std::max(0, heading->findData(start)));
  if (!canEdit) lockForReading();
  refresh();
  if (this->product && canEdit) kit::detach(loadCost(), "ProductEditor.readCost");
  // Only what the person does counts as a change: the fields the sheet fills itself do not.
  const auto touched = [this] { edited = true; };
  // textEdited, clicked and activated are used because setText(), setChecked() and
  // setCurrentIndex() do not emit them. With textChanged, the cost filled in by loadCost() would
  // mark an untouched form as edited. findChildren() finds only what exists already, so this has
  // to come after build().
  for (QLineEdit *field : findChildren<QLineEdit *>()) connect(field, &QLineEdit::textEdited, this, touched);
  for (QCheckBox *box : findChildren<QCheckBox *>()) connect(box, &QCheckBox::clicked, this, touched);
  for (QComboBox *box : findChildren<QComboBox *>()) connect(box, &QComboBox::activated, this, touched);
  WheelGuard::apply(this);
}

// A read-only sheet reports no changes, so closing it never asks. The photo is checked separately
// because picking or dropping it touches no field that sets the edited flag.
bool ProductEditor::hasChanges() const { return canEdit && (edited || pickedPhoto.has_value() || photoRemoved); }

// Escape, a tap beside the sheet and Back all ask before a half-filled form is thrown away.
void ProductEditor::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  kit::Route *route = kit::Route::of(this);
  // A widget can be shown many times. Remembering the route installs the question once per route,
  // and a sheet shown under a different route gets it there too.
  if (!route || guarded == route) return;
  guarded = route;
  // The route keeps the callback, so the callback holds a guarded pointer: if the editor is
  // already gone, closing is simply allowed.
  QPointer<ProductEditor> self(this);
  route->setWillPopAsync([self]() -> kit::Task<bool> {
    // While a save or removal is running the sheet closes without a question, since the change has
    // already been handed over.
    if (!self || self->busy || !self->hasChanges()) co_return true;
    auto asking = kit::showConfirm(self, self->product ? u"Discard your changes?"_s : u"Discard this product?"_s,
                                   u"What you typed here is not saved yet."_s, u"Discard"_s, u"Keep editing"_s, true);
    const bool discard = co_await asking;
    co_return discard;
  });
}

// Text fields become read-only instead of disabled, so their content can still be selected and
// copied. The widgets hidden here stay hidden because refresh() and showPhoto() show the remove
// controls and the photo button only when canEdit is true, and refresh() does not change the
// visibility of the others. The "More details" button is left alone so a reader can still open
// that part.
void ProductEditor::lockForReading() {
  for (QLineEdit *field : findChildren<QLineEdit *>()) field->setReadOnly(true);
  for (QWidget *w : std::initializer_list<QWidget *>{heading, kind, trackStock, packs, available, photo})
    w->setEnabled(false);
  for (kit::Chip *chip : findChildren<kit::Chip *>()) chip->setEnabled(false);
  for (QWidget *w : std::initializer_list<QWidget *>{costBox, adjust, scan, dropPhotoButton, save, remove, confirmRow})
    w->hide();
  viewOnly->show();
}

// For a new product the requested heading counts only if it is in the list. For an existing one
// the stored id is tried first, then the stored name without regard to case: a product with an
// unknown id and the category "drinks" starts under a heading called "Drinks". An empty result
// means no heading.
QString ProductEditor::initialHeadingOf(const std::optional<ProductItem> &product, const QList<ProductCategory> &headings,
                                        const QString &initialHeading) {
  const auto known = [&](const QString &id) {
    return std::any_of(headings.begin(), headings.end(), [&](const ProductCategory &h) { return h.id == id; });
  };
  if (!product) return !initialHeading.isEmpty() && known(initialHeading) ? initialHeading : QString();
  if (known(product->categoryId)) return product->categoryId;
  for (const ProductCategory &h : headings)
    if (h.name.compare(product->category, Qt::CaseInsensitive) == 0) return h.id;
  return {};
}

// Builds each widget once, filled from the product or from a default ProductItem for a new one.
// Signals that lead to refresh() are connected only after the control has its first value, because
// refresh() reaches widgets from the whole form and many are still null at that point.
void ProductEditor::build() {
  const bool existing = product.has_value();
  const ProductItem p = product.value_or(ProductItem{});
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(20, 8, 20, 20);
  col->setSpacing(12);
  col->addWidget(editorText(existing ? u"Edit product"_s : u"New product"_s, 20, true, this));
  viewOnly = editorText(u"Only the owner and managers can change this list."_s, 13, false, this, true);
  viewOnly->setObjectName(u"productReadOnly"_s);
  viewOnly->hide();
  col->addWidget(viewOnly);

  // Photo.
  auto *photoRow = new QHBoxLayout;
  photo = new QToolButton(this);
  photo->setObjectName(u"productPhoto"_s);
  photo->setFixedSize(84, 84);
  photo->setIconSize(QSize(84, 84));
  photo->setAccessibleName(u"Photo"_s);
  photoRow->addWidget(photo);
  auto *photoText = new QVBoxLayout;
  photoText->addWidget(editorText(u"One photo, optional"_s, 14, true, this));
  photoText->addWidget(editorText(u"Square works best. Under 8 MB."_s, 12, false, this, true));
  dropPhotoButton = new QPushButton(u"Remove photo"_s, this);
  dropPhotoButton->setFlat(true);
  photoText->addWidget(dropPhotoButton, 0, Qt::AlignLeft);
  photoRow->addLayout(photoText, 1);
  col->addLayout(photoRow);
  connect(photo, &QToolButton::clicked, this, [this] { kit::detach(pickPhoto(), "ProductEditor.pickPhoto"); });
  connect(dropPhotoButton, &QPushButton::clicked, this, &ProductEditor::dropPhoto);

  name = editorField(u"Name"_s, u"Name"_s, 80, this);
  name->setText(p.name);
  col->addWidget(editorLabelled(u"Name"_s, name, this));
  price = editorField(u"Price"_s, u"2500"_s, 0, this);
  price->setInputMethodHints(Qt::ImhDigitsOnly);
  auto *priceRow = new QWidget(this);
  auto *priceLine = new QHBoxLayout(priceRow);
  priceLine->setContentsMargins(0, 0, 0, 0);
  priceLine->addWidget(editorText(u"₦ "_s, 15, false, priceRow));
  priceLine->addWidget(price, 1);
  // Integer division drops the kobo: a stored 250050 shows as 2500. The text is remembered in
  // shownPrice so that saveProduct() can tell an untouched price from a retyped one and send
  // 250050 again.
  if (existing) price->setText(QString::number(p.priceKobo / 100));
  shownPrice = price->text();
  col->addWidget(editorLabelled(u"Price"_s, priceRow, this));

  heading = new QComboBox(this);
  heading->setObjectName(u"productHeading"_s);
  heading->setAccessibleName(u"Heading"_s);
  heading->addItem(u"No heading"_s, QString());
  for (const ProductCategory &h : headings) heading->addItem(h.name, h.id);
  // The last entry carries a marker value instead of a heading id. refresh() and saveProduct()
  // compare against it to show the extra field and to send a name in place of an id. With 40
  // headings or more the entry is not offered.
  if (headings.size() < 40) heading->addItem(u"New heading…"_s, newHeadingValue);
  col->addWidget(editorLabelled(u"Heading"_s, heading, this));
  newHeading = editorField(u"New heading"_s, u"New heading"_s, 40, this);
  col->addWidget(newHeading);
  // Connected after the entries are added, since adding the first one moves the current index from
  // -1 to 0 and would run refresh() before the rest of the form exists.
  connect(heading, &QComboBox::currentIndexChanged, this, [this] {
    refresh();
    if (heading->currentData().toString() == newHeadingValue) newHeading->setFocus();
  });

  description = editorField(u"One line about it (optional)"_s, u"One line about it (optional)"_s, 120, this);
  description->setText(p.description);
  col->addWidget(description);

  more = new QPushButton(u"More details: unit, pack, codes, cost, stock"_s, this);
  more->setFlat(true);
  more->setIcon(kit::Icons::icon(u"expand_more"_s, palette().color(QPalette::WindowText), 18));
  col->addWidget(more, 0, Qt::AlignLeft);
  connect(more, &QPushButton::clicked, this, [this] {
    detailsBox->show();
    more->hide();
  });

  detailsBox = new QWidget(this);
  auto *details = new QVBoxLayout(detailsBox);
  details->setContentsMargins(0, 0, 0, 0);
  details->setSpacing(10);
  kind = new kit::SegmentedButton({u"Goods"_s, u"Service"_s}, detailsBox);
  // Position 1 means service and 0 means goods. refresh() and saveProduct() test for 1, so the
  // order of the two captions must not change.
  kind->setSelected(p.kind == u"service"_s ? 1 : 0);
  details->addWidget(kind, 0, Qt::AlignLeft);
  connect(kind, &kit::SegmentedButton::selectionChanged, this, &ProductEditor::refresh);
  unit = editorField(u"Sold per"_s, u"piece"_s, 16, detailsBox);
  unit->setText(p.unit);
  auto *unitBox = new QWidget(detailsBox);
  auto *unitCol = new QVBoxLayout(unitBox);
  unitCol->setContentsMargins(0, 0, 0, 0);
  unitLabel = editorText(u"Sold per"_s, 12, true, unitBox, true);
  unitCol->addWidget(unitLabel);
  unit->setParent(unitBox);
  unitCol->addWidget(unit);
  details->addWidget(unitBox);
  auto *chips = new QWidget(detailsBox);
  auto *chipGrid = new QGridLayout(chips);
  chipGrid->setContentsMargins(0, 0, 0, 0);
  chipGrid->setSpacing(6);
  const QStringList words{u"piece"_s, u"pack"_s,  u"bottle"_s, u"crate"_s, u"carton"_s, u"bag"_s,     u"mudu"_s,
                          u"paint"_s, u"kg"_s,    u"litre"_s,  u"yard"_s,  u"plate"_s,  u"portion"_s, u"hour"_s};
  for (int i = 0; i < words.size(); ++i) {
    auto *chip = new kit::Chip(words.at(i), chips);
    chip->setShowCheckmark(false);
    chip->setObjectName(u"unitChip"_s);
    // Seven chips to a row: the eighth word, at index 7, lands in row 1, column 0.
    chipGrid->addWidget(chip, i / 7, i % 7);
    connect(chip, &QAbstractButton::clicked, this, [this, chip, word = words.at(i)] {
      // The chip is released straight away because it is only a shortcut for typing. The unit
      // field holds the value, and a chip left checked would be wrong as soon as the text is
      // edited.
      chip->setChecked(false);
      unit->setText(word);
    });
  }
  details->addWidget(chips);

  goodsBox = new QWidget(detailsBox);
  auto *goods = new QVBoxLayout(goodsBox);
  goods->setContentsMargins(0, 0, 0, 0);
  trackStock = editorSwitch(u"Count its stock"_s, goodsBox);
  trackStock->setChecked(p.trackStock);
  goods->addWidget(trackStock);
  trackNote = editorText({}, 12, false, goodsBox, true);
  goods->addWidget(trackNote);
  lowRow = new QWidget(goodsBox);
  auto *low = new QHBoxLayout(lowRow);
  low->setContentsMargins(0, 0, 0, 0);
  lowStock = editorField(u"Tell me when it falls to"_s, u"5"_s, 0, lowRow);
  lowStock->setText(QString::number(p.lowStockAt));
  low->addWidget(editorLabelled(u"Tell me when it falls to"_s, lowStock, lowRow), 1);
  adjust = new QPushButton(u"Adjust"_s, lowRow);
  adjust->setIcon(kit::Icons::icon(u"exposure"_s, palette().color(QPalette::WindowText), 18));
  // An adjustment needs the id of a stored item, so a new product has no button for it.
  adjust->setVisible(existing);
  low->addWidget(adjust, 0, Qt::AlignBottom);
  goods->addWidget(lowRow);
  connect(trackStock, &QCheckBox::toggled, this, &ProductEditor::refresh);
  connect(adjust, &QPushButton::clicked, this, [this] { kit::detach(adjustStock(), "ProductEditor.adjustStock"); });
  packs = editorSwitch(u"Bought in packs"_s, goodsBox);
  packs->setChecked(p.packOf > 1);
  goods->addWidget(packs);
  goods->addWidget(editorText(u"A carton of 12 comes in; pieces go out. Stock counts pieces."_s, 12, false, goodsBox, true));
  packRow = new QWidget(goodsBox);
  auto *pack = new QHBoxLayout(packRow);
  pack->setContentsMargins(0, 0, 0, 0);
  packName = editorField(u"Pack"_s, u"carton"_s, 16, packRow);
  packName->setText(p.packName);
  pack->addWidget(editorLabelled(u"Pack"_s, packName, packRow), 1);
  packSize = editorField(u"Units in it"_s, u"12"_s, 0, packRow);
  // A pack of 1 means the item is not bought in packs, so the field stays empty and shows its
  // hint.
  if (p.packOf >= 2) packSize->setText(QString::number(p.packOf));
  QWidget *sizeBox = editorLabelled(u"Units in it"_s, packSize, packRow);
  sizeBox->setFixedWidth(120);
  pack->addWidget(sizeBox);
  goods->addWidget(packRow);
  connect(packs, &QCheckBox::toggled, this, &ProductEditor::refresh);
  details->addWidget(goodsBox);

  sku = editorField(u"Talvik code"_s, u"Made for you when left empty"_s, 32, detailsBox);
  sku->setText(p.sku);
  QLabel *skuNote = nullptr;
  details->addWidget(editorLabelled(u"Talvik code"_s, sku, detailsBox, &skuNote, u"Printed on labels; a scan of it finds this item."_s));
  auto *codeHead = new QHBoxLayout;
  codeHead->addWidget(editorText(u"Barcodes on the product"_s, 14, true, detailsBox), 1);
  scan = new QPushButton(u"Scan"_s, detailsBox);
  scan->setFlat(true);
  scan->setIcon(kit::Icons::icon(u"qr_code_scanner"_s, palette().color(QPalette::WindowText), 18));
  codeHead->addWidget(scan);
  details->addLayout(codeHead);
  connect(scan, &QPushButton::clicked, this, [this] { kit::detach(scanBarcode(), "ProductEditor.scanBarcode"); });
  barcodeBox = new QWidget(detailsBox);
  barcodeRows = new QVBoxLayout(barcodeBox);
  barcodeRows->setContentsMargins(0, 0, 0, 0);
  details->addWidget(barcodeBox);
  cost = editorField(u"What you pay for one (optional)"_s, u"What you pay for one (optional)"_s, 0, detailsBox);
  costBox = editorLabelled(u"What you pay for one (optional) in ₦"_s, cost, detailsBox, &costHint);
  details->addWidget(costBox);
  col->addWidget(detailsBox);
  // The details start open when an existing product has something in them that should not be
  // overlooked: a unit other than "piece", a pack, a barcode, or being a service. Otherwise they
  // wait behind the button, which hides itself once pressed.
  const bool opened = existing && ((!p.unit.isEmpty() && p.unit != u"piece"_s) || p.packOf > 1 || !p.barcodes.isEmpty() ||
                                   p.kind == u"service"_s);
  detailsBox->setVisible(opened);
  more->setVisible(!opened);

  available = editorSwitch(u"Shown on your page"_s, this);
  available->setChecked(p.available);
  col->addWidget(available);
  col->addWidget(editorText(u"Switch off to hide it for a while."_s, 12, false, this, true));

  save = new BusyButton(existing ? u"Save"_s : u"Add to list"_s, this);
  save->setObjectName(u"saveProduct"_s);
  save->setProperty("filled", true);
  col->addWidget(save);
  connect(save, &QPushButton::clicked, this, [this] { kit::detach(saveProduct(), "ProductEditor.save"); });
  remove = new QPushButton(u"Remove from list"_s, this);
  remove->setFlat(true);
  remove->setStyleSheet(u"color: #DC2626;"_s);
  remove->setVisible(existing);
  col->addWidget(remove);
  confirmRow = new QWidget(this);
  auto *confirm = new QHBoxLayout(confirmRow);
  confirm->setContentsMargins(0, 0, 0, 0);
  confirm->addWidget(editorText(u"Remove it for good?"_s, 14, false, confirmRow, true), 1);
  auto *keep = new QPushButton(u"Keep"_s, confirmRow);
  keep->setFlat(true);
  confirm->addWidget(keep);
  confirmRemove = new QPushButton(u"Remove"_s, confirmRow);
  confirmRemove->setObjectName(u"confirmRemove"_s);
  confirmRemove->setFlat(true);
  confirmRemove->setStyleSheet(u"color: #DC2626;"_s);
  confirm->addWidget(confirmRemove);
  col->addWidget(confirmRow);
  // Removing takes two presses. This one only swaps the button for the confirmation row, and the
  // row's own Remove button does the work.
  connect(remove, &QPushButton::clicked, this, [this] {
    confirmingRemove = true;
    refresh();
  });
  connect(keep, &QPushButton::clicked, this, [this] {
    confirmingRemove = false;
    refresh();
  });
  connect(confirmRemove, &QPushButton::clicked, this, [this] { kit::detach(removeProduct(), "ProductEditor.remove"); });
  showBarcodes();
  showPhoto();
}

// Call this after changing busy, costLoaded, confirmingRemove or stockQty, because nothing watches
// those members. It only reads the controls and adjusts how the form looks, so it can be run any
// number of times.
void ProductEditor::refresh() {
  const bool existing = product.has_value();
  const bool service = kind->selected() == 1;
  newHeading->setVisible(heading->currentData().toString() == newHeadingValue);
  unitLabel->setText(service ? u"Sold per (optional)"_s : u"Sold per"_s);
  unit->setPlaceholderText(service ? u"hour, session"_s : u"piece"_s);
  goodsBox->setVisible(!service);
  const bool counting = trackStock->isChecked();
  trackNote->setText(!counting ? u"Sold without a count, like a service."_s
                     : existing ? u"On the shelf now: %1. Goods in add to it; every sale takes from it."_s.arg(stockQty)
                                : u"Goods in add to it; every sale takes from it."_s);
  lowRow->setVisible(counting);
  packRow->setVisible(packs->isChecked());
  costHint->setText(costLoaded ? u"Only you and your managers see this."_s : u"Loading..."_s);
  // The field stays closed while the cost is being read, so the answer cannot overwrite something
  // the member has just typed.
  cost->setEnabled(costLoaded);
  // Disabling these while busy keeps a second save, removal or photo change from starting during
  // the first. The coroutines that check busy themselves are covered even when they are called
  // directly.
  for (QWidget *w : std::initializer_list<QWidget *>{photo, dropPhotoButton, scan, adjust, save, remove, confirmRemove})
    w->setEnabled(!busy && canEdit);
  save->setBusy(busy, u"Saving"_s);
  remove->setVisible(canEdit && existing && !confirmingRemove);
  confirmRow->setVisible(canEdit && existing && confirmingRemove);
}

// A picked photo wins over the stored one, and the stored one is used only while it has not been
// removed. If neither can be shown, the tile gets the "add a photo" icon.
void ProductEditor::showPhoto() {
  const bool stored = product && !product->imageUrl.isEmpty() && !photoRemoved;
  QPixmap shown;
  // Bytes that cannot be decoded as an image give a null pixmap, and the tile then falls through
  // to the stored photo or the icon.
  if (pickedPhoto) shown = QPixmap::fromImage(QImage::fromData(*pickedPhoto));
  if (!shown.isNull()) {
    photo->setIcon(QIcon(shown.scaled(84, 84, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)));
  } else if (stored) {
    // The stored photo, from the shared picture cache.
    QPointer<QToolButton> tile(photo);
    // Passed along to be run once the picture has been fetched. It asks the cache again and paints
    // the tile, and it holds a guarded pointer because the sheet may be closed by then.
    const auto paintCached = [tile, url = product->imageUrl] {
      if (!tile) return;
      if (auto image = AppNetworkImage::cachedOrFetchCover(url, QSizeF(84, 84), tile->devicePixelRatioF(), tile, {}))
        tile->setIcon(QIcon(QPixmap::fromImage(*image)));
    };
    // A picture that is already cached is painted at once. Otherwise the icon stands in until the
    // callback above runs.
    if (auto image = AppNetworkImage::cachedOrFetchCover(product->imageUrl, QSizeF(84, 84), photo->devicePixelRatioF(), photo, paintCached))
      photo->setIcon(QIcon(QPixmap::fromImage(*image)));
    else
      photo->setIcon(kit::Icons::icon(u"add_a_photo"_s, palette().color(QPalette::WindowText), 32));
  } else {
    photo->setIcon(kit::Icons::icon(u"add_a_photo"_s, palette().color(QPalette::WindowText), 32));
  }
  dropPhotoButton->setVisible(canEdit && (pickedPhoto.has_value() || stored));
}

// Rebuilds all the rows from codes, so change the list first and call this afterwards.
void ProductEditor::showBarcodes() {
  while (QLayoutItem *item = barcodeRows->takeAt(0)) {
    // deleteLater() is needed because this can run from the click of one of these very chips, and
    // deleting a button inside its own signal would crash. The layout item is not a QObject and is
    // deleted directly.
    if (QWidget *w = item->widget()) w->deleteLater();
    delete item;
  }
  if (codes.isEmpty()) {
    barcodeRows->addWidget(editorText(u"None yet. Scan the barcode printed on it, if it has one."_s, 12, false, barcodeBox, true));
    return;
  }
  for (const QString &code : codes) {
    auto *chip = new QPushButton(canEdit ? code + u"  ✕"_s : code, barcodeBox);
    chip->setEnabled(canEdit);
    chip->setObjectName(u"barcodeChip"_s);
    chip->setAccessibleName(code);
    chip->setFlat(true);
    barcodeRows->addWidget(chip, 0, Qt::AlignLeft);
    // The code is captured by value: a reference into the list would dangle once removeAll() has
    // changed it.
    connect(chip, &QPushButton::clicked, this, [this, code] {
      codes.removeAll(code);
      showBarcodes();
    });
  }
}

// Clears a photo picked in this sheet and also marks the stored one for removal. Nothing is sent
// until Save, and picking another photo takes the mark back.
void ProductEditor::dropPhoto() {
  pickedPhoto.reset();
  photoRemoved = true;
  showPhoto();
}

// Wraps a failed check in the same error type the service's refusals use, so both are shown
// through one handler. It returns void, which lets a coroutine report and stop with a single
// co_return.
void ProductEditor::fail(const QString &key, const QString &message) {
  ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(key)), {.message = message});
}

kit::Task<void> ProductEditor::loadCost() {
  QPointer<ProductEditor> alive(this);
  auto reading = service.readCost(businessId, product->itemId);
  const std::optional<qint64> kobo = co_await reading;
  // The sheet may have been closed during the read, so no member may be touched before this check.
  if (!alive) co_return;
  // A missing or zero cost leaves the field empty instead of showing 0.
  if (kobo && *kobo > 0) cost->setText(QString::number(*kobo / 100));
  costLoaded = true;
  refresh();
}

// All checks run before busy is set, so a refused entry leaves the form as it was. After that the
// photo is uploaded if one was picked, because the product record needs its address, and then the
// change is sent.
kit::Task<void> ProductEditor::saveProduct() {
  if (busy || !canEdit) co_return;
  // simplified() trims the ends and joins inner runs of spaces, so "  Rice   50kg " becomes "Rice
  // 50kg" and a name of spaces alone counts as empty.
  const QString cleanName = name->text().simplified();
  if (cleanName.isEmpty()) co_return fail(u"name"_s, u"Give the product a name."_s);
  const std::optional<qint64> naira = wholeNaira(price->text());
  if (!naira || *naira < 1) co_return fail(u"price"_s, u"Enter the price in naira, whole numbers."_s);
  const bool makingHeading = heading->currentData().toString() == newHeadingValue;
  if (makingHeading && newHeading->text().trimmed().isEmpty())
    co_return fail(u"category"_s, u"Give the new heading a name, or pick one."_s);
  qint64 packOf = 1;
  if (packs->isChecked()) {
    // A text that is not a number becomes 0 and so fails the same range check as a real 0 or 1.
    // Packs of 2 to 10000 are accepted, and with the switch off the value stays 1.
    packOf = wholeNaira(packSize->text()).value_or(0);
    if (packOf < 2 || packOf > 10000) co_return fail(u"pack"_s, u"How many units come in a pack? Two or more."_s);
  }
  std::optional<qint64> costKobo;
  // remove() changes typed itself, so the commas are already gone when it is parsed below. An
  // empty field leaves the cost unset instead of making it 0.
  if (QString typed = cost->text(); !typed.remove(u',').trimmed().isEmpty()) {
    // Unreadable text becomes -1 and then -100 kobo, which lands in the same refusal as a typed
    // negative number. A typed 0 is accepted.
    costKobo = wholeNaira(typed).value_or(-1) * 100;
    if (*costKobo < 0) co_return fail(u"cost"_s, u"Enter the cost in naira, whole numbers, or leave it empty."_s);
  }

  ProductUpsert up;
  if (product) up.itemId = product->itemId;
  up.name = cleanName;
  // A stored price with kobo shows as whole naira; unless that text was changed, it is kept as it is.
  up.priceKobo = product && price->text() == shownPrice ? product->priceKobo : *naira * 100;
  up.description = description->text().trimmed();
  // A new heading is sent by name without an id. An existing one is sent with its id and the name
  // belonging to it, and "No heading" leaves both empty.
  if (makingHeading) {
    up.category = newHeading->text().trimmed();
  } else {
    up.categoryId = heading->currentData().toString();
    for (const ProductCategory &h : headings)
      if (h.id == up.categoryId) up.category = h.name;
  }
  up.available = available->isChecked();
  const bool isService = kind->selected() == 1;
  up.kind = isService ? u"service"_s : u"good"_s;
  up.unit = unit->text().trimmed();
  up.packOf = packOf;
  up.packName = packs->isChecked() ? packName->text().trimmed() : QString();
  up.sku = sku->text().trimmed();
  up.barcodes = codes;
  up.costKobo = costKobo;
  // For a service these two are not assigned at all, whatever the hidden goods controls still
  // hold.
  if (!isService) {
    up.trackStock = trackStock->isChecked();
    bool ok = false;
    const qint64 low = lowStock->text().trimmed().toLongLong(&ok);
    // Empty or unreadable text gives 5, and a number is pulled into the range from 0 to 100000:
    // "-3" becomes 0 and "250000" becomes 100000.
    up.lowStockAt = std::clamp<qint64>(ok ? low : 5, 0, 100000);
  }

  busy = true;
  refresh();
  QPointer<ProductEditor> alive(this);
  const bool adding = !product;
  try {
    // imageUrl is assigned only when the photo was replaced or removed. A newly picked photo takes
    // precedence over an earlier removal.
    if (pickedPhoto) {
      auto uploading = service.uploadPhoto(*pickedPhoto);
      const QString url = co_await uploading;
      up.imageUrl = url;
    } else if (photoRemoved) {
      up.imageUrl = QString();
    }
    auto sending = service.upsert(businessId, up);
    co_await sending;
    if (!alive) co_return;
    // Told over the page below once the sheet has closed.
    QPointer<kit::Navigator> nav(kit::Navigator::of(this));
    if (nav) nav->pop();
    if (nav) ErrorHandler::success(nav, adding ? u"Added to your list."_s : u"Saved."_s);
  } catch (const kit::UserError &) {
    // The server's refusal says what is missing; a general sentence would hide it.
    if (alive) ErrorHandler::show(alive, std::current_exception());
  } catch (...) {
    if (alive) ErrorHandler::show(alive, std::current_exception(), {.message = u"Could not save the product."_s});
  }
  // Closing the sheet may have destroyed it. If it still exists, for instance after a failure, the
  // buttons are released so the member can try again with everything still typed in.
  if (!alive) co_return;
  busy = false;
  refresh();
}

kit::Task<void> ProductEditor::removeProduct() {
  if (busy || !product || !canEdit) co_return;
  busy = true;
  refresh();
  QPointer<ProductEditor> alive(this);
  try {
    auto removing = service.remove(businessId, product->itemId);
    co_await removing;
    if (!alive) co_return;
    QPointer<kit::Navigator> nav(kit::Navigator::of(this));
    // The name is copied before the pop, because the sheet and its product may be gone by the time
    // the message is built.
    const QString gone = product->name;
    if (nav) nav->pop();
    if (nav) ErrorHandler::success(nav, u"Removed %1."_s.arg(gone));
  } catch (...) {
    if (alive) ErrorHandler::show(alive, std::current_exception(), {.message = u"Could not remove it."_s});
  }
  if (!alive) co_return;
  busy = false;
  refresh();
}

kit::Task<void> ProductEditor::pickPhoto() {
  if (busy || !canEdit) co_return;
  const auto &dialogs = AppCloud::platform().fileDialogs;
  // Without file dialogs on this platform the press does nothing.
  if (!dialogs) co_return;
  kit::OpenFileOptions options;
  options.title = u"Choose a photo"_s;
  options.filters = {kit::FileFilter{u"Pictures"_s, {u"jpg"_s, u"jpeg"_s, u"png"_s, u"webp"_s}}};
  const QStringList chosen = dialogs->openFiles(options);
  if (chosen.isEmpty()) co_return;
  QPointer<ProductEditor> alive(this);
  const QString path = chosen.front();
  // The file is read on a worker thread so a large picture or a slow disk does not freeze the
  // window. The lambda takes only a copy of the path and touches no widget.
  QFuture<QByteArray> reading = QtConcurrent::run([path] {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  });
  co_await qCoro(reading).waitForFinished();
  const QByteArray bytes = reading.result();
  // A file that could not be opened arrives as empty bytes and leaves the current photo as it is.
  if (!alive || bytes.isEmpty()) co_return;
  pickedPhoto = bytes;
  // Takes back an earlier removal, so the form ends up with one intention: replace the photo.
  photoRemoved = false;
  showPhoto();
}

kit::Task<void> ProductEditor::scanBarcode() {
  if (busy || !canEdit) co_return;
  QPointer<ProductEditor> alive(this);
  auto scanning = CodeScannerScreen::scan(this, u"Scan the product's barcode"_s);
  const std::optional<QString> code = co_await scanning;
  if (!alive || !code) co_return;
  QString clean;
  // Keeps only A to Z, 0 to 9 and the hyphen, after turning letters to upper case: "abc 12/3"
  // becomes "ABC123". Cleaning comes before the duplicate check, so two spellings of one code
  // count as the same.
  for (const QChar c : code->toUpper())
    if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-') clean.append(c);
  if (clean.isEmpty() || codes.contains(clean)) co_return;
  // Checked after the duplicate test, so scanning a code that is already listed stays silent even
  // when the list is full.
  if (codes.size() >= 5) co_return fail(u"barcodes"_s, u"An item carries up to five barcodes."_s);
  codes << clean;
  showBarcodes();
}

// For damage and return the reason decides the sign and a typed minus does not matter: 3 and -3
// both give -3 for damage and 3 for a return. Any other reason keeps the sign as typed.
std::optional<qint64> ProductEditor::signedAdjustment(const QString &reason, const QString &typed) {
  bool ok = false;
  const qint64 n = typed.trimmed().toLongLong(&ok);
  if (!ok || n == 0) return std::nullopt;
  if (reason == u"damage"_s) return -std::abs(n);
  if (reason == u"return"_s) return std::abs(n);
  return n;
}

kit::Task<void> ProductEditor::adjustStock() {
  if (!product || !canEdit) co_return;
  QPointer<ProductEditor> alive(this);
  const QString title = u"Adjust "_s + product->name;
  const qint64 onShelf = stockQty;
  // The dialog gets copies of the title and the figure and does not refer to the editor. It
  // reports back only through the value it is closed with.
  auto asking = kit::showDialog(this, [title, onShelf]() -> QWidget * {
    auto *box = new QWidget;
    box->setObjectName(u"adjustDialog"_s);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(20, 20, 20, 12);
    col->addWidget(editorText(title, 18, true, box));
    col->addWidget(editorText(u"On the shelf now: %1"_s.arg(onShelf), 12, false, box, true));
    auto *reasons = new kit::SegmentedButton({u"Damaged"_s, u"Returned"_s, u"Correct"_s}, box);
    reasons->setSelected(2);
    col->addWidget(reasons);
    QLabel *label = editorText(u"Add or take (use - to take)"_s, 12, true, box, true);
    col->addWidget(label);
    auto *qty = editorField(u"Quantity"_s, u"-2 or 5"_s, 0, box);
    qty->setObjectName(u"adjustQty"_s);
    col->addWidget(qty);
    auto *note = editorField(u"Why (optional)"_s, u"Why (optional)"_s, 120, box);
    note->setObjectName(u"adjustNote"_s);
    col->addWidget(note);
    const auto wire = [reasons] {
      // The order of these words must match the captions of the three buttons above. A position
      // outside the list counts as a plain correction.
      return QStringList{u"damage"_s, u"return"_s, u"adjust"_s}.value(reasons->selected(), u"adjust"_s);
    };
    QObject::connect(reasons, &kit::SegmentedButton::selectionChanged, box, [reasons, label, qty] {
      const int i = reasons->selected();
      label->setText(i == 0 ? u"Units lost"_s : i == 1 ? u"Units back on the shelf"_s : u"Add or take (use - to take)"_s);
      qty->setPlaceholderText(i == 2 ? u"-2 or 5"_s : u"1"_s);
      qty->setAccessibleName(label->text());
    });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(u"Cancel"_s, box);
    cancel->setFlat(true);
    auto *record = new QPushButton(u"Record"_s, box);
    record->setObjectName(u"recordAdjustment"_s);
    record->setProperty("filled", true);
    buttons->addWidget(cancel);
    buttons->addWidget(record);
    col->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, box, [box] {
      if (kit::Navigator *nav = kit::Navigator::of(box)) nav->pop();
    });
    QObject::connect(record, &QPushButton::clicked, box, [box, qty, note, wire] {
      const std::optional<qint64> n = signedAdjustment(wire(), qty->text());
      // With no usable quantity the dialog stays open and nothing is recorded.
      if (!n) return;
      if (kit::Navigator *nav = kit::Navigator::of(box))
        nav->pop(kit::Map{{u"qty"_s, *n}, {u"reason"_s, wire()}, {u"note"_s, note->text().trimmed()}});
    });
    qty->setFocus();
    return box;
  });
  const kit::Value answer = co_await asking;
  // Only Record closes the dialog with a map. Cancel gives no value, so it ends here without a
  // change.
  if (!alive || !answer.isMap()) co_return;
  const kit::Map a = answer.asMap();
  try {
    auto adjusting = service.adjustStock(businessId, product->itemId, a.value(u"qty"_s).asInt(), a.value(u"reason"_s).asString(),
                                         a.value(u"note"_s).asString());
    const qint64 shelf = co_await adjusting;
    if (!alive) co_return;
    // The figure comes from the service's answer and is not worked out here, so sales or
    // deliveries made in the meantime are not lost from the display.
    stockQty = shelf;
    refresh();
    ErrorHandler::success(this, u"Shelf now says %1."_s.arg(shelf));
  } catch (...) {
    if (alive) ErrorHandler::show(alive, std::current_exception(), {.message = u"Could not adjust it."_s});
  }
}
