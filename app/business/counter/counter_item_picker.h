#pragma once
// The product grid of the counter's cart: the business's available products as tiles under their
// headings, narrowed by a search and a heading chip, and "Scan to sell". A tap or a scan hands one
// product to the counter, which adds it to the cart; the picker keeps no cart and changes no product.

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/business/product_records.h"
#include "app/business/product_service.h"
#include "kit/task.h"

class QAbstractButton;
class QFont;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QStackedLayout;
class QToolButton;
class CounterPickerModel;

class CounterItemPicker : public QWidget {
  Q_OBJECT
 public:
  using OnPick = std::function<void(const ProductItem &)>;
  CounterItemPicker(QString businessId, QList<ProductItem> items, QList<ProductCategory> categories, OnPick onPick,
                    QWidget *parent = nullptr);
  ~CounterItemPicker() override;

  // The counter's live products or headings changed; the search and the chosen heading stay.
  void setProducts(QList<ProductItem> items, QList<ProductCategory> categories);

  // The products that pass the search (`query` trimmed and lower-cased) and the heading (none: all), in
  // shelf order.
  static QList<ProductItem> filtered(const QList<ProductItem> &items, const QList<ProductCategory> &categories,
                                     const QString &query, const std::optional<QString> &heading);
  // Upper case; only A-Z, 0-9 and "-" kept.
  static QString normalisedCode(const QString &code);
  // The first of `items` whose SKU or one of whose barcodes is `code` (already normalised).
  static std::optional<ProductItem> localMatch(const QList<ProductItem> &items, const QString &code);
  // A tile's price in `width`: whole, else without the ".00" of a whole-naira price, else cut.
  static QString tilePrice(qint64 kobo, const QFont &font, int width);

  // The tiles shown now, in order.
  QList<ProductItem> shownItems() const;
  QLineEdit *searchField() const { return search; }
  QToolButton *scanButton() const { return scanner; }
  QListView *grid() const { return tiles; }
  QLabel *emptyLine() const { return nothing; }
  // "All" first, then one per heading; empty when the business has no headings.
  QList<QAbstractButton *> headingChips() const;
  bool isScanning() const { return scanning; }

  kit::Task<void> scan();

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  void rebuildChips();
  void refresh();
  void layoutGrid();

  QString businessId;
  QList<ProductItem> items;
  QList<ProductCategory> categories;
  OnPick onPick;
  ProductService products;
  QString query;
  std::optional<QString> heading;
  bool scanning = false;

  QLineEdit *search = nullptr;
  QToolButton *scanner = nullptr;
  QStackedLayout *scanStack = nullptr;
  QWidget *chipStrip = nullptr;
  QHBoxLayout *chipRow = nullptr;
  QList<QAbstractButton *> chips;
  QListView *tiles = nullptr;
  CounterPickerModel *model = nullptr;
  QLabel *nothing = nullptr;
};
