/*
 * Serves a listed Flow video's poster and its downloadable file to signed-in people. A download
 * without a title streams the stored file as it is; one with a title is copied to a scratch
 * folder, measured, redrawn by ffmpeg and streamed from there. A slot count shared by the download
 * requests limits how many redraws run together. The scratch folder passes from the coroutine to
 * the reply's file object, so it lasts until the reply is done with it.
 */
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "cloud/local/api/routes.h"
#include "cloud/local/files/files.h"
#include "cloud/local/media/flow_media.h"
#include "cloud/local/store/store.h"

namespace cloud::local {

namespace {

// The stored colour is upper-cased before it is looked up here, so entries must be written in
// capitals.
const QStringList titleColors{QStringLiteral("#FFFFFF"), QStringLiteral("#00A6D6"), QStringLiteral("#FFC107"),
                              QStringLiteral("#FF6B6B"), QStringLiteral("#4CD964")};

// The title in at most three lines of about `perLine` characters, broken between words, "…" when cut.
QString wrappedTitle(const QString &title, int perLine) {
  QStringList lines;
  QString line;
  // Line breaks inside the title become spaces, so the title cannot bring lines of its own. With
  // 10 characters a line, "Sunset over Lagos" gives "Sunset" and "over Lagos": "Sunset over" would
  // need 11.
  const QStringList words = title.simplified().split(u' ', Qt::SkipEmptyParts);
  bool cut = false;
  for (QString word : words) {
    // The line being built goes out first to keep the words in order. With 8 a line, a 20-letter
    // word gives 8, 8 and a rest of 4 that starts the next line. `perLine` must be at least 1 for
    // this loop to end; the caller passes 8 or more.
    while (word.size() > perLine) {  // a word longer than a line is broken inside
      if (!line.isEmpty()) lines << std::exchange(line, QString());
      lines << word.left(perLine);
      word = word.mid(perLine);
    }
    if (line.isEmpty()) {
      line = word;
    } else if (line.size() + 1 + word.size() <= perLine) {
      line += u' ' + word;
    } else {
      lines << std::exchange(line, word);
    }
  }
  if (!line.isEmpty()) lines << line;
  if (lines.size() > 3) {
    lines = lines.mid(0, 3);
    cut = true;
  }
  // One character is given up for the ellipsis, so the last line still fits.
  if (cut) lines.last() = lines.last().left(std::max(1, perLine - 1)) + QStringLiteral("…");
  return lines.join(u'\n');
}

// A finished download in a scratch folder of its own, which goes when the reply has been sent.
class ScratchFile : public QFile {
 public:
  ScratchFile(std::unique_ptr<QTemporaryDir> dir, const QString &path) : QFile(path), dir(std::move(dir)) {}

 private:
  // QTemporaryDir deletes its folder when destroyed, so owning it here keeps the file on disk for
  // as long as this object lives.
  std::unique_ptr<QTemporaryDir> dir;
};

QByteArray dispositionOf(const QString &videoId) {
  return "attachment; filename=\"talvik-flow-" + videoId.toLatin1() + ".mp4\"";
}

// Plain counters without a lock, so they must be touched from one thread alone.
struct BurnSlots {
  int used = 0;
  int limit = 2;
};

// Holds one of the burn-in slots until it goes.
struct SlotHeld {
  // Sharing the pool keeps it alive for a running job even if the route that made it goes first.
  // Copying is ruled out because two copies would give one slot back twice.
  std::shared_ptr<BurnSlots> pool;
  explicit SlotHeld(std::shared_ptr<BurnSlots> s) : pool(std::move(s)) { ++pool->used; }
  ~SlotHeld() { --pool->used; }
  SlotHeld(const SlotHeld &) = delete;
  SlotHeld &operator=(const SlotHeld &) = delete;
};

// The video with its title drawn in, as the pages show it: in its colour, on a dark box, at its height.
kit::Task<Response> burnTitle(std::shared_ptr<BurnSlots> pool, Files *files, QString videoId, QString mediaPath,
                              kit::Map video) {
  // A local of the coroutine, so each early return gives the slot back too. It is released when
  // the preparation ends, not when the reply has been sent.
  const SlotHeld held(pool);
  auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/talvik-flow-XXXXXX"));
  // The folder's path goes unescaped into the ffmpeg filter below, where characters such as ":"
  // and "," separate options. A temporary path with anything outside this set is refused.
  static const QRegularExpression plainPath(QStringLiteral("^[A-Za-z0-9_./-]+$"));
  if (!dir->isValid() || !plainPath.match(dir->path()).hasMatch())
    co_return Response::error(500, QStringLiteral("Talvik could not prepare this video."));
  const QString source = dir->filePath(QStringLiteral("source"));
  if (!flow_media::copyOut(*files, mediaPath, source))
    co_return Response::error(404, QStringLiteral("That video is no longer stored."));
  const flow_media::Programs programs;
  auto probing = flow_media::probe(programs, source);
  const std::optional<flow_media::VideoProbe> probed = co_await probing;
  if (!probed) co_return Response::error(422, QStringLiteral("This video's file cannot be played."));

  // Sizes follow the frame. A 1080x1920 video gets a font of 67 (67.2 rounded) and 23 characters a
  // line: 80% of the width, 864, over 0.55 of the font size, 36.85. The minimums keep tiny videos
  // from reaching zero.
  const int fontSize = std::max(12, int(std::lround(probed->height * 0.035)));
  const int perLine = std::max(8, int(probed->width * 0.8 / (fontSize * 0.55)));
  // The title reaches ffmpeg in a file, so quotes and colons in it need no escaping, and
  // expansion=none keeps "%" sequences as plain text.
  const QString textFile = dir->filePath(QStringLiteral("title.txt"));
  {
    // The inner block closes the file, which writes it out before ffmpeg reads it.
    QFile f(textFile);
    if (!f.open(QIODevice::WriteOnly)) co_return Response::error(500, QStringLiteral("Talvik could not prepare this video."));
    f.write(wrappedTitle(video.value(QStringLiteral("title")).asString().trimmed(), perLine).toUtf8());
  }
  const QString stored = video.value(QStringLiteral("titleColor")).asString().trimmed().toUpper();
  const QString color = titleColors.contains(stored) ? stored : QStringLiteral("#FFFFFF");
  const kit::Value &y = video.value(QStringLiteral("titleY"));
  // A fraction of the height: without a stored number the box starts at 0.06, which is 115 pixels
  // down in a 1920-high video. The limits keep it off the top edge and out of the lowest part of
  // the frame.
  const double top = std::clamp(y.isNumber() ? y.asDouble() : 0.06, 0.04, 0.72);
  // Every value in the filter is one this route made: numbers, a colour of the palette, its own file.
  const QString draw = QStringLiteral(
                           "drawtext=textfile=%1:expansion=none:font=Sans:fontsize=%2:fontcolor=%3:line_spacing=%4:"
                           "box=1:boxcolor=black@0.46:boxborderw=%5:x=%6:y=%7")
                           .arg(textFile)
                           .arg(fontSize)
                           .arg(color)
                           .arg(fontSize / 4)
                           .arg(std::max(4, fontSize / 2))
                           .arg(std::lround(probed->width * 0.045))
                           .arg(std::lround(probed->height * top));
  const QString output = dir->filePath(QStringLiteral("titled.mp4"));
  // The picture has to be encoded again, while the sound is copied as it is; the "?" lets a video
  // without sound through. With faststart the index sits at the front, so playback can begin
  // before the whole file has arrived.
  auto drawing = runProgram(programs.ffmpeg,
                            {QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-i"), source,
                             QStringLiteral("-map"), QStringLiteral("0:v:0"), QStringLiteral("-map"),
                             QStringLiteral("0:a:0?"), QStringLiteral("-vf"), draw + QStringLiteral(",format=yuv420p"),
                             QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                             QStringLiteral("veryfast"), QStringLiteral("-crf"), QStringLiteral("23"),
                             QStringLiteral("-c:a"), QStringLiteral("copy"), QStringLiteral("-movflags"),
                             QStringLiteral("+faststart"), QStringLiteral("-f"), QStringLiteral("mp4"), output},
                            240000, flow_media::maxProgramOutput);
  const ProgramResult drawn = co_await drawing;
  if (!drawn.ok) co_return Response::error(500, QStringLiteral("Talvik could not prepare this video."));
  // From here the folder belongs to the file object. Until this line an early return deletes it
  // together with the local `dir`.
  auto file = std::make_shared<ScratchFile>(std::move(dir), output);
  if (!file->open(QIODevice::ReadOnly)) co_return Response::error(500, QStringLiteral("Talvik could not prepare this video."));
  Response reply = Response::ofStream(file, "video/mp4");
  reply.headers.append({"Content-Disposition", dispositionOf(videoId)});
  co_return reply;
}

}  // namespace

void registerFlowRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;
  // The poster of a listed Flow video: the small frame stored with it, for the signed-in people who may
  // see the video (picture loaders send the token to the cloud's own addresses).
  router.add("GET", QStringLiteral("/api/flow/{videoId}/poster"), Access::SignedIn, [store](const Request &r) {
    const QString id = r.param(QStringLiteral("videoId"));
    // The id becomes part of a document path, so it has to pass this check before the store is
    // asked.
    if (!flow_media::plainId(id)) return Response::error(404, QStringLiteral("No such video."));
    const auto found = store->get(QStringLiteral("exploreVideos/") + id, Caller::serverRights());
    if (!found || found->data.value(QStringLiteral("active")).optBool() == false)
      return Response::error(404, QStringLiteral("No such video."));
    const QByteArray picture =
        QByteArray::fromBase64(found->data.value(QStringLiteral("mediaPreviewBase64")).asString().toLatin1());
    if (picture.isEmpty()) return Response::error(404, QStringLiteral("This video has no poster."));
    return Response::ofBytes(picture, "image/jpeg");
  });

  // A listed video's file for a signed-in person to keep or share, its title drawn in. Drawing takes an
  // ffmpeg run; only a few run at once and a request beyond them is refused, saying so.
  Files *files = context.files;
  // Made once per registration and captured by the handler, so all downloads count against the
  // same slots.
  auto burning = std::make_shared<BurnSlots>();
  router.add("GET", QStringLiteral("/exploreDownload"), Access::SignedIn,
             [store, files, burning](Request r) -> kit::Task<Response> {
               const QString id = r.queryValue(QStringLiteral("videoId")).trimmed();
               if (!files || !flow_media::plainId(id)) co_return Response::error(404, QStringLiteral("No such video."));
               const auto found = store->get(QStringLiteral("exploreVideos/") + id, Caller::serverRights());
               if (!found || found->data.value(QStringLiteral("active")).optBool() == false)
                 co_return Response::error(404, QStringLiteral("This video is no longer available."));
               const kit::Map video = found->data;
               // A video still in preparation gets its own answer, 409, because trying again later
               // can succeed.
               if (video.value(QStringLiteral("processingStatus")).asString() == QLatin1String("processing"))
                 co_return Response::error(409, QStringLiteral("This video is still being prepared. Try again in a minute."));
               const std::optional<QString> path = flow_media::ownedMediaPath(video);
               if (!path) co_return Response::error(404, QStringLiteral("This video has no file to download."));
               // Without a title there is nothing to draw: the stored file is streamed directly
               // and takes no slot.
               if (video.value(QStringLiteral("title")).asString().trimmed().isEmpty()) {
                 std::unique_ptr<QIODevice> device;
                 try {
                   device = files->openRead(*path);
                 } catch (const std::exception &) {
                 }
                 if (!device) co_return Response::error(404, QStringLiteral("That video is no longer stored."));
                 Response reply = Response::ofStream(std::shared_ptr<QIODevice>(std::move(device)), "video/mp4");
                 reply.headers.append({"Content-Disposition", dispositionOf(id)});
                 co_return reply;
               }
               // The slot is taken inside burnTitle, not here, so no other wait may come between
               // this check and the start of that call; otherwise two requests could both see the
               // last slot free.
               if (burning->used >= burning->limit)
                 co_return Response::error(503, QStringLiteral("Talvik is preparing too many videos right now. Try again in a minute."));
               auto preparing = burnTitle(burning, files, id, *path, video);
               Response reply = co_await preparing;
               co_return reply;
             });
}

}  // namespace cloud::local
