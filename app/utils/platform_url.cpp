#include "app/utils/platform_url.h"

#include <QUrl>

#include "app/services/app_cloud.h"

bool openPlatformUrl(const QString &address) {
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  // Local files and program handlers never open from here: only what a web link may name.
  const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                   scheme == QLatin1String("mailto") || scheme == QLatin1String("tel");
  if (!url.isValid() || !web) return false;
  const auto &launcher = AppCloud::platform().urlLauncher;
  return launcher && launcher->openUrl(url);
}
