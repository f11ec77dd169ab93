// A business's product list and headings, changed only here: the owner and managers write, every
// active member reads through the documents' rules, and staff never get a cost price from a route.

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/business_shelf.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/storage/storage_location.h"

namespace cloud::local {

namespace {

using wallet::refusal;

QString shelfNewId(int length = 20) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QString id;
  for (int i = 0; i < length; ++i) id.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(62)]));
  return id;
}

QString shelfText(const kit::Map &m, const char *key) { return m.value(QString::fromLatin1(key)).asString(); }

// The body less its idempotency key, with the business: what a replay must match.
kit::Map shelfFingerprint(const QString &businessId, kit::Map body) {
  body.remove(QStringLiteral("idempotencyKey"));
  body.insert(QStringLiteral("businessId"), businessId);
  return body;
}

Response shelfKeyNeeded() { return refusal(400, QStringLiteral("This change needs an idempotency key.")); }

kit::Map headingReply(const Document &d) {
  const QString id = d.path.section(u'/', -1);
  return kit::Map{{"categoryId", id},
                  {"name", d.data.value(QStringLiteral("name")).asString()},
                  {"order", d.data.value(QStringLiteral("order")).asInt()}};
}

// ---- headings ----

// The headings, made once from the names the products already carry when a list has products but no
// heading documents (lists kept before headings existed).
Response listHeadings(Store &store, const Request &r) {
  const shelf::Opening o = shelf::open(store, r);
  if (o.refused) return *o.refused;
  std::vector<Document> headings = shelf::headingsOf(store, o.businessId);
  if (headings.empty() && shelf::manages(o.role)) {
    QStringList names;
    QSet<QString> seen;
    for (const Document &d : shelf::productsOf(store, o.businessId)) {
      const QString name = d.data.value(QStringLiteral("category")).asString().trimmed().left(40);
      if (!name.isEmpty() && !seen.contains(name.toLower()) && names.size() < shelf::maxHeadings) {
        seen.insert(name.toLower());
        names << name;
      }
    }
    if (!names.isEmpty()) {
      names.sort(Qt::CaseInsensitive);
      runServerTransaction(store, [&](ServerTransaction &tx) {
        for (qsizetype i = 0; i < names.size(); ++i)
          tx.set(shelf::headingsPath(o.businessId, shelfNewId()),
                 kit::Map{{"name", names.at(i)}, {"order", qint64(i)}, {"createdAt", utcIsoNow()}});
      });
      headings = shelf::headingsOf(store, o.businessId);
    }
  }
  kit::List list;
  for (const Document &d : headings) list.push_back(headingReply(d));
  return Response::ofJson(kit::Map{{"status", true}, {"canEdit", shelf::manages(o.role)}, {"categories", list}});
}

Response upsertHeading(Store &store, const Request &r) {
  const shelf::Opening o = shelf::open(store, r);
  if (o.refused) return *o.refused;
  if (!shelf::manages(o.role)) return refusal(403, shelf::notAllowed);
  const kit::Map body = bodyObject(r);
  const QString categoryId = shelfText(body, "categoryId").trimmed();
  const QString name = shelfText(body, "name").simplified();
  if (name.isEmpty() || name.size() > 40) return refusal(400, QStringLiteral("Give the heading a name of up to 40 characters."));
  if (!categoryId.isEmpty() && !shelf::isPlainId(categoryId)) return refusal(404, QStringLiteral("We could not find that heading."));
  const wallet::Idempotency idempotency(r.uid, bodyText(r, "idempotencyKey"), QStringLiteral("shelf-heading"),
                                        shelfFingerprint(o.businessId, body));
  if (!idempotency.usable()) return shelfKeyNeeded();
  const std::vector<Document> headings = shelf::headingsOf(store, o.businessId);
  // A renamed heading's products carry its new name.
  std::vector<Document> products;
  if (!categoryId.isEmpty()) products = shelf::productsOf(store, o.businessId);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    if (auto earlier = idempotency.earlier(tx)) return *earlier;
    qint64 nextOrder = 0;
    for (const Document &d : headings) {
      const QString id = d.path.section(u'/', -1);
      nextOrder = std::max(nextOrder, d.data.value(QStringLiteral("order")).asInt() + 1);
      if (id != categoryId && d.data.value(QStringLiteral("name")).asString().compare(name, Qt::CaseInsensitive) == 0)
        return refusal(409, QStringLiteral("You already have a heading called %1.").arg(name));
    }
    QString id = categoryId;
    qint64 order = nextOrder;
    if (id.isEmpty()) {
      if (headings.size() >= shelf::maxHeadings) return refusal(409, QStringLiteral("A list holds up to 40 headings."));
      id = shelfNewId();
      tx.set(shelf::headingsPath(o.businessId, id), kit::Map{{"name", name}, {"order", order}, {"createdAt", utcIsoNow()}});
    } else {
      const auto stored = tx.get(shelf::headingsPath(o.businessId, id));
      if (!stored) return refusal(404, QStringLiteral("We could not find that heading."));
      order = stored->value(QStringLiteral("order")).asInt();
      tx.set(shelf::headingsPath(o.businessId, id), kit::Map{{"name", name}, {"updatedAt", utcIsoNow()}}, true);
      for (const Document &p : products)
        if (p.data.value(QStringLiteral("categoryId")).asString() == id) tx.set(p.path, kit::Map{{"category", name}}, true);
    }
    const kit::Map reply{{"status", true}, {"category", kit::Map{{"categoryId", id}, {"name", name}, {"order", order}}}};
    idempotency.keep(tx, reply);
    return Response::ofJson(reply);
  });
}

Response reorderHeadings(Store &store, const Request &r) {
  const shelf::Opening o = shelf::open(store, r);
  if (o.refused) return *o.refused;
  if (!shelf::manages(o.role)) return refusal(403, shelf::notAllowed);
  QStringList ids;
  for (const kit::Value &v : bodyObject(r).value(QStringLiteral("categoryIds")).asList()) ids << v.asString();
  const std::vector<Document> headings = shelf::headingsOf(store, o.businessId);
  QSet<QString> stored;
  for (const Document &d : headings) stored.insert(d.path.section(u'/', -1));
  // Every heading once: a partial or stale order would leave two headings at one place.
  if (ids.size() != stored.size() || QSet<QString>(ids.begin(), ids.end()) != stored)
    return refusal(409, QStringLiteral("Your headings changed. Try again."));
  runServerTransaction(store, [&](ServerTransaction &tx) {
    for (qsizetype i = 0; i < ids.size(); ++i)
      tx.set(shelf::headingsPath(o.businessId, ids.at(i)), kit::Map{{"order", qint64(i)}}, true);
  });
  return Response::ofJson(kit::Map{{"status", true}});
}

Response removeHeading(Store &store, const Request &r) {
  const shelf::Opening o = shelf::open(store, r);
  if (o.refused) return *o.refused;
  if (!shelf::manages(o.role)) return refusal(403, shelf::notAllowed);
  const QString id = r.param(QStringLiteral("categoryId"));
  if (!shelf::isPlainId(id)) return refusal(400, QStringLiteral("We could not find that heading."));
  const std::vector<Document> products = shelf::productsOf(store, o.businessId);
  runServerTransaction(store, [&](ServerTransaction &tx) {
    tx.remove(shelf::headingsPath(o.businessId, id));
    // Its products stay on the list, under no heading.
    for (const Document &p : products)
      if (p.data.value(QStringLiteral("categoryId")).asString() == id)
        tx.set(p.path, kit::Map{{"categoryId", ""}, {"category", ""}}, true);
  });
  return Response::ofJson(kit::Map{{"status", true}});
}

// ---- products ----

// Fields only the server sets: a body that names one is refused rather than half applied.
const QStringList &serverOnlyProductFields() {
  static const QStringList fields{"stockQty", "stockUpdatedAt", "createdAt", "updatedAt", "updatedBy"};
  return fields;
}

struct ProductWrite {
  kit::Map fields;
  std::optional<qint64> costKobo;
  QString newHeading;  // a heading to make from the name the body carries
};

// The product fields of an upsert body, checked; the refusal otherwise.
std::variant<ProductWrite, Response> readProductBody(const kit::Map &body) {
  ProductWrite w;
  const auto bad = [](const QString &message) { return refusal(400, message); };
  for (const QString &f : serverOnlyProductFields())
    if (body.contains(f)) return bad(QStringLiteral("Stock changes go through goods in, a count or an adjustment."));
  const QString name = shelfText(body, "name").simplified();
  if (name.isEmpty() || name.size() > 80) return bad(QStringLiteral("Give the product a name of up to 80 characters."));
  const auto price = shelf::wholeNumber(body.value(QStringLiteral("priceKobo")));
  if (!price || *price < 1 || *price > shelf::maxPriceKobo) return bad(QStringLiteral("Enter a price above ₦0."));
  const QString description = shelfText(body, "description").trimmed();
  if (description.size() > 120) return bad(QStringLiteral("Keep the line about it to 120 characters."));
  const QString kind = shelfText(body, "kind") == QLatin1String("service") ? QStringLiteral("service") : QStringLiteral("good");
  const QString unit = shelfText(body, "unit").trimmed();
  const QString packName = shelfText(body, "packName").trimmed();
  if (unit.size() > 16 || packName.size() > 16) return bad(QStringLiteral("Keep the unit and pack names to 16 characters."));
  const kit::Value &packValue = body.value(QStringLiteral("packOf"));
  const auto packOf = packValue.isNull() ? std::optional<qint64>(1) : shelf::wholeNumber(packValue);
  if (!packOf || *packOf < 1 || *packOf > 10000) return bad(QStringLiteral("A pack holds 1 to 10000 units."));
  const QString sku = shelf::cleanCode(shelfText(body, "sku"));
  if (sku.size() > 32) return bad(QStringLiteral("Keep the Talvik code to 32 characters."));
  kit::List barcodes;
  QSet<QString> seen;
  for (const kit::Value &v : body.value(QStringLiteral("barcodes")).asList()) {
    const QString code = shelf::cleanCode(v.asString());
    if (code.isEmpty() || seen.contains(code)) continue;
    if (code.size() > 64) return bad(QStringLiteral("That barcode is too long."));
    seen.insert(code);
    barcodes.push_back(code);
  }
  if (barcodes.size() > 5) return bad(QStringLiteral("An item carries up to five barcodes."));
  w.fields = kit::Map{{"name", name},       {"priceKobo", *price}, {"description", description},
                      {"available", body.value(QStringLiteral("available")).optBool().value_or(true)},
                      {"kind", kind},       {"unit", unit},        {"packOf", *packOf},
                      {"packName", *packOf > 1 ? packName : QString()}, {"sku", sku}, {"barcodes", barcodes}};
  if (body.contains(QStringLiteral("imageUrl"))) {
    const QString url = shelfText(body, "imageUrl").trimmed();
    // A web address, or a file in this cloud's own store: the app's uploads are stored as locations.
    if (!url.isEmpty() && !(url.startsWith(QLatin1String("https://")) || url.startsWith(QLatin1String("http://")) ||
                            cloud::isStorageLocation(QUrl(url))))
      return bad(QStringLiteral("That photo could not be used."));
    if (url.size() > 2048) return bad(QStringLiteral("That photo could not be used."));
    w.fields.insert(QStringLiteral("imageUrl"), url);
  }
  if (kind == QLatin1String("good")) {
    if (const auto track = body.value(QStringLiteral("trackStock")).optBool()) w.fields.insert(QStringLiteral("trackStock"), *track);
    if (body.contains(QStringLiteral("lowStockAt"))) {
      const auto low = shelf::wholeNumber(body.value(QStringLiteral("lowStockAt")));
      if (!low || *low < 0 || *low > 100000) return bad(QStringLiteral("The low-stock level is 0 to 100000."));
      w.fields.insert(QStringLiteral("lowStockAt"), *low);
    }
  }
  if (body.contains(QStringLiteral("costKobo"))) {
    const auto cost = shelf::wholeNumber(body.value(QStringLiteral("costKobo")));
    if (!cost || *cost < 0 || *cost > shelf::maxPriceKobo) return bad(QStringLiteral("Enter the cost in naira, or leave it empty."));
    w.costKobo = cost;
  }
  return w;
}

// A code for labels that no other product of the business carries.
QString shelfFreshSku(const std::vector<Document> &products) {
  QSet<QString> taken;
  for (const Document &d : products) taken.insert(d.data.value(QStringLiteral("sku")).asString());
  static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  for (;;) {
    QString code = QStringLiteral("TV-");
    for (int i = 0; i < 6; ++i) code.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(32)]));
    if (!taken.contains(code)) return code;
  }
}

Response upsertProduct(Store &store, const Request &r) {
  const shelf::Opening o = shelf::open(store, r);
  if (o.refused) return *o.refused;
  if (!shelf::manages(o.role)) return refusal(403, shelf::notAllowed);
  const kit::Map body = bodyObject(r);
  const QString itemId = shelfText(body, "itemId").trimmed();
  if (!itemId.isEmpty() && !shelf::isPlainId(itemId)) return refusal(404, QStringLiteral("We could not find that item."));
  auto read = readProductBody(body);
  if (auto *refused = std::get_if<Response>(&read)) return *refused;
  ProductWrite w = std::get<ProductWrite>(std::move(read));
  const wallet::Idempotency idempotency(r.uid, bodyText(r, "idempotencyKey"), QStringLiteral("shelf-product"),
                                        shelfFingerprint(o.businessId, body));
  if (!idempotency.usable()) return shelfKeyNeeded();

  const std::vector<Document> products = shelf::productsOf(store, o.businessId);
  const std::vector<Document> headings = shelf::headingsOf(store, o.businessId);
  const QString categoryId = shelfText(body, "categoryId").trimmed();
  const QString categoryName = shelfText(body, "category").simplified().left(40);

  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    if (auto earlier = idempotency.earlier(tx)) return *earlier;
    kit::Map fields = w.fields;
    // The heading: an existing one by id, under its own name; a new one by the name the body gives.
    QString headingId, headingName;
    if (!categoryId.isEmpty()) {
      const Document *found = nullptr;
      for (const Document &d : headings)
        if (d.path.section(u'/', -1) == categoryId) found = &d;
      if (!found) return refusal(404, QStringLiteral("We could not find that heading."));
      headingId = categoryId;
      headingName = found->data.value(QStringLiteral("name")).asString();
    } else if (!categoryName.isEmpty()) {
      for (const Document &d : headings)
        if (d.data.value(QStringLiteral("name")).asString().compare(categoryName, Qt::CaseInsensitive) == 0) {
          headingId = d.path.section(u'/', -1);
          headingName = d.data.value(QStringLiteral("name")).asString();
        }
      if (headingId.isEmpty()) {
        if (headings.size() >= shelf::maxHeadings) return refusal(409, QStringLiteral("A list holds up to 40 headings."));
        qint64 order = 0;
        for (const Document &d : headings) order = std::max(order, d.data.value(QStringLiteral("order")).asInt() + 1);
        headingId = shelfNewId();
        headingName = categoryName;
        tx.set(shelf::headingsPath(o.businessId, headingId),
               kit::Map{{"name", headingName}, {"order", order}, {"createdAt", utcIsoNow()}});
      }
    }
    fields.insert(QStringLiteral("categoryId"), headingId);
    fields.insert(QStringLiteral("category"), headingName);

    // Codes find one product: another product's code or barcode is refused.
    const QString sku = fields.value(QStringLiteral("sku")).asString();
    QSet<QString> mine{sku};
    for (const kit::Value &b : fields.value(QStringLiteral("barcodes")).asList()) mine.insert(b.asString());
    mine.remove(QString());
    for (const Document &d : products) {
      if (d.path.section(u'/', -1) == itemId) continue;
      QSet<QString> theirs{d.data.value(QStringLiteral("sku")).asString()};
      for (const kit::Value &b : d.data.value(QStringLiteral("barcodes")).asList()) theirs.insert(b.asString());
      theirs.remove(QString());
      if (mine.intersects(theirs))
        return refusal(409, QStringLiteral("Another item on your list already has that code."));
    }

    const QString now = utcIsoNow();
    QString id = itemId;
    if (id.isEmpty()) {
      if (qsizetype(products.size()) >= shelf::maxProducts)
        return refusal(409, QStringLiteral("A list holds up to 2000 items. Remove one to add another."));
      id = shelfNewId();
      if (sku.isEmpty()) fields.insert(QStringLiteral("sku"), shelfFreshSku(products));
      fields.insert(QStringLiteral("itemId"), id);
      fields.insert(QStringLiteral("stockQty"), qint64(0));
      fields.insert(QStringLiteral("createdAt"), now);
      if (!fields.contains(QStringLiteral("trackStock"))) fields.insert(QStringLiteral("trackStock"), true);
      if (!fields.contains(QStringLiteral("lowStockAt"))) fields.insert(QStringLiteral("lowStockAt"), qint64(5));
    } else {
      const auto stored = tx.get(shelf::menuPath(o.businessId, id));
      if (!stored) return refusal(404, QStringLiteral("We could not find that item."));
      if (sku.isEmpty()) {
        const QString kept = stored->value(QStringLiteral("sku")).asString();
        fields.insert(QStringLiteral("sku"), kept.isEmpty() ? shelfFreshSku(products) : kept);
      }
    }
    fields.insert(QStringLiteral("updatedAt"), now);
    fields.insert(QStringLiteral("updatedBy"), r.uid);
    tx.set(shelf::menuPath(o.businessId, id), fields, true);
    if (w.costKobo)
      tx.set(shelf::costPath(o.businessId, id), kit::Map{{"costKobo", *w.costKobo}, {"updatedAt", now}, {"updatedBy", r.uid}});
    const kit::Map reply{{"status", true}, {"itemId", id}, {"sku", fields.value(QStringLiteral("sku"))}};
    idempotency.keep(tx, reply);
    return Response::ofJson(reply);
  });
}

Response removeProduct(Store &store, const Request &r) {
  const shelf::Opening o = shelf::open(store, r);
  if (o.refused) return *o.refused;
  if (!shelf::manages(o.role)) return refusal(403, shelf::notAllowed);
  const QString id = r.param(QStringLiteral("itemId"));
  if (!shelf::isPlainId(id)) return refusal(400, QStringLiteral("We could not find that item."));
  runServerTransaction(store, [&](ServerTransaction &tx) {
    tx.remove(shelf::menuPath(o.businessId, id));
    tx.remove(shelf::costPath(o.businessId, id));
  });
  return Response::ofJson(kit::Map{{"status", true}});
}

Response setStockSettings(Store &store, const Request &r) {
  const shelf::Opening o = shelf::open(store, r);
  if (o.refused) return *o.refused;
  if (o.role != shelf::TeamRole::Owner) return refusal(403, QStringLiteral("Only the owner can change that."));
  const auto allowed = bodyObject(r).value(QStringLiteral("staffCanReceiveGoods")).optBool();
  if (!allowed) return refusal(400, QStringLiteral("Say whether staff may record goods in."));
  mergeDocument(store, QStringLiteral("businessProfiles/") + o.businessId, kit::Map{{"staffCanReceiveGoods", *allowed}});
  return Response::ofJson(kit::Map{{"status", true}, {"staffCanReceiveGoods", *allowed}});
}

// A scanned or typed code: the product whose Talvik code or barcode it is, with its cost for the
// owner and managers only.
Response lookupCode(Store &store, const Request &r) {
  const shelf::Opening o = shelf::open(store, r);
  if (o.refused) return *o.refused;
  const QString code = shelf::cleanCode(bodyText(r, "code"));
  if (code.isEmpty()) return Response::ofJson(kit::Map{{"status", true}, {"item", kit::Value()}});
  for (const Document &d : shelf::productsOf(store, o.businessId)) {
    bool hit = d.data.value(QStringLiteral("sku")).asString().toUpper() == code;
    for (const kit::Value &b : d.data.value(QStringLiteral("barcodes")).asList()) hit = hit || b.asString().toUpper() == code;
    if (!hit) continue;
    kit::Map item = d.data;
    const QString id = d.path.section(u'/', -1);
    item.insert(QStringLiteral("itemId"), id);
    item.remove(QStringLiteral("costKobo"));
    if (shelf::manages(o.role))
      if (const auto cost = readDocument(store, shelf::costPath(o.businessId, id)))
        if (cost->contains(QStringLiteral("costKobo"))) item.insert(QStringLiteral("costKobo"), cost->value(QStringLiteral("costKobo")));
    return Response::ofJson(kit::Map{{"status", true}, {"item", item}});
  }
  return Response::ofJson(kit::Map{{"status", true}, {"item", kit::Value()}});
}

}  // namespace

void registerBusinessProductRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;
  const auto add = [&](const char *method, const char *path, Response (*handler)(Store &, const Request &)) {
    router.add(method, QString::fromLatin1(path), Access::SignedIn, [store, handler](const Request &r) { return handler(*store, r); });
  };
  add("GET", "/api/business/{businessId}/categories", listHeadings);
  add("POST", "/api/business/{businessId}/categories", upsertHeading);
  add("POST", "/api/business/{businessId}/categories/reorder", reorderHeadings);
  add("DELETE", "/api/business/{businessId}/categories/{categoryId}", removeHeading);
  add("POST", "/api/business/{businessId}/menu", upsertProduct);
  add("DELETE", "/api/business/{businessId}/menu/{itemId}", removeProduct);
  add("POST", "/api/business/{businessId}/stock/settings", setStockSettings);
  add("POST", "/api/business/{businessId}/items/lookup", lookupCode);
}

}  // namespace cloud::local
