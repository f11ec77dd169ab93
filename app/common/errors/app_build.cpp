/*
 * Reads the build number from a JSON file on a pool thread and keeps it in one process-wide
 * string. load() settles the path, waits for the reader and stores the result; buttons of the
 * program that need the number then read it without waiting.
 */
#include "app/common/errors/app_build.h"

#include "kit/json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <dlfcn.h>

namespace {

// A function-local static is built on first use, so it does not depend on the start-up order of
// other globals.
QString &overridePath() {
  static QString path;
  return path;
}

// The build-number field, kept as the text it is; numbers are written back as their digits.
QString readBuildNumber(const QString &path) {
  // A text field " 42 " gives "42" and the number 42 gives "42"; an unopenable file or a field of
  // another type gives an empty string.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  const kit::Value info = kit::json::decode(file.readAll());
  const kit::Value &field = info.toMap().value(QStringLiteral("build_number"));
  if (field.isString()) return field.toString().trimmed();
  if (field.isInt()) return QString::number(field.toInt());
  return QString();
}

}  // namespace

QString &AppBuild::stored() {
  static QString value;
  return value;
}

void AppBuild::setBuildNumber(const QString &build) { stored() = build; }

QString AppBuild::buildNumber() { return stored(); }

QString AppBuild::packageInfoPath() {
  if (!overridePath().isEmpty()) return overridePath();
  // The build writes it beside the application module (data/app.so), wherever the program runs from.
  Dl_info module{};
  // Looks up the module that contains this very function, which need not lie beside the
  // executable; the executable's data/ folder is the fallback.
  if (dladdr(reinterpret_cast<void *>(&readBuildNumber), &module) && module.dli_fname)
    return QFileInfo(QString::fromLocal8Bit(module.dli_fname)).absoluteDir().filePath(QStringLiteral("version.json"));
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/version.json"));
}

void AppBuild::setPackageInfoPath(const QString &path) { overridePath() = path; }

kit::Task<void> AppBuild::load() {
  // Resolved before the worker starts, so the worker uses its own copy and does not touch the
  // shared override.
  const QString path = packageInfoPath();
  QString number;
  try {
    QFuture<QString> reading = QtConcurrent::run([path] {
      try {
        return readBuildNumber(path);
      } catch (...) {
        return QString();
      }
    });
    // Suspends the coroutine instead of blocking its thread; result() below then returns at once.
    co_await qCoro(reading).waitForFinished();
    number = reading.result();
  } catch (...) {
    number.clear();
  }
  // Runs after a failure too, replacing an earlier number with an empty one.
  stored() = number;
}
