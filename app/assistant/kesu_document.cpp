/*
 * Turns decoded JSON into documents, orders and token usage, and writes documents and orders back
 * under the same keys. The readers in kesu_read set how strict each field is: text(),
 * integerFromText() and flag() fall back on an odd value, while number(), objects() and textsOf()
 * throw KesuTypeError. One badly shaped quantity or list therefore stops the reading of a whole
 * order, whereas an odd usage field costs only itself. Document lists are also filtered by
 * address.
 */
#include "app/assistant/kesu_document.h"

#include <QRegularExpression>
#include <QUrl>

#include <cmath>

#include "app/common/app_cloud.h"
#include "cloud/api_client.h"
#include "cloud/storage/storage_location.h"
#include "kit/json.h"

using namespace Qt::StringLiterals;

namespace kesu_read {

// Only null gives the default; an empty string stays empty. Other kinds become their JSON text, so
// 12 reads as "12" and true as "true".
QString text(const kit::Value &v, const QString &def) {
  if (v.isNull()) return def;
  if (v.isString()) return v.toString();
  if (v.isNumber() || v.isBool()) return kit::json::encodeToString(v);
  if (v.isList() || v.isMap()) return kit::json::encodeToString(v);
  return v.asString(def);
}

// Takes integers and strings of digits, such as " 42 " for 42. A double, "12.5" or a number too
// large for 64 bits gives the default.
qint64 integerFromText(const kit::Value &v, qint64 def) {
  if (v.isInt()) return v.toInt();
  if (!v.isString()) return def;
  static const QRegularExpression digits(u"^[+-]?[0-9]+$"_s);
  const QString s = v.toString().trimmed();
  if (!digits.match(s).hasMatch()) return def;
  bool ok = false;
  const qint64 n = s.toLongLong(&ok);
  return ok ? n : def;
}

// Stricter than integerFromText(): a string throws, even "3". Doubles lose their fraction towards
// zero, so 2.9 gives 2 and -2.9 gives -2.
qint64 number(const kit::Value &v, const char *key, qint64 def) {
  if (v.isNull()) return def;
  if (v.isInt()) return v.toInt();
  if (v.isDouble()) {
    const double d = std::trunc(v.toDouble());
    // Has to come before the cast, which is undefined for infinity and NaN.
    if (!std::isfinite(d)) throw KesuTypeError(u"\"%1\" is not a finite number"_s.arg(QLatin1String(key)));
    return qint64(d);
  }
  throw KesuTypeError(u"\"%1\": a value that is not a number is not a subtype of num"_s.arg(QLatin1String(key)));
}

// True only for a real boolean: 1 and "true" both read as false.
bool flag(const kit::Value &v) { return v.isBool() && v.toBool(); }

// Null counts as an empty list, and entries that are not maps are skipped without an error. `key`
// serves only the error message.
QList<kit::Map> objects(const kit::Value &v, const char *key) {
  QList<kit::Map> out;
  if (v.isNull()) return out;
  if (!v.isList()) throw KesuTypeError(u"\"%1\": a value that is not a list is not a subtype of List"_s.arg(QLatin1String(key)));
  for (const kit::Value &e : v.toList())
    if (e.isMap()) out << e.toMap();
  return out;
}

// Entries go through text(), so ["a", 5, ""] gives "a" and "5".
QStringList textsOf(const kit::Value &v, const char *key) {
  QStringList out;
  if (v.isNull()) return out;
  if (!v.isList()) throw KesuTypeError(u"\"%1\": a value that is not a list is not a subtype of List"_s.arg(QLatin1String(key)));
  for (const kit::Value &e : v.toList()) {
    const QString t = kesu_read::text(e);
    if (!t.isEmpty()) out << t;
  }
  return out;
}

}  // namespace kesu_read

using namespace kesu_read;

KesuDocument KesuDocument::fromJson(const kit::Map &json) {
  KesuDocument d;
  d.title = text(json.value(u"title"_s), u"Document"_s);
  d.kind = text(json.value(u"kind"_s), u"document"_s);
  d.url = text(json.value(u"url"_s));
  d.filename = text(json.value(u"filename"_s), u"document.pdf"_s);
  return d;
}

kit::Map KesuDocument::toJson() const { return {{"title", title}, {"kind", kind}, {"url", url}, {"filename", filename}}; }

// An https address passes on its prefix alone, before any parsing. Anything else needs a host and
// must be a storage location or match the scheme, host and port of the configured API.
bool KesuDocument::fromKnownPlace(const QString &url) {
  if (url.startsWith(u"https://"_s)) return true;
  const QUrl address(url);
  if (!address.isValid() || address.host().isEmpty()) return false;
  // The configured cloud's own files, whatever its scheme: the local cloud serves plain http on the
  // loopback, and stored files have their storage scheme.
  if (cloud::isStorageLocation(address)) return true;
  const cloud::ApiClient *api = AppCloud::api();
  // Without a configured API there is no base to compare with, so the address is refused.
  if (!api) return false;
  const QUrl base(api->baseUrl());
  return base.isValid() && !base.host().isEmpty() && address.scheme() == base.scheme() &&
         address.host() == base.host() && address.port() == base.port();
}

// Drops entries whose address is refused and keeps the order of the rest. fromJson() alone does
// not check the address.
QList<KesuDocument> KesuDocument::listFrom(const kit::Value &value) {
  QList<KesuDocument> out;
  for (const kit::Map &m : objects(value, "documents")) {
    KesuDocument d = fromJson(m);
    if (fromKnownPlace(d.url)) out << d;
  }
  return out;
}

KesuOrderItem KesuOrderItem::fromJson(const kit::Map &json) {
  KesuOrderItem i;
  i.name = text(json.value(u"name"_s));
  // A missing quantity means one piece.
  i.quantity = number(json.value(u"quantity"_s), "quantity", 1);
  i.price = text(json.value(u"price"_s));
  i.line = text(json.value(u"line"_s));
  return i;
}

kit::Map KesuOrderItem::toJson() const { return {{"name", name}, {"quantity", quantity}, {"price", price}, {"line", line}}; }

KesuOrder KesuOrder::fromJson(const kit::Map &json) {
  KesuOrder o;
  o.orderId = text(json.value(u"orderId"_s));
  o.businessId = text(json.value(u"businessId"_s));
  o.businessName = text(json.value(u"businessName"_s));
  for (const kit::Map &m : objects(json.value(u"items"_s), "items")) o.items << KesuOrderItem::fromJson(m);
  o.total = text(json.value(u"total"_s));
  // Read on its own: it is neither computed from the items nor checked against the `total` text.
  o.totalKobo = number(json.value(u"totalKobo"_s), "totalKobo", 0);
  o.narration = text(json.value(u"narration"_s));
  return o;
}

kit::Map KesuOrder::toJson() const {
  kit::List lines;
  for (const KesuOrderItem &i : items) lines.push_back(i.toJson());
  return {{"orderId", orderId}, {"businessId", businessId}, {"businessName", businessName}, {"items", lines},
          {"total", total},     {"totalKobo", totalKobo},   {"narration", narration}};
}

namespace {
// The value when it reads as 1 or more, else the default.
qint64 positiveOr(const kit::Value &v, qint64 def) {
  // The fallback of 0 is below 1, so missing or unreadable values end at `def` just as "0" and
  // "-3" do; "250" gives 250.
  const qint64 n = integerFromText(v, 0);
  return n >= 1 ? n : def;
}
}  // namespace

KesuUsage KesuUsage::fromJson(const kit::Map &json) {
  KesuUsage u;
  u.freeInputRemaining = integerFromText(json.value(u"freeInputRemaining"_s));
  u.freeOutputRemaining = integerFromText(json.value(u"freeOutputRemaining"_s));
  u.freeInputTotal = integerFromText(json.value(u"freeInputTotal"_s));
  u.freeOutputTotal = integerFromText(json.value(u"freeOutputTotal"_s));
  u.purchasedTokensRemaining = integerFromText(json.value(u"purchasedTokensRemaining"_s));
  // Rates and limits go through positiveOr() so that they are at least 1, while the counts above
  // may be 0.
  u.tokenRateKobo = positiveOr(json.value(u"tokenRateKobo"_s), 1);
  u.minTokenPurchase = positiveOr(json.value(u"minTokenPurchase"_s), 10'000);
  u.maxTokenPurchase = positiveOr(json.value(u"maxTokenPurchase"_s), 5'000'000);
  u.hasPurchasedTokens = flag(json.value(u"hasPurchasedTokens"_s));
  u.maxReplyOutputTokens = positiveOr(json.value(u"maxReplyOutputTokens"_s), 32'768);
  u.maxSlidesOutputTokens = positiveOr(json.value(u"maxSlidesOutputTokens"_s), 4'096);
  return u;
}

// All four arguments have the same type, so a swapped pair still compiles: each total follows its
// own remaining count, input first. Purchased tokens, rates and limits are carried over.
KesuUsage KesuUsage::copyWithFreeTokens(qint64 inputRemaining, qint64 inputTotal, qint64 outputRemaining,
                                        qint64 outputTotal) const {
  KesuUsage u = *this;
  u.freeInputRemaining = inputRemaining;
  u.freeInputTotal = inputTotal;
  u.freeOutputRemaining = outputRemaining;
  u.freeOutputTotal = outputTotal;
  return u;
}
