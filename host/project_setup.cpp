#include "host/project_setup.h"

namespace host {

engine::Project MakeProjectPaths(const QString &base) {
  engine::Project p;
  p.assetsPath = base + QStringLiteral("/assets");
  p.icuDataPath = base + QStringLiteral("/icudtl.dat");
  p.appModulePath = base + QStringLiteral("/app.so");
  return p;
}

void SetEntrypointArguments(engine::Project &project, std::vector<std::string> arguments) {
  project.entrypointArguments = std::move(arguments);
}

}  // namespace host
