#pragma once
// The shell's named icons in an outlined and a filled form, drawn from the icon font in any colour.

#include <QColor>
#include <QIcon>
#include <QString>

class TalvikIcons {
 public:
  TalvikIcons() = delete;
  // Names: "home", "play", "briefcase", "chat", "person", "car", "more", "cloudOff", "info", "check", "bell",
  // "close". An unknown name gives a null icon.
  static QIcon icon(const QString &name, const QColor &colour, bool filled = false, int size = 24);
  // The icon font's name for that form of the icon; empty when unknown.
  static QString materialName(const QString &name, bool filled);
};
