#include "app/business/partner_apply_route.h"

#include <QStringList>

#include <optional>

#include "app/shell/launch_address.h"

namespace {
std::optional<bool> partnerAnswer;
}  // namespace

bool PartnerApplyRoute::isPartnerPath(const QString &path) {
  static const QStringList paths{QStringLiteral("/partners"), QStringLiteral("/partner"), QStringLiteral("/partners/"),
                                 QStringLiteral("/partner/"), QStringLiteral("/partner-apply")};
  return paths.contains(path.toLower());
}

bool PartnerApplyRoute::matches() {
  // The working folder is no page address: only a launch link can ask for the partner page.
  if (!partnerAnswer) partnerAnswer = LaunchAddress::isLink() && isPartnerPath(LaunchAddress::current().path());
  return *partnerAnswer;
}

void PartnerApplyRoute::reset() { partnerAnswer.reset(); }
