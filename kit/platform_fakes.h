#pragma once
// In-memory facilities for tests: they record what the app asked for and answer what the test set.

#include "kit/platform.h"

#include <QFile>
#include <QList>

#include <stdexcept>

namespace kit::fakes {

class FakeClipboard : public ClipboardFacility {
 public:
  QString textValue;
  QImage imageValue;
  QStringList fileList;
  QString text() const override { return textValue; }
  void setText(const QString &t) override { textValue = t; imageValue = {}; fileList.clear(); }
  QImage image() const override { return imageValue; }
  void setImage(const QImage &i) override { imageValue = i; textValue.clear(); fileList.clear(); }
  QStringList files() const override { return fileList; }
  void setFiles(const QStringList &p) override { fileList = p; textValue.clear(); imageValue = {}; }
};

class FakeFileDialogs : public FileDialogFacility {
 public:
  QStringList nextOpen;                 // what the next open dialog "picks"
  std::optional<QString> nextSave;      // what the next save dialog "picks"
  QList<OpenFileOptions> openRequests;
  QList<SaveFileOptions> saveRequests;
  QStringList openFiles(const OpenFileOptions &o) override { openRequests << o; return nextOpen; }
  std::optional<QString> saveFile(const SaveFileOptions &o) override { saveRequests << o; return nextSave; }
};

class FakeUrlLauncher : public UrlLauncherFacility {
 public:
  QList<QUrl> opened;
  QStringList shown;
  bool succeed = true;
  bool openUrl(const QUrl &url) override { opened << url; return succeed; }
  bool showInFolder(const QString &path) override { shown << path; return succeed; }
};

class FakeToasts : public ToastFacility {
 public:
  QString appName;
  QList<Toast> shown;
  bool available = true;
  std::function<void(const QString &, const QString &)> handler;
  void setup(const QString &name) override { appName = name; }
  bool show(const Toast &t) override { if (!available) return false; shown << t; return true; }
  void setActivationHandler(std::function<void(const QString &, const QString &)> h) override { handler = std::move(h); }
  // Simulates a click on a shown toast.
  void activate(const QString &payload, const QString &action = QStringLiteral("default")) {
    if (handler) handler(payload, action);
  }
};

class FakeConnectivity : public ConnectivityFacility {
 public:
  bool online = true;
  QStringList kinds;  // empty: the interface's default for `online`
  std::function<void(bool)> handler;
  bool isOnline() const override { return online; }
  QStringList connectionKinds() const override {
    return kinds.isEmpty() ? ConnectivityFacility::connectionKinds() : kinds;
  }
  void setChangeHandler(std::function<void(bool)> h) override { handler = std::move(h); }
  void setOnline(bool value) {
    if (value == online) return;
    online = value;
    if (handler) handler(value);
  }
  // Reports a change even when the list is the same, as a platform may.
  void setKinds(const QStringList &value) {
    kinds = value;
    online = !value.isEmpty() && value != QStringList{QStringLiteral("none")};
    if (handler) handler(online);
  }
};

class FakePermissions : public PermissionFacility {
 public:
  PermissionStatus answer = PermissionStatus::Granted;
  QList<Permission> requested;
  PermissionStatus status(Permission) const override { return answer; }
  PermissionStatus request(Permission p) override { requested << p; return answer; }
};

class FakeDeviceUnlock : public DeviceUnlockFacility {
 public:
  bool available = true;
  bool accept = true;
  QStringList reasons;
  bool isAvailable() const override { return available; }
  bool authenticate(const QString &reason) override { reasons << reason; return available && accept; }
};

class FakeScreenshotBlocking : public ScreenshotBlockingFacility {
 public:
  bool blocked = false;
  void setBlocked(bool b) override { blocked = b; }
  bool isBlocked() const override { return blocked; }
};

// Records each share with the bytes its files held at that moment (callers may remove them later).
class FakeShare : public ShareFacility {
 public:
  struct Shared {
    ShareRequest request;
    QList<QByteArray> contents;
  };
  QList<Shared> shared;
  QString failWith;  // non-empty: the next shares throw this sentence
  void share(const ShareRequest &r) override {
    if (!failWith.isEmpty()) throw std::runtime_error(failWith.toStdString());
    Shared s{r, {}};
    for (const QString &path : r.files) {
      QFile f(path);
      s.contents << (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    shared << s;
  }
};

}  // namespace kit::fakes
