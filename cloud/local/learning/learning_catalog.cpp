#include "cloud/local/learning/learning_catalog.h"

#include <QCryptographicHash>
#include <QFile>

#include <stdexcept>

#include "cloud/local/api/account_support.h"
#include "kit/json.h"

namespace cloud::local::learning {

namespace {

const QStringList &catalogCollections() {
  static const QStringList names{QStringLiteral("learnTracks"), QStringLiteral("learnModules"), QStringLiteral("learnLessons")};
  return names;
}

QByteArray shippedBytes() {
  QFile file(QStringLiteral(":/learning/learning_catalog.json"));
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("The learning catalogue is not in the cloud's resources");
  return file.readAll();
}

}  // namespace

const kit::Map &shippedCatalog() {
  static const kit::Map catalog = kit::json::decode(shippedBytes()).asMap();
  return catalog;
}

bool seedCatalog(Store &store) {
  const QString digest = QString::fromLatin1(QCryptographicHash::hash(shippedBytes(), QCryptographicHash::Sha256).toHex());
  const QString markPath = QStringLiteral("learnCatalog/shipped");
  const std::optional<kit::Map> mark = readDocument(store, markPath);
  if (mark && mark->value(QStringLiteral("digest")).asString() == digest) return false;
  const kit::Map &catalog = shippedCatalog();
  std::vector<Write> writes;
  for (const QString &collection : catalogCollections()) {
    const kit::Map listed = catalog.value(collection).asMap();
    QuerySpec all;
    all.collectionPath = collection;
    for (const Document &stored : store.query(all, Caller::serverRights())) {
      const QString id = stored.path.section(QLatin1Char('/'), -1);
      if (listed.contains(id)) continue;
      if (collection == QLatin1String("learnTracks"))
        writes.push_back(Write::remove(stored.path));
      else
        writes.push_back(Write::set(stored.path, kit::Map{{"retired", true}}, true));
    }
    for (const auto &entry : listed) writes.push_back(Write::set(collection + QLatin1Char('/') + entry.key, entry.value.asMap()));
  }
  writes.push_back(Write::set(markPath, kit::Map{{"digest", digest}, {"seededAt", utcIsoNow()}}));
  store.commit(writes, Caller::serverRights());
  return true;
}

}  // namespace cloud::local::learning
