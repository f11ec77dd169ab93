#include "app/common/media/playable_media.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "app/common/app_cloud.h"
#include "cloud/api_client.h"
#include "cloud/storage/storage_location.h"
#include "kit/completer.h"

using namespace Qt::StringLiterals;

namespace {

// Fetches under way, by copy path: a feed card, the pager's prefetch and a hand-over may ask at once.
QHash<QString, std::shared_ptr<kit::Completer<>>> &copiesUnderWay() {
  static QHash<QString, std::shared_ptr<kit::Completer<>>> underWay;
  return underWay;
}

const QRegularExpression &finishedCopyName() {
  // A copy's own name; a half-written copy's temporary name has a further suffix.
  static const QRegularExpression name(u"^[0-9a-f]{64}\\.[a-z0-9]{1,5}$"_s);
  return name;
}

QUrl storedAddress(const QString &address) {
  const QUrl url(address.trimmed());
  return url.isValid() && cloud::isCloudDownload(url) ? url : QUrl();
}

// Oldest first out until the copies fit; `keep` (just fetched) stays whatever its size.
void trimCopies(const QString &keep) {
  QDir dir(PlayableMedia::folder());
  QFileInfoList copies;
  qint64 total = 0;
  for (const QFileInfo &f : dir.entryInfoList(QDir::Files)) {
    if (!finishedCopyName().match(f.fileName()).hasMatch()) continue;
    copies << f;
    total += f.size();
  }
  if (total <= PlayableMedia::cacheLimitBytes) return;
  std::sort(copies.begin(), copies.end(),
            [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() < b.lastModified(); });
  for (const QFileInfo &f : copies) {
    if (total <= PlayableMedia::cacheLimitBytes) break;
    if (f.absoluteFilePath() == QFileInfo(keep).absoluteFilePath()) continue;
    // A player that has the file open keeps reading it after it is unlinked.
    if (QFile::remove(f.absoluteFilePath())) total -= f.size();
  }
}

kit::Task<void> fetchCopy(QString address, QString path, std::shared_ptr<kit::Completer<>> done) {
  try {
    cloud::ApiClient *api = AppCloud::api();
    if (!api) throw std::runtime_error("The video cannot be reached without the cloud.");
    if (!QDir().mkpath(PlayableMedia::folder())) throw std::runtime_error("The media cache folder cannot be made.");
    cloud::ApiDownloadOptions options;
    options.timeout = std::chrono::seconds(30);
    options.timeoutBetweenChunks = true;
    // Written under a temporary name and renamed once whole, so no player ever opens half a file.
    auto downloading = api->download(address, path, {}, options);
    const cloud::ApiReply reply = co_await downloading;
    if (reply.status < 200 || reply.status >= 300)
      throw std::runtime_error(QStringLiteral("The media could not be fetched (HTTP %1).").arg(reply.status).toStdString());
    trimCopies(path);
    copiesUnderWay().remove(path);
    done->complete();
  } catch (...) {
    copiesUnderWay().remove(path);
    done->completeError(std::current_exception());
  }
}

}  // namespace

QString PlayableMedia::folder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u"/Talvik/media"_s;
}

QString PlayableMedia::copyPath(const QString &address) {
  const QUrl stored = storedAddress(address);
  if (stored.isEmpty()) return {};
  // Named after the file and its token, not the server: a location and its loopback form share one copy.
  const QUrl onServer = cloud::resolveStorageUrl(stored, QUrl(u"http://127.0.0.1"_s));
  const QString key = onServer.path(QUrl::FullyEncoded) + u'?' + onServer.query(QUrl::FullyEncoded);
  const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
  QString suffix = QFileInfo(onServer.path(QUrl::FullyDecoded)).suffix().toLower();
  static const QRegularExpression plainSuffix(u"^[a-z0-9]{1,5}$"_s);
  if (!plainSuffix.match(suffix).hasMatch()) suffix = u"bin"_s;
  return folder() + u'/' + QString::fromLatin1(hash) + u'.' + suffix;
}

kit::Task<QUrl> PlayableMedia::url(QString address) {
  const QString path = copyPath(address);
  if (path.isEmpty()) co_return QUrl(address.trimmed());
  if (QFileInfo::exists(path)) {
    // Used now: the last to go when the cache is trimmed.
    QFile copy(path);
    if (copy.open(QIODevice::ReadWrite)) copy.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
    co_return QUrl::fromLocalFile(path);
  }
  std::shared_ptr<kit::Completer<>> done = copiesUnderWay().value(path);
  if (!done) {
    done = std::make_shared<kit::Completer<>>();
    copiesUnderWay().insert(path, done);
    kit::detach(fetchCopy(address.trimmed(), path, done), u"PlayableMedia.fetch"_s);
  }
  auto fetched = done->future();
  co_await fetched;
  co_return QUrl::fromLocalFile(path);
}
