/*
 * Reads go to the store at once and leave behind the version seen, while writes only queue up.
 * tryCommit() puts a verify for each path read ahead of the queued writes and hands the store one
 * batch.
 */
#include "cloud/local/store/server_transaction.h"

#include "cloud/firestore/firestore_error.h"

namespace cloud::local {

std::optional<kit::Map> ServerTransaction::get(const QString &path) {
  auto doc = store.get(path, Caller::serverRights());
  // Only the first read of a path sets its version: if the document changes before a second read,
  // the verify fails although that read returned the newer data.
  if (!readVersions.contains(path)) {
    readVersions.insert(path, doc ? std::optional<kit::Timestamp>(doc->updateTime) : std::nullopt);
    readOrder << path;
  }
  if (!doc) return std::nullopt;
  return doc->data;
}

void ServerTransaction::set(const QString &path, kit::Map data, bool merge) {
  writes.push_back(Write::set(path, std::move(data), merge));
}

void ServerTransaction::update(const QString &path, kit::Map fields) {
  writes.push_back(Write::update(path, std::move(fields)));
}

void ServerTransaction::remove(const QString &path) { writes.push_back(Write::remove(path)); }

bool ServerTransaction::tryCommit() {
  // A body that only read succeeds here without its reads being verified.
  if (writes.empty()) return true;
  std::vector<Write> all;
  all.reserve(size_t(readOrder.size()) + writes.size());
  for (const QString &path : readOrder) {
    Precondition p;
    const auto &version = readVersions[path];
    // A document read as missing must still be missing, so one created since is a conflict too.
    if (version) p.updateTime = *version;
    else p.exists = false;
    all.push_back(Write::verify(path, p));
  }
  all.insert(all.end(), writes.begin(), writes.end());
  try {
    store.commit(all, Caller::serverRights());
  } catch (const FirestoreError &e) {
    // The transaction's own writes carry no preconditions, so a failed one is a changed read.
    if (e.code() == QLatin1String("failed-precondition") || e.code() == QLatin1String("already-exists")) return false;
    // Any other error leaves runServerTransaction() without another attempt.
    throw;
  }
  return true;
}

void throwServerTransactionAborted() {
  throw FirestoreError(QStringLiteral("aborted"), QStringLiteral("Too much contention on these documents. Try again."));
}

}  // namespace cloud::local
