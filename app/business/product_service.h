#pragma once
// A business's product list: live reads of its products, headings and team switches, the private cost
// of a product, every change as a call to the server (products, headings, the staff goods-in switch and
// the stock operations), photo uploads, code lookups, the shelf order, and the buyer's quick order and
// "Buy now" flow.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "app/business/kesu_order.h"
#include "app/business/product_records.h"
#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"

class QWidget;

struct ProductHeadings {
  bool canEdit = false;
  QList<ProductCategory> categories;
};

struct TeamSwitches {
  bool isOwner = false;
  bool staffCanReceiveGoods = false;
  bool operator==(const TeamSwitches &) const = default;
};

struct CodeLookup {
  std::optional<ProductItem> item;
  std::optional<qint64> costKobo;
};

// The values of one product as the editor sends them; the optional ones are left out when not given.
struct ProductUpsert {
  QString itemId;  // empty: a new product, whose id the server chooses
  QString name;
  qint64 priceKobo = 0;
  QString description;
  QString categoryId;
  QString category;
  bool available = true;
  std::optional<QString> imageUrl;  // empty text removes the photo
  QString kind = QStringLiteral("good");
  QString unit;
  qint64 packOf = 1;
  QString packName;
  QString sku;
  QStringList barcodes;
  std::optional<qint64> costKobo;
  std::optional<bool> trackStock;
  std::optional<qint64> lowStockAt;

  kit::Map toBody() const;
};

class ProductService {
 public:
  ProductService() = default;

  static constexpr int maxListed = 2000;

  // ---- live reads ----
  kit::Stream<QList<ProductItem>> watchAll(const QString &businessId) const;
  kit::Stream<QList<ProductItem>> watchAvailable(const QString &businessId) const;
  kit::Stream<QList<ProductCategory>> watchCategories(const QString &businessId) const;
  kit::Stream<TeamSwitches> watchTeamSwitches(const QString &businessId) const;
  // The private cost of one unit; none when absent or unreadable (a member who may not see it).
  kit::Task<std::optional<qint64>> readCost(QString businessId, QString itemId) const;

  // ---- calls (25 s; success is HTTP 200 with `status` true) ----
  kit::Task<ProductHeadings> ensureCategories(QString businessId) const;
  kit::Task<void> upsert(QString businessId, ProductUpsert product) const;
  kit::Task<void> remove(QString businessId, QString itemId) const;
  kit::Task<ProductCategory> upsertCategory(QString businessId, QString name, QString categoryId = {}) const;
  kit::Task<void> reorderCategories(QString businessId, QStringList categoryIds) const;
  kit::Task<void> removeCategory(QString businessId, QString categoryId) const;
  kit::Task<void> setStaffCanReceiveGoods(QString businessId, bool allowed) const;
  kit::Task<CodeLookup> lookupCode(QString businessId, QString code) const;
  // One item at the business, priced by the server from its own record of the item.
  kit::Task<KesuOrder> quickOrder(QString businessId, QString itemId) const;

  // ---- stock (the server computes every figure) ----
  // The product's new shelf figure.
  kit::Task<qint64> adjustStock(QString businessId, QString itemId, qint64 qty, QString reason, QString note) const;
  kit::Task<GoodsInReceipt> goodsIn(QString businessId, QList<GoodsInLine> lines, QString note, QString supplier) const;
  // `counts`: product id to counted units, in the order the products were first counted.
  kit::Task<StockCountResult> stockCount(QString businessId, QList<std::pair<QString, qint64>> counts) const;

  // The download URL of a product photo, stored as a feed picture of the signed-in user.
  kit::Task<QString> uploadPhoto(QByteArray bytes) const;

  // The products in shelf order: by heading position (by id, else by heading name in any case), then
  // those under a heading name that names no heading, then those with none; ties by heading text and
  // name, ignoring case.
  static QList<ProductItem> grouped(const QList<ProductItem> &items, const QList<ProductCategory> &headings);
  // By heading text, then name, ignoring case.
  static QList<ProductItem> sorted(QList<ProductItem> items);

  // Asks, passes the verified-account and PIN gates, orders the item and pays the order's total (the
  // server's, whatever `priceKobo` showed) from the wallet, then shows the receipt; true when it paid.
  static kit::Task<bool> buyNow(QWidget *context, QString businessId, QString businessName, QString itemId,
                                QString name, qint64 priceKobo);

  // "₦2,500.00"
  static QString formatNaira(qint64 kobo) { return ProductItem::formatNaira(kobo); }

  // The reply object of a call: the object for HTTP 200 with `status` true; throws otherwise with the
  // reply's `message` or the service's sentence. `raw` is the body as received.
  static kit::Map readReply(int status, const QByteArray &raw);

 private:
  kit::Task<kit::Map> send(QByteArray method, QStringList segments, kit::Value body = {}) const;
};
