#pragma once
// The fonts the themes name, shipped in <data>/assets/fonts and registered before the first frame.

#include <QString>
#include <QStringList>

class TalvikFonts {
 public:
  // <folder of app.so>/assets/fonts, where the build puts the font files.
  static QString folder();

  // Registers every font file of `folder` (default: folder()) with the application's font database and
  // maps the themes' Adlam family onto the font's own name. Needs the application object. Only the first
  // call does the work; it gives the families registered, later calls the same list.
  static QStringList load(const QString &folder = {});
};
