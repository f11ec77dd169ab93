#pragma once
// Goods in: a delivery recorded while it is unpacked, one line per product (in units or in packs, with
// an optional unit cost), an optional supplier and note, and one send to the server, which puts the
// units on the shelf and answers with a numbered receipt offered as the goods-in note. Works on the
// product list as it stood when opened; pops with true once a delivery was recorded.

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

#include "app/business/product_records.h"
#include "app/business/product_service.h"
#include "kit/task.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace kit {
class ProgressRing;
}

class GoodsInScreen : public QWidget {
  Q_OBJECT
 public:
  GoodsInScreen(QString businessId, QString businessName, QList<ProductItem> products, QWidget *parent = nullptr);

  const QList<GoodsInLine> &deliveryLines() const { return lines; }
  // Each line's row as "title\nsubtitle".
  QStringList rowTexts() const;
  // The delivery's cost line, empty while hidden.
  QString costText() const;
  QPushButton *scanButton() const { return scan; }
  QPushButton *pickButton() const { return pick; }
  QPushButton *sendButton() const { return send; }
  QLineEdit *supplierField() const { return supplier; }
  QLineEdit *noteField() const { return note; }
  bool isBusy() const { return busy; }

  // The product's line editor, over the screen; the line replaces that product's line or is added.
  kit::Task<void> addLine(ProductItem product);
  kit::Task<void> pickFromList();
  kit::Task<void> scanCode();
  kit::Task<void> done();
  void removeLine(int index);

  // "3 Cartons · 36 units", "1 piece", "2 units"
  static QString quantityText(const GoodsInLine &line, const std::optional<ProductItem> &product);
  // "₦5,400": whole naira, as every amount on this screen is.
  static QString wholeNaira(qint64 kobo);

 private:
  std::optional<ProductItem> itemOf(const QString &itemId) const;
  QList<ProductItem> goods() const;
  void render();

  QString businessId;
  QString businessName;
  QList<ProductItem> products;
  ProductService service;
  QList<GoodsInLine> lines;
  bool busy = false;

  QPushButton *scan;
  QPushButton *pick;
  QWidget *emptyState;
  QWidget *filled;
  QVBoxLayout *rowsColumn;
  QLineEdit *supplier;
  QLineEdit *note;
  QLabel *cost;
  QPushButton *send;
  kit::ProgressRing *sendRing;
};

// The sheet that chooses one product of the list by searching its name, heading or code.
class GoodsInItemPicker : public QWidget {
  Q_OBJECT
 public:
  explicit GoodsInItemPicker(QList<ProductItem> products, QWidget *parent = nullptr);
  QLineEdit *searchField() const { return search; }
  QListWidget *listWidget() const { return list; }
  // The products listed now.
  QList<ProductItem> shown() const { return matching; }

 private:
  void refill();

  QList<ProductItem> products;
  QList<ProductItem> matching;
  QLineEdit *search;
  QListWidget *list;
};

// The sheet of one delivery line: packs or units, how many, and what one unit cost.
class GoodsInLineEditor : public QWidget {
  Q_OBJECT
 public:
  // `readCostOf`: given for a new line, the product's stored cost fills an empty cost field.
  GoodsInLineEditor(ProductItem product, std::optional<GoodsInLine> line, std::optional<ProductService> readCostOf,
                    QString businessId, QWidget *parent = nullptr);
  QLineEdit *quantityField() const { return qty; }
  QLineEdit *costField() const { return costEdit; }
  QRadioButton *packsChoice() const { return packs; }
  QRadioButton *unitsChoice() const { return units; }
  QPushButton *saveButton() const { return save; }
  QString quantityLabel() const;
  void submit();

  // The line from what is typed, or the field key and sentence that refuse it.
  struct Checked {
    std::optional<GoodsInLine> line;
    QString key;
    QString message;
  };
  static Checked check(const ProductItem &product, const QString &quantityText, const QString &costText, bool inPacks);

 private:
  kit::Task<void> fillCost(ProductService service, QString businessId);
  void relabel();

  ProductItem product;
  bool costTyped = false;
  QLineEdit *qty;
  QLineEdit *costEdit;
  QLabel *qtyLabel;
  QRadioButton *packs = nullptr;
  QRadioButton *units = nullptr;
  QPushButton *save;
};
