#pragma once
// The engine project of the program: its files under a folder beside the program.

#include "engine/project.h"

namespace host {

// <base>/assets, <base>/icudtl.dat and <base>/app.so, relative; the entry point is the default one.
engine::Project MakeProjectPaths(const QString &base);
void SetEntrypointArguments(engine::Project &project, std::vector<std::string> arguments);

}  // namespace host
