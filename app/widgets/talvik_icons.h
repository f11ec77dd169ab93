#pragma once
// The app's line icons, drawn from SVG paths in an outlined and a filled form, in any colour.

#include <QColor>
#include <QIcon>
#include <QString>

class TalvikIcons {
 public:
  TalvikIcons() = delete;
  // Names: "home", "play", "briefcase", "chat", "person", "car", "more", "cloudOff", "info", "check", "bell",
  // "close", "bell". An unknown name gives a null icon.
  static QIcon icon(const QString &name, const QColor &colour, bool filled = false, int size = 24);
};
