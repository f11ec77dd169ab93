#pragma once
// The single background uploader of Flow videos: what the upload banner shows while a video posts.

#include <QString>

#include <optional>

#include "kit/notifier.h"

class ExploreUploadManager : public kit::ChangeNotifier {
  Q_OBJECT
 public:
  static ExploreUploadManager &instance();

  bool busy() const { return isBusy; }
  const QString &status() const { return statusText; }
  std::optional<double> progress() const { return fraction; }  // 0..1 when known
  std::optional<QString> error() const { return errorText; }
  bool visible() const { return isBusy || !statusText.isEmpty() || errorText.has_value(); }

  // Clears the status and the error unless an upload runs.
  void dismiss();

  // What the uploader reports as it works.
  void setBusy(bool on, const QString &status = {}, std::optional<double> progress = std::nullopt);
  void setProgress(std::optional<double> progress, const QString &status);
  void finish(const QString &status);
  void fail(const QString &error);

 private:
  ExploreUploadManager() = default;
  bool isBusy = false;
  QString statusText;
  std::optional<double> fraction;
  std::optional<QString> errorText;
};
