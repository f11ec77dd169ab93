/*
 * Looks up icons by the shell's own names: one table gives each name an outlined and a filled font
 * name, and kit::Icons draws the result. Both icon() and names() rest on that table, which is
 * built on first use and never changed afterwards.
 */
#include "app/common/talvik_icons.h"

#include <QHash>

#include "kit/ui/icons.h"

namespace {

struct Forms {
  const char *outlined;
  const char *filled;
};

const QHash<QString, Forms> &forms() {
  // Built on the first call, so no other file's start-up code can meet it unfilled.
  static const QHash<QString, Forms> f{
      {QStringLiteral("home"), {"house", "home"}},
      {QStringLiteral("play"), {"play_circle_outline", "play_circle_filled"}},
      {QStringLiteral("briefcase"), {"work_outline", "work"}},
      {QStringLiteral("chat"), {"chat_bubble_outline", "chat_bubble"}},
      {QStringLiteral("person"), {"person_outline", "person"}},
      {QStringLiteral("car"), {"directions_car", "directions_car_filled"}},
      {QStringLiteral("more"), {"more_vert", "more_vert"}},
      {QStringLiteral("cloudOff"), {"cloud_off", "cloud_off"}},
      {QStringLiteral("info"), {"info_outline", "info"}},
      {QStringLiteral("check"), {"check", "check"}},
      {QStringLiteral("bell"), {"notifications_none", "notifications"}},
      {QStringLiteral("close"), {"close", "close"}},
  };
  return f;
}

}  // namespace

QString TalvikIcons::materialName(const QString &name, bool filled) {
  const auto it = forms().constFind(name);
  // A name not in the table is returned unchanged and `filled` has no effect on it; "bell"
  // unfilled gives "notifications_none".
  if (it == forms().constEnd()) return name;
  return QString::fromLatin1(filled ? it->filled : it->outlined);
}

QStringList TalvikIcons::names() { return forms().keys(); }

QIcon TalvikIcons::icon(const QString &name, const QColor &colour, bool filled, int size) {
  const QString material = materialName(name, filled);
  // An empty name gives a null icon without asking the font.
  return material.isEmpty() ? QIcon() : kit::Icons::icon(material, colour, size);
}
