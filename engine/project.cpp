/*
 * Anchors relative paths to a base folder.
 */
#include "engine/project.h"

#include <QCoreApplication>
#include <QDir>

namespace engine {

QString Project::resolve(const QString &path) {
  if (path.isEmpty() || QDir::isAbsolutePath(path)) return path;
  // applicationDirPath() needs an application object; before one exists, the working directory
  // serves.
  const QString base = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
  return QDir(base).filePath(path);
}

}  // namespace engine
