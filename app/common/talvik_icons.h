#pragma once
// The shell's named icons in an outlined and a filled form, drawn from the icon font in any colour.

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>

class TalvikIcons {
 public:
  TalvikIcons() = delete;
  // Names: "home", "play", "briefcase", "chat", "person", "car", "more", "cloudOff", "info", "check", "bell",
  // "close"; any other name is taken as the icon font's own ("star_border"). A name the font lacks gives a
  // null icon.
  static QIcon icon(const QString &name, const QColor &colour, bool filled = false, int size = 24);
  // The icon font's name for that form of the icon: the shell's name translated, any other name as it is.
  static QString materialName(const QString &name, bool filled);
  // The shell's own names, those materialName translates.
  static QStringList names();
};
