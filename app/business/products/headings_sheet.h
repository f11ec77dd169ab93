#pragma once
// The headings of a business's list: add, rename, reorder and remove, one server call each. The rows
// are the live headings, so a change shows once the server has stored it.

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

#include "app/business/product_service.h"
#include "kit/stream.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class HeadingsSheet : public QWidget {
  Q_OBJECT
 public:
  HeadingsSheet(QString businessId, const ProductService &service, kit::Stream<QList<ProductCategory>> headings,
                QWidget *parent = nullptr);

  static constexpr int maxHeadings = 40;

  QLineEdit *newHeadingField() const { return field; }
  QPushButton *addButton() const { return add; }
  QListWidget *rows() const { return list; }
  QLabel *emptyLine() const { return empty; }
  bool isBusy() const { return busy; }
  QList<ProductCategory> shown() const { return current; }

  kit::Task<void> addHeading();
  kit::Task<void> rename(ProductCategory heading);
  kit::Task<void> removeHeading(ProductCategory heading);
  // A row dragged from `from` and dropped at `to`.
  kit::Task<void> reorder(int from, int to);

 private:
  kit::Task<void> run(std::function<kit::Task<void>()> action, QString fallback);
  void show(const QList<ProductCategory> &headings);
  void refreshControls();

  QString businessId;
  ProductService service;
  QList<ProductCategory> current;
  QLineEdit *field;
  QPushButton *add;
  QListWidget *list;
  QLabel *empty;
  bool busy = false;
  kit::Subscription live;
};
