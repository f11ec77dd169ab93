/*
 * Keeps one process-wide link, empty until it is set, and answers with the working folder as a
 * file address whenever that link is not valid.
 */
#include "app/shell/launch_address.h"

#include <QDir>

namespace {
QUrl &launchLink() {
  static QUrl link;
  return link;
}

bool isLaunchLink(const QUrl &url) {
  if (!url.isValid() || url.isRelative()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("https") || scheme == QLatin1String("http") || scheme == QLatin1String("talvik");
}
}  // namespace

QUrl LaunchAddress::fromArguments(const QStringList &arguments) {
  for (const QString &argument : arguments) {
    const QUrl url(argument.trimmed(), QUrl::StrictMode);
    if (isLaunchLink(url)) return url;
  }
  return {};
}

// Anything but a launch link is stored as an invalid address, which also clears a link set
// earlier.
void LaunchAddress::set(const QUrl &link) { launchLink() = isLaunchLink(link) ? link : QUrl(); }

QUrl LaunchAddress::current() {
  if (isLink()) return launchLink();
  return QUrl::fromLocalFile(QDir::currentPath());
}

bool LaunchAddress::isLink() { return launchLink().isValid(); }
