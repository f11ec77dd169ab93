/*
 * Takes uploaded videos that wait in the "processing" state, makes a playable MP4 and a poster of
 * each, and records the result. A run picks the oldest video it can lease, works on it in a
 * scratch folder, then settles the outcome in the store. The lease document carries the attempt
 * count and the time before which no run may take the video, which covers both work under way and
 * the pause before a retry. Work is suspended while programs run, so the object may be gone on
 * waking; a weak pointer to its life is tested before its members are used again.
 */
#include "cloud/local/media/flow_processing.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

#include "cloud/local/files/files.h"
#include "cloud/local/store/query.h"
#include "cloud/local/store/server_transaction.h"
#include "cloud/local/store/store.h"
#include "cloud/local/store/write.h"
#include "cloud/media/flow_filters.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace {

const QString flowVideosPrefix = u"exploreVideos/"_s;
const QString processingState = u"processing"_s;

QString leasePath(const QString &videoId) { return FlowProcessing::leases + u'/' + videoId; }

// "explore_media/u/123.mp4" becomes "explore_media/u/123_ready.mp4": a new object, so that the upload
// stays whole until the finished copy is in place and a retry starts again from the upload.
QString readyPathOf(const QString &path) {
  // A dot counts only after the last slash, so "explore_media/u/123" without an extension becomes
  // "explore_media/u/123_ready.mp4".
  const qsizetype slash = path.lastIndexOf(u'/');
  const qsizetype dot = path.lastIndexOf(u'.');
  const QString stem = dot > slash ? path.left(dot) : path;
  return stem + u"_ready.mp4"_s;
}

QStringList encodeArguments(const QString &source, const std::optional<cloud::flow::ColorMatrix> &matrix,
                            bool copyStreams, const QString &output) {
  // The "?" makes the audio stream optional, so a silent video does not fail. "-y" lets the encode
  // overwrite what a failed stream copy left at the same output path.
  QStringList args{u"-nostdin"_s, u"-y"_s, u"-i"_s, source, u"-map"_s, u"0:v:0"_s, u"-map"_s, u"0:a:0?"_s};
  if (copyStreams) {
    args << u"-c"_s << u"copy"_s;
  } else {
    // Colours are changed before scaling. The scale rounds each side down to an even number:
    // 721x1281 becomes 720x1280.
    QString chain = matrix ? cloud::flow::ffmpegColorFilter(*matrix) + u',' : QString();
    // Even sides and the common pixel format, as H.264 players expect.
    chain += u"scale=trunc(iw/2)*2:trunc(ih/2)*2,format=yuv420p"_s;
    args << u"-vf"_s << chain << u"-c:v"_s << u"libx264"_s << u"-preset"_s << u"veryfast"_s << u"-crf"_s << u"23"_s
         << u"-c:a"_s << u"aac"_s << u"-b:a"_s << u"128k"_s;
  }
  args << u"-movflags"_s << u"+faststart"_s << u"-f"_s << u"mp4"_s << output;
  return args;
}

}  // namespace

struct FlowProcessing::Outcome {
  enum class Kind { ready, failed, retry };
  // Retry is the default, so an early return that sets only an error leaves the video for another
  // attempt. Failed is set where the video is to be given up at once.
  Kind kind = Kind::retry;
  QString error;
  QString oldPath;
  QString newPath;
  kit::Map media;  // what the ready video's document takes
};

FlowProcessing::FlowProcessing(Store &store, Files &files, Options options, QObject *parent)
    : QObject(parent), store(store), files(files), options(std::move(options)) {}

// Calling this during a run does nothing, and the caller does not wait for the work it starts.
void FlowProcessing::poke() {
  if (!working) kit::detach(processNext(), u"FlowProcessing.processNext"_s);
}

// Handles at most one video per call. True means an attempt was made and settled, whatever its
// outcome; false means a run was under way, nothing could be taken, or the object went away.
kit::Task<bool> FlowProcessing::processNext() {
  if (working) co_return false;
  working = true;
  const std::weak_ptr<bool> alive = life;
  // Clears the flag on every way out, exceptions included. The flag lives in the object, so it is
  // left alone once the object is gone.
  struct Idle {
    std::weak_ptr<bool> alive;
    bool *flag;
    ~Idle() {
      if (!alive.expired()) *flag = false;
    }
  } idle{alive, &working};

  QuerySpec spec;
  spec.collectionPath = u"exploreVideos"_s;
  spec.filters.push_back(Filter::where(u"processingStatus"_s, FilterOp::Equal, processingState));
  std::vector<Document> waiting = store.query(spec, Caller::serverRights());
  // Oldest upload first, so that newer ones cannot keep overtaking it.
  std::stable_sort(waiting.begin(), waiting.end(),
                   [](const Document &a, const Document &b) { return a.createTime < b.createTime; });

  for (const Document &candidate : waiting) {
    const QString id = candidate.id();
    const qint64 now = kit::Clock::nowMs();
    // The attempt this node takes (counting from 1); 0 when the video is not to be worked on now.
    const int attempt = runServerTransaction(store, [&](ServerTransaction &tx) -> int {
      // The query result may be out of date by now, so the state is read again inside the
      // transaction that takes the lease.
      const auto video = tx.get(flowVideosPrefix + id);
      if (!video || video->value(u"processingStatus"_s).asString() != processingState) return 0;
      const auto lease = tx.get(leasePath(id));
      const int attempts = lease ? int(lease->value(u"attempts"_s).asInt()) : 0;
      // Tested before the attempt limit, so a last attempt that is still running is not declared
      // failed.
      if (lease && lease->value(u"leasedUntil"_s).asInt() > now) return 0;
      if (attempts >= options.maxAttempts) {
        // Its last attempt never came back (the node working on it ended).
        tx.update(flowVideosPrefix + id, {{"processingStatus", "failed"}});
        tx.set(leasePath(id), {{"status", "failed"}, {"leasedUntil", qint64(0)}}, true);
        return 0;
      }
      // The attempt is counted before the work starts, so one that dies midway still uses up a
      // try. The lease has to outlast a whole attempt, or another run could take the same video
      // while this one is working.
      tx.set(leasePath(id),
             {{"videoId", id}, {"attempts", qint64(attempts + 1)}, {"leasedUntil", now + qint64(options.lease.count())},
              {"status", "working"}},
             true);
      return attempts + 1;
    });
    // A leased or finished video does not hold up the ones behind it.
    if (attempt == 0) continue;
    Outcome outcome;
    try {
      auto processingOne = process(id, candidate.data);
      outcome = co_await processingOne;
    } catch (const std::exception &e) {
      // An exception from the work, for example while storing the finished copy, counts as a retry
      // and its text is kept as the error.
      outcome.kind = Outcome::Kind::retry;
      outcome.error = QString::fromUtf8(e.what());
    }
    // The cloud closed meanwhile: the lease runs out and a later start takes the video up again.
    if (alive.expired()) co_return false;
    settle(id, candidate.data, outcome, attempt);
    co_return true;
  }
  co_return false;
}

kit::Task<FlowProcessing::Outcome> FlowProcessing::process(QString videoId, kit::Map video) {
  Q_UNUSED(videoId);
  const std::weak_ptr<bool> alive = life;
  Outcome out;
  const std::optional<QString> path = flow_media::ownedMediaPath(video);
  if (!path) {
    out.kind = Outcome::Kind::failed;
    out.error = u"The video's file is not in its owner's folder."_s;
    co_return out;
  }
  out.oldPath = *path;
  // The folder and everything in it are deleted when this coroutine ends, on whichever return, so
  // the results must be stored or read into memory before then.
  QTemporaryDir dir;
  if (!dir.isValid()) {
    out.error = u"No scratch folder for the video."_s;
    co_return out;
  }
  const QString source = dir.filePath(u"upload"_s);
  if (!flow_media::copyOut(files, *path, source)) {
    // copyOut only says false, so the metadata tells the causes apart: a file that is still there
    // gets another attempt, a missing one fails the video.
    std::optional<FileObject> stored;
    try {
      stored = files.metadata(*path);
    } catch (const std::exception &) {
    }
    out.kind = stored ? Outcome::Kind::retry : Outcome::Kind::failed;
    out.error = stored ? u"The video's file could not be read."_s : u"The video's file is missing."_s;
    co_return out;
  }
  auto probing = flow_media::probe(options.programs, source);
  const std::optional<flow_media::VideoProbe> probed = co_await probing;
  if (alive.expired()) co_return out;
  if (!probed) {
    out.kind = Outcome::Kind::failed;
    out.error = u"The file is not a video that can be played."_s;
    co_return out;
  }

  const QString finished = dir.filePath(u"ready.mp4"_s);
  const std::optional<cloud::flow::ColorMatrix> matrix = cloud::flow::flowFilterMatrix(video.value(u"filter"_s).asString());
  bool encoded = false;
  // A colour filter needs decoded frames, so a filtered video goes straight to the encoder.
  if (!matrix) {
    // Without a filter the streams are only moved so that the index comes first.
    auto copying = runProgram(options.programs.ffmpeg, encodeArguments(source, matrix, true, finished),
                              options.programTimeoutMs, flow_media::maxProgramOutput);
    const ProgramResult copied = co_await copying;
    if (alive.expired()) co_return out;
    encoded = copied.ok;
  }
  // Reached with a filter, or when the stream copy failed, for example on a codec that MP4 cannot
  // hold.
  if (!encoded) {
    auto encoding = runProgram(options.programs.ffmpeg, encodeArguments(source, matrix, false, finished),
                               options.programTimeoutMs, flow_media::maxProgramOutput);
    const ProgramResult made = co_await encoding;
    encoded = made.ok;
  }
  if (alive.expired()) co_return out;
  // A missing file has size 0 here, so a program that reports success without output is caught
  // too. The outcome stays a retry.
  if (!encoded || QFileInfo(finished).size() <= 0) {
    out.error = u"ffmpeg could not finish the video."_s;
    co_return out;
  }

  // The poster: one telling frame of the finished copy, filter included, at most 480 px on its longer side.
  const QString posterFile = dir.filePath(u"poster.jpg"_s);
  // The box is never larger than the frame, so small videos are not blown up: 1080x1920 becomes
  // 270x480, while 300x200 stays as it is.
  auto framing = runProgram(options.programs.ffmpeg,
                            {u"-nostdin"_s, u"-y"_s, u"-i"_s, finished, u"-vf"_s,
                             u"thumbnail,scale='min(480,iw)':'min(480,ih)':force_original_aspect_ratio=decrease"_s,
                             u"-frames:v"_s, u"1"_s, u"-q:v"_s, u"13"_s, posterFile},
                            120000, flow_media::maxProgramOutput);
  const ProgramResult framed = co_await framing;
  if (alive.expired()) co_return out;
  QByteArray poster;
  // A poster that cannot be made does not fail the video; it becomes ready without a preview.
  if (framed.ok) {
    QFile f(posterFile);
    if (f.open(QIODevice::ReadOnly)) poster = f.readAll();
  }

  out.newPath = readyPathOf(*path);
  FileMetadata metadata;
  metadata.contentType = u"video/mp4"_s;
  metadata.cacheControl = u"public, max-age=31536000, immutable"_s;
  // The copy is stored before any document names it. If settle then finds that the document has
  // moved on, it removes the copy again.
  const FileObject stored = files.putFile(out.newPath, finished, metadata);
  // settle writes these fields to the video and to its reposts, so the processing status is kept
  // out of them.
  out.media = {{"mediaUrl", files.downloadUrl(out.newPath)},
               {"mediaPath", out.newPath},
               {"mediaContentType", u"video/mp4"_s},
               {"mediaSize", stored.size}};
  if (!poster.isEmpty()) out.media.insert(u"mediaPreviewBase64"_s, QString::fromLatin1(poster.toBase64()));
  out.kind = Outcome::Kind::ready;
  co_return out;
}

void FlowProcessing::settle(const QString &videoId, const kit::Map &video, const Outcome &outcome, int attempts) {
  Q_UNUSED(video);
  const QString path = flowVideosPrefix + videoId;
  if (outcome.kind == Outcome::Kind::ready) {
    // Checking and writing in one transaction leaves no gap for another change, and the lease goes
    // in the same step that makes the video ready.
    const bool placed = runServerTransaction(store, [&](ServerTransaction &tx) {
      const auto now = tx.get(path);
      // Taken over or changed meanwhile: the finished copy is not this document's.
      if (!now || now->value(u"processingStatus"_s).asString() != processingState ||
          now->value(u"mediaPath"_s).asString() != outcome.oldPath)
        return false;
      kit::Map fields = outcome.media;
      fields.insert(u"processingStatus"_s, u"ready"_s);
      tx.update(path, fields);
      tx.remove(leasePath(videoId));
      return true;
    });
    if (!placed) {
      // The document does not take this copy, so only the copy is removed and the upload stays.
      files.remove(outcome.newPath);
      return;
    }
    // Reposts made while it was processing show the same file.
    QuerySpec reposts;
    reposts.collectionPath = u"exploreVideos"_s;
    reposts.filters.push_back(Filter::where(u"repostOfVideoId"_s, FilterOp::Equal, videoId));
    // Matching the old path leaves alone any repost that already names another file.
    reposts.filters.push_back(Filter::where(u"mediaPath"_s, FilterOp::Equal, outcome.oldPath));
    std::vector<Write> moves;
    for (const Document &repost : store.query(reposts, Caller::serverRights()))
      moves.push_back(Write::update(repost.path, outcome.media));
    if (!moves.empty()) store.commit(moves, Caller::serverRights());
    // The upload goes last, once the video and the reposts found above name the new file.
    if (outcome.newPath != outcome.oldPath) files.remove(outcome.oldPath);
    return;
  }
  // With a limit of 3, a retry after attempt 2 waits and one after attempt 3 fails the video; a
  // failed outcome ends it at any attempt.
  const bool last = outcome.kind == Outcome::Kind::failed || attempts >= options.maxAttempts;
  const qint64 retryAt = kit::Clock::nowMs() + qint64(options.retryAfter.count());
  runServerTransaction(store, [&](ServerTransaction &tx) {
    const auto now = tx.get(path);
    // While attempts remain, the video keeps its "processing" state, which is how the next query
    // finds it again. One deleted or changed meanwhile is left untouched.
    if (last && now && now->value(u"processingStatus"_s).asString() == processingState)
      tx.update(path, {{"processingStatus", "failed"}});
    tx.set(leasePath(videoId),
           {{"status", last ? "failed" : "waiting"}, {"leasedUntil", last ? qint64(0) : retryAt},
            {"lastError", outcome.error}},
           true);
  });
}

}  // namespace cloud::local
