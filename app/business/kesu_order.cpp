/*
 * Builds an order and its items from a decoded JSON map, copying each figure as sent without
 * checking that they agree.
 */
#include "app/business/kesu_order.h"

using namespace Qt::StringLiterals;

namespace {

// A value that isn't a number becomes 0, so a zero price or total may also mean an unusable field.
double kesuNumberOf(const kit::Value &v) { return v.isNumber() ? v.asDouble() : 0; }
qint64 kesuWholeOf(const kit::Value &v) { return v.isNumber() ? v.asInt() : 0; }

}  // namespace

KesuOrderItem KesuOrderItem::fromJson(const kit::Map &json) {
  KesuOrderItem item;
  item.name = json.value(u"name"_s).asString();
  item.quantity = kesuWholeOf(json.value(u"quantity"_s));
  item.price = kesuNumberOf(json.value(u"price"_s));
  item.line = kesuNumberOf(json.value(u"line"_s));
  return item;
}

KesuOrder KesuOrder::fromJson(const kit::Map &json) {
  KesuOrder order;
  order.orderId = json.value(u"orderId"_s).asString();
  order.businessId = json.value(u"businessId"_s).asString();
  order.businessName = json.value(u"businessName"_s).asString();
  // Entries that aren't maps are skipped silently: two maps and a number give two items.
  for (const kit::Value &v : json.value(u"items"_s).asList())
    if (v.isMap()) order.items << KesuOrderItem::fromJson(v.asMap());
  // Not summed from the item lines.
  order.total = kesuNumberOf(json.value(u"total"_s));
  order.totalKobo = kesuWholeOf(json.value(u"totalKobo"_s));
  order.narration = json.value(u"narration"_s).asString();
  return order;
}
