#include "app/assistant/kesu_document.h"

using namespace Qt::StringLiterals;

namespace {

QString textOr(const kit::Map &map, const QString &key, const QString &def) {
  const kit::Value &v = map.value(key);
  return v.isNull() ? def : v.asString(def);
}

}  // namespace

KesuDocument KesuDocument::fromJson(const kit::Map &map) {
  KesuDocument d;
  d.title = textOr(map, u"title"_s, d.title);
  d.kind = textOr(map, u"kind"_s, d.kind);
  d.url = textOr(map, u"url"_s, d.url);
  d.filename = textOr(map, u"filename"_s, d.filename);
  return d;
}

kit::Map KesuDocument::toJson() const {
  return {{u"title"_s, title}, {u"kind"_s, kind}, {u"url"_s, url}, {u"filename"_s, filename}};
}

QList<KesuDocument> KesuDocument::listFrom(const kit::Value &value) {
  QList<KesuDocument> out;
  for (const kit::Value &entry : value.asList()) {
    if (!entry.isMap()) continue;
    KesuDocument d = fromJson(entry.asMap());
    if (d.url.startsWith(u"https://"_s)) out << d;
  }
  return out;
}
