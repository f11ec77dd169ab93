/*
 * Holds the home's selected tab and the kind of its last tab as app-wide notifiers, and translates
 * between tab numbers and paths. The fifth tab answers to "/ride" or "/you", depending on
 * lastIsRide().
 */
#include "app/shell/home/home_tabs.h"

#include <QStringList>

#include <algorithm>

namespace {
// The position in this list is the tab number.
const QStringList &tabPaths() {
  static const QStringList paths{QStringLiteral("/"), QStringLiteral("/flow"), QStringLiteral("/business"),
                                 QStringLiteral("/chats"), QStringLiteral("/you")};
  return paths;
}
}  // namespace

kit::ValueNotifier<int> &HomeTabs::index() {
  static kit::ValueNotifier<int> value(0);
  return value;
}

kit::ValueNotifier<bool> &HomeTabs::lastIsRide() {
  static kit::ValueNotifier<bool> value(false);
  return value;
}

void HomeTabs::select(int tab) {
  // A number out of range is ignored here, whereas pathOf() clamps it: -3 gives "/".
  if (tab < 0 || tab >= count) return;
  index().setValue(tab);
}

QString HomeTabs::pathOf(int tab) {
  const int clamped = std::clamp(tab, 0, count - 1);
  if (clamped == 4 && lastIsRide().value()) return QStringLiteral("/ride");
  return tabPaths().at(clamped);
}

// Tolerates spaces and one trailing slash, so "/chats/" gives 3. The path of the variant not in
// use gives no tab, and an empty path means the Feed.
std::optional<int> HomeTabs::indexForPath(const QString &path) {
  QString p = path.trimmed();
  if (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
  if (p == QLatin1String("/ride")) return lastIsRide().value() ? std::optional<int>(4) : std::nullopt;
  if (p == QLatin1String("/you") && lastIsRide().value()) return std::nullopt;
  if (p.isEmpty()) p = QStringLiteral("/");
  const auto at = tabPaths().indexOf(p);
  if (at < 0) return std::nullopt;
  return int(at);
}
