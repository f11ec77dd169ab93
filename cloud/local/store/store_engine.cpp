// What a store engine does unless it does better.

#include "cloud/local/store/store_engine.h"

namespace cloud::local {

std::vector<std::optional<Document>> StoreEngine::readMany(const QStringList &paths) {
  std::vector<std::optional<Document>> out;
  out.reserve(size_t(paths.size()));
  // One read() per path, with an empty result kept in its place, so that out[i] always answers
  // paths[i].
  for (const QString &path : paths) out.push_back(read(path));
  return out;
}

bool StoreEngine::beginAfter(bool wait, qint64 &seq, QStringList &paths, bool &everything) {
  // No transaction was opened here, so there is nothing to roll back.
  if (!begin(wait)) return false;
  try {
    changesAfter(seq, paths, everything);
  } catch (...) {
    // A caller that gets an exception instead of true would not know that a transaction is open,
    // so it ends here.
    rollback();
    throw;
  }
  return true;
}

bool StoreEngine::beginAfterReading(bool wait, qint64 &seq, QStringList &paths, bool &everything, const QStringList &reads,
                                    std::vector<std::optional<Document>> &docs) {
  // Outside the try because beginAfter() has already rolled back when it throws.
  if (!beginAfter(wait, seq, paths, everything)) return false;
  try {
    docs = reads.isEmpty() ? std::vector<std::optional<Document>>{} : readMany(reads);
  } catch (...) {
    rollback();
    throw;
  }
  return true;
}

void StoreEngine::changesAfterReading(qint64 &seq, QStringList &paths, bool &everything, const QStringList &reads,
                                      std::vector<std::optional<Document>> &docs) {
  // Works on copies: had `seq` moved from 5 to 8 before readMany() threw, the next call would
  // start after 8 and miss 6 to 8.
  qint64 at = seq;
  QStringList found = paths;
  bool all = everything;
  changesAfter(at, found, all);
  docs = reads.isEmpty() ? std::vector<std::optional<Document>>{} : readMany(reads);
  seq = at;
  paths = std::move(found);
  everything = all;
}

kit::Timestamp StoreEngine::startCommitReading(const QStringList &paths, std::vector<std::optional<Document>> &docs) {
  const kit::Timestamp at = startCommit();
  docs = paths.isEmpty() ? std::vector<std::optional<Document>>{} : readMany(paths);
  return at;
}

qint64 StoreEngine::appendAndRecord(const QStringList &paths, kit::Timestamp commitTime, const QByteArray *run,
                                    const QString &owner, int leaseMs, qint64 &runId) {
  // A commit without paths logs nothing and gives 0.
  const qint64 last = paths.isEmpty() ? 0 : append(paths, commitTime);
  // Without a run, `runId` keeps the caller's value.
  if (run) runId = addTriggerRun(*run, commitTime, owner, leaseMs);
  return last;
}

// Engines without trigger runs are never asked for them.
qint64 StoreEngine::addTriggerRun(const QByteArray &, kit::Timestamp, const QString &, int) { return 0; }
// On nullopt, Store::performTriggerRun() returns before it fires or finishes anything.
std::optional<StoreEngine::TriggerRun> StoreEngine::takeTriggerRun(qint64, const QString &, int) { return std::nullopt; }
void StoreEngine::finishTriggerRun(qint64) {}
std::vector<qint64> StoreEngine::takeOverTriggerRuns(const QString &, int, int) { return {}; }

}  // namespace cloud::local
