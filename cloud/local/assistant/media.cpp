#include "cloud/local/assistant/media.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <utility>

#include "cloud/local/api/http_types.h"
#include "cloud/local/media/flow_media.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/programs.h"
#include "cloud/local/files/files.h"
#include "cloud/local/store/store.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local::assistant {

namespace {

constexpr int renderMs = 180000;
const QString templateLabel = u"Made from a Talvik template"_s;
const QString brand = u"0x006D9C"_s;

QString monthKey() { return kit::Clock::nowUtc().addSecs(3600).toString(u"yyyy-MM"_s); }
QString usagePath(const QString &uid) { return u"aiMediaUsage/"_s + uid + u'_' + monthKey(); }
QString videoPath(const QString &id) { return u"aiVideoJobs/"_s + id; }

// A scratch folder whose path can stand in an ffmpeg filter as it is.
std::unique_ptr<QTemporaryDir> plainScratch() {
  auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/talvik-media-XXXXXX"_s);
  static const QRegularExpression plainPath(u"^[A-Za-z0-9_./-]+$"_s);
  if (!dir->isValid() || !plainPath.match(dir->path()).hasMatch()) return nullptr;
  return dir;
}

bool writeText(const QString &file, const QString &text) {
  QFile f(file);
  return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) >= 0;
}

// Every value in a filter is this code's own: numbers, colours, and text files it wrote.
QString drawText(const QString &textFile, int size, const QString &y, const QString &enable = {}) {
  QString filter = u"drawtext=textfile=%1:expansion=none:font=Sans:fontsize=%2:fontcolor=white:line_spacing=%3:"
                   u"x=(w-text_w)/2:y=%4"_s.arg(textFile)
                       .arg(size)
                       .arg(size / 4)
                       .arg(y);
  if (!enable.isEmpty()) filter += u":enable='"_s + enable + u'\'';
  return filter;
}

}  // namespace

Media::Media(Store &store, Files &files) : store(store), files(files) {}

QString Media::wrapped(const QString &text, int perLine, int lines) {
  QStringList out;
  QString line;
  bool cut = false;
  for (QString word : text.simplified().split(u' ', Qt::SkipEmptyParts)) {
    if (word.size() > perLine) word = word.left(perLine - 1) + u"…"_s;
    if (line.isEmpty()) {
      line = word;
    } else if (line.size() + 1 + word.size() <= perLine) {
      line += u' ' + word;
    } else {
      out << std::exchange(line, word);
    }
    if (out.size() == lines) {
      cut = true;
      line.clear();
      break;
    }
  }
  if (!line.isEmpty()) out << line;
  if (cut && !out.isEmpty()) out.last() = out.last().left(perLine - 1) + u"…"_s;
  return out.join(u'\n');
}

int Media::used(const QString &uid, const QString &kind) {
  const auto found = store.get(usagePath(uid), Caller::serverRights());
  return found ? int(found->data.value(kind).asInt()) : 0;
}

bool Media::take(const QString &uid, const QString &kind, int limit) {
  // A precondition on the usage document's update time, so two nodes cannot both take the last one.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const auto found = store.get(usagePath(uid), Caller::serverRights());
    const qint64 n = found ? found->data.value(kind).asInt() : 0;
    if (n >= limit) return false;
    Precondition unchanged;
    if (found) unchanged.updateTime = found->updateTime;
    else unchanged.exists = false;
    try {
      store.commit({Write::verify(usagePath(uid), unchanged),
                    Write::set(usagePath(uid), kit::Map{{kind, n + 1}, {u"ownerId"_s, uid}, {u"month"_s, monthKey()}}, true)},
                   Caller::serverRights());
      return true;
    } catch (const std::exception &) {
    }
  }
  return false;
}

void Media::giveBack(const QString &uid, const QString &kind) {
  const auto found = store.get(usagePath(uid), Caller::serverRights());
  if (!found) return;
  const qint64 n = found->data.value(kind).asInt();
  store.commit({Write::set(usagePath(uid), kit::Map{{kind, std::max<qint64>(0, n - 1)}}, true)}, Caller::serverRights());
}

kit::Map Media::allowance(const QString &uid) {
  const int images = used(uid, u"images"_s), videos = used(uid, u"videos"_s);
  const bool canRender = programInstalled(u"ffmpeg"_s);
  return {{u"plan"_s, u"free"_s},
          {u"images"_s, kit::Map{{u"allowed"_s, canRender},
                                 {u"remaining"_s, qint64(std::max(0, imagesPerMonth - images))},
                                 {u"monthlyLimit"_s, qint64(imagesPerMonth)}}},
          {u"videos"_s, kit::Map{{u"allowed"_s, canRender},
                                 {u"remaining"_s, qint64(std::max(0, videosPerMonth - videos))},
                                 {u"monthlyLimit"_s, qint64(videosPerMonth)},
                                 {u"available"_s, canRender},
                                 {u"unavailableMessage"_s, canRender ? QString() : u"Videos cannot be made on this cloud."_s}}}};
}

kit::Task<kit::Map> Media::generateImage(QString uid, QString prompt, QString purpose) {
  prompt = prompt.simplified().left(400);
  if (prompt.isEmpty()) throw HttpError(400, u"Say what the picture should show."_s);
  if (!take(uid, u"images"_s, imagesPerMonth))
    throw HttpError(429, u"You have made all %1 pictures of this month. More come next month."_s.arg(imagesPerMonth));
  const std::weak_ptr<Media> self = weak_from_this();
  auto dir = plainScratch();
  bool made = false;
  QByteArray bytes;
  if (dir) {
    const QString words = dir->filePath(u"prompt.txt"_s), label = dir->filePath(u"label.txt"_s),
                  top = dir->filePath(u"purpose.txt"_s), out = dir->filePath(u"card.jpg"_s);
    writeText(words, wrapped(prompt, 24, 7));
    writeText(label, templateLabel);
    writeText(top, wrapped(purpose.isEmpty() ? u"Talvik"_s : purpose, 36, 1));
    const QString filter = drawText(top, 40, u"90"_s) + u","_s + drawText(words, 62, u"(h-text_h)/2"_s) + u","_s +
                           drawText(label, 34, u"h-110"_s);
    auto rendering = runProgram(u"ffmpeg"_s,
                                {u"-nostdin"_s, u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                                 u"color=c=%1:s=1080x1080:d=1"_s.arg(brand), u"-vf"_s, filter, u"-frames:v"_s, u"1"_s,
                                 u"-q:v"_s, u"3"_s, u"-y"_s, out},
                                renderMs, 1024 * 1024);
    const ProgramResult rendered = co_await rendering;
    QFile f(out);
    if (rendered.ok && f.open(QIODevice::ReadOnly)) {
      bytes = f.readAll();
      made = !bytes.isEmpty();
    }
  }
  // The cloud may have closed while the card was drawn.
  if (!self.lock()) throw HttpError(503, u"Talvik is closing."_s);
  if (!made) {
    giveBack(uid, u"images"_s);
    throw HttpError(500, u"Kesu could not make that picture just now."_s);
  }
  const int remaining = std::max(0, imagesPerMonth - used(uid, u"images"_s));
  co_return kit::Map{{u"base64"_s, QString::fromLatin1(bytes.toBase64())},
                     {u"filename"_s, u"kesu-image-%1.jpg"_s.arg(kit::Clock::nowMs())},
                     {u"mimeType"_s, u"image/jpeg"_s},
                     {u"remaining"_s, qint64(remaining)},
                     {u"monthlyLimit"_s, qint64(imagesPerMonth)},
                     {u"madeFrom"_s, u"template"_s}};
}

QString Media::startVideo(const QString &uid, const QString &prompt, const QString &purpose) {
  const QString words = prompt.simplified().left(400);
  if (words.isEmpty()) throw HttpError(400, u"Say what the video should show."_s);
  if (!take(uid, u"videos"_s, videosPerMonth))
    throw HttpError(429, u"You have made all %1 videos of this month. More come next month."_s.arg(videosPerMonth));
  const QString id = wallet::randomId();
  store.commit({Write::set(videoPath(id), kit::Map{{u"ownerId"_s, uid},
                                                    {u"state"_s, u"rendering"_s},
                                                    {u"videoUrl"_s, QString()},
                                                    {u"message"_s, QString()},
                                                    {u"createdAt"_s, kit::isoUtc(kit::Clock::nowUtc())}})},
               Caller::serverRights());
  kit::detach(render(weak_from_this(), uid, id, words, purpose.simplified().left(120)), "Media.render");
  return id;
}

kit::Map Media::video(const QString &uid, const QString &jobId) {
  const auto found = flow_media::plainId(jobId, 64) ? store.get(videoPath(jobId), Caller::serverRights()) : std::nullopt;
  if (uid.isEmpty() || !found || found->data.value(u"ownerId"_s).asString() != uid)
    throw HttpError(404, u"That video is not yours or no longer exists."_s);
  return {{u"state"_s, found->data.value(u"state"_s).asString()},
          {u"videoUrl"_s, found->data.value(u"videoUrl"_s).asString()},
          {u"message"_s, found->data.value(u"message"_s).asString()}};
}

kit::Task<void> Media::render(std::weak_ptr<Media> self, QString uid, QString jobId, QString prompt, QString purpose) {
  auto dir = plainScratch();
  QString local;
  if (dir) {
    const QString title = dir->filePath(u"title.txt"_s), words = dir->filePath(u"prompt.txt"_s),
                  label = dir->filePath(u"label.txt"_s), out = dir->filePath(u"video.mp4"_s);
    writeText(title, wrapped(purpose.isEmpty() ? u"Talvik"_s : purpose, 22, 3));
    writeText(words, wrapped(prompt, 20, 9));
    writeText(label, templateLabel);
    // Three cards: what it is for, the prompt's words, the template's label; 2.5 s each.
    const QString filter = drawText(title, 64, u"(h-text_h)/2"_s, u"lt(t,2.5)"_s) + u","_s +
                           drawText(words, 52, u"(h-text_h)/2"_s, u"between(t,2.5,5)"_s) + u","_s +
                           drawText(label, 44, u"(h-text_h)/2"_s, u"gt(t,5)"_s) + u","_s +
                           drawText(label, 28, u"h-90"_s, u"lte(t,5)"_s) + u",format=yuv420p"_s;
    auto rendering = runProgram(
        u"ffmpeg"_s,
        {u"-nostdin"_s, u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
         u"color=c=%1:s=720x1280:r=25:d=7.5"_s.arg(brand), u"-vf"_s, filter, u"-c:v"_s, u"libx264"_s, u"-preset"_s,
         u"veryfast"_s, u"-movflags"_s, u"+faststart"_s, u"-f"_s, u"mp4"_s, u"-y"_s, out},
        renderMs, 1024 * 1024);
    const ProgramResult rendered = co_await rendering;
    if (rendered.ok && QFile(out).size() > 0) local = out;
  }
  auto media = self.lock();
  if (!media) co_return;
  kit::Map outcome;
  try {
    if (local.isEmpty()) throw std::runtime_error("not rendered");
    const QString stored = u"kesu_media/"_s + uid + u'/' + jobId + u".mp4"_s;
    media->files.putFile(stored, local, FileMetadata{u"video/mp4"_s, {}, {}});
    outcome = {{u"state"_s, u"ready"_s},
               {u"videoUrl"_s, media->files.downloadUrl(stored)},
               {u"message"_s, templateLabel + u": your words on Talvik's cards."_s}};
  } catch (const std::exception &) {
    media->giveBack(uid, u"videos"_s);
    outcome = {{u"state"_s, u"failed"_s}, {u"videoUrl"_s, QString()}, {u"message"_s, u"Kesu could not make that video just now."_s}};
  }
  media->store.commit({Write::set(videoPath(jobId), outcome, true)}, Caller::serverRights());
}

}  // namespace cloud::local::assistant
