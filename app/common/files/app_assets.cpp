/*
 * Finds a shipped file by testing two folders in turn, both taken from the program's own location,
 * so the working directory has no say.
 */
#include "app/common/files/app_assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString AppAssets::path(const QString &relative) {
  QString rel = relative;
  // "assets/brand/a.png" becomes "brand/a.png", because both candidates add the assets folder
  // themselves.
  if (rel.startsWith(QLatin1String("assets/"))) rel = rel.mid(7);
  const QDir base(QCoreApplication::applicationDirPath());
  const QString besideProgram = base.filePath(QStringLiteral("data/assets/") + rel);
  if (QFileInfo::exists(besideProgram)) return besideProgram;
  const QString besideParent = base.filePath(QStringLiteral("../data/assets/") + rel);
  if (QFileInfo::exists(besideParent)) return QDir::cleanPath(besideParent);
  return besideProgram;
}
