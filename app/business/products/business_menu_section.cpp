/*
 * Shows a business's available products under their headings, with a "Buy" pill on each product
 * row. Two live streams, products and headings, fill two lists, and a change in either runs
 * rebuild(), which orders them, cuts them to the collapsed length and hands flat rows to the
 * model. A delegate paints those rows and the view turns a click on a pill into a row number for
 * buyRow(), which starts the payment flow. The view takes the full height of its rows, so its
 * height must be set again whenever they change.
 */
#include "app/business/products/business_menu_section.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "app/business/product_service.h"
#include "app/common/media/app_network_image.h"
#include "app/shell/navigation/destinations.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

// A row is one or the other, and the test for a filled `heading` is what tells them apart in
// painting, sizing and buying.
struct MenuRow {
  QString heading;  // a heading label (already in capitals); empty for a product
  ProductItem item;
};

class MenuRowsModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  // Replaces the whole list, so a row number or index taken earlier may name another product
  // afterwards. The assignment has to sit between the two reset calls, which tell the views to
  // forget the old rows.
  void setRows(QList<MenuRow> next) {
    beginResetModel();
    rows = std::move(next);
    endResetModel();
  }
  const MenuRow &at(int i) const { return rows.at(i); }
  // The list is flat: a valid parent is a row, and rows have no children.
  int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
  // Supplies the rows as text for accessibility and rowTexts(); the delegate paints from at()
  // instead. A product reads like "Bread · ₦1,500.00 · Only 3 left · Buy".
  QVariant data(const QModelIndex &index, int role) const override {
    if (!index.isValid() || index.row() >= rows.size()) return {};
    const MenuRow &r = rows.at(index.row());
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    // The mark keeps a heading distinct from a product once both are plain text.
    if (!r.heading.isEmpty()) return u"# "_s + r.heading;
    QString text = r.item.name + u" · "_s + ProductService::formatNaira(r.item.priceKobo);
    if (const QString hint = BusinessMenuSection::stockHint(r.item); !hint.isEmpty()) text += u" · "_s + hint;
    return text + (r.item.isOut() ? u" · Buy (off)"_s : u" · Buy"_s);
  }

 private:
  QList<MenuRow> rows;
};

namespace {

// Both heights are used by the delegate's sizeHint() and by fitRows(). If the two disagreed, the
// fixed height of the view would cut rows off or leave a gap.
constexpr int menuHeadingHeight = 30;
constexpr int menuProductHeight = 64;

// Where a product row's "Buy" pill sits.
QRect menuBuyRect(const QRect &row) { return QRect(row.right() - 16 - 64, row.center().y() - 15, 64, 30); }

class MenuRowDelegate : public QStyledItemDelegate {
 public:
  // The view becomes the delegate's parent and so deletes it; the delegate can rely on the view
  // pointer while it lives.
  MenuRowDelegate(MenuRowsModel *model, QListView *view) : QStyledItemDelegate(view), model(model), view(view) {}

  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    return QSize(option.rect.width(), model->at(index.row()).heading.isEmpty() ? menuProductHeight : menuHeadingHeight);
  }

  // Works inward from the right edge: first the pill, then the price column, and the name and
  // description get the width that is left. The picture takes its space from the left.
  void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const kit::ColorScheme &c = kit::theme().colors;
    const MenuRow &row = model->at(index.row());
    const QRect r = option.rect.adjusted(16, 0, -16, 0);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QFont f = option.font;
    if (!row.heading.isEmpty()) {
      f.setPixelSize(11);
      f.setWeight(QFont::Black);
      f.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
      p->setFont(f);
      p->setPen(c.onSurfaceVariant);
      p->drawText(r.adjusted(0, 8, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, row.heading);
      // The early return needs its own restore() to match the save() above, or the painter's state
      // would leak into the next row.
      p->restore();
      return;
    }
    const ProductItem &item = row.item;
    int left = r.left();
    if (!item.imageUrl.isEmpty()) {
      const QRect pic(left, r.center().y() - 22, 44, 44);
      QPainterPath clip;
      clip.addRoundedRect(pic, 8, 8);
      // Returns at once, with or without a picture. Until there is one the placeholder below is
      // drawn, and the callback asks for a repaint, which leads back here. The view may be gone by
      // then, hence the guarded pointer.
      const std::optional<QImage> image = AppNetworkImage::cachedOrFetchCover(
          item.imageUrl, QSizeF(44, 44), view->devicePixelRatioF(), view,
          [v = QPointer<QListView>(view)] { if (v) v->viewport()->update(); });
      if (image && !image->isNull()) {
        p->setClipPath(clip);
        p->drawImage(pic, *image);
        // The rounded clip must be lifted before the texts are drawn, as they lie outside the
        // picture and would not show.
        p->setClipping(false);
      } else {
        p->fillPath(clip, c.surfaceVariant);
        p->drawPixmap(pic.adjusted(12, 12, -12, -12),
                      kit::Icons::pixmap(u"broken_image"_s, c.onSurfaceVariant, 20, view->devicePixelRatioF()));
      }
      // Moves the texts past the picture. A product without an image skips this, so its name
      // starts at the row's margin.
      left = pic.right() + 12;
    }
    // "Buy": a tonal pill, dimmed when the product has sold out.
    const QRect buy = menuBuyRect(option.rect);
    const bool out = item.isOut();
    QColor back = c.secondaryContainer, fore = c.onSecondaryContainer;
    if (out) {
      back = c.onSurface;
      back.setAlphaF(0.12);
      fore = c.onSurface;
      fore.setAlphaF(0.38);
    }
    p->setPen(Qt::NoPen);
    p->setBrush(back);
    p->drawRoundedRect(buy, 15, 15);
    QFont bf = f;
    bf.setPixelSize(13);
    bf.setWeight(QFont::DemiBold);
    p->setFont(bf);
    p->setPen(fore);
    p->drawText(buy, Qt::AlignCenter, u"Buy"_s);

    // The price, with its stock hint under it, ends before the pill.
    QFont pf = f;
    pf.setPixelSize(15);
    pf.setBold(true);
    const QFontMetrics pm(pf);
    const QString price = ProductService::formatNaira(item.priceKobo);
    const QString hint = BusinessMenuSection::stockHint(item);
    QFont hf = f;
    hf.setPixelSize(12);
    const QFontMetrics hm(hf);
    // The price and the hint share one column, as wide as the wider of them, so the name cannot
    // run into either.
    const int priceWidth = std::max(pm.horizontalAdvance(price), hint.isEmpty() ? 0 : hm.horizontalAdvance(hint));
    const int priceRight = buy.left() - 12;
    const bool hinted = !hint.isEmpty();
    // With a hint the price sits above the row's middle and the hint just below it; alone, the
    // price is centred.
    const int priceTop = hinted ? r.center().y() - pm.height() : r.center().y() - pm.height() / 2;
    p->setFont(pf);
    p->setPen(c.onSurface);
    p->drawText(QRect(priceRight - priceWidth, priceTop, priceWidth, pm.height()), Qt::AlignRight | Qt::AlignVCenter, price);
    if (hinted) {
      p->setFont(hf);
      p->setPen(out ? c.onSurfaceVariant : c.tertiary);
      p->drawText(QRect(priceRight - priceWidth, r.center().y() + 1, priceWidth, hm.height()), Qt::AlignRight | Qt::AlignVCenter, hint);
    }

    // Can fall to the left of `left` in a narrow row, which is why the widths below are held at 0
    // or more.
    const int textRight = priceRight - priceWidth - 12;
    QFont nf = f;
    nf.setPixelSize(15);
    nf.setWeight(QFont::DemiBold);
    const QFontMetrics nm(nf);
    const bool described = !item.description.isEmpty();
    const int nameTop = described ? r.center().y() - nm.height() : r.center().y() - nm.height() / 2;
    p->setFont(nf);
    p->setPen(c.onSurface);
    p->drawText(QRect(left, nameTop, std::max(0, textRight - left), nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                nm.elidedText(item.name, Qt::ElideRight, std::max(0, textRight - left)));
    if (described) {
      QFont df = f;
      df.setPixelSize(12);
      const QFontMetrics dm(df);
      p->setFont(df);
      p->setPen(c.onSurfaceVariant);
      p->drawText(QRect(left, r.center().y() + 1, std::max(0, textRight - left), dm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                  dm.elidedText(item.description, Qt::ElideRight, std::max(0, textRight - left)));
    }
    p->restore();
  }

 private:
  MenuRowsModel *model;
  QListView *view;
};

// The rows never scroll on their own: the page around them does.
class MenuRowsView : public QListView {
 public:
  MenuRowsView(MenuRowsModel *model, std::function<void(int)> onBuy, QWidget *parent)
      : QListView(parent), model(model), onBuy(std::move(onBuy)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    // The page's own ground shows through: the rows are part of the page, not a panel on it.
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
  }
  // Adds up the rows now in the model, so it has to run after setRows(). One heading and two
  // products give 30 + 64 + 64 = 158.
  void fitRows() {
    int h = 0;
    for (int i = 0; i < model->rowCount(); ++i) h += model->at(i).heading.isEmpty() ? menuProductHeight : menuHeadingHeight;
    setFixedHeight(h);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    // Uses the same rectangle as the painting, so the area that reacts is the pill as drawn. A
    // click at that place in a heading row also gets through; buyRow() turns it away.
    if (index.isValid() && menuBuyRect(visualRect(index)).contains(event->position().toPoint())) onBuy(index.row());
  }
  // An ignored wheel event passes on to the parent widget, so the page scrolls while the pointer
  // is over the rows.
  void wheelEvent(QWheelEvent *event) override { event->ignore(); }

 private:
  MenuRowsModel *model;
  std::function<void(int)> onBuy;
};

}  // namespace

BusinessMenuSection::BusinessMenuSection(QString id, QString name, QWidget *parent)
    : QWidget(parent), businessId(std::move(id)), businessName(std::move(name)) {
  setObjectName(u"BusinessMenuSection"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 8);
  column->setSpacing(4);
  auto *top = new QHBoxLayout;
  top->setContentsMargins(16, 0, 8, 0);
  title = new QLabel(u"Products and prices"_s, this);
  title->setObjectName(u"menuTitle"_s);
  QFont tf = title->font();
  tf.setPixelSize(16);
  tf.setBold(true);
  title->setFont(tf);
  top->addWidget(title, 1);
  kesu = new QPushButton(u"Order with Kesu"_s, this);
  kesu->setObjectName(u"menuKesu"_s);
  kesu->setFlat(true);
  kit::Icons::showThemed(kesu, {u"auto_awesome"_s, &kit::ColorScheme::primary, 18});
  connect(kesu, &QPushButton::clicked, this,
          [this] { Destinations::open(this, u"BusinessMenuSection.kesu"_s, destination::kesu, destination::KesuPage{}, u"TalvikAiScreen"_s); });
  top->addWidget(kesu);
  column->addLayout(top);
  model = new MenuRowsModel(this);
  // The click handler cannot wait for the purchase, so the task runs detached and its result is
  // not used here.
  auto *view = new MenuRowsView(model, [this](int row) { kit::detach(buyRow(row), u"BusinessMenuSection.buy"_s); }, this);
  list = view;
  list->setObjectName(u"menuRows"_s);
  list->setModel(model);
  list->setItemDelegate(new MenuRowDelegate(model, list));
  column->addWidget(list);
  auto *moreRow = new QHBoxLayout;
  moreRow->setContentsMargins(8, 0, 8, 0);
  more = new QPushButton(this);
  more->setObjectName(u"menuMore"_s);
  more->setFlat(true);
  connect(more, &QPushButton::clicked, this, [this] {
    // Both states come from the same products already in memory, so the switch needs no new read.
    expanded = !expanded;
    rebuild();
  });
  moreRow->addWidget(more);
  moreRow->addStretch(1);
  column->addLayout(moreRow);

  // A source that fails or has not answered counts as an empty list.
  try {
    const ProductService service;
    productsLive = service.watchAvailable(businessId).listen(
        this,
        [this](const QList<ProductItem> &items) {
          products = items;
          rebuild();
        },
        [this](std::exception_ptr) {
          // An error empties the list, and with no products rebuild() hides the whole section.
          products.clear();
          rebuild();
        });
    headingsLive = ProductService().watchCategories(businessId).listen(
        this,
        [this](const QList<ProductCategory> &list) {
          headings = list;
          rebuild();
        },
        [this](std::exception_ptr) {
          // Without headings the products still show, grouped by their own category text.
          headings.clear();
          rebuild();
        });
  } catch (...) {
    // Reached when a stream cannot be set up at all, for example because Firestore is missing.
    products.clear();
  }
  // Sets the state before the first answer: with no products yet, the section starts hidden.
  rebuild();
}

BusinessMenuSection::~BusinessMenuSection() = default;

QString BusinessMenuSection::stockHint(const ProductItem &item) {
  // Tested first, so a count of zero or less reads "Sold out" and not "Only 0 left". Services and
  // goods that were never counted get no hint.
  if (item.isOut()) return u"Sold out"_s;
  // A fixed few, not the business's own low-stock level: that level is for the team's eyes.
  if (item.countsStock() && item.stockQty <= 5) return u"Only %1 left"_s.arg(item.stockQty);
  return {};
}

// Works from the two stored lists alone, so it does not matter which stream answers first or how
// often it runs.
void BusinessMenuSection::rebuild() {
  const QList<ProductItem> ordered = ProductService::grouped(products, headings);
  setVisible(!ordered.isEmpty());
  // The limit counts products. Heading rows come on top of it, so a collapsed list can have more
  // rows than collapsedRows.
  const int shown = expanded ? int(ordered.size()) : std::min<int>(collapsedRows, int(ordered.size()));
  QList<MenuRow> rows;
  QString lastLabel;
  for (int i = 0; i < shown; ++i) {
    const ProductItem &p = ordered.at(i);
    // A heading row is added when the category text differs from the last one shown. A product
    // without a text gets no heading row.
    if (!p.category.isEmpty() && p.category != lastLabel) {
      lastLabel = p.category;
      rows.push_back({p.category.toUpper(), {}});
    }
    rows.push_back({{}, p});
  }
  model->setRows(std::move(rows));
  // Must follow setRows(), because the height is read from the model. The cast holds because the
  // constructor puts a MenuRowsView in `list`.
  static_cast<MenuRowsView *>(list)->fitRows();
  // With no more products than the collapsed length, both states would look the same, so there is
  // nothing to switch.
  more->setVisible(ordered.size() > collapsedRows);
  more->setText(expanded ? u"Show fewer"_s : u"See all %1 items"_s.arg(ordered.size()));
}

QStringList BusinessMenuSection::rowTexts() const {
  QStringList out;
  for (int i = 0; i < model->rowCount(); ++i) out << model->data(model->index(i), Qt::DisplayRole).toString();
  return out;
}

kit::Task<bool> BusinessMenuSection::buyRow(int row) {
  // `buying` allows one purchase at a time: a second click while a dialog or the payment is open
  // ends here with false.
  if (row < 0 || row >= model->rowCount() || buying) co_return false;
  // A copy, so the values stay those of the clicked row even if a live update replaces the rows.
  const MenuRow entry = model->at(row);
  // Checked here as well because the pill of a sold-out product is merely dimmed and still passes
  // on clicks.
  if (!entry.heading.isEmpty() || entry.item.isOut()) co_return false;
  QPointer<BusinessMenuSection> alive(this);
  buying = true;
  auto paying = ProductService::buyNow(this, businessId, businessName, entry.item.itemId, entry.item.name, entry.item.priceKobo);
  const bool paid = co_await paying;
  // The section may have been destroyed while the purchase ran, so the flag is reset through the
  // guarded pointer and not through `this`.
  if (alive) alive->buying = false;
  co_return paid;
}
