/*
 * Turns a product into the small map a chat message carries and reads such a map back into the
 * fields a card shows. refOf writes the same six keys that read looks up, so a key renamed in one
 * must be renamed in the other.
 */
#include "app/business/products/product_message_card.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
QString productRefText(const kit::Map &ref, const QString &key) {
  const kit::Value &v = ref.value(key);
  return v.isNull() ? QString() : v.asString();
}
}  // namespace

ProductMessageCard ProductMessageCard::read(const kit::Map &ref) {
  ProductMessageCard card;
  card.businessId = productRefText(ref, u"businessId"_s);
  card.businessName = productRefText(ref, u"businessName"_s);
  card.itemId = productRefText(ref, u"itemId"_s);
  const kit::Value &name = ref.value(u"name"_s);
  card.name = name.isNull() ? u"Product"_s : name.asString();
  const kit::Value &price = ref.value(u"priceKobo"_s);
  if (price.isInt()) card.priceKobo = price.asInt();
  else if (price.isDouble() && std::isfinite(price.asDouble())) card.priceKobo = qint64(std::trunc(price.asDouble()));
  else if (price.isString()) card.priceKobo = qint64(std::trunc(price.asString().trimmed().toDouble()));
  card.imageUrl = productRefText(ref, u"imageUrl"_s);
  return card;
}

kit::Map ProductMessageCard::refOf(const QString &businessId, const QString &businessName, const ProductItem &item) {
  return kit::Map{{u"businessId"_s, businessId}, {u"businessName"_s, businessName}, {u"itemId"_s, item.itemId},
                  {u"name"_s, item.name},        {u"priceKobo"_s, item.priceKobo},   {u"imageUrl"_s, item.imageUrl}};
}
