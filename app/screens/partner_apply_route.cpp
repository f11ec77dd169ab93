/*
 * Keeps the launch address and a remembered answer in two file-level variables. matches() works
 * the answer out on its first call and repeats it until setLaunchUrl() clears it.
 */
#include "app/screens/partner_apply_route.h"

#include <QStringList>

#include <optional>

namespace {
QUrl launch;
std::optional<bool> partnerAnswer;
}  // namespace

// Ignores case but otherwise needs an exact match: "/Partners/" passes, "/partner-apply/" does
// not.
bool PartnerApplyRoute::isPartnerPath(const QString &path) {
  static const QStringList paths{QStringLiteral("/partners"), QStringLiteral("/partner"), QStringLiteral("/partners/"),
                                 QStringLiteral("/partner/"), QStringLiteral("/partner-apply")};
  return paths.contains(path.toLower());
}

bool PartnerApplyRoute::matches() {
  if (!partnerAnswer) partnerAnswer = launch.isValid() && isPartnerPath(launch.path());
  return *partnerAnswer;
}

void PartnerApplyRoute::setLaunchUrl(const QUrl &url) {
  launch = url;
  partnerAnswer.reset();
}
