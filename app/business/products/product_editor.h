#pragma once
// The sheet in which a member adds, changes or removes one product of a business's list, and corrects
// its shelf figure at once. It writes nothing itself: it checks what was typed and hands one change to
// ProductService; the list behind it follows its live query. A member whom the server lets only read
// the list (staff) gets the product to look at, without the cost price or anything that changes it.

#include <QList>
#include <QString>
#include <QStringList>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "app/business/product_service.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class BusyButton;
class QPushButton;
class QToolButton;
class QVBoxLayout;
namespace kit {
class SegmentedButton;
}

struct AdjustAnswer {
  qint64 qty = 0;
  QString reason;
  QString note;
};

class ProductEditor : public QWidget {
  Q_OBJECT
 public:
  ProductEditor(QString businessId, std::optional<ProductItem> product, const ProductService &service,
                QList<ProductCategory> headings, QString initialHeading = {}, QString presetBarcode = {},
                bool canEdit = true, QWidget *parent = nullptr);

  static inline const QString newHeadingValue = QStringLiteral("__new__");

  QLineEdit *nameField() const { return name; }
  QLineEdit *priceField() const { return price; }
  QComboBox *headingChoice() const { return heading; }
  QLineEdit *newHeadingField() const { return newHeading; }
  QLineEdit *descriptionField() const { return description; }
  QPushButton *moreButton() const { return more; }
  QWidget *details() const { return detailsBox; }
  kit::SegmentedButton *kindChoice() const { return kind; }
  QLineEdit *unitField() const { return unit; }
  QCheckBox *countSwitch() const { return trackStock; }
  QLabel *countSubtitle() const { return trackNote; }
  QLineEdit *lowStockField() const { return lowStock; }
  QPushButton *adjustButton() const { return adjust; }
  QCheckBox *packsSwitch() const { return packs; }
  QLineEdit *packNameField() const { return packName; }
  QLineEdit *packSizeField() const { return packSize; }
  QLineEdit *skuField() const { return sku; }
  QLineEdit *costField() const { return cost; }
  QLabel *costNote() const { return costHint; }
  QCheckBox *shownSwitch() const { return available; }
  BusyButton *saveButton() const { return save; }
  QPushButton *removeButton() const { return remove; }
  QLabel *readOnlyNote() const { return viewOnly; }
  bool editable() const { return canEdit; }
  QStringList barcodes() const { return codes; }
  qint64 shelfFigure() const { return stockQty; }
  bool isBusy() const { return busy; }
  // Whether the person has typed or picked anything since the sheet opened.
  bool hasChanges() const;

  kit::Task<void> saveProduct();
  kit::Task<void> removeProduct();
  kit::Task<void> pickPhoto();
  kit::Task<void> scanBarcode();
  kit::Task<void> adjustStock();
  void dropPhoto();

  // The stock dialog's answer for its reason ("damage", "return", "adjust") and typed text; none when
  // the text is not a whole number other than 0.
  static std::optional<qint64> signedAdjustment(const QString &reason, const QString &typed);
  // The heading a sheet starts under.
  static QString initialHeadingOf(const std::optional<ProductItem> &product, const QList<ProductCategory> &headings,
                                  const QString &initialHeading);

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void build();
  void lockForReading();
  void refresh();
  void showBarcodes();
  void showPhoto();
  kit::Task<void> loadCost();
  void fail(const QString &key, const QString &message);

  QString businessId;
  std::optional<ProductItem> product;
  ProductService service;
  QList<ProductCategory> headings;
  QStringList codes;
  qint64 stockQty = 0;
  QString shownPrice;  // the price text the sheet opened with
  std::optional<QByteArray> pickedPhoto;
  bool photoRemoved = false;
  bool edited = false;
  QPointer<QObject> guarded;
  bool busy = false;
  bool confirmingRemove = false;
  bool costLoaded = false;
  bool canEdit = true;

  QToolButton *photo = nullptr;
  QPushButton *dropPhotoButton = nullptr;
  QLineEdit *name = nullptr;
  QLineEdit *price = nullptr;
  QComboBox *heading = nullptr;
  QLineEdit *newHeading = nullptr;
  QLineEdit *description = nullptr;
  QPushButton *more = nullptr;
  QWidget *detailsBox = nullptr;
  kit::SegmentedButton *kind = nullptr;
  QLabel *unitLabel = nullptr;
  QLineEdit *unit = nullptr;
  QWidget *goodsBox = nullptr;
  QCheckBox *trackStock = nullptr;
  QLabel *trackNote = nullptr;
  QWidget *lowRow = nullptr;
  QLineEdit *lowStock = nullptr;
  QPushButton *adjust = nullptr;
  QCheckBox *packs = nullptr;
  QWidget *packRow = nullptr;
  QLineEdit *packName = nullptr;
  QLineEdit *packSize = nullptr;
  QLineEdit *sku = nullptr;
  QPushButton *scan = nullptr;
  QWidget *barcodeBox = nullptr;
  QVBoxLayout *barcodeRows = nullptr;
  QLineEdit *cost = nullptr;
  QLabel *costHint = nullptr;
  QWidget *costBox = nullptr;
  QLabel *viewOnly = nullptr;
  QCheckBox *available = nullptr;
  BusyButton *save = nullptr;
  QPushButton *remove = nullptr;
  QWidget *confirmRow = nullptr;
  QPushButton *confirmRemove = nullptr;
};
