/*
 * Keeps pending jobs as one JSON object in a single preference, keyed by account. A change reads
 * the whole object, edits one account's entry and writes it back, so the other accounts' jobs
 * survive. Exceptions while reading or writing do not reach the caller: unreadable data counts as
 * no jobs, and a failed write is dropped.
 */
#include "app/assistant/kesu_pending_job.h"

#include "kit/json.h"
#include "kit/preferences.h"
#include "kit/value.h"

using namespace Qt::StringLiterals;

namespace kesu_pending_job_detail {

// The stored value: {uid: {"jobId", "conversationId"}}, one pending job per account on this device.
kit::Map storedJobs() {
  try {
    const QString stored = kit::Preferences::instance().getString(KesuPendingJob::key);
    // A value that is not an object, such as a bare id, is turned away before decoding, and the
    // next store() replaces it.
    if (!stored.trimmed().startsWith(u'{')) return {};
    const kit::Value decoded = kit::json::decode(stored.toUtf8());
    return decoded.isMap() ? decoded.toMap() : kit::Map{};
  } catch (...) {
    return {};
  }
}

kit::Task<void> writeJobs(kit::Map jobs) {
  try {
    kit::Preferences &prefs = kit::Preferences::instance();
    // The last job's removal deletes the preference instead of leaving an empty object behind.
    if (jobs.isEmpty()) {
      auto removing = prefs.remove(KesuPendingJob::key);
      co_await removing;
    } else {
      auto writing = prefs.setString(KesuPendingJob::key, kit::json::encodeToString(jobs));
      co_await writing;
    }
  } catch (...) {
  }
}

}  // namespace kesu_pending_job_detail

using namespace kesu_pending_job_detail;

std::optional<KesuPendingJob> KesuPendingJob::readFor(const QString &uid) {
  if (uid.isEmpty()) return std::nullopt;
  const kit::Value entry = storedJobs().value(uid);
  if (!entry.isMap()) return std::nullopt;
  const kit::Map m = entry.toMap();
  KesuPendingJob job{uid, m.value(u"jobId"_s).asString(), m.value(u"conversationId"_s).asString()};
  // A job id is required, but an entry without a conversation is still returned, with that field
  // empty.
  if (job.jobId.isEmpty()) return std::nullopt;
  return job;
}

kit::Task<void> KesuPendingJob::store() const {
  kit::Map jobs = storedJobs();
  // Replaces this account's earlier job, if there was one.
  jobs.insert(uid, kit::Map{{"jobId", jobId}, {"conversationId", conversationId}});
  auto writing = writeJobs(jobs);
  co_await writing;
}

kit::Task<void> KesuPendingJob::clear() const {
  kit::Map jobs = storedJobs();
  const kit::Value entry = jobs.value(uid);
  if (!entry.isMap() || entry.toMap().value(u"jobId"_s).asString() != jobId) co_return;
  jobs.remove(uid);
  auto writing = writeJobs(jobs);
  co_await writing;
}
