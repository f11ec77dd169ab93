// The desktop's share sheet: shared files are saved into the downloads folder ("Talvik" inside it)
// under names that never replace a file there, and put on the clipboard to paste elsewhere; a text
// alone is copied.
#include "host/plugins/plugins.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QStandardPaths>
#include <QUrl>

#include <stdexcept>

namespace host::plugins {
namespace {

QString downloadsFolder() {
  QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (downloads.isEmpty()) downloads = QDir::homePath() + QStringLiteral("/Downloads");
  return downloads + QStringLiteral("/Talvik");
}

// Exclusive creation: an existing file (or link) of that name is never opened, the next number is tried.
QString saveCopy(const QString &source, const QString &folder) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("Could not read the file to share.");
  const QFileInfo info(source);
  const QString base = info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName();
  const QString ext = info.suffix().isEmpty() || info.completeBaseName().isEmpty() ? QString() : u'.' + info.suffix();
  for (int n = 0; n < 1000; ++n) {
    const QString name = n == 0 ? base + ext : QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(ext);
    QFile out(folder + u'/' + name);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      if (out.exists() || QFileInfo(out.fileName()).isSymLink()) continue;
      throw std::runtime_error("Could not save the file to share.");
    }
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    while (!in.atEnd()) {
      const QByteArray chunk = in.read(1 << 20);
      if (out.write(chunk) != chunk.size()) {
        out.remove();
        throw std::runtime_error("Could not save the file to share.");
      }
    }
    return out.fileName();
  }
  throw std::runtime_error("Could not save the file to share.");
}

class DesktopShare : public kit::ShareFacility {
 public:
  void share(const kit::ShareRequest &request) override {
    QClipboard *board = qGuiApp ? QGuiApplication::clipboard() : nullptr;
    if (request.files.isEmpty()) {
      if (board) board->setText(request.text);
      return;
    }
    const QString folder = downloadsFolder();
    if (!QDir().mkpath(folder)) throw std::runtime_error("Could not open the downloads folder.");
    QList<QUrl> saved;
    for (const QString &path : request.files) saved << QUrl::fromLocalFile(saveCopy(path, folder));
    if (board) {
      auto *data = new QMimeData;
      data->setUrls(saved);
      board->setMimeData(data);
    }
  }
};

}  // namespace

void RegisterShare(engine::PluginRegistrar &registrar) {
  registrar.facilities().platform().share = std::make_shared<DesktopShare>();
}

}  // namespace host::plugins
