#pragma once
// The desktop facilities the app uses, one small interface each. The host's plug-ins provide the real
// ones; tests fill kit::Platform with the fakes of kit/platform_fakes.h. A facility left empty is one
// the desktop does not offer: callers check the pointer.

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace kit {

class SecureStore;  // kit/secure_store.h
class AudioRecordingFacility;  // kit/media.h
class AudioPlaybackFacility;
class VideoPlaybackFacility;
class GeolocationFacility;  // kit/geolocation.h
class MediaRoomFacility;  // kit/media_room.h

class ClipboardFacility {
 public:
  virtual ~ClipboardFacility() = default;
  virtual QString text() const = 0;
  virtual void setText(const QString &text) = 0;
  virtual QImage image() const = 0;  // null when the clipboard holds no image
  virtual void setImage(const QImage &image) = 0;
  virtual QStringList files() const = 0;  // local paths
  virtual void setFiles(const QStringList &paths) = 0;
};

struct FileFilter {
  QString label;            // "Documents"
  QStringList extensions;   // without dots: {"pdf", "docx"}; empty means any file
};

struct OpenFileOptions {
  QString title;
  QString initialDirectory;
  QList<FileFilter> filters;
  bool multiple = false;
};

struct SaveFileOptions {
  QString title;
  QString initialDirectory;
  QString suggestedName;
  QList<FileFilter> filters;
};

class FileDialogFacility {
 public:
  virtual ~FileDialogFacility() = default;
  virtual QStringList openFiles(const OpenFileOptions &options) = 0;              // empty when cancelled
  virtual std::optional<QString> saveFile(const SaveFileOptions &options) = 0;  // none when cancelled
};

class UrlLauncherFacility {
 public:
  virtual ~UrlLauncherFacility() = default;
  virtual bool openUrl(const QUrl &url) = 0;
  // Opens the file manager on the file's folder with the file selected where the desktop can.
  virtual bool showInFolder(const QString &path) = 0;
};

struct Toast {
  QString title;
  QString body;
  QString payload;  // handed back when the toast is clicked
  QList<std::pair<QString, QString>> actions;  // (action id, button label)
};

class ToastFacility {
 public:
  virtual ~ToastFacility() = default;
  virtual void setup(const QString &appName) = 0;
  // Shows the toast; false when there is nothing to show it with (the toast is then skipped).
  virtual bool show(const Toast &toast) = 0;
  // Called with the toast's payload and the action id ("default" for a click on the toast itself).
  virtual void setActivationHandler(std::function<void(const QString &payload, const QString &action)> h) = 0;
};

class ConnectivityFacility {
 public:
  virtual ~ConnectivityFacility() = default;
  virtual bool isOnline() const = 0;
  // The kinds of the connections up now: "wifi", "ethernet", "mobile", "vpn", "bluetooth", "other", or
  // "none" alone when there is none. A facility that cannot tell the medium counts a desktop's
  // connection as wired.
  virtual QStringList connectionKinds() const {
    return isOnline() ? QStringList{QStringLiteral("ethernet")} : QStringList{QStringLiteral("none")};
  }
  // Called on every change of the connections (online or not, or their kinds).
  virtual void setChangeHandler(std::function<void(bool online)> handler) = 0;
};

enum class Permission { Camera, Microphone, Notifications, Location, Storage, Photos, Contacts };
enum class PermissionStatus { Granted, Denied, PermanentlyDenied };

class PermissionFacility {
 public:
  virtual ~PermissionFacility() = default;
  virtual PermissionStatus status(Permission permission) const = 0;
  virtual PermissionStatus request(Permission permission) = 0;
};

class DeviceUnlockFacility {
 public:
  virtual ~DeviceUnlockFacility() = default;
  virtual bool isAvailable() const = 0;
  // True when the person proved to be the device's owner; false when refused or not available.
  virtual bool authenticate(const QString &reason) = 0;
};

class ScreenshotBlockingFacility {
 public:
  virtual ~ScreenshotBlockingFacility() = default;
  virtual void setBlocked(bool blocked) = 0;
  virtual bool isBlocked() const = 0;
};

// What leaves the app through the share sheet: files, or a text when there are none.
struct ShareRequest {
  QStringList files;  // local paths
  QString text;       // accompanies the files where the sheet can carry it
  QRect anchor;       // where the sheet points from, in global logical pixels; empty for none
  QString subject = {};  // a title for targets that carry one (a mail's subject); empty for none
};

// The system's share sheet. On the desktop files are saved into the downloads folder and a text is
// copied to the clipboard.
class ShareFacility {
 public:
  virtual ~ShareFacility() = default;
  // Throws std::runtime_error with a sentence when the content could not be handed on.
  virtual void share(const ShareRequest &request) = 0;
};

// One entry per facility kind; empty when nothing provides it.
struct Platform {
  std::shared_ptr<ClipboardFacility> clipboard;
  std::shared_ptr<FileDialogFacility> fileDialogs;
  std::shared_ptr<UrlLauncherFacility> urlLauncher;
  std::shared_ptr<ToastFacility> toasts;
  std::shared_ptr<ConnectivityFacility> connectivity;
  std::shared_ptr<PermissionFacility> permissions;
  std::shared_ptr<DeviceUnlockFacility> deviceUnlock;
  std::shared_ptr<ScreenshotBlockingFacility> screenshotBlocking;
  std::shared_ptr<AudioRecordingFacility> audioRecording;
  std::shared_ptr<AudioPlaybackFacility> audioPlayback;
  std::shared_ptr<VideoPlaybackFacility> videoPlayback;
  std::shared_ptr<ShareFacility> share;
  std::shared_ptr<GeolocationFacility> geolocation;
  std::shared_ptr<MediaRoomFacility> mediaRoom;  // call media
  std::shared_ptr<SecureStore> secureStore;  // also where the cloud sign-in is kept
  QString cloudFolder;  // the embedded cloud's data folder, made ready; empty when it cannot be used
  QString cloudUrl;     // cloud server nodes (comma-separated) to use instead of the embedded cloud, or empty
};

// Where the embedded cloud keeps its data unless told otherwise: $TALVIK_CLOUD_DIR, else
// <GenericDataLocation>/Talvik/cloud. The host prepares it; the cloud opens it.
QString defaultCloudFolder();

// The cloud server (or comma-separated nodes) named by $TALVIK_CLOUD_URL; empty when it names none.
QString configuredCloudUrl();
// Takes every "--cloud-url URL" (or "--cloud-url=URL") out of `arguments`: the URLs, comma-separated.
QString takeCloudUrlArgument(QStringList &arguments);

}  // namespace kit
