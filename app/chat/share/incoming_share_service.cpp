/*
 * Gathers the files that other programs hand over into one pending share, and sorts a file by its
 * name into picture, video, audio or document. Drops on a window and command-line arguments both
 * end in offerFiles, which adds to the pending share and then emits arrived. A listener answers by
 * calling consumePending, which moves the share out and leaves nothing pending.
 */
#include "app/chat/share/incoming_share_service.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <utility>

using namespace Qt::StringLiterals;

// Goes by the name alone and does not open the file: "C:\docs\Notes.TAR.GZ" gives the name
// "Notes.TAR.GZ", the extension "gz" and so a document.
SharedFileKind SharedFileKind::of(const QString &path) {
  SharedFileKind k;
  const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  k.fileName = slash >= 0 ? path.mid(slash + 1) : path;
  const qsizetype dot = k.fileName.lastIndexOf(u'.');
  k.extension = dot >= 0 ? k.fileName.mid(dot + 1).toLower() : QString();
  static const QStringList images{u"jpg"_s, u"jpeg"_s, u"png"_s, u"gif"_s, u"webp"_s, u"heic"_s, u"bmp"_s};
  static const QStringList videos{u"mp4"_s, u"mov"_s, u"m4v"_s, u"3gp"_s, u"mkv"_s, u"webm"_s};
  static const QStringList audios{u"mp3"_s, u"m4a"_s, u"aac"_s, u"wav"_s, u"ogg"_s, u"opus"_s, u"flac"_s};
  if (images.contains(k.extension)) {
    k.kind = image;
  } else if (videos.contains(k.extension)) {
    k.kind = video;
    k.contentType = u"video/"_s + k.extension;
  } else if (audios.contains(k.extension)) {
    k.kind = audio;
    k.contentType = k.extension == u"mp3"_s ? u"audio/mpeg"_s : u"audio/"_s + k.extension;
  } else {
    k.kind = document;
    k.contentType = u"application/octet-stream"_s;
  }
  return k;
}

IncomingShareService &IncomingShareService::instance() {
  static IncomingShareService *service = new IncomingShareService;
  return *service;
}

kit::Task<std::optional<IncomingShare>> IncomingShareService::consumePending() {
  IncomingShareService &self = instance();
  std::optional<IncomingShare> share = std::move(self.pending);
  // Moving from an optional leaves it engaged, so without the reset hasPending() would stay true
  // and the next offer would add to the old count.
  self.pending.reset();
  co_return share;
}

void IncomingShareService::offerFiles(const QStringList &paths) {
  if (paths.isEmpty()) return;
  IncomingShare &share = pending ? *pending : pending.emplace();
  for (const QString &path : paths) {
    // Counted before the check, so droppedCount() can tell what was refused: two files and a
    // folder give offered 3, two paths and 1 dropped.
    ++share.offered;
    const QFileInfo info(path);
    // Only what can be read as a plain file is taken; a folder, a device or a missing path is not.
    if (info.isFile() && info.isReadable()) share.paths << info.absoluteFilePath();
  }
  emit arrived();
}

void IncomingShareService::offerArguments(const QStringList &arguments) {
  // The toolkit's options whose value follows as the next argument.
  static const QStringList takesValue{u"-platform"_s, u"-platformpluginpath"_s, u"-platformtheme"_s, u"-plugin"_s,
                                      u"-style"_s, u"-stylesheet"_s, u"-session"_s, u"-display"_s, u"-geometry"_s,
                                      u"-qwindowgeometry"_s, u"-qwindowicon"_s, u"-qwindowtitle"_s, u"-name"_s,
                                      u"-title"_s, u"-qmljsdebugger"_s};
  QStringList files;
  bool skipValue = false;
  for (const QString &a : arguments) {
    // Reads and clears the flag in one step, so a single argument is skipped after such an option;
    // "-style=x" is not in the list and takes nothing with it.
    if (std::exchange(skipValue, false)) continue;
    if (a.startsWith(u'-')) {
      skipValue = takesValue.contains(a) || takesValue.contains(a.mid(1));  // "-style" or "--style"
      continue;
    }
    if (a.isEmpty()) continue;
    // A "file:" address becomes a path, "C:/a.png" parses with the one-letter scheme "c" and is
    // kept as it stands, and an "https" address is left out.
    const QUrl url(a);
    if (url.isLocalFile()) files << url.toLocalFile();
    else if (url.scheme().size() <= 1) files << a;  // a plain path (a drive letter is not a scheme)
  }
  offerFiles(files);
}

void IncomingShareService::acceptDropsOn(QWidget *window) {
  if (!window) return;
  window->setAcceptDrops(true);
  window->installEventFilter(this);
}

bool IncomingShareService::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
    // Drag enter and drag move events both derive from QDropEvent, so one cast serves them.
    auto *drag = static_cast<QDropEvent *>(event);
    if (drag->mimeData() && drag->mimeData()->hasUrls()) {
      drag->acceptProposedAction();
      return true;
    }
  } else if (event->type() == QEvent::Drop) {
    auto *drop = static_cast<QDropEvent *>(event);
    QStringList files;
    if (drop->mimeData())
      for (const QUrl &url : drop->mimeData()->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    if (!files.isEmpty()) {
      drop->acceptProposedAction();
      offerFiles(files);
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}
