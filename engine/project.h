#pragma once
// What the engine needs to start the application: where its files are and what to hand its entry.

#include <QString>
#include <string>
#include <vector>

namespace engine {

struct Project {
  QString assetsPath;       // the folder of the app's assets
  QString icuDataPath;      // the ICU data file
  QString appModulePath;    // the compiled application module
  QString entrypoint;       // empty: the module's default entry point
  std::vector<std::string> entrypointArguments;  // UTF-8, in order

  // Relative paths are taken from the folder of the running program, not the working directory.
  static QString resolve(const QString &path);
};

// The entry point the engine runs when `Project::entrypoint` is empty.
inline constexpr const char *kDefaultEntrypoint = "talvik_app_main";

}  // namespace engine
