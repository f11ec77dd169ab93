#pragma once
// Where the files the app ships are: data/assets beside the program (or beside the test's folder).

#include <QString>

class AppAssets {
 public:
  AppAssets() = delete;
  // The absolute path of "brand/talvik-bubble.png" and the like (an "assets/" prefix is accepted);
  // the first candidate when the file is nowhere.
  static QString path(const QString &relative);
};
