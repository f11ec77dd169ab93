#pragma once
// What the cloud's Flow work shares: where a video's file may be (its owner's own folder, and nowhere
// else), and copying a stored file out to a local one for ffmpeg and ffprobe to read.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

#include "cloud/local/programs.h"
#include "kit/task.h"
#include "kit/value.h"

namespace cloud::local {

class Files;

namespace flow_media {

struct Programs {
  QString ffmpeg = QStringLiteral("ffmpeg");
  QString ffprobe = QStringLiteral("ffprobe");
};

// One path segment of ASCII letters, digits, "-" and "_": an id from an address never walks the store.
bool plainId(const QString &id, qsizetype maxChars = 128);

// What ffmpeg and ffprobe may print to standard output: their reports, never a video.
inline constexpr qint64 maxProgramOutput = 16 * 1024 * 1024;

// The folder a video's file must lie in: "explore_media/{owner}/", the owner being the poster of the
// video the file was uploaded for (the source's poster for a repost). Empty when the owner is not a
// plain id.
QString ownerFolderOf(const kit::Map &video);
// The video's `mediaPath` when it names a file inside that folder; none otherwise.
std::optional<QString> ownedMediaPath(const kit::Map &video);
// `path` when it names a file inside `folder` ("story_media/{uid}/"), with no step out of it; none
// otherwise, and for an empty folder.
std::optional<QString> pathInFolder(const QString &path, const QString &folder);
// The file path a stored download address names (a storage location or a loopback download URL of
// `bucket`); none for anything else.
std::optional<QString> storagePathOfUrl(const QString &url, const QString &bucket);

// Whether the video's file lies in its owner's folder and its `mediaUrl` is the address of that file.
bool mediaOfOwner(const kit::Map &video, const QString &bucket);

// Writes the stored object's bytes to `localFile`; false when there is no such object or it cannot be
// copied.
bool copyOut(const Files &files, const QString &path, const QString &localFile);

// What ffprobe says of a file that holds a picture; none for a file that is not a playable video.
struct VideoProbe {
  int width = 0;
  int height = 0;
  qint64 durationMs = 0;
  bool hasAudio = false;
};
kit::Task<std::optional<VideoProbe>> probe(Programs programs, QString file);

}  // namespace flow_media
}  // namespace cloud::local
