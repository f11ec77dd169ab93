#pragma once
// The records of a business's product list as the server keeps them (businessProfiles/{businessId}/menu
// and /categories), and what the stock operations send and get back. Read-only: every change goes
// through ProductService's calls.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "kit/value.h"

namespace cloud {
class DocumentSnapshot;
}

struct ProductItem {
  QString itemId;
  QString name;
  qint64 priceKobo = 0;
  QString description;
  QString category;
  QString categoryId;
  QString imageUrl;
  bool available = true;
  QString kind = QStringLiteral("good");
  QString unit;
  qint64 packOf = 1;
  QString packName;
  QString sku;
  QStringList barcodes;
  bool trackStock = true;
  qint64 stockQty = 0;
  qint64 lowStockAt = 5;
  std::optional<QDateTime> stockUpdatedAt;

  static ProductItem fromMap(const QString &id, const kit::Map &map);
  static ProductItem fromDoc(const cloud::DocumentSnapshot &doc);

  QString price() const { return formatNaira(priceKobo); }
  bool tracksStock() const { return kind != QLatin1String("service") && trackStock; }
  // Counted at least once: a good never counted is never low or out.
  bool countsStock() const { return tracksStock() && stockUpdatedAt.has_value(); }
  bool isLow() const { return countsStock() && stockQty <= lowStockAt; }
  bool isOut() const { return countsStock() && stockQty <= 0; }
  // "", "Out", "12 left", "3 left · low".
  QString stockLabel() const;

  // "₦2,500.00", "₦0.05", "-₦1.50".
  static QString formatNaira(qint64 kobo);
};

struct ProductCategory {
  QString id;
  QString name;
  qint64 order = 0;

  // `id`: the document id for stored headings, empty for headings in a reply; a stored `categoryId` wins.
  static ProductCategory fromMap(const kit::Map &map, const QString &id = {});
};

// One line of a delivery being received: `quantity` in packs when `inPacks`, else in units.
struct GoodsInLine {
  QString itemId;
  QString name;  // shown in the list, never sent
  qint64 quantity = 1;
  bool inPacks = false;
  std::optional<qint64> unitCostKobo;  // one unit's cost, also for a line in packs

  kit::Map toBody() const;
};

// The server's numbered receipt of one delivery; its lines' quantities are units.
struct GoodsInReceipt {
  QString number;
  QList<kit::Map> lines;
  qint64 totalCostKobo = 0;
  QString supplier;
  QString note;
  QDateTime at;  // local time

  // Throws kit::FormatError for a value of the wrong type.
  static GoodsInReceipt fromMap(const kit::Map &map);
};

// The server's result of one count: what differed, and what the missing units were worth at their price.
struct StockCountResult {
  QList<kit::Map> lines;
  qint64 shrinkageKobo = 0;
  qint64 missingUnits = 0;
  qint64 surplusUnits = 0;

  // Throws kit::FormatError for a value of the wrong type.
  static StockCountResult fromMap(const kit::Map &map);
};
