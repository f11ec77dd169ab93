#pragma once
// Stock count: the counted goods of a business, one heading at a time or all, each with a field for the
// number found (typed, or one scan per unit); one send makes the counts the shelf figures on the server,
// which answers with what was missing or more and what the missing units were worth. Works on the lists
// as they stood when opened; pops with true once a count was recorded.

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

#include "app/business/product_records.h"
#include "app/business/product_service.h"
#include "kit/task.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kit {
class Chip;
class ProgressRing;
}

class StockCountScreen : public QWidget {
  Q_OBJECT
 public:
  StockCountScreen(QString businessId, QList<ProductItem> products, QList<ProductCategory> headings,
                   QWidget *parent = nullptr);

  // Product id to counted units, in the order each product was first counted: what is sent.
  const QList<std::pair<QString, qint64>> &counts() const { return counted; }
  // The field of a product, made on first use.
  QLineEdit *fieldFor(const ProductItem &product);
  // The products listed now, and each one's small line under its name.
  QList<ProductItem> listed() const;
  QString smallText(const QString &itemId) const;
  bool smallTextIsRed(const QString &itemId) const;
  QStringList chipLabels() const;
  void chooseHeading(std::optional<QString> headingId);
  QToolButton *scanButton() const { return scan; }
  QPushButton *sendButton() const { return send; }
  QLabel *emptyNotice() const { return nothing; }
  bool isBusy() const { return busy; }

  kit::Task<void> scanUnit();
  kit::Task<void> done();

  // A count as typed: a whole number of 0 or more; anything else (a negative figure too) is no count.
  static std::optional<qint64> readCount(const QString &text);
  // The result dialog's lines: the summary, the bold value line (may be empty) and up to four changes.
  static QStringList resultLines(const StockCountResult &result);

 private:
  void fieldChanged(const QString &itemId, const QString &text);
  void rebuildList();
  void refreshRow(const QString &itemId);
  void renderButton();
  std::optional<ProductItem> productOf(const QString &itemId) const;

  QString businessId;
  QList<ProductItem> products;
  QList<ProductCategory> headings;
  ProductService service;
  QList<std::pair<QString, qint64>> counted;
  QHash<QString, QLineEdit *> fields;
  QHash<QString, QLabel *> smallLines;
  std::optional<QString> selected;
  bool busy = false;

  QToolButton *scan;
  QHBoxLayout *chipsRow;
  QWidget *listHolder;
  QVBoxLayout *rows;
  QLabel *nothing;
  QPushButton *send;
  kit::ProgressRing *sendRing;
};
