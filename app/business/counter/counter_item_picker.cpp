/*
 * Shows products as a grid of painted tiles and hands the one tapped or scanned to the `onPick`
 * callback. A change of search text, heading or product list ends in refresh, which filters the
 * products into the model and then sizes the grid to its rows. The delegate paints straight from
 * the model's products, so the model is the one record of what is on screen. A scan runs as a
 * coroutine: it tries the products held here first, then asks the product service. The widget can
 * be destroyed while a scan waits, so the scan checks for that before touching it again.
 */
#include "app/business/counter/counter_item_picker.h"

#include <QAbstractListModel>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/common/code_scanner_screen.h"
#include "app/common/errors/error_handler.h"
#include "app/common/media/app_network_image.h"
#include "kit/ui/controls.h"
#include "kit/ui/icons.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/snack_bars.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

// A flat list of products. The delegate reads whole products through all(), so data() answers only
// with the text for display and for screen readers.
class CounterPickerModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  void setItems(QList<ProductItem> next) {
    // The list is replaced between the two reset calls, so the view drops its old indexes and
    // never reads a row of the previous list against the new one.
    beginResetModel();
    shown = std::move(next);
    endResetModel();
  }
  const QList<ProductItem> &all() const { return shown; }
  // A valid parent is a row, and rows have no children; only the root reports the products.
  int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(shown.size()); }
  QVariant data(const QModelIndex &index, int role) const override {
    if (!index.isValid() || index.row() >= shown.size()) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
      return shown.at(index.row()).name + u", "_s + shown.at(index.row()).price();
    return {};
  }

 private:
  QList<ProductItem> shown;
};

namespace {

constexpr int pickerMaxTileWidth = 170;
constexpr int pickerGap = 8;
constexpr int pickerTileHeight = 76;

// The first `lines` lines of `text` in `width`, the last one cut with an ellipsis.
QStringList pickerWrapped(const QString &text, const QFont &font, int width, int lines) {
  // Lays the text out line by line with QTextLayout, so breaks fall where Qt would wrap it.
  // `start` ends up at the first character of the last line kept, which the ellipsis step needs.
  QStringList out;
  QTextLayout layout(text, font);
  layout.beginLayout();
  int start = 0;
  for (int i = 0; i < lines; ++i) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    start = line.textStart();
    out << text.mid(start, line.textLength()).trimmed();
  }
  // One more line is requested only to learn whether text is left over. If so, the last kept line
  // is rebuilt from its start to the end of the text and elided, so the ellipsis stands for
  // everything that was dropped.
  const bool more = layout.createLine().isValid();
  layout.endLayout();
  if (more && !out.isEmpty()) out.last() = QFontMetrics(font).elidedText(text.mid(start), Qt::ElideRight, width);
  return out;
}

// Paints tiles without a widget for each product. It keeps plain pointers to the model and the
// view; the view is its parent and also owns the model.
class CounterTileDelegate : public QStyledItemDelegate {
 public:
  CounterTileDelegate(CounterPickerModel *model, QListView *view) : QStyledItemDelegate(view), model(model), view(view) {}

  QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override {
    // layoutGrid normally sets the grid size. Until it has, the widest cell is reported: 170 + 8
    // by 76 + 8, so 178 by 84.
    const QSize grid = view->gridSize();
    return grid.isValid() ? grid : QSize(pickerMaxTileWidth + pickerGap, pickerTileHeight + pickerGap);
  }

  // One product: its photo when it has one, its name on up to two lines, its price and, when its stock
  // is counted, "Out" or the units left.
  void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const kit::ColorScheme &c = kit::theme().colors;
    const ProductItem &item = model->all().at(index.row());
    // The cell includes the gap after the tile, so the gap is taken off the width here; the height
    // is the fixed tile height, not the cell's.
    const QRect tile = QRect(option.rect.topLeft(), QSize(option.rect.width() - pickerGap, pickerTileHeight));
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QColor border = c.primary;
    border.setAlphaF(0.14);
    p->setPen(QPen(border, 1));
    p->setBrush(c.surface);
    p->drawRoundedRect(QRectF(tile).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    int left = tile.left() + 10;
    if (!item.imageUrl.isEmpty()) {
      const QRect pic(left, tile.center().y() - 20, 40, 40);
      QPainterPath clip;
      clip.addRoundedRect(pic, 8, 8);
      // With no image to hand, a plain rounded square is painted instead, and the callback
      // repaints the viewport. The callback can run after the view is gone, hence the QPointer.
      const std::optional<QImage> image =
          AppNetworkImage::cachedOrFetchCover(item.imageUrl, QSizeF(40, 40), view->devicePixelRatioF(), view,
                                              [v = QPointer<QListView>(view)] { if (v) v->viewport()->update(); });
      if (image) {
        p->setClipPath(clip);
        p->drawImage(pic, *image);
        // Clipping must end here, or the name and price below would be cut to the photo's outline.
        p->setClipping(false);
      } else {
        p->fillPath(clip, c.surfaceVariant);
      }
      // QRect::right() is the last pixel inside the photo, so adding 9 leaves 8 clear pixels
      // before the text.
      left = pic.right() + 9;
    }
    // On a 170-pixel tile the text gets 149 pixels without a photo (169 - 10 - 10) and 101 with
    // one (169 - 10 - 58).
    const int width = tile.right() - 10 - left;
    QFont nameFont = option.font;
    nameFont.setPixelSize(13);
    nameFont.setWeight(QFont::DemiBold);
    QFont priceFont = option.font;
    priceFont.setPixelSize(12);
    const QFontMetrics nm(nameFont);
    const QStringList nameLines = pickerWrapped(item.name, nameFont, width, 2);
    const int textHeight = int(nameLines.size()) * nm.height() + 2 + QFontMetrics(priceFont).height();
    // Name lines, a 2-pixel gap and the price row are centred as one block, so a one-line name
    // does not leave the text sitting high.
    int y = tile.center().y() - textHeight / 2;
    p->setFont(nameFont);
    p->setPen(c.onSurface);
    for (const QString &line : nameLines) {
      p->drawText(QRect(left, y, width, nm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
      y += nm.height();
    }
    y += 2;
    const QRect priceRow(left, y, width, QFontMetrics(priceFont).height());
    int priceWidth = width;
    if (item.countsStock()) {
      const QString hint = item.isOut() ? u"Out"_s : QString::number(item.stockQty);
      QFont hintFont = priceFont;
      hintFont.setWeight(QFont::DemiBold);
      p->setFont(hintFont);
      p->setPen(item.isOut() ? c.error : item.isLow() ? c.tertiary : c.onSurfaceVariant);
      p->drawText(priceRow, Qt::AlignRight | Qt::AlignVCenter, hint);
      // The stock hint keeps its full width at the right, and the price is fitted into what
      // remains less 6 pixels, so the two never overlap while there is room for both.
      priceWidth -= QFontMetrics(hintFont).horizontalAdvance(hint) + 6;
    }
    p->setFont(priceFont);
    p->setPen(c.onSurfaceVariant);
    p->drawText(QRect(priceRow.left(), priceRow.top(), priceWidth, priceRow.height()), Qt::AlignLeft | Qt::AlignVCenter,
                CounterItemPicker::tilePrice(item.priceKobo, priceFont, priceWidth));
    p->restore();
  }

 private:
  CounterPickerModel *model;
  QListView *view;
};

}  // namespace

QString CounterItemPicker::tilePrice(qint64 kobo, const QFont &font, int width) {
  QString price = ProductItem::formatNaira(kobo);
  const QFontMetrics metrics(font);
  // elidedText cuts a text that fits to the pixel ("₦78,000.…"): measured here first.
  if (metrics.horizontalAdvance(price) <= width) return price;
  // A whole-naira price drops its ".00" before any of its figures are cut.
  if (kobo % 100 == 0) price.chop(3);
  // Measured again because the shorter form may now fit: 7,800,000 kobo goes from "₦78,000.00" to
  // "₦78,000". A price with odd kobo keeps its decimals and goes on to be cut.
  if (metrics.horizontalAdvance(price) <= width) return price;
  return metrics.elidedText(price, Qt::ElideRight, width);
}

CounterItemPicker::CounterItemPicker(QString businessId, QList<ProductItem> items, QList<ProductCategory> categories,
                                     OnPick onPick, QWidget *parent)
    : QWidget(parent), businessId(std::move(businessId)), items(std::move(items)), categories(std::move(categories)),
      onPick(std::move(onPick)) {
  setObjectName(u"counterItemPicker"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  auto *searchRow = new QHBoxLayout;
  searchRow->setSpacing(4);
  search = new QLineEdit(this);
  search->setObjectName(u"counterPickerSearch"_s);
  search->setPlaceholderText(u"Find an item"_s);
  search->addAction(kit::Icons::icon(u"search"_s, palette().color(QPalette::PlaceholderText), 18), QLineEdit::LeadingPosition);
  searchRow->addWidget(search, 1);
  auto *scanHolder = new QWidget(this);
  scanStack = new QStackedLayout(scanHolder);
  scanner = new QToolButton(scanHolder);
  scanner->setObjectName(u"counterPickerScan"_s);
  scanner->setToolTip(u"Scan to sell"_s);
  scanner->setAccessibleName(u"Scan to sell"_s);
  scanner->setIcon(kit::Icons::icon(u"qr_code_scanner"_s, palette().color(QPalette::WindowText), 20));
  auto *ring = new kit::ProgressRing(scanHolder);
  ring->setDiameter(18);
  ring->setStrokeWidth(2);
  // The order matters: setScanning in scan() picks index 0 for the button and 1 for the ring.
  scanStack->addWidget(scanner);
  scanStack->addWidget(ring);
  searchRow->addWidget(scanHolder);
  column->addLayout(searchRow);
  connect(scanner, &QToolButton::clicked, this, [this] { kit::detach(scan(), "CounterItemPicker.scan"); });

  auto *chipScroll = new QScrollArea(this);
  chipScroll->setFrameShape(QFrame::NoFrame);
  chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipScroll->setWidgetResizable(true);
  chipScroll->setFixedHeight(44);
  chipStrip = chipScroll;
  auto *chipHolder = new QWidget;
  chipRow = new QHBoxLayout(chipHolder);
  chipRow->setContentsMargins(0, 2, 0, 2);
  chipRow->setSpacing(8);
  chipScroll->setWidget(chipHolder);
  column->addWidget(chipScroll);

  tiles = new QListView(this);
  tiles->setObjectName(u"counterPickerGrid"_s);
  tiles->setFrameShape(QFrame::NoFrame);
  tiles->setViewMode(QListView::IconMode);
  tiles->setFlow(QListView::LeftToRight);
  tiles->setWrapping(true);
  tiles->setMovement(QListView::Static);
  tiles->setResizeMode(QListView::Fixed);
  tiles->setUniformItemSizes(true);
  tiles->setSelectionMode(QAbstractItemView::NoSelection);
  tiles->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tiles->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tiles->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  tiles->setStyleSheet(u"QListView { background: transparent; }"_s);
  // The view is the model's parent, so the model is destroyed with it.
  model = new CounterPickerModel(tiles);
  tiles->setModel(model);
  tiles->setItemDelegate(new CounterTileDelegate(model, tiles));
  connect(tiles, &QListView::clicked, this, [this](const QModelIndex &index) {
    // `this->` is needed because the constructor's parameter of the same name hides the member,
    // and that parameter has already been moved from.
    if (index.row() < model->all().size() && this->onPick) this->onPick(model->all().at(index.row()));
  });
  column->addWidget(tiles);
  nothing = new QLabel(this);
  nothing->setObjectName(u"counterPickerNothing"_s);
  nothing->setAlignment(Qt::AlignCenter);
  kit::setThemedColor(nothing, &kit::ColorScheme::onSurfaceVariant);
  column->addWidget(nothing);
  // The grid is as tall as its rows; space left over goes below it, not between the search and the tiles.
  column->addStretch(1);

  connect(search, &QLineEdit::textChanged, this, [this](const QString &text) {
    const QString next = text.trimmed().toLower();
    // The query is compared after trimming and lower-casing, so typing a space after "rice" does
    // not rebuild the grid.
    if (next == query) return;
    query = next;
    refresh();
  });
  // These two come last because they use the chip row, the grid, its model and the empty label
  // created above.
  rebuildChips();
  refresh();
}

CounterItemPicker::~CounterItemPicker() = default;

void CounterItemPicker::setProducts(QList<ProductItem> nextItems, QList<ProductCategory> nextCategories) {
  items = std::move(nextItems);
  categories = std::move(nextCategories);
  // Chips go first: rebuilding them can drop a chosen heading that no longer exists, and refresh
  // filters by that heading.
  rebuildChips();
  refresh();
}

QList<ProductItem> CounterItemPicker::filtered(const QList<ProductItem> &items, const QList<ProductCategory> &categories,
                                               const QString &query, const std::optional<QString> &heading) {
  // The heading's name is looked up for products that carry only category text and no category id.
  // `headingNamed` records that the heading was found, so an unknown one does not match products
  // whose category text is empty.
  QString headingName;
  bool headingNamed = false;
  if (heading)
    for (const ProductCategory &c : categories)
      if (c.id == *heading) {
        headingName = c.name.toLower();
        headingNamed = true;
        break;
      }
  QList<ProductItem> out;
  for (const ProductItem &p : ProductService::grouped(items, categories)) {
    // One hit in name, SKU or category is enough, anywhere in the text. Only the product's side is
    // lower-cased here, so a query holding capitals would match nothing.
    if (!query.isEmpty() && !p.name.toLower().contains(query) && !p.sku.toLower().contains(query) &&
        !p.category.toLower().contains(query))
      continue;
    if (heading) {
      // A category id decides alone: a product filed under another id is left out even if its
      // category text equals the heading's name.
      if (!p.categoryId.isEmpty()) {
        if (p.categoryId != *heading) continue;
      } else if (!headingNamed || p.category.toLower() != headingName) {
        continue;
      }
    }
    out << p;
  }
  return out;
}

QString CounterItemPicker::normalisedCode(const QString &code) {
  QString out;
  // Anything outside the kept set is skipped, not replaced: "ab 12-c" becomes "AB12-C", and a code
  // of symbols alone becomes empty.
  for (const QChar ch : code.toUpper())
    if ((ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'-') out += ch;
  return out;
}

std::optional<ProductItem> CounterItemPicker::localMatch(const QList<ProductItem> &items, const QString &code) {
  // An empty code would equal every missing SKU.
  if (code.isEmpty()) return std::nullopt;
  // List order decides between products, so an earlier product's barcode wins over a later
  // product's SKU.
  for (const ProductItem &p : items) {
    if (p.sku.toUpper() == code) return p;
    for (const QString &b : p.barcodes)
      if (b.toUpper() == code) return p;
  }
  return std::nullopt;
}

QList<ProductItem> CounterItemPicker::shownItems() const { return model->all(); }

QList<QAbstractButton *> CounterItemPicker::headingChips() const { return chips; }

void CounterItemPicker::rebuildChips() {
  // deleteLater waits for the event loop, so a chip is not destroyed while one of its own signals
  // is still being delivered.
  for (QAbstractButton *chip : chips) chip->deleteLater();
  chips.clear();
  while (QLayoutItem *rest = chipRow->takeAt(0)) delete rest;
  chipStrip->setVisible(!categories.isEmpty());
  if (categories.isEmpty()) return;
  // A heading that went away leaves "All" chosen.
  if (heading && std::none_of(categories.begin(), categories.end(), [&](const ProductCategory &c) { return c.id == *heading; }))
    heading.reset();
  auto addChip = [this](const QString &label, std::optional<QString> id) {
    auto *chip = new kit::Chip(label, chipRow->parentWidget());
    chip->setShowCheckmark(false);
    chip->setCheckable(true);
    chip->setSelected(heading == id);
    connect(chip, &QAbstractButton::clicked, this, [this, id] {
      heading = id;
      // Chip 0 is "All" and chip i stands for categories[i - 1], so the chips must be added in the
      // order of `categories`.
      for (int i = 0; i < chips.size(); ++i)
        static_cast<kit::Chip *>(chips[i])->setSelected(i == 0 ? !heading : heading && categories.value(i - 1).id == *heading);
      refresh();
    });
    chipRow->addWidget(chip);
    chips << chip;
  };
  addChip(u"All"_s, std::nullopt);
  for (const ProductCategory &c : categories) addChip(c.name, c.id);
  chipRow->addStretch(1);
}

void CounterItemPicker::refresh() {
  model->setItems(filtered(items, categories, query, heading));
  const bool empty = model->all().isEmpty();
  tiles->setVisible(!empty);
  nothing->setVisible(empty);
  nothing->setText(query.isEmpty() ? u"Nothing under this heading."_s : u"Nothing matches."_s);
  layoutGrid();
}

void CounterItemPicker::layoutGrid() {
  // As many columns as fit with no tile wider than the cap; the grid is as tall as its rows, so it
  // scrolls with the counter's list rather than on its own.
  const int width = std::max(1, tiles->width() > 1 ? tiles->width() : this->width());
  // At 700 pixels: 708 / 178 rounds up to 4 columns, and each cell is 699 / 4 = 174, so the tile
  // itself is 166 wide.
  const int columns = std::max(1, int(std::ceil(double(width + pickerGap) / double(pickerMaxTileWidth + pickerGap))));
  // Each cell is a tile and the gap after it; the cells of a row together must fit the width, or the
  // last one wraps onto a row the grid is not tall enough to show.
  const int cell = std::max(1, (width - 1) / columns);
  tiles->setGridSize(QSize(cell, pickerTileHeight + pickerGap));
  const int rows = (int(model->all().size()) + columns - 1) / columns;
  // Nine products in 4 columns make 3 rows: 3 * 84 - 8 = 244 pixels, as the last row needs no gap
  // below. No rows is handled apart, since the formula would give -8.
  tiles->setFixedHeight(rows == 0 ? 0 : rows * (pickerTileHeight + pickerGap) - pickerGap);
  tiles->doItemsLayout();
}

void CounterItemPicker::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // Columns depend on width alone, and layoutGrid itself changes the grid's height, so a
  // height-only resize must not start another layout.
  if (event->size().width() != event->oldSize().width()) layoutGrid();
}

kit::Task<void> CounterItemPicker::scan() {
  // A second call while a scan is running returns at once, so one picker never has two scanners
  // open.
  if (scanning) co_return;
  QPointer<CounterItemPicker> alive(this);
  // The spinner stands where the icon was while a scan runs.
  auto setScanning = [this](bool on) {
    scanning = on;
    scanner->setEnabled(!on);
    scanStack->setCurrentIndex(on ? 1 : 0);
  };
  setScanning(true);
  auto asking = CodeScannerScreen::scan(this, u"Scan to sell"_s, CodeScanOptions{.hint = u"Each scan adds one to the sale."_s});
  const std::optional<QString> read = co_await asking;
  if (!alive) co_return;
  if (!read) {
    setScanning(false);
    co_return;
  }
  const QString code = normalisedCode(*read);
  // Symbols only: no code to look for.
  if (code.isEmpty()) {
    setScanning(false);
    co_return;
  }
  // The products held here are tried first, which saves a service call. They are read after the
  // wait, so a setProducts during the scan counts.
  if (const std::optional<ProductItem> here = localMatch(items, code)) {
    if (onPick) onPick(*here);
    // The callback may have destroyed the picker, so it is checked again before its widgets are
    // touched.
    if (alive) setScanning(false);
    co_return;
  }
  try {
    auto looking = products.lookupCode(businessId, code);
    const CodeLookup found = co_await looking;
    if (!alive) co_return;
    if (found.item) {
      if (onPick) onPick(*found.item);
    } else if (kit::SnackBars *snacks = kit::SnackBars::of(this)) {
      snacks->show(kit::SnackBarData{.text = code + u" is not on the shelf."_s});
    }
  } catch (...) {
    // A failed lookup is recorded and shows no message. The callback above runs inside the same
    // try, so its exceptions land here too, and the button still comes back below.
    ErrorHandler::recordError(std::current_exception(), {}, u"CounterItemPicker.scan"_s);
  }
  if (alive) setScanning(false);
}
