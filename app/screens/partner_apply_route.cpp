#include "app/screens/partner_apply_route.h"

#include <QStringList>

#include <optional>

namespace {
QUrl launch;
std::optional<bool> answer;
}  // namespace

bool PartnerApplyRoute::isPartnerPath(const QString &path) {
  static const QStringList paths{QStringLiteral("/partners"), QStringLiteral("/partner"), QStringLiteral("/partners/"),
                                 QStringLiteral("/partner/"), QStringLiteral("/partner-apply")};
  return paths.contains(path.toLower());
}

bool PartnerApplyRoute::matches() {
  if (!answer) answer = launch.isValid() && isPartnerPath(launch.path());
  return *answer;
}

void PartnerApplyRoute::setLaunchUrl(const QUrl &url) {
  launch = url;
  answer.reset();
}
