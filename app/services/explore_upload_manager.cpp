/*
 * Holds the state of one background upload in a process-wide object and notifies listeners after
 * each change; a run goes from setBusy through setProgress to finish or fail, and the text those
 * leave keeps visible() true until dismiss clears it.
 */
#include "app/services/explore_upload_manager.h"

ExploreUploadManager &ExploreUploadManager::instance() {
  static ExploreUploadManager manager;
  return manager;
}

void ExploreUploadManager::dismiss() {
  if (isBusy) return;
  statusText.clear();
  errorText.reset();
  fraction.reset();
  notifyListeners();
}

void ExploreUploadManager::setBusy(bool on, const QString &status, std::optional<double> progress) {
  isBusy = on;
  statusText = status;
  fraction = progress;
  // A new run drops the error of the last one.
  if (on) errorText.reset();
  notifyListeners();
}

void ExploreUploadManager::setProgress(std::optional<double> progress, const QString &status) {
  fraction = progress;
  statusText = status;
  notifyListeners();
}

void ExploreUploadManager::finish(const QString &status) {
  isBusy = false;
  statusText = status;
  fraction.reset();
  errorText.reset();
  notifyListeners();
}

void ExploreUploadManager::fail(const QString &error) {
  isBusy = false;
  statusText.clear();
  fraction.reset();
  errorText = error;
  notifyListeners();
}
