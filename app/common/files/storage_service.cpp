/*
 * Moves pictures, videos, sound and documents between memory and the cloud file store. An upload
 * prepares its bytes where needed, builds a path from the owner and the current millisecond,
 * stores the bytes and returns a record holding the path and download URL. Every upload ends in
 * putOnce and finishUpload; the video uploads reach them through a retry loop, the others make a
 * single attempt. Chat pictures take two calls, prepareChatImage first and uploadPreparedChatImage
 * with its result. A missing store surfaces as a StorageError from the coroutine.
 */
#include "app/common/files/storage_service.h"
#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <QRegularExpression>

#include <stdexcept>

#include "cloud/storage/storage.h"
#include "kit/clock.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A year in seconds (365 × 86,400). Such long caching suits these uploads because each new one
// gets a path with its own time, so a changed picture appears under another address.
const QString immutableCache = u"public, max-age=31536000, immutable"_s;

cloud::StorageError noStore() {
  return cloud::StorageError(u"unknown"_s, u"The file store is not available."_s);
}

QString chatMediaPrefix(const QString &chatId, const QString &uid) {
  // Both values go in with a single arg call, so a "%2" inside the chat id is not taken for a
  // placeholder. The closing slash lets callers append the file name directly.
  return u"chat_media/%1/%2/"_s.arg(chatId, uid);
}

QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

}  // namespace

StorageService::StorageService(cloud::Storage *storage) : store(storage) {}

cloud::StorageReference StorageService::refOf(const QString &path) const {
  // The chat uploads and the downloads have no check of their own and rely on this one. The
  // picture uploads that compress also test earlier, so that no image work is done for an upload
  // that cannot happen.
  if (!store) throw noStore();
  return store->ref(path);
}

kit::Task<std::optional<QByteArray>> StorageService::downloadBytes(QString path, qint64 maxBytes) {
  const cloud::StorageReference ref = refOf(path);
  auto reading = ref.getData(maxBytes);
  QByteArray bytes = co_await reading;
  co_return std::optional<QByteArray>(std::move(bytes));
}

kit::Task<QString> StorageService::downloadUrl(QString path) {
  const cloud::StorageReference ref = refOf(path);
  auto asking = ref.getDownloadURL();
  QString url = co_await asking;
  co_return url;
}

// Makes a small picture, at most 320 on its longer side at quality 65, as text that can be stored
// inside a record.
kit::Task<QString> StorageService::previewBase64Of(QByteArray bytes) {
  auto previewing = compressImageBytes(bytes, 320, 65);
  const QByteArray preview = co_await previewing;
  // Bytes that are no picture come back unchanged: they make no preview.
  if (preview == bytes) co_return QString();
  co_return QString::fromLatin1(preview.toBase64());
}

kit::Task<AvatarUpload> StorageService::uploadAvatarBytes(QString uid, QByteArray bytes) {
  if (!store) throw noStore();
  auto compressing = compressImageBytes(bytes);
  const QByteArray body = co_await compressing;
  // The preview is made from the original bytes, not from the compressed body, so it does not lose
  // quality twice.
  auto previewing = previewBase64Of(bytes);
  AvatarUpload upload;
  upload.previewBase64 = co_await previewing;
  // The time is read after the image work, giving a path like "avatars/u1/1700000000000.jpg". An
  // earlier avatar keeps its own path and is not overwritten.
  upload.storagePath = u"avatars/%1/%2.jpg"_s.arg(uid).arg(kit::Clock::nowMs());
  auto putting = putOnce(refOf(upload.storagePath), body, u"image/jpeg"_s, {}, {});
  upload.downloadUrl = co_await putting;
  co_return upload;
}

kit::Task<WallUpload> StorageService::uploadWallBytes(QByteArray bytes, QString prefix, QString id) {
  // The prefix and id name one folder; neither may reach into another.
  if (prefix.isEmpty() || id.isEmpty() || id.contains(u'/') || id == u".."_s || prefix.contains(u'/'))
    throw std::invalid_argument("a wall needs a folder name and an id");
  if (!store) throw noStore();
  auto compressing = compressImageBytes(std::move(bytes), 1280, 80);
  const QByteArray body = co_await compressing;
  WallUpload out;
  out.path = u"%1/%2/%3.jpg"_s.arg(prefix, id).arg(kit::Clock::nowMs());
  auto putting = putOnce(refOf(out.path), body, u"image/jpeg"_s, {}, {});
  out.url = co_await putting;
  co_return out;
}

// Uploads one picture of a feed post. The index becomes part of the name, so pictures of one post
// that start in the same millisecond still get different paths.
kit::Task<ChatImageUpload> StorageService::uploadFeedImageBytes(QString uid, QByteArray bytes, int index,
                                                                bool alreadyResized, UploadProgress onProgress) {
  if (!store) throw noStore();
  QByteArray body = std::move(bytes);
  // A picture with tags (a phone's location among them) is always drawn anew, which leaves them behind.
  if (!alreadyResized || body.size() > maxUnchangedFeedBytes || mayCarryMetadata(body)) {
    auto compressing = compressImageBytes(body, 1600, 85);
    body = co_await compressing;
  }
  ChatImageUpload out;
  out.path = u"feed_media/%1/%2_%3.jpg"_s.arg(uid).arg(kit::Clock::nowMs()).arg(index);
  out.contentType = u"image/jpeg"_s;
  // The size must be read before the body is moved into the upload on the next line.
  out.size = body.size();
  auto putting = putOnce(refOf(out.path), std::move(body), out.contentType, {}, onProgress);
  out.url = co_await putting;
  // Reported only once the URL is known, so a caller that gave a callback sees a full bar even if
  // no snapshot carried a total.
  if (onProgress) onProgress(1.0);
  co_return out;
}

// Works like the avatar upload with a larger picture, 1920 at quality 92, and also records type
// and size for the story.
kit::Task<StoryImageUpload> StorageService::uploadStoryImageBytes(QString uid, QByteArray bytes) {
  if (!store) throw noStore();
  auto compressing = compressImageBytes(bytes, 1920, 92);
  const QByteArray body = co_await compressing;
  auto previewing = previewBase64Of(bytes);
  StoryImageUpload out;
  out.mediaPreviewBase64 = co_await previewing;
  out.mediaPath = u"story_media/%1/%2.jpg"_s.arg(uid).arg(kit::Clock::nowMs());
  out.mediaContentType = u"image/jpeg"_s;
  out.mediaSize = body.size();
  auto putting = putOnce(refOf(out.mediaPath), body, out.mediaContentType, {}, {});
  out.mediaUrl = co_await putting;
  co_return out;
}

kit::Task<StoryImageUpload> StorageService::uploadStoryVideoBytes(QString uid, QByteArray bytes, QString contentType,
                                                                  QString extension,
                                                                  std::function<void(const QString &)> onStatus) {
  // The extension becomes part of the storage path, so it is reduced to letters and digits first;
  // if nothing is left, "mp4" is used.
  const QString ext = cleanExtension(extension, u"mp4"_s);
  if (onStatus) onStatus(u"Compressing video…"_s);
  // Status videos go up as recorded, like chat videos.
  if (bytes.size() > maxChatVideoBytes)
    throw kit::UserError(u"This video is too large to post. Try a shorter recording."_s);
  if (onStatus) onStatus(u"Uploading…"_s);
  StoryImageUpload out;
  out.mediaPath = u"story_media/%1/%2.%3"_s.arg(uid).arg(kit::Clock::nowMs()).arg(ext);
  out.mediaContentType = contentType;
  out.mediaSize = bytes.size();
  // Uses the retrying upload, but passes no progress callback: the caller hears only the status
  // texts.
  auto putting = putWithRetries(refOf(out.mediaPath), std::move(bytes), contentType, {});
  out.mediaUrl = co_await putting;
  co_return out;
}

// Produces the chat picture (2048, quality 85) and its small preview (128, quality 55) in one
// piece of image work. Nothing is uploaded here, so the result can be shown before
// uploadPreparedChatImage sends it.
kit::Task<PreparedChatImage> StorageService::prepareChatImage(QByteArray bytes) {
  auto working = kit::imageWork().prepare(bytes, 2048, 85, 128, 55);
  PreparedChatImage prepared = co_await working;
  // When the joint work yields no preview, one is made separately from the original bytes with the
  // same two settings.
  if (prepared.previewBytes.isEmpty()) {
    auto previewing = compressImageBytes(bytes, 128, 55);
    prepared.previewBytes = co_await previewing;
  }
  co_return prepared;
}

// Answers whether a picture must be drawn anew before upload. Doubt counts as yes: a picture whose
// structure cannot be followed to its end returns true, and only a walk that meets no tags, or
// bytes that are no picture, return false.
bool StorageService::mayCarryMetadata(const QByteArray &bytes) {
  const auto *d = reinterpret_cast<const unsigned char *>(bytes.constData());
  const qsizetype n = bytes.size();
  if (n >= 4 && d[0] == 0xFF && d[1] == 0xD8) {
    // JPEG: any application segment but the plain JFIF header (Exif, XMP, IPTC, ...) up to the scan.
    qsizetype at = 2;
    // Each pass needs four bytes, the marker and its length, so nothing is read past the end of a
    // cut-off file.
    while (at + 4 <= n && d[at] == 0xFF) {
      const unsigned char marker = d[at + 1];
      if (marker == 0xDA || marker == 0xD9) return false;
      const qsizetype length = (qsizetype(d[at + 2]) << 8) | d[at + 3];
      if (marker >= 0xE1 && marker <= 0xEF) return true;
      if (marker == 0xFE) return true;  // a comment
      // The length is big-endian and counts its own two bytes but not the marker. Bytes 00 10 mean
      // 16, so a first segment at 2 is followed by one at 20. A length past the end stops the loop
      // and gives true.
      at += 2 + length;
    }
    return true;  // not readable as segments: drawn anew to be safe
  }
  static const QByteArray pngMagic("\x89PNG\r\n\x1a\n", 8);
  if (bytes.startsWith(pngMagic)) {
    qsizetype at = 8;
    while (at + 8 <= n) {
      const qsizetype length = (qsizetype(d[at]) << 24) | (qsizetype(d[at + 1]) << 16) | (qsizetype(d[at + 2]) << 8) | d[at + 3];
      const QByteArray type = bytes.mid(at + 4, 4);
      if (type == "eXIf" || type == "tEXt" || type == "iTXt" || type == "zTXt") return true;
      if (type == "IEND") return false;
      // A chunk's length covers its data alone; the 12 are the length field, the type and the
      // checksum, four bytes each. The 13-byte header chunk at 8 therefore leads to 33.
      at += 12 + length;
    }
    // The data ended before the closing IEND chunk, so tags cannot be ruled out.
    return true;
  }
  // Another picture format is drawn anew; bytes that are no picture go up as they are anyway.
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  // Only the format is detected, without decoding the picture. An empty answer means Qt recognises
  // no picture in these bytes.
  return !QImageReader::imageFormat(&buffer).isEmpty();
}

kit::Task<QByteArray> StorageService::compressImageBytes(QByteArray bytes, int maxDimension, int quality) {
  auto working = kit::imageWork().compress(bytes, maxDimension, quality);
  QByteArray out = co_await working;
  co_return out;
}

// Makes one upload attempt and returns the download URL; a failure goes straight to the caller,
// and withUploadRetries relies on that to see it.
kit::Task<QString> StorageService::putOnce(cloud::StorageReference ref, QByteArray bytes, QString contentType,
                                           QString cacheControl, UploadProgress onProgress) {
  cloud::SettableMetadata metadata;
  metadata.contentType = contentType;
  metadata.cacheControl = cacheControl;
  auto finishing = finishUpload(ref, ref.putData(std::move(bytes), metadata), std::move(onProgress));
  QString url = co_await finishing;
  co_return url;
}

kit::Task<QString> StorageService::finishUpload(cloud::StorageReference ref, cloud::UploadTask task, UploadProgress onProgress) {
  // The subscription ends with this frame, whether the upload succeeded or failed.
  kit::Subscription listening;
  if (onProgress) {
    listening = task.snapshotEvents().listen(
        nullptr,
        [onProgress](const cloud::TaskSnapshot &s) {
          // Skipping an unknown or zero total avoids a division by zero. With 512 of 2048 bytes
          // sent the callback gets 0.25.
          if (s.totalBytes > 0) onProgress(double(s.bytesTransferred) / double(s.totalBytes));
        },
        [](std::exception_ptr) {});
  }
  auto finishing = task.result();
  co_await finishing;
  // The URL is asked for only after the upload has finished, since the file has to exist first. A
  // failure here counts as a failure of the whole attempt.
  auto asking = ref.getDownloadURL();
  QString url = co_await asking;
  co_return url;
}

// Runs the attempt up to three times, pausing 2 s after the first failure and 5 s after the
// second. A third failure, or one that does not look temporary, is rethrown unchanged.
kit::Task<QString> StorageService::withUploadRetries(std::function<kit::Task<QString>()> attempt) {
  static constexpr std::chrono::milliseconds waits[] = {2s, 5s};
  for (int retries = 0;; ++retries) {
    // C++ forbids co_await inside a catch handler, so the handler only chooses the pause and the
    // waiting happens after it.
    std::optional<std::chrono::milliseconds> wait;
    try {
      auto trying = attempt();
      QString result = co_await trying;
      co_return result;
    } catch (const std::exception &e) {
      // The limit of 2 also keeps the index inside the two waits, so both have to change together.
      if (retries >= 2 || !isTransientUploadError(errorText(e))) throw;
      wait = waits[retries];
    }
    auto pause = kit::delay(*wait);
    co_await pause;
  }
}

kit::Task<QString> StorageService::putWithRetries(cloud::StorageReference ref, QByteArray bytes, QString contentType,
                                                  UploadProgress onProgress) {
  // The lambda keeps its own copies and putOnce takes its arguments by value, so each attempt
  // starts with the complete bytes. All attempts write to the same path, and a retry reports its
  // progress from the start again.
  return withUploadRetries([=] { return putOnce(ref, bytes, contentType, immutableCache, onProgress); });
}

kit::Task<ChatImageUpload> StorageService::uploadPreparedChatImage(QString chatId, QString uid,
                                                                   PreparedChatImage prepared,
                                                                   UploadProgress onProgress) {
  ChatImageUpload out;
  out.path = chatMediaPrefix(chatId, uid) + u"%1.jpg"_s.arg(kit::Clock::nowMs());
  out.contentType = u"image/jpeg"_s;
  out.size = prepared.bytes.size();
  out.width = prepared.width;
  out.height = prepared.height;
  // Only the main picture is uploaded; the preview bytes stay with the caller, who holds them from
  // prepareChatImage.
  auto putting = putOnce(refOf(out.path), prepared.bytes, out.contentType, immutableCache, onProgress);
  out.url = co_await putting;
  co_return out;
}

kit::Task<ChatImageUpload> StorageService::uploadChatVideoBytes(QString chatId, QString uid, QByteArray bytes,
                                                                QString contentType, QString extension,
                                                                UploadProgress onProgress) {
  // Chat videos go as recorded or picked: no re-encoding, so no thumbnail, size or duration either.
  if (bytes.size() > maxChatVideoBytes) throw kit::UserError(u"This video is too large to send. Try a shorter clip."_s);
  ChatImageUpload out;
  out.path = chatMediaPrefix(chatId, uid) + u"%1.%2"_s.arg(kit::Clock::nowMs()).arg(cleanExtension(extension, u"mp4"_s));
  out.contentType = contentType;
  out.size = bytes.size();
  // The first half of the bar belongs to preparing the video.
  UploadProgress halves;
  // Maps upload progress onto the second half: 0 becomes 0.5, 0.5 becomes 0.75 and 1 stays 1.
  // Without a callback this stays empty, so finishUpload does not subscribe at all.
  if (onProgress) halves = UploadProgress([onProgress](double f) { onProgress(0.5 + 0.5 * f); });
  auto putting = putWithRetries(refOf(out.path), std::move(bytes), contentType, halves);
  out.url = co_await putting;
  co_return out;
}

kit::Task<ChatImageUpload> StorageService::uploadChatAudioBytes(QString chatId, QString uid, QByteArray bytes,
                                                                QString contentType, QString extension) {
  ChatImageUpload out;
  out.path = chatMediaPrefix(chatId, uid) + u"%1.%2"_s.arg(kit::Clock::nowMs()).arg(cleanExtension(extension, u"m4a"_s));
  out.contentType = contentType;
  out.size = bytes.size();
  // One attempt without progress, unlike chat videos, which are retried.
  auto putting = putOnce(refOf(out.path), std::move(bytes), contentType, {}, {});
  out.url = co_await putting;
  co_return out;
}

kit::Task<ChatImageUpload> StorageService::uploadChatDocumentBytes(QString chatId, QString uid, QByteArray bytes,
                                                                   QString contentType, QString extension,
                                                                   QString fileName) {
  ChatImageUpload out;
  // The time in front keeps two documents of the same name apart, as in
  // "1700000000000_Report.pdf", while the name stays readable.
  out.path = chatMediaPrefix(chatId, uid) + u"%1_%2"_s.arg(kit::Clock::nowMs()).arg(documentStorageName(fileName, extension));
  out.contentType = contentType;
  out.size = bytes.size();
  auto putting = putOnce(refOf(out.path), std::move(bytes), contentType, {}, {});
  out.url = co_await putting;
  co_return out;
}

// Decides from the error's wording whether another attempt may help. Refusals are tested first and
// win: "Network error: permission denied" gives false although it contains "network". Text
// matching neither list is not retried.
bool StorageService::isTransientUploadError(const QString &errorText) {
  const QString text = errorText.toLower();
  for (const char *word : {"unauthorized", "permission", "quota", "canceled", "cancelled"})
    if (text.contains(QLatin1String(word))) return false;
  for (const char *word : {"tls", "secure connection", "network", "connection", "timed out", "timeout", "socket",
                           "retry-limit-exceeded", "firebase_storage/unknown"})
    if (text.contains(QLatin1String(word))) return true;
  return false;
}

QString StorageService::cleanExtension(const QString &extension, const QString &fallback) {
  static const QRegularExpression unsafe(u"[^A-Za-z0-9]"_s);
  QString out = extension;
  // Removes the dot and any separators but keeps the case: ".MP4" becomes "MP4" and "tar.gz"
  // becomes "targz". The fallback is returned as given, so it must already be a plain extension.
  out.remove(unsafe);
  return out.isEmpty() ? fallback : out;
}

// Turns a document's name into one path segment; a slash becomes an underscore and cannot open
// another folder.
QString StorageService::documentStorageName(const QString &fileName, const QString &extension) {
  static const QRegularExpression unsafe(u"[^A-Za-z0-9._ \\-]"_s);
  static const QRegularExpression blanks(u"\\s+"_s);
  static const QRegularExpression underscores(u"_+"_s);
  const QString ext = cleanExtension(extension, u"bin"_s);
  QString name = fileName;
  name.replace(unsafe, u"_"_s);
  name.replace(blanks, u"_"_s);
  // Runs last because both earlier steps add underscores: "Q1 plan (final).pdf" becomes "Q1 plan
  // _final_.pdf", then "Q1_plan__final_.pdf", and here "Q1_plan_final_.pdf".
  name.replace(underscores, u"_"_s);
  if (name.isEmpty()) return u"document."_s + ext;
  // The comparison ignores case, so "Scan.PDF" with "pdf" stays as it is, while "Scan" becomes
  // "Scan.pdf".
  if (!name.toLower().endsWith(u"."_s + ext.toLower())) name += u"."_s + ext;
  return name;
}
