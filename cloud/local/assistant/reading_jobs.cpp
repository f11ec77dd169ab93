#include "cloud/local/assistant/reading_jobs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QFuture>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include "cloud/local/api/http_types.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/programs.h"
#include "cloud/local/assistant/assistant_model.h"
#include "cloud/local/assistant/reading_jobs_text.h"
#include "cloud/local/assistant/token_ledger.h"
#include "cloud/local/files/files.h"
#include "cloud/local/media/flow_media.h"
#include "cloud/local/store/store.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local::assistant {

namespace {

constexpr qint64 mib = 1024 * 1024;
constexpr int programMs = 120000;
constexpr int keyPointCount = 5;
const QString leftOver = u"Kesu stopped reading these files before she finished. Please send them again."_s;

const QString defaultPrompt = u"Read these files."_s;

QString jobPath(const QString &id) { return u"aiFileJobs/"_s + id; }

struct FileReading {
  QString facts;  // "PDF, 2 pages, 310 words."
  QStringList points;
  QString problem;  // why it could not be read; empty when it was
  qint64 tokens = 0;  // what reading it counts against the allowance
};

const QString outOfTokens =
    u"You have used this month's free Kesu tokens and have no bought tokens left. Buy tokens to have your files read."_s;
const QString balanceCode = u"AI_INSUFFICIENT_BALANCE"_s;

QString extensionOf(const QString &name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  return (dot < 0 ? name : name.mid(dot + 1)).toLower();
}

std::optional<QByteArray> readBounded(const QString &file, qint64 bound) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly) || f.size() > bound) return std::nullopt;
  return f.readAll();
}

QString wordsLabel(int n) { return n == 1 ? u"1 word"_s : u"%1 words"_s.arg(n); }

template <typename T, typename F>
kit::Task<T> offThread(F fn) {
  QFuture<T> future = QtConcurrent::run(std::move(fn));
  auto waiting = qCoro(future).waitForFinished();
  T value = co_await waiting;
  co_return value;
}

FileReading fromText(const QString &kind, const QString &text, const QString &prompt, const QString &more = {}) {
  FileReading out;
  const int words = wordCount(text);
  out.facts = kind + u", "_s + (more.isEmpty() ? QString() : more + u", "_s) + wordsLabel(words) + u'.';
  out.points = keyPoints(text, prompt, keyPointCount);
  out.tokens = countTokens(text);
  return out;
}

// The summary of a file's text, worked out off the loop thread; `whenEmpty` when the text has no words.
kit::Task<FileReading> summarised(QString kind, QString body, QString prompt, QString whenEmpty, QString more = {}) {
  auto summing = offThread<FileReading>([kind, body, prompt, whenEmpty, more] {
    if (wordCount(body) == 0) return FileReading{{}, {}, whenEmpty};
    return fromText(kind, body, prompt, more);
  });
  const FileReading out = co_await summing;
  co_return out;
}

kit::Task<FileReading> readFile(QString local, QString name, QString prompt) {
  const QString ext = extensionOf(name);
  FileReading out;
  if (ext == u"pdf"_s) {
    auto paging = runProgram(u"pdfinfo"_s, {local}, 30000, mib);
    const ProgramResult info = co_await paging;
    QString pages;
    for (const QString &line : QString::fromUtf8(info.output).split(u'\n'))
      if (line.startsWith(u"Pages:"_s)) {
        const int n = line.mid(6).trimmed().toInt();
        pages = n == 1 ? u"1 page"_s : u"%1 pages"_s.arg(n);
      }
    auto reading = runProgram(u"pdftotext"_s, {u"-enc"_s, u"UTF-8"_s, u"-q"_s, local, u"-"_s}, programMs, 8 * mib);
    const ProgramResult text = co_await reading;
    if (!text.started) co_return FileReading{{}, {}, u"PDF reading is not installed on this cloud."_s};
    if (text.tooLarge) co_return FileReading{{}, {}, u"its text is longer than Kesu reads at once."_s};
    if (!text.ok) co_return FileReading{{}, {}, u"it is not a PDF that can be read."_s};
    auto summing = summarised(u"PDF"_s, QString::fromUtf8(text.output), prompt,
                              u"this PDF has no text in it; it may be a scan. Send its pages as pictures and Kesu will read their text."_s,
                              pages);
    out = co_await summing;
    co_return out;
  }
  if (ext == u"docx"_s) {
    auto parsing = offThread<std::optional<QString>>([local]() -> std::optional<QString> {
      const auto zip = readBounded(local, 100 * mib);
      if (!zip) return std::nullopt;
      const auto xml = zipEntry(*zip, u"word/document.xml"_s, 32 * mib);
      if (!xml) return std::nullopt;
      return wordDocumentText(*xml);
    });
    const std::optional<QString> text = co_await parsing;
    if (!text) co_return FileReading{{}, {}, u"it is not a Word document that can be opened."_s};
    auto summing = summarised(u"Word document"_s, *text, prompt, u"this Word document has no text in it."_s);
    out = co_await summing;
    co_return out;
  }
  if (ext == u"doc"_s)
    co_return FileReading{{}, {}, u"older Word documents (.doc) are not read here. Save it as .docx and send it again."_s};
  if (ext == u"heic"_s || ext == u"heif"_s)
    co_return FileReading{{}, {}, u"HEIC pictures are not read here. Send it as JPEG or PNG."_s};
  if (QStringList{u"png"_s, u"jpg"_s, u"jpeg"_s, u"webp"_s, u"bmp"_s, u"tif"_s, u"tiff"_s, u"gif"_s}.contains(ext)) {
    auto reading = runProgram(u"tesseract"_s, {local, u"stdout"_s, u"-l"_s, u"eng"_s}, programMs, 4 * mib, {},
                              {u"OMP_THREAD_LIMIT=1"_s});
    const ProgramResult text = co_await reading;
    if (!text.started) co_return FileReading{{}, {}, u"reading text in pictures is not installed on this cloud."_s};
    if (!text.ok) co_return FileReading{{}, {}, u"it is not a picture that can be read."_s};
    auto summing = summarised(u"Picture, its text read"_s, QString::fromUtf8(text.output), prompt,
                              u"Kesu found no text in this picture."_s);
    out = co_await summing;
    co_return out;
  }
  if (ext == u"csv"_s) {
    auto counting = offThread<std::optional<CsvSummary>>([local]() -> std::optional<CsvSummary> {
      const auto bytes = readBounded(local, 64 * mib);
      if (!bytes) return std::nullopt;
      return csvSummary(*bytes);
    });
    const std::optional<CsvSummary> table = co_await counting;
    if (!table) co_return FileReading{{}, {}, u"this table is larger than Kesu reads at once."_s};
    if (table->columns.isEmpty()) co_return FileReading{{}, {}, u"this table is empty."_s};
    out.facts = u"CSV table, %1 %2, %3 %4."_s.arg(table->rows)
                    .arg(table->rows == 1 ? u"row"_s : u"rows"_s)
                    .arg(table->columns.size())
                    .arg(table->columns.size() == 1 ? u"column"_s : u"columns"_s);
    out.points = csvKeyPoints(*table);
    out.tokens = qint64(table->rows + 1) * qint64(table->columns.size());
    co_return out;
  }
  // Plain text, and anything else that reads as UTF-8 text.
  auto loading = offThread<std::optional<QString>>([local]() -> std::optional<QString> {
    const auto bytes = readBounded(local, 16 * mib);
    if (!bytes) return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(*bytes);
    if (utf8.hasError() || bytes->contains('\0')) return std::nullopt;
    return text;
  });
  const std::optional<QString> text = co_await loading;
  if (!text) co_return FileReading{{}, {}, u"Kesu does not read this kind of file."_s};
  auto summing = summarised(u"Text"_s, *text, prompt, u"this file has no text in it."_s);
  out = co_await summing;
  co_return out;
}

QString answerOf(const QStringList &names, const QList<FileReading> &readings) {
  QString md = names.size() == 1 ? u"Here is what I found in your file."_s
                                 : u"Here is what I found in your %1 files."_s.arg(names.size());
  md += u" I am Talvik's local reader: I pick out the sentences that carry most of each file and count the "
        u"columns of tables, preferring what shares words with your request. I do not reason about them the way "
        u"a language model would.\n"_s;
  for (qsizetype i = 0; i < names.size(); ++i) {
    const FileReading &r = readings[i];
    md += u"\n## "_s + names[i] + u"\n\n"_s;
    if (!r.problem.isEmpty()) {
      md += u"I could not read this file: "_s + r.problem + u'\n';
      continue;
    }
    md += r.facts + u"\n\n"_s;
    for (const QString &p : r.points) md += u"- "_s + p + u'\n';
  }
  return md;
}

}  // namespace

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
        update(id, {});
      } catch (const std::exception &) {
      }
    }
  });
}

ReadingJobs::~ReadingJobs() { release(); }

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
    if (name.isEmpty() || name.size() > 255) name = object->name;
    entries.push_back(kit::Map{{u"path"_s, *path}, {u"name"_s, name}});
  }
  QString prompt = body.value(u"prompt"_s).asString().trimmed();
  if (prompt.isEmpty()) prompt = defaultPrompt;
  prompt = prompt.left(4000);
  const bool covered = runServerTransaction(store, [&](ServerTransaction &tx) {
    return TokenLedger(tx, uid).covers(countTokens(prompt), 1);
  });
  if (!covered) throw ReadingRefusal(402, outOfTokens, balanceCode);
  const QString id = wallet::randomId();
  const QString now = kit::isoUtc(kit::Clock::nowUtc());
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

kit::Map ReadingJobs::poll(const QString &uid, const QString &jobId) {
  const auto found = flow_media::plainId(jobId, 64) ? store.get(jobPath(jobId), Caller::serverRights()) : std::nullopt;
  if (!found || found->data.value(u"ownerId"_s).asString() != uid || uid.isEmpty())
    throw HttpError(404, u"That reading job is not yours or no longer exists."_s);
  kit::Map job = found->data;
  const bool mine = current == jobId || std::find(waiting.begin(), waiting.end(), jobId) != waiting.end();
  if (job.value(u"state"_s).asString() == u"running"_s && !mine &&
      kit::Clock::nowMs() - job.value(u"updatedAtMs"_s).asInt() > leaseMs && takeUp(jobId)) {
    if (const auto now = store.get(jobPath(jobId), Caller::serverRights())) job = now->data;
  }
  kit::Map out;
  for (const char *key : {"state", "progress", "answer", "documents", "error", "code"})
    out.insert(QString::fromLatin1(key), job.value(QString::fromLatin1(key)));
  return out;
}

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
  enum class Outcome { held, taken, endedForGood };
  const Outcome outcome = runServerTransaction(store, [&](ServerTransaction &tx) {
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
  return outcome != Outcome::held;
}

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

kit::Task<void> ReadingJobs::readAll(std::weak_ptr<ReadingJobs> self, QString jobId) {
  QStringList names;
  QStringList paths;
  QString prompt;
  QString owner;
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
    const QString local = scratch->filePath(u"file-%1.%2"_s.arg(i).arg(extensionOf(names[i]).left(8)));
    {
      auto jobs = self.lock();
      if (!jobs) co_return;
      // Another cloud took the job up while this one was silent: it finishes the job.
      const bool held = jobs->update(jobId, {{u"progress"_s, names.size() == 1 ? u"Kesu is reading "_s + names[i]
                                                              : u"Kesu is reading %1 (%2 of %3)"_s.arg(names[i]).arg(i + 1).arg(names.size())}});
      if (!held) co_return;
      if (!flow_media::copyOut(jobs->files, paths[i], local)) {
        readings << FileReading{{}, {}, u"it is no longer stored."_s};
        continue;
      }
    }
    auto reading = readFile(local, names[i], prompt);
    FileReading r = co_await reading;
    QFile::remove(local);
    readings << r;
  }
  auto jobs = self.lock();
  if (!jobs) co_return;
  const bool anyRead = std::any_of(readings.begin(), readings.end(), [](const FileReading &r) { return r.problem.isEmpty(); });
  if (failed || !anyRead) {
    QStringList why;
    for (qsizetype i = 0; i < readings.size(); ++i) why << names[i] + u": "_s + readings[i].problem;
    jobs->update(jobId, {{u"state"_s, u"failed"_s},
                         {u"progress"_s, QString()},
                         {u"error"_s, why.isEmpty() ? u"Kesu could not read these files. Please try again."_s
                                                    : u"Kesu could not read these files. "_s + why.join(u' ')}});
  } else {
    // The answer is paid for when it is ready: what was read in, what is written out.
    const QString answer = answerOf(names, readings);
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
