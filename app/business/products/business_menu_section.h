#pragma once
// "Products and prices" on a business's public page: the products on offer under their headings, the
// server's stock hints ("Only 3 left", "Sold out"), "Buy" for one item at once from the wallet, and
// ordering through Kesu. Reads its two live sources itself; takes no space while nothing is on offer.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/business/product_records.h"
#include "kit/stream.h"
#include "kit/task.h"

class QLabel;
class QListView;
class QPushButton;
class MenuRowsModel;

class BusinessMenuSection : public QWidget {
  Q_OBJECT
 public:
  BusinessMenuSection(QString businessId, QString businessName, QWidget *parent = nullptr);
  ~BusinessMenuSection() override;

  static constexpr int collapsedRows = 6;
  // The stock hint of a product: "Sold out", "Only N left" (N at most 5), or empty.
  static QString stockHint(const ProductItem &item);

  // The rows as shown: a heading as "# HEADING", a product as "Name · ₦price" with " · hint" when it has
  // one and " · Buy" or " · Buy (off)".
  QStringList rowTexts() const;
  // The button under the rows; null or hidden when there are 6 products or fewer.
  QPushButton *moreButton() const { return more; }
  QPushButton *kesuButton() const { return kesu; }
  QListView *listView() const { return list; }
  // Runs "Buy" for the product on `row` (nothing for a heading or a sold-out product); true when paid.
  kit::Task<bool> buyRow(int row);

 private:
  void rebuild();

  QString businessId;
  QString businessName;
  QList<ProductItem> products;
  QList<ProductCategory> headings;
  bool expanded = false;
  QLabel *title;
  QPushButton *kesu;
  QListView *list;
  QPushButton *more;
  MenuRowsModel *model;
  kit::Subscription productsLive;
  kit::Subscription headingsLive;
  bool buying = false;
};
