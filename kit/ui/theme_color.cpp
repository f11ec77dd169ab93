#include "kit/ui/theme_color.h"

#include <QWidget>

namespace kit {

void setThemedPalette(QWidget *widget, QPalette::ColorRole role, ThemeColor colour) {
  if (!widget) return;
  // One follower per widget and role, owned by the widget, as for the themed style sheet.
  const QString name = QStringLiteral("talvikThemedPalette%1").arg(int(role));
  delete widget->findChild<QObject *>(name, Qt::FindDirectChildrenOnly);
  auto *follower = new QObject(widget);
  follower->setObjectName(name);
  const auto apply = [widget, role, colour = std::move(colour)] {
    QPalette palette = widget->palette();
    palette.setColor(role, colour.of(ThemeHost::instance()->theme()));
    widget->setPalette(palette);
  };
  apply();
  QObject::connect(ThemeHost::instance(), &ThemeHost::themeChanged, follower, apply);
}

}  // namespace kit
