#pragma once
// A product shared into a chat: the reference a message carries (`productRef`) and what its card
// shows. The conversation paints the card from this; "Buy now" buys through ProductService.

#include <QString>

#include "app/business/product_records.h"
#include "kit/value.h"

struct ProductMessageCard {
  QString businessId;
  QString businessName;
  QString itemId;
  QString name;  // "Product" when the reference has none
  qint64 priceKobo = 0;
  QString imageUrl;

  // Tolerant: absent keys read as empty (a price as 0, a decimal price cut to its whole part).
  static ProductMessageCard read(const kit::Map &productRef);
  // The reference a message carries, keys in this order: businessId, businessName, itemId, name,
  // priceKobo, imageUrl (empty without a photo).
  static kit::Map refOf(const QString &businessId, const QString &businessName, const ProductItem &item);

  // A business, an item and a price above zero: "Buy now" shows, to every reader.
  bool canBuy() const { return !businessId.isEmpty() && !itemId.isEmpty() && priceKobo > 0; }
  QString price() const { return ProductItem::formatNaira(priceKobo); }
};
