#include "app/common/platform_url.h"

#include <QUrl>

#include "app/common/app_cloud.h"
#include "cloud/api_client.h"
#include "cloud/storage/storage_location.h"

bool openPlatformUrl(const QString &address) {
  QUrl url(address.trimmed(), QUrl::StrictMode);
  // A stored download URL opens at the app's own cloud, which serves it.
  if (const cloud::ApiClient *api = AppCloud::api(); api && cloud::isStorageLocation(url))
    url = cloud::resolveStorageUrl(url, cloud::originOf(api->baseUrl()));
  const QString scheme = url.scheme().toLower();
  // Local files and program handlers never open from here: only what a web link may name.
  const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                   scheme == QLatin1String("mailto") || scheme == QLatin1String("tel");
  if (!url.isValid() || !web) return false;
  const auto &launcher = AppCloud::platform().urlLauncher;
  return launcher && launcher->openUrl(url);
}
