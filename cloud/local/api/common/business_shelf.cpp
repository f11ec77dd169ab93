/*
 * Gives the product and stock routes their document paths, their shared entry check and the stock
 * change that a sale makes. A route calls open first and stops if `refused` is set; after that the
 * business id has passed the shape check and the caller's role is known. Sales go through
 * takeSaleStock, which works inside the caller's transaction, so the shelf figures and the moves
 * that explain them are written along with the rest of it.
 */
#include "cloud/local/api/common/business_shelf.h"

#include <QMap>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"

namespace cloud::local::shelf {

// An empty item id gives the path of the whole menu collection, so code that means one product
// must make sure the id is not empty.
QString menuPath(const QString &businessId, const QString &itemId) {
  const QString base = QStringLiteral("businessProfiles/%1/menu").arg(businessId);
  return itemId.isEmpty() ? base : base + u'/' + itemId;
}

QString headingsPath(const QString &businessId, const QString &categoryId) {
  const QString base = QStringLiteral("businessProfiles/%1/categories").arg(businessId);
  return categoryId.isEmpty() ? base : base + u'/' + categoryId;
}

QString costPath(const QString &businessId, const QString &itemId) {
  return QStringLiteral("businessProfiles/%1/itemPrivate/%2").arg(businessId, itemId);
}

namespace {
std::vector<Document> shelfListOf(Store &store, const QString &collection) {
  QuerySpec spec;
  spec.collectionPath = collection;
  // One more than the maximum, so a caller can tell a full list (2000 documents) from one that is
  // over it (2001).
  spec.limit = maxProducts + 1;
  return store.query(spec, Caller::serverRights());
}
}  // namespace

std::vector<Document> productsOf(Store &store, const QString &businessId) {
  return shelfListOf(store, menuPath(businessId));
}

std::vector<Document> headingsOf(Store &store, const QString &businessId) {
  return shelfListOf(store, headingsPath(businessId));
}

// Upper-casing comes before the filter, so lower-case letters survive: "ab-12 c" becomes "AB-12C".
// A code with no usable character comes back empty.
QString cleanCode(const QString &code) {
  QString out;
  for (const QChar c : code.toUpper())
    if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-') out.append(c);
  return out;
}

// The checks run in a fixed order: id shape (400), existing profile (404), place on the team
// (403). Staff pass too, so a route that changes the list must still test manages() on the role.
Opening open(Store &store, const Request &r) {
  Opening o;
  o.businessId = r.param(QStringLiteral("businessId"));
  // The router decodes the segment: an id that decodes to a path, or to anything else the app never
  // makes, is refused before it reaches a document path.
  if (!isPlainId(o.businessId)) {
    o.refused = wallet::refusal(400, QStringLiteral("That is not a business on Talvik."));
    return o;
  }
  // Must come before the role lookup, which calls a user the owner on matching ids alone and would
  // let them work on a business that has no profile.
  if (!readDocument(store, QStringLiteral("businessProfiles/") + o.businessId)) {
    // The owner has not made the business yet: say what is missing rather than that it is not there.
    o.refused = wallet::refusal(404, o.businessId == r.uid ? businessNotMade : QStringLiteral("We could not find that business."));
    return o;
  }
  o.role = business::roleOf(store, o.businessId, r.uid);
  if (!o.role) o.refused = wallet::refusal(403, QStringLiteral("Only the business's team can do that."));
  return o;
}

std::optional<qint64> wholeNumber(const kit::Value &v) {
  if (v.isInt()) return v.asInt();
  if (v.isDouble()) {
    const double d = v.asDouble();
    // The bound lies just under 2^53, up to which a double holds whole numbers exactly, and keeps
    // the cast within range. 3.0 gives 3, 3.5 gives none, and zero and negatives pass, so callers
    // check the sign.
    if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9e15) return qint64(d);
  }
  return std::nullopt;
}

bool keepsShelfFigure(const kit::Map &item) {
  if (item.value(QStringLiteral("kind")).asString() == QLatin1String("service")) return false;
  // Only an explicit false turns tracking off; a product without the field counts as tracked.
  if (item.value(QStringLiteral("trackStock")).optBool() == std::optional<bool>(false)) return false;
  return item.value(QStringLiteral("stockUpdatedAt")).isString();
}

void takeSaleStock(ServerTransaction &tx, const QString &businessId, const kit::List &lines, const QString &by,
                   const QString &at, const kit::Map &extra) {
  // One figure per product, however many lines name it: the transaction's reads do not see its writes.
  QMap<QString, qint64> units;
  for (const kit::Value &v : lines) {
    const kit::Map line = v.asMap();
    const QString itemId = line.value(QStringLiteral("itemId")).asString();
    const qint64 quantity = line.value(QStringLiteral("quantity")).asInt();
    // Lines with no usable item id or no positive quantity are passed over, so a sale cannot add
    // stock through a negative quantity.
    if (isPlainId(itemId) && quantity > 0) units[itemId] += quantity;
  }
  for (auto it = units.cbegin(); it != units.cend(); ++it) {
    const QString path = menuPath(businessId, it.key());
    const auto item = tx.get(path);
    if (!item || !keepsShelfFigure(*item)) continue;
    const qint64 before = item->value(QStringLiteral("stockQty")).asInt();
    // Two lines of 2 and 3 units of one product arrive here as 5. With 4 on the shelf, `after` is
    // -1 and the move records a `qty` of -5, so before + qty = after still holds.
    const qint64 after = before - it.value();
    tx.set(path, kit::Map{{"stockQty", after}, {"stockUpdatedAt", at}}, true);
    kit::Map move{{"itemId", it.key()}, {"kind", "sale"}, {"before", before}, {"after", after},
                  {"qty", after - before}, {"by", by},     {"at", at}};
    for (const auto &e : extra) move.insert(e.key, e.value);
    tx.set(QStringLiteral("businessProfiles/%1/stockMoves/%2").arg(businessId, wallet::randomId()), move);
  }
}

}  // namespace cloud::local::shelf
