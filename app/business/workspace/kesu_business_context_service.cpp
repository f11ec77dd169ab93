/*
 * Reads and writes one business's profile document and handles its logo in the file store. Raw map
 * values become text on the way in, and trimmed text goes back out under the same keys. The
 * business id is worked out per call, so a service built without one follows whoever is signed in.
 * Uploading a logo only returns its address; the caller has to put that address into the context
 * and save it. Reading gives none when there is nothing to read, while saving and uploading throw
 * an error meant for the user.
 */
#include "app/business/workspace/kesu_business_context_service.h"

#include <QUrl>

#include "app/common/app_cloud.h"
#include "app/common/files/http_get.h"
#include "cloud/firestore/firestore.h"
#include "cloud/storage/storage.h"
#include "kit/clock.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace {

// The order here is shared with the field arrays in fromMap and toMap, which pair keys with fields
// by index. A new key must take the same position in all three lists, otherwise texts land in the
// wrong field or the loop runs past an array.
const char *const contextKeys[] = {"businessName", "industry",     "description",         "contactPhone",
                                   "contactEmail", "address",      "website",             "socialHandle",
                                   "paymentInstructions", "logoUrl", "brandColorHex", "documentFont"};

// Stored values may be of another type than text, such as a phone number saved as a number. A
// whole number 8012 gives "8012" and a double 2.5 gives "2.5"; 17 significant digits are enough to
// keep a double's exact value.
QString contextText(const kit::Map &map, const char *key) {
  const kit::Value v = map.value(QString::fromLatin1(key));
  if (v.isNull()) return {};
  if (v.isString()) return v.toString();
  if (v.isInt()) return QString::number(v.toInt());
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  if (v.isBool()) return v.toBool() ? u"true"_s : u"false"_s;
  return v.asString();
}

}  // namespace

KesuBusinessContext KesuBusinessContext::fromMap(const kit::Map &m) {
  KesuBusinessContext c;
  QString *fields[] = {&c.businessName, &c.industry,     &c.description,         &c.contactPhone,
                       &c.contactEmail, &c.address,      &c.website,             &c.socialHandle,
                       &c.paymentInstructions, &c.logoUrl, &c.brandColorHex, &c.documentFont};
  for (size_t i = 0; i < std::size(contextKeys); ++i) *fields[i] = contextText(m, contextKeys[i]);
  return c;
}

kit::Map KesuBusinessContext::toMap() const {
  const QString *fields[] = {&businessName, &industry,     &description,         &contactPhone,
                             &contactEmail, &address,      &website,             &socialHandle,
                             &paymentInstructions, &logoUrl, &brandColorHex, &documentFont};
  kit::Map m;
  // Empty fields are inserted too. The save merges, so a key left out would keep its old stored
  // value and a cleared field would come back.
  for (size_t i = 0; i < std::size(contextKeys); ++i) m.insert(QString::fromLatin1(contextKeys[i]), fields[i]->trimmed());
  return m;
}

KesuBusinessContextService::KesuBusinessContextService(std::optional<QString> businessId) : given(std::move(businessId)) {
  // An empty id counts as no id. Without this reset value_or would return the empty text instead
  // of the signed-in user's uid.
  if (given && given->isEmpty()) given.reset();
}

QString KesuBusinessContextService::businessId() const { return given.value_or(AppCloud::currentUid()); }

kit::Task<std::optional<KesuBusinessContext>> KesuBusinessContextService::get() const {
  const QString id = businessId();
  cloud::Firestore *db = AppCloud::firestore();
  if (id.isEmpty() || !db) co_return std::nullopt;
  auto reading = db->doc(u"aiBusinessProfiles/"_s + id).get();
  const cloud::DocumentSnapshot doc = co_await reading;
  if (!doc.exists()) co_return std::nullopt;
  co_return KesuBusinessContext::fromMap(doc.data());
}

kit::Task<void> KesuBusinessContextService::save(KesuBusinessContext context) const {
  const QString id = businessId();
  cloud::Firestore *db = AppCloud::firestore();
  if (id.isEmpty() || !db) throw kit::UserError(u"Sign in again to save your business details."_s);
  // The time is added after toMap, and mergeAll leaves keys of the document that are not in this
  // map as they are.
  kit::Map fields = context.toMap();
  fields.insert(u"updatedAt"_s, kit::isoUtc(kit::Clock::nowUtc()));
  auto writing = db->doc(u"aiBusinessProfiles/"_s + id).set(fields, cloud::SetOptions::mergeAll());
  co_await writing;
}

// Takes what follows the last dot, in lower case: "Shop.Logo.PNG" gives "png". A name without a
// dot is returned whole, so "logo" gives "logo".
QString KesuBusinessContextService::logoExtension(const QString &fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  return (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
}

// Compares with lower-case "png" only, so it relies on logoExtension having lowered the text;
// every other extension is labelled as JPEG.
QString KesuBusinessContextService::logoContentType(const QString &extension) {
  return extension == u"png"_s ? u"image/png"_s : u"image/jpeg"_s;
}

// A new upload with the same extension reuses the same object path, so the changing number is what
// makes its address differ from the one before. An address that already has a query, such as one
// ending in "?alt=media", gets "&v=1000" for epochMs 1000; one without gets "?v=1000".
QString KesuBusinessContextService::withVersion(const QString &url, qint64 epochMs) {
  return url + (url.contains(u'?') ? u"&"_s : u"?"_s) + u"v="_s + QString::number(epochMs);
}

kit::Task<QString> KesuBusinessContextService::uploadLogo(PickedLogo file) const {
  cloud::Storage *storage = AppCloud::storage();
  if (AppCloud::currentUid().isEmpty() || !storage) throw kit::UserError(u"Sign in again to upload a business logo."_s);
  if (file.bytes.isEmpty()) throw kit::UserError(u"Choose a valid logo image."_s);
  // The limit itself passes: 5,242,880 bytes, which is 5 × 1024 × 1024, is accepted and one byte
  // more is refused.
  if (file.bytes.size() > maxLogoBytes) throw kit::UserError(u"Choose a logo image smaller than 5 MB."_s);
  // The logo belongs to the business, so a manager's upload lands in the business's folder, never in
  // the manager's own.
  const QString extension = logoExtension(file.name);
  const cloud::StorageReference ref = storage->ref(u"ai-business-logos/%1/logo.%2"_s.arg(businessId(), extension));
  auto uploading = ref.putData(file.bytes, cloud::SettableMetadata{logoContentType(extension), {}, {}}).result();
  co_await uploading;
  auto addressing = ref.getDownloadURL();
  const QString url = co_await addressing;
  co_return withVersion(url, kit::Clock::nowUtc().toMSecsSinceEpoch());
}

kit::Task<std::optional<QByteArray>> KesuBusinessContextService::loadLogoBytes(QString url) {
  if (url.trimmed().isEmpty()) co_return std::nullopt;
  try {
    // The workspace waits for the picture before it leaves its loading state, so a silent server must
    // not hold it there.
    auto fetching = httpGet(QUrl(url), logoLoadLimit);
    const HttpGetResult reply = co_await fetching;
    if (reply.status != 200) co_return std::nullopt;
    co_return reply.body;
  } catch (...) {
    co_return std::nullopt;
  }
}
