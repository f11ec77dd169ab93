/*
 * Seeds the learning catalogue into the store and serves the question bank from disk. Both the
 * seeding and the decoded catalogue start from the same resource bytes: their digest decides
 * whether anything is written, and their decoded map supplies the documents. The bank goes another
 * way: its file is located afresh on each call and decoded again only when its path, time or size
 * differs.
 */
#include "cloud/local/learning/learning_catalog.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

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

// Every write is gathered first and handed over in one commit. With a and b listed and b and c
// stored in learnLessons, c is marked retired while a and b are set.
bool seedCatalog(Store &store) {
  // Taken over the raw bytes, so even a change of spacing in the resource seeds again.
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
    // A module or lesson retired earlier and listed again loses its mark here, since the whole
    // document is replaced.
    for (const auto &entry : listed) writes.push_back(Write::set(collection + QLatin1Char('/') + entry.key, entry.value.asMap()));
  }
  // Goes in the same commit as the documents it stands for; the next call compares against this
  // digest.
  writes.push_back(Write::set(markPath, kit::Map{{"digest", digest}, {"seededAt", utcIsoNow()}}));
  store.commit(writes, Caller::serverRights());
  return true;
}

// A path from the environment is returned without a look at the disk, so a wrong one does not fall
// back to the data folders.
QString questionBankFile() {
  const QString set = qEnvironmentVariable("TALVIK_LEARNING_BANK");
  if (!set.isEmpty()) return set;
  const QString dir = QCoreApplication::applicationDirPath();
  for (const QString &candidate : {dir + QStringLiteral("/data/cloud/learning_bank.json"), dir + QStringLiteral("/../data/cloud/learning_bank.json")})
    if (QFileInfo::exists(candidate)) return QFileInfo(candidate).canonicalFilePath();
  return {};
}

std::optional<kit::Map> questionBank() {
  static QMutex lock;
  static QString readPath;
  static QDateTime readStamp;
  static qint64 readSize = -1;
  static std::optional<kit::Map> bank;
  const QMutexLocker held(&lock);
  const QString path = questionBankFile();
  const QFileInfo info(path);
  const QDateTime stamp = info.exists() ? info.lastModified() : QDateTime();
  const qint64 size = info.exists() ? info.size() : -1;
  // A failed read is remembered as well: the empty bank is returned until the path, time or size
  // changes.
  if (path == readPath && stamp == readStamp && size == readSize) return bank;
  readPath = path;
  readStamp = stamp;
  readSize = size;
  // Cleared before reading, so a file that turns bad does not leave the former questions in use.
  bank.reset();
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
    qWarning("The learning question bank was not found (%s)", qPrintable(path.isEmpty() ? QStringLiteral("no file") : path));
    return bank;
  }
  try {
    const kit::Value decoded = kit::json::decode(file.readAll());
    if (decoded.isMap()) bank = decoded.toMap();
    else qWarning("The learning question bank at %s is not a JSON object", qPrintable(path));
  } catch (const std::exception &e) {
    qWarning("The learning question bank at %s could not be read: %s", qPrintable(path), e.what());
  }
  return bank;
}

}  // namespace cloud::local::learning
