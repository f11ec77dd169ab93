/*
 * Finds the font folder beside the loaded binary and registers its fonts with Qt once per process,
 * keeping the family list for later calls.
 */
#include "app/theme/talvik_fonts.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>

#include <dlfcn.h>

#include "app/theme/talvik_theme.h"

QString TalvikFonts::folder() {
  Dl_info info{};
  // Looks up the module that holds this function, so the path follows the library even when the
  // executable lives elsewhere.
  if (dladdr(reinterpret_cast<void *>(&TalvikFonts::folder), &info) == 0 || !info.dli_fname) return {};
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + QStringLiteral("/assets/fonts");
}

QStringList TalvikFonts::load(const QString &fontFolder) {
  static bool loaded = false;
  static QStringList families;
  if (loaded) return families;
  // Set before the work, so a run that finds no fonts is not repeated and a later call's folder is
  // ignored.
  loaded = true;
  const QDir dir(fontFolder.isEmpty() ? folder() : fontFolder);
  const QStringList files = dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name);
  for (const QString &name : files) {
    const int id = QFontDatabase::addApplicationFont(dir.filePath(name));
    if (id < 0) continue;
    for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
      // Several files, such as regular and bold, can share a family.
      if (!families.contains(family)) families << family;
    }
  }
  // The themes name the Adlam family as one word; the font calls itself "Noto Sans Adlam".
  QFont::insertSubstitution(TalvikTheme::adlamFamily, QStringLiteral("Noto Sans Adlam"));
  return families;
}
