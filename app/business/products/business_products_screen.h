#pragma once
// The shelf: a business's whole product list as its team manages it, under its headings, with search,
// heading chips and a low-stock filter, and the ways into the editor, the headings and the code lookup.
// It holds no product data of its own: it shows three live sources and sends every change through
// ProductService or the sheets it opens.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <optional>

#include "app/business/payable_business.h"
#include "app/business/product_service.h"
#include "kit/stream.h"

class PageHeader;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QHBoxLayout;
class ShelfRowsModel;

class BusinessProductsScreen : public QWidget {
  Q_OBJECT
 public:
  explicit BusinessProductsScreen(PayableBusiness business, QWidget *parent = nullptr);
  ~BusinessProductsScreen() override;

  static inline const QString lowFilter = QStringLiteral("__low__");

  // What the body shows now: "error", "loading", "empty" or "list".
  QString state() const;
  QLineEdit *searchField() const { return search; }
  QToolButton *clearButton() const { return clear; }
  QPushButton *addButton() const { return add; }
  QListView *listView() const { return list; }
  QLabel *notice() const { return nothing; }
  // The chips as shown, in order (the "Edit headings" action last), and the selected one's label.
  QStringList chipLabels() const;
  QString selectedChip() const;
  // Selects the chip with this label.
  void chooseChip(const QString &label);
  // The rows of the list: a header as "# NAME (count)", a product by its name.
  QStringList rowTexts() const;
  QList<ProductItem> visibleProducts() const;
  // The entries of the "More" menu, and choosing one by its text.
  QStringList moreEntries() const;
  // Opens the "More" menu under its button, as its press does; it goes when it closes.
  QMenu *openMoreMenu();
  // The second line under a "More" entry; empty for none.
  static QString moreSubtitle(const QString &entry);
  void chooseMore(const QString &entry);
  bool staffGoodsChecked() const { return switches.staffCanReceiveGoods; }
  // Whether the signed-in member may change the list (the owner, or whom the server says may), and
  // record goods in.
  bool mayEdit() const;
  bool rightsKnown() const { return rightsAnswered; }  // the server has said whether this person edits
  bool mayReceiveGoods() const;

  kit::Task<void> edit(std::optional<ProductItem> product, QString presetBarcode = {});
  kit::Task<void> scanToFind();
  kit::Task<void> openHeadings();
  kit::Task<void> toggleStaffGoods();
  kit::Task<void> openGoodsIn();
  kit::Task<void> openStockCount();
  // Labels for the products shown now that have a code, through the share sheet.
  kit::Task<void> printLabels();

 protected:
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void rebuild();
  void rebuildChips();
  kit::Task<void> askRights();
  void showRights();
  QString headingOf(const ProductItem &p) const;

  PayableBusiness business;
  QPoint lastPress;  // where the list was last pressed: a row's "Share" or the row itself
  ProductService service;
  PageHeader *header;
  QToolButton *moreButton;
  QStackedWidget *body;
  QWidget *errorPage = nullptr;
  QLineEdit *search;
  QToolButton *clear;
  QWidget *chipsHolder;
  QHBoxLayout *chipsRow;
  QListView *list;
  ShelfRowsModel *model;
  QLabel *nothing;
  QPushButton *add;
  QPushButton *addFirst;
  QPushButton *headingsFirst;
  bool serverLetsEdit = false, rightsAnswered = false;

  std::optional<QList<ProductItem>> items;
  std::exception_ptr itemsError;
  QList<ProductCategory> headings;
  TeamSwitches switches;
  bool switchesKnown = false;
  QString query;
  std::optional<QString> filter;
  QList<ProductItem> visible;
  QStringList chips;
  kit::Subscription liveItems, liveHeadings, liveSwitches;
};
