/*
 * Runs file reading jobs for signed-in owners, one at a time per cloud, with the state of each job
 * in its aiFileJobs document. create stores and queues a job, pump starts the next one, work
 * guards it and readAll reads the files, writes the answer and charges for it; poll reports on it.
 * Several clouds may share the store, so a job belongs to the cloud whose runner id it carries,
 * and updatedAtMs, renewed by the heartbeat, is its lease. Writes to a running job check the
 * runner and state, or the expired lease, in the same transaction.
 */
#include "cloud/local/assistant/reading_jobs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "cloud/local/api/http_types.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/assistant/assistant_model.h"
#include "cloud/local/assistant/file_reading.h"
#include "cloud/local/assistant/reading_jobs_text.h"
#include "cloud/local/assistant/token_ledger.h"
#include "cloud/local/files/files.h"
#include "cloud/local/media/flow_media.h"
#include "cloud/local/store/store.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local::assistant {

namespace {

const QString leftOver = u"Kesu stopped reading these files before she finished. Please send them again."_s;

const QString defaultPrompt = u"Read these files."_s;

QString jobPath(const QString &id) { return u"aiFileJobs/"_s + id; }

// Used both when create turns a request away and when the finished answer cannot be paid for.
const QString outOfTokens =
    u"You have used this month's free Kesu tokens and have no bought tokens left. Buy tokens to have your files read."_s;
const QString balanceCode = u"AI_INSUFFICIENT_BALANCE"_s;

}  // namespace

// The runner id is new for each instance, so a restarted cloud does not own the jobs of its former
// run and has to take them up like any other. Both connections capture this, which is sound
// because their sender or context is the heartbeat this object owns.
ReadingJobs::ReadingJobs(Store &store, Files &files)
    : store(store), files(files), runner(wallet::randomId()), heartbeat(std::make_unique<kit::Timer>()) {
  // A cloud that closes hands its jobs on at once; only a cloud that stopped without closing leaves them
  // to the lease.
  if (QCoreApplication *app = QCoreApplication::instance())
    QObject::connect(app, &QCoreApplication::aboutToQuit, heartbeat.get(), [this] { release(); });
  // Queued jobs are held too: they wait for this cloud, not for another one.
  QObject::connect(heartbeat.get(), &kit::Timer::timeout, [this] {
    QStringList held(waiting.begin(), waiting.end());
    if (!current.isEmpty()) held.prepend(current);
    for (const QString &id : held) {
      try {
        // An empty update still renews updatedAtMs. One job's failing write must not keep the
        // others from being renewed, hence the catch inside the loop.
        update(id, {});
      } catch (const std::exception &) {
      }
    }
  });
}

ReadingJobs::~ReadingJobs() { release(); }

// Runs on quitting and again in the destructor; the second pass changes nothing, because the
// released jobs no longer carry this runner. Setting updatedAtMs to 0 makes the lease look long
// expired, so another cloud can take the job at the next poll instead of waiting for leaseMs.
// current is left set, as its work may still be under way.
void ReadingJobs::release() {
  heartbeat->stop();
  QStringList held(waiting.begin(), waiting.end());
  if (!current.isEmpty()) held.prepend(current);
  waiting.clear();
  for (const QString &id : held) {
    try {
      runServerTransaction(store, [&](ServerTransaction &tx) {
        const auto job = tx.get(jobPath(id));
        if (!job || job->value(u"runner"_s).asString() != runner || job->value(u"state"_s).asString() != u"running"_s) return;
        // Nobody's, and free to take: this cloud's own work stops at its next write.
        tx.set(jobPath(id), kit::Map{{u"runner"_s, QString()}, {u"released"_s, true}, {u"updatedAtMs"_s, qint64(0)}}, true);
      });
    } catch (const std::exception &) {
    }
  }
}

// Gives the normalised path when it lies in the caller's own upload folder. For user u1,
// "kesu_uploads/u1/a.pdf" passes, while "kesu_uploads/u2/a.pdf" and the bare folder
// "kesu_uploads/u1" give nothing. Callers must use the returned path, not the one they passed in,
// since only the returned one was checked.
std::optional<QString> ReadingJobs::ownedPath(const QString &uid, const QString &path) {
  if (uid.isEmpty() || path.contains(u'\\')) return std::nullopt;
  QString stored;
  try {
    stored = Files::normalisePath(path);
  } catch (const std::exception &) {
    return std::nullopt;
  }
  const QStringList segments = stored.split(u'/');
  if (segments.size() < 3 || segments[0] != u"kesu_uploads"_s || segments[1] != uid) return std::nullopt;
  for (const QString &s : segments)
    if (s.isEmpty() || s == u"."_s || s == u".."_s) return std::nullopt;
  return stored;
}

// Every file is checked before anything is written, so one bad entry refuses the whole request and
// leaves no job behind.
QString ReadingJobs::create(const QString &uid, const kit::Map &body) {
  const kit::Value &list = body.value(u"files"_s);
  if (!list.isList() || list.asList().empty()) throw HttpError(400, u"Choose the files for Kesu to read."_s);
  if (list.asList().size() > maxFiles)
    throw HttpError(400, u"Kesu reads at most %1 files at a time."_s.arg(maxFiles));
  kit::List entries;
  for (const kit::Value &entry : list.asList()) {
    const kit::Map file = entry.isMap() ? entry.asMap() : kit::Map{};
    const auto path = ownedPath(uid, file.value(u"path"_s).asString());
    if (!path) throw HttpError(403, u"Kesu reads only the files you uploaded for her."_s);
    const auto object = files.metadata(*path);
    if (!object) throw HttpError(404, u"One of these files is no longer stored. Attach it again."_s);
    if (object->size > maxFileBytes) throw HttpError(413, u"One of these files is larger than Kesu reads."_s);
    QString name = file.value(u"name"_s).asString().trimmed();
    // A blank or overlong name falls back to the one the file is stored under.
    if (name.isEmpty() || name.size() > 255) name = object->name;
    entries.push_back(kit::Map{{u"path"_s, *path}, {u"name"_s, name}});
  }
  QString prompt = body.value(u"prompt"_s).asString().trimmed();
  if (prompt.isEmpty()) prompt = defaultPrompt;
  prompt = prompt.left(4000);
  // Only a first check that the prompt and one token of output are covered; nothing is debited.
  // The size of the files' text is not known yet, so readAll checks again with the real counts and
  // can still end the job for lack of tokens.
  const bool covered = runServerTransaction(store, [&](ServerTransaction &tx) {
    return TokenLedger(tx, uid).covers(countTokens(prompt), 1);
  });
  if (!covered) throw ReadingRefusal(402, outOfTokens, balanceCode);
  const QString id = wallet::randomId();
  const QString now = kit::isoUtc(kit::Clock::nowUtc());
  // Stored before the id is queued, because readAll loads the prompt, owner and files from this
  // document. runs starts at 1, so maxRuns includes this first run.
  store.commit({Write::set(jobPath(id), kit::Map{{u"ownerId"_s, uid},
                                                 {u"state"_s, u"running"_s},
                                                 {u"progress"_s, u"Kesu will start reading in a moment"_s},
                                                 {u"answer"_s, QString()},
                                                 {u"documents"_s, kit::List{}},
                                                 {u"error"_s, QString()},
                                                 {u"code"_s, QString()},
                                                 {u"prompt"_s, prompt},
                                                 {u"files"_s, entries},
                                                 {u"createdAt"_s, now},
                                                 {u"runner"_s, runner},
                                                 {u"runs"_s, 1},
                                                 {u"updatedAtMs"_s, kit::Clock::nowMs()}})},
               Caller::serverRights());
  waiting.push_back(id);
  pump();
  return id;
}

// An unknown job and somebody else's give the same 404, so the reply does not tell whether the id
// exists. Polling is also what rescues an abandoned job: when its lease has run out, the cloud
// that is asked takes it up.
kit::Map ReadingJobs::poll(const QString &uid, const QString &jobId) {
  const auto found = flow_media::plainId(jobId, 64) ? store.get(jobPath(jobId), Caller::serverRights()) : std::nullopt;
  if (!found || found->data.value(u"ownerId"_s).asString() != uid || uid.isEmpty())
    throw HttpError(404, u"That reading job is not yours or no longer exists."_s);
  kit::Map job = found->data;
  // A job this cloud already holds is not taken up again even if its heartbeat came late;
  // otherwise it would be queued twice.
  const bool mine = current == jobId || std::find(waiting.begin(), waiting.end(), jobId) != waiting.end();
  if (job.value(u"state"_s).asString() == u"running"_s && !mine &&
      kit::Clock::nowMs() - job.value(u"updatedAtMs"_s).asInt() > leaseMs && takeUp(jobId)) {
    // takeUp changed the document, either to a fresh run or to failed, so the copy read above is
    // out of date.
    if (const auto now = store.get(jobPath(jobId), Caller::serverRights())) job = now->data;
  }
  kit::Map out;
  for (const char *key : {"state", "progress", "answer", "documents", "error", "code"})
    out.insert(QString::fromLatin1(key), job.value(QString::fromLatin1(key)));
  return out;
}

// Merges the fields into the job and renews its lease. False means the job is gone, has ended or
// belongs to another cloud, and the caller should stop working on it; a finished job is therefore
// never set back by a late progress write.
bool ReadingJobs::update(const QString &jobId, kit::Map fields) {
  fields.insert(u"updatedAtMs"_s, kit::Clock::nowMs());
  return runServerTransaction(store, [&](ServerTransaction &tx) {
    const auto job = tx.get(jobPath(jobId));
    if (!job || job->value(u"runner"_s).asString() != runner || job->value(u"state"_s).asString() != u"running"_s) return false;
    tx.set(jobPath(jobId), fields, true);
    return true;
  });
}

bool ReadingJobs::takeUp(const QString &jobId) {
  // held: still leased, ended or gone, nothing written; taken: now this cloud's; endedForGood:
  // failed after too many runs.
  enum class Outcome { held, taken, endedForGood };
  const Outcome outcome = runServerTransaction(store, [&](ServerTransaction &tx) {
    // The lease is checked again inside the transaction, as two clouds may be polled at once. The
    // first sets updatedAtMs to now, and the second then finds the job held.
    const auto job = tx.get(jobPath(jobId));
    if (!job || job->value(u"state"_s).asString() != u"running"_s ||
        kit::Clock::nowMs() - job->value(u"updatedAtMs"_s).asInt() <= leaseMs)
      return Outcome::held;
    const qint64 runs = job->value(u"runs"_s).asInt();
    const bool released = job->value(u"released"_s).asBool();
    // A job that stopped its cloud every time it ran is not run again; a job handed on by a cloud that
    // closed did not stop it.
    if (runs >= maxRuns && !released) {
      tx.set(jobPath(jobId),
             kit::Map{{u"state"_s, u"failed"_s}, {u"progress"_s, QString()}, {u"error"_s, leftOver}, {u"updatedAtMs"_s, kit::Clock::nowMs()}},
             true);
      return Outcome::endedForGood;
    }
    // A released job keeps its count: with runs at 2 it stays 2, while a job whose cloud fell
    // silent goes to 3. released is cleared so that a later silent stop counts again.
    tx.set(jobPath(jobId),
           kit::Map{{u"runner"_s, runner},
                    {u"runs"_s, released ? runs : runs + 1},
                    {u"released"_s, false},
                    {u"progress"_s, u"Kesu is reading your files again"_s},
                    {u"updatedAtMs"_s, kit::Clock::nowMs()}},
           true);
    return Outcome::taken;
  });
  if (outcome == Outcome::taken) {
    waiting.push_back(jobId);
    pump();
  }
  // True also for a job ended for good, so that poll rereads it and shows the failure.
  return outcome != Outcome::held;
}

// A non-empty current means a job is being worked on, which keeps it to one at a time. The
// heartbeat stops only when nothing is running or waiting, since queued jobs need their lease
// renewed too.
void ReadingJobs::pump() {
  if (!current.isEmpty() || waiting.empty()) {
    if (current.isEmpty()) heartbeat->stop();
    return;
  }
  current = waiting.front();
  waiting.pop_front();
  heartbeat->start(std::chrono::milliseconds(heartbeatMs), true);
  kit::detach(work(weak_from_this(), current), "ReadingJobs.work");
}

// Whatever readAll does, the queue has to move on: an exception is caught here and turned into a
// failed job, and current is cleared before pump, which would otherwise refuse to start the next
// one. The weak pointer lets the ReadingJobs be destroyed while a file is being read.
kit::Task<void> ReadingJobs::work(std::weak_ptr<ReadingJobs> self, QString jobId) {
  bool ended = false;
  try {
    auto reading = readAll(self, jobId);
    co_await reading;
    ended = true;
  } catch (const std::exception &) {
  }
  auto jobs = self.lock();
  if (!jobs) co_return;
  if (!ended) {
    try {
      jobs->update(jobId, {{u"state"_s, u"failed"_s},
                           {u"progress"_s, QString()},
                           {u"error"_s, u"Kesu could not finish reading these files. Please try again."_s}});
    } catch (const std::exception &) {
    }
  }
  jobs->current.clear();
  jobs->pump();
}

// Reads the files in order, then ends the job with an answer or a failure. It returns quietly when
// the ReadingJobs is gone or the job is no longer held, leaving the document to its new holder.
kit::Task<void> ReadingJobs::readAll(std::weak_ptr<ReadingJobs> self, QString jobId) {
  QStringList names;
  QStringList paths;
  QString prompt;
  QString owner;
  // The directory and what is left in it are deleted with this object, also on an early return.
  auto scratch = std::make_shared<QTemporaryDir>(QDir::tempPath() + u"/talvik-reading-XXXXXX"_s);
  {
    auto jobs = self.lock();
    if (!jobs) co_return;
    const auto found = jobs->store.get(jobPath(jobId), Caller::serverRights());
    if (found) {
      prompt = found->data.value(u"prompt"_s).asString();
      owner = found->data.value(u"ownerId"_s).asString();
      for (const kit::Value &f : found->data.value(u"files"_s).asList()) {
        names << f.asMap().value(u"name"_s).asString();
        paths << f.asMap().value(u"path"_s).asString();
      }
    }
  }
  QList<FileReading> readings;
  bool failed = !scratch->isValid() || names.isEmpty();
  for (qsizetype i = 0; i < names.size() && !failed; ++i) {
    // The local name comes from the index and at most eight characters of the extension, as in
    // "file-0.pdf", so two uploads with the same name do not collide.
    const QString local = scratch->filePath(u"file-%1.%2"_s.arg(i).arg(extensionOf(names[i]).left(8)));
    {
      // Locked only within this block, so that no strong reference is held during the long wait
      // for readFile.
      auto jobs = self.lock();
      if (!jobs) co_return;
      // Another cloud took the job up while this one was silent: it finishes the job.
      const bool held = jobs->update(jobId, {{u"progress"_s, names.size() == 1 ? u"Kesu is reading "_s + names[i]
                                                              : u"Kesu is reading %1 (%2 of %3)"_s.arg(names[i]).arg(i + 1).arg(names.size())}});
      if (!held) co_return;
      if (!flow_media::copyOut(jobs->files, paths[i], local)) {
        // A missing file still adds an entry, because readings and names are matched by index
        // further down.
        readings << FileReading{{}, {}, u"it is no longer stored."_s};
        continue;
      }
    }
    auto reading = readFile(local, names[i], prompt);
    FileReading r = co_await reading;
    // Removed at once, so the directory holds one copy at a time.
    QFile::remove(local);
    readings << r;
  }
  auto jobs = self.lock();
  if (!jobs) co_return;
  // An empty problem means the file was read. One readable file is enough for an answer; the job
  // fails only when none was.
  const bool anyRead = std::any_of(readings.begin(), readings.end(), [](const FileReading &r) { return r.problem.isEmpty(); });
  if (failed || !anyRead) {
    QStringList why;
    // Gives sentences such as "menu.pdf: it is no longer stored."
    for (qsizetype i = 0; i < readings.size(); ++i) why << names[i] + u": "_s + readings[i].problem;
    jobs->update(jobId, {{u"state"_s, u"failed"_s},
                         {u"progress"_s, QString()},
                         {u"error"_s, why.isEmpty() ? u"Kesu could not read these files. Please try again."_s
                                                    : u"Kesu could not read these files. "_s + why.join(u' ')}});
  } else {
    // The answer is paid for when it is ready: what was read in, what is written out.
    const QString answer = readingAnswer(names, readings);
    // With 12 tokens in the prompt and files of 300 and 450, the input is 762; the answer is
    // counted apart as output.
    qint64 input = countTokens(prompt);
    for (const FileReading &r : readings) input += r.tokens;
    const qint64 output = countTokens(answer);
    // Paid and answered in one step, by the cloud that holds the job: a job taken up again is paid once.
    const QString path = jobPath(jobId);
    const QString me = jobs->runner;
    runServerTransaction(jobs->store, [&](ServerTransaction &tx) {
      const auto job = tx.get(path);
      if (!job || job->value(u"runner"_s).asString() != me || job->value(u"state"_s).asString() != u"running"_s) return;
      bool paid = false;
      // Without an owner there is nobody to charge, so paid stays false and the job fails without
      // its answer being stored.
      if (!owner.isEmpty()) {
        TokenLedger tokens(tx, owner);
        paid = tokens.covers(input, output);
        if (paid) tokens.debit(input, output);
      }
      tx.set(path,
             paid ? kit::Map{{u"state"_s, u"done"_s}, {u"progress"_s, QString()}, {u"answer"_s, answer}, {u"updatedAtMs"_s, kit::Clock::nowMs()}}
                  : kit::Map{{u"state"_s, u"failed"_s},
                             {u"progress"_s, QString()},
                             {u"error"_s, outOfTokens},
                             {u"code"_s, balanceCode},
                             {u"updatedAtMs"_s, kit::Clock::nowMs()}},
             true);
    });
  }
}

}  // namespace cloud::local::assistant
