#include "app/common/errors/platform_checker.h"

// The backend and its reports know this program as the desktop build, whatever system runs it.
QString PlatformChecker::currentPlatformName() { return QStringLiteral("windows"); }
