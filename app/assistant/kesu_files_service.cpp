/*
 * Has Kesu read picked files as a backend job and reports its progress. The steps go in order:
 * upload stores the files one by one and returns their paths, start posts those paths with the
 * prompt and history and returns a job id, and follow polls that id and turns the replies into a
 * stream of job states. The limits are plain checks on the picked files, and upload applies the
 * one on their number itself. Backend requests go through oneOff, which takes the user's token
 * first and then uses a client that lives for that single call.
 */
#include "app/assistant/kesu_files_service.h"
#include "app/assistant/ai_service_reply.h"

#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

#include "app/common/app_cloud.h"
#include "app/common/files/storage_service.h"
#include "cloud/api_client.h"
#include "cloud/auth/auth.h"
#include "cloud/storage/storage.h"
#include "kit/clock.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString signInSentence = u"Please sign in to Talvik to continue."_s;
constexpr qint64 oneFileInline = 8'388'608;
constexpr qint64 allFilesInline = 20'971'520;
// Counts failures in a row. With the 4 second pause between polls, giving up takes at least 19
// pauses, or 76 seconds, plus the time the requests themselves take.
constexpr int failedPollsToGiveUp = 20;

QString textOf(const kit::Map &map, const QString &key, const QString &def = {}) {
  const kit::Value &v = map.value(key);
  return v.isNull() ? def : v.asString(def);
}

kit::Task<QString> givenToken(QString token) { co_return token; }

// The ID token for the backend, without forcing a refresh.
kit::Task<QString> idToken() {
  cloud::Auth *auth = AppCloud::auth();
  if (!auth || !auth->currentUser()) throw kit::UserError(signInSentence);
  auto asking = auth->getIdToken(false);
  const QString token = co_await asking;
  if (token.isEmpty()) throw kit::UserError(signInSentence);
  co_return token;
}

// One request on a client of its own, with the token already taken: {"Authorization": "Bearer ...",
// "Content-Type": "application/json"}.
kit::Task<cloud::ApiReply> oneOff(QByteArray method, QString path, kit::Value body, std::chrono::milliseconds timeout) {
  auto asking = idToken();
  const QString token = co_await asking;
  cloud::ApiClient *shared = AppCloud::api();
  if (!shared) throw kit::UserError(u"Talvik could not reach Kesu just now."_s);
  // The shared client lends its base address; this one lives in the coroutine until the reply is
  // in, with its own token provider and timeout.
  cloud::ApiClient client(shared->baseUrl());
  client.setTokenProvider([token] { return givenToken(token); });
  cloud::ApiCallOptions options;
  options.timeout = timeout;
  auto calling = client.call(method, path, body, options);
  cloud::ApiReply reply = co_await calling;
  // Callers read the body as a map straight away, so any other JSON is turned into an error here.
  if (!reply.body.isMap()) throw kit::FormatError(u"The reply is not a JSON object."_s);
  co_return reply;
}

bool succeeded(const cloud::ApiReply &reply) { return ai_service_detail::succeeded(reply, reply.body.asMap()); }

// One poll: the job, or none when the poll failed in any way.
kit::Task<std::optional<KesuFileJob>> pollOnce(QString jobId) {
  try {
    auto asking = oneOff("GET", cloud::ApiClient::path({u"ai"_s, u"files"_s, u"jobs"_s, jobId}), {}, 30s);
    const cloud::ApiReply reply = co_await asking;
    const kit::Value job = reply.body.asMap().value(u"job"_s);
    // A refused request or a reply without a job object counts as a failed poll, as does a job
    // with a field of the wrong type, whose KesuTypeError is caught below.
    if (!succeeded(reply) || !job.isMap()) co_return std::nullopt;
    co_return KesuFileJob::fromJson(job.asMap());
  } catch (const std::exception &) {
    co_return std::nullopt;
  }
}

// The state shared by the stream's hooks and the polling loop: the cancel hook sets a flag that
// the loop reads, and started keeps a second loop from being launched.
struct Following {
  kit::StreamController<KesuFileJob> out{kit::StreamOptions{.broadcast = false}};
  bool cancelled = false;
  bool started = false;
};

// Emits the job after each good poll until its state is something other than "running", contact is
// lost or the listener cancels. A good poll sets the failure count back to zero, so scattered
// failures do not add up.
kit::Task<void> keepPolling(std::shared_ptr<Following> f, QString jobId) {
  int failures = 0;
  while (!f->cancelled) {
    auto polling = pollOnce(jobId);
    const std::optional<KesuFileJob> job = co_await polling;
    // A cancel can arrive while the request is under way; its result is then not emitted.
    if (f->cancelled) break;
    if (job) {
      f->out.add(*job);
      if (job->state != u"running"_s) break;
      failures = 0;
    } else if (++failures >= failedPollsToGiveUp) {
      f->out.add(KesuFileJob::lostContact());
      break;
    }
    auto pause = kit::delay(4s);
    co_await pause;
  }
  f->out.close();
  // The listen hook holds the shared state, which in turn owns the stream and its hooks. Clearing
  // the hook breaks that circle so the state can be freed.
  f->out.setOnListen(nullptr);
  f->out.setOnCancel(nullptr);
}

}  // namespace

KesuFileJob KesuFileJob::fromJson(const kit::Map &map) {
  // The value is discarded, but a present value that is not a number throws KesuTypeError and so
  // rejects the whole job.
  kesu_read::number(map.value(u"shortfallKobo"_s), "shortfallKobo");  // read for its type only
  KesuFileJob job;
  // A job without a state reads as running, so the polling goes on instead of ending.
  job.state = textOf(map, u"state"_s, u"running"_s);
  job.progress = textOf(map, u"progress"_s);
  job.answer = textOf(map, u"answer"_s);
  job.documents = KesuDocument::listFrom(map.value(u"documents"_s));
  job.error = textOf(map, u"error"_s);
  job.code = textOf(map, u"code"_s);
  return job;
}

// Made locally but shaped like a failed job, so a listener receives it as an ordinary last state,
// not as a stream error.
KesuFileJob KesuFileJob::lostContact() {
  KesuFileJob job;
  job.state = u"failed"_s;
  job.error = u"Talvik lost touch with Kesu while she was reading. Check your connection and try again."_s;
  return job;
}

// True for six or more files, any txt, md or csv file, one file above the single limit, or a sum
// above the total limit. Sizes equal to a limit still pass: five PDFs of 4'194'304 bytes make
// exactly 20'971'520 and need no job, while one byte more does.
bool KesuFileLimits::needsJob(const QList<PickedDocument> &files) {
  if (files.size() >= 6) return true;
  for (const PickedDocument &f : files) {
    const QString ext = f.extension.toLower();
    if (ext == u"txt"_s || ext == u"md"_s || ext == u"csv"_s) return true;
  }
  qint64 total = 0;
  for (const PickedDocument &f : files)
    if (f.size > oneFileInline) return true;
  for (const PickedDocument &f : files) total += f.size;
  return total > allFilesInline;
}

// An empty text means the number is within the limit; two files too many give a sentence asking to
// remove 2.
QString KesuFileLimits::tooManyFiles(const QList<PickedDocument> &files) {
  const qsizetype over = files.size() - maxJobFiles;
  if (over <= 0) return {};
  return u"Kesu reads up to %1 files at a time. Remove %2 of these, then send again."_s.arg(maxJobFiles).arg(over);
}

QString KesuFileLimits::sizeLabel(qint64 bytes) {
  const double mb = double(bytes) / 1024.0 / 1024.0;
  // One decimal below 10, none from there on: 8'388'608 bytes read "8.0 MB" and 20'971'520 read
  // "20 MB". The choice is made before rounding, so 9.96 shows as "10.0 MB".
  return QString::number(mb, 'f', mb < 10 ? 1 : 0) + u" MB"_s;
}

KesuFilesService::KesuFilesService(cloud::Storage *storage) : storage(storage) {}

// A whole run of other characters becomes one underscore: "My file (1).pdf" gives
// "My_file_1_.pdf". Slashes are replaced too, so a name cannot add levels to the storage path.
QString KesuFilesService::safeName(const QString &name) {
  static const QRegularExpression unsafe(u"[^A-Za-z0-9._-]+"_s);
  QString out = name;
  return out.replace(unsafe, u"_"_s);
}

// The index keeps files of the same name apart within one upload, where the stamp is shared: "a
// b.pdf" in first place ends as "-0-a_b.pdf".
QString KesuFilesService::objectPath(const QString &uid, qint64 stamp, int index, const QString &name) {
  return u"kesu_uploads/%1/%2-%3-%4"_s.arg(uid).arg(stamp).arg(index).arg(safeName(name));
}

QString KesuFilesService::mimeOf(const QString &name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  // A name without a dot is itself taken as the ending, so "pdf" alone still maps to
  // application/pdf.
  const QString ext = (dot < 0 ? name : name.mid(dot + 1)).toLower();
  static const QList<std::pair<QString, QString>> types{
      {u"pdf"_s, u"application/pdf"_s},
      {u"png"_s, u"image/png"_s},
      {u"jpg"_s, u"image/jpeg"_s},
      {u"jpeg"_s, u"image/jpeg"_s},
      {u"webp"_s, u"image/webp"_s},
      {u"heic"_s, u"image/heic"_s},
      {u"heif"_s, u"image/heif"_s},
      {u"txt"_s, u"text/plain"_s},
      {u"md"_s, u"text/plain"_s},
      {u"csv"_s, u"text/csv"_s},
      {u"docx"_s, u"application/vnd.openxmlformats-officedocument.wordprocessingml.document"_s},
      {u"doc"_s, u"application/msword"_s},
  };
  for (const auto &[e, type] : types)
    if (e == ext) return type;
  return u"application/octet-stream"_s;
}

namespace {

// One upload of a picked document, from its bytes or its file; an empty answer, since the caller only
// needs the stored path.
kit::Task<QString> putDocumentOnce(cloud::StorageReference ref, PickedDocument file, cloud::SettableMetadata metadata,
                                   std::function<void(qint64)> onSent) {
  // Bytes in memory win over a path; the file is read from disk when there is a path and no bytes.
  cloud::UploadTask task = file.path.isEmpty() || !file.bytes.isEmpty() ? ref.putData(file.bytes, metadata)
                                                                       : ref.putFile(file.path, metadata);
  // Errors on the event stream are ignored because the awaited result below reports the failure.
  kit::Subscription listening = task.snapshotEvents().listen(
      nullptr, [onSent](const cloud::TaskSnapshot &s) { onSent(s.bytesTransferred); }, [](std::exception_ptr) {});
  try {
    auto finishing = task.result();
    co_await finishing;
  } catch (...) {
    listening.cancel();
    throw;
  }
  listening.cancel();
  co_return QString();
}

}  // namespace

// Uploads in the order given, so each path has the index of its file, which start relies on to
// pair names with paths. The first upload that fails for good throws and ends the batch; files
// already stored stay there.
kit::Task<QStringList> KesuFilesService::upload(QList<PickedDocument> files, Progress onProgress) const {
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty() || !storage) throw kit::UserError(signInSentence);
  // The job would refuse them after every upload: nothing goes up.
  if (const QString tooMany = KesuFileLimits::tooManyFiles(files); !tooMany.isEmpty()) throw kit::UserError(tooMany);
  qint64 total = 0;
  for (const PickedDocument &f : files) total += f.size;
  qint64 done = 0;
  const qint64 stamp = kit::Clock::nowMs();
  QStringList paths;
  for (int index = 0; index < files.size(); ++index) {
    const PickedDocument &file = files[index];
    const QString path = objectPath(uid, stamp, index, file.name);
    const cloud::SettableMetadata metadata{mimeOf(file.name), {}, {}};
    const cloud::StorageReference ref = storage->ref(path);
    // Holds the bytes finished before this file. With files of 3 and 1 MB, halfway through the
    // second it reports (3 + 0.5) / 4, or 0.875. A total of zero is skipped to avoid dividing by
    // it.
    const auto reportPart = [onProgress, index, done, total](qint64 sent) {
      if (total > 0 && onProgress) onProgress(index, double(done + sent) / double(total));
    };
    // The copies let a retry start again with the same path and metadata, independent of the
    // loop's variables.
    auto putting = StorageService::withUploadRetries([=] { return putDocumentOnce(ref, file, metadata, reportPart); });
    co_await putting;
    done += file.size;
    if (onProgress) onProgress(index, total > 0 ? double(done) / double(total) : 1.0);
    paths << path;
  }
  co_return paths;
}

kit::Task<QString> KesuFilesService::start(QList<PickedDocument> files, kit::List history, QStringList paths,
                                           QString prompt) const {
  kit::List entries;
  // The paths decide how many entries are sent; a path with no matching file gets an empty name.
  for (qsizetype i = 0; i < paths.size(); ++i)
    entries.push_back(kit::Map{{u"path"_s, paths[i]}, {u"name"_s, i < files.size() ? files[i].name : QString()}});
  const kit::Map body{{u"prompt"_s, prompt}, {u"history"_s, history}, {u"files"_s, entries}};
  auto asking = oneOff("POST", u"/ai/files/jobs"_s, body, 60s);
  const cloud::ApiReply reply = co_await asking;
  const kit::Map answer = reply.body.asMap();
  if (!succeeded(reply)) {
    const QString message = textOf(answer, u"message"_s);
    throw kit::UserError(message.isEmpty() ? u"Kesu could not start reading your files."_s : message);
  }
  co_return textOf(answer, u"jobId"_s);
}

// Polling starts when someone listens, not when this is called. Cancelling sets a flag, so the
// loop ends after the request or pause it is in.
kit::Stream<KesuFileJob> KesuFilesService::follow(QString jobId) const {
  auto f = std::make_shared<Following>();
  std::weak_ptr<Following> weak = f;
  f->out.setOnCancel([weak] {
    if (auto self = weak.lock()) self->cancelled = true;
  });
  // Until the polling ends (and lets go of the hooks), the listen hook keeps the state.
  f->out.setOnListen([f, jobId] {
    if (f->started) return;
    f->started = true;
    kit::detach(keepPolling(f, jobId), "KesuFilesService.follow");
  });
  return f->out.stream();
}
