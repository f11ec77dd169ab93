/*
 * Checks that a video document points at a file in its owner's folder, copies a stored file to
 * local disk and reads its size and length with ffprobe. The checks build on one another: the
 * owner gives a folder, the folder bounds the path, and the path must match the one decoded from
 * the download address. A failed check yields an empty value that the next step refuses, so
 * callers need only test the final result.
 */
#include "cloud/local/media/flow_media.h"

#include <QFile>
#include <QUrl>

#include <cmath>
#include <memory>

#include "cloud/local/files/files.h"
#include "cloud/storage/storage_location.h"
#include "kit/json.h"

using namespace Qt::StringLiterals;

namespace cloud::local::flow_media {

bool plainId(const QString &id, qsizetype maxChars) {
  if (id.isEmpty() || id.size() > maxChars) return false;
  // isLetterOrNumber also accepts letters such as "é", hence the ASCII bound. Dots and slashes are
  // refused, so ".." cannot pass as an id.
  for (QChar c : id)
    if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'-' && c != u'_') return false;
  return true;
}

QString ownerFolderOf(const kit::Map &video) {
  const QString source = video.value(u"repostOfVideoId"_s).asString();
  const QString owner = video.value(source.isEmpty() ? u"ownerId"_s : u"repostOfOwnerId"_s).asString();
  return plainId(owner) ? u"explore_media/"_s + owner + u'/' : QString();
}

std::optional<QString> ownedMediaPath(const kit::Map &video) {
  return pathInFolder(video.value(u"mediaPath"_s).asString(), ownerFolderOf(video));
}

std::optional<QString> pathInFolder(const QString &path, const QString &folder) {
  // The folder has to end in a slash, or "story_media/u1" would also match
  // "story_media/u12/a.mp4". Equal lengths mean the folder itself, which is not a file.
  if (folder.isEmpty() || !path.startsWith(folder) || path.size() == folder.size() || path.size() > 512)
    return std::nullopt;
  // Inside the folder means no step out of it and nothing the file store would read differently.
  for (const QString &segment : path.split(u'/'))
    if (segment.isEmpty() || segment == u"."_s || segment == u".."_s) return std::nullopt;
  for (QChar c : path)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'\\') return std::nullopt;
  return path;
}

std::optional<QString> storagePathOfUrl(const QString &url, const QString &bucket) {
  const QUrl resolved = cloud::resolveStorageUrl(QUrl(url, QUrl::StrictMode), QUrl(u"http://127.0.0.1:1"_s));
  if (resolved.scheme() != u"http"_s || resolved.host() != u"127.0.0.1"_s) return std::nullopt;
  const QString prefix = u"/v0/b/"_s + bucket + u"/o/"_s;
  // The path stays encoded while the prefix is compared and is decoded once afterwards:
  // "explore_media%2Fu1%2Fa.mp4" becomes "explore_media/u1/a.mp4". The query is not part of it.
  const QString encodedPath = resolved.path(QUrl::FullyEncoded);
  if (!encodedPath.startsWith(prefix)) return std::nullopt;
  const QString path = QUrl::fromPercentEncoding(encodedPath.mid(prefix.size()).toLatin1());
  if (path.isEmpty()) return std::nullopt;
  return path;
}

bool mediaOfOwner(const kit::Map &video, const QString &bucket) {
  const std::optional<QString> path = ownedMediaPath(video);
  // An address that names no file gives an empty optional, which never equals a present path.
  return path && storagePathOfUrl(video.value(u"mediaUrl"_s).asString(), bucket) == path;
}

bool copyOut(const Files &files, const QString &path, const QString &localFile) {
  std::unique_ptr<QIODevice> source;
  try {
    source = files.openRead(path);
  } catch (const std::exception &) {
    return false;
  }
  if (!source) return false;
  QFile out(localFile);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QByteArray chunk;
  // Chunks of 1 MiB keep a large video out of memory. A short write gives false and may leave a
  // partial local file behind.
  while (!(chunk = source->read(1 << 20)).isEmpty())
    if (out.write(chunk) != chunk.size()) return false;
  // Flushing brings out a write error still held in the buffer, such as a full disk, before
  // success is reported.
  return out.flush();
}

// The arguments are taken by value because the coroutine outlives the call that started it.
kit::Task<std::optional<VideoProbe>> probe(Programs programs, QString file) {
  auto probing = runProgram(programs.ffprobe,
                     {u"-v"_s, u"error"_s, u"-show_entries"_s, u"stream=codec_type,width,height:format=duration"_s,
                      u"-of"_s, u"json"_s, file},
                     60000, maxProgramOutput);
  const ProgramResult answer = co_await probing;
  if (!answer.ok) co_return std::nullopt;
  kit::Value parsed;
  try {
    parsed = kit::json::decode(answer.output);
  } catch (const std::exception &) {
    co_return std::nullopt;
  }
  VideoProbe found;
  for (const kit::Value &stream : parsed.asMap().value(u"streams"_s).asList()) {
    const kit::Map s = stream.asMap();
    const QString type = s.value(u"codec_type"_s).asString();
    // The first video stream with a width decides the size; later ones, such as cover art, are
    // passed over.
    if (type == u"video"_s && found.width == 0) {
      found.width = int(s.value(u"width"_s).asInt());
      found.height = int(s.value(u"height"_s).asInt());
    } else if (type == u"audio"_s) {
      found.hasAudio = true;
    }
  }
  bool ok = false;
  // ffprobe prints the duration as a string: "12.345" becomes 12345 ms, and a missing one fails
  // the conversion.
  const double seconds = parsed.asMap().value(u"format"_s).asMap().value(u"duration"_s).asString().toDouble(&ok);
  if (found.width <= 0 || found.height <= 0 || !ok || !(seconds > 0)) co_return std::nullopt;
  found.durationMs = qint64(std::llround(seconds * 1000));
  co_return found;
}

}  // namespace cloud::local::flow_media
