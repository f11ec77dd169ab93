/*
 * Keeps a widget's palette role in a theme colour through followTheme; the key contains the role
 * number, so followers for different roles coexist.
 */
#include "kit/ui/theme_color.h"

#include <QWidget>

namespace kit {

void setThemedPalette(QWidget *widget, QPalette::ColorRole role, ThemeColor colour) {
  if (!widget) return;
  followTheme(widget, QStringLiteral("talvikThemedPalette%1").arg(int(role)),
              [widget, role, colour = std::move(colour)](const ThemeData &t) {
                // Starts from the current palette, so other roles keep their colours.
                QPalette palette = widget->palette();
                palette.setColor(role, colour.of(t));
                widget->setPalette(palette);
              });
}

}  // namespace kit
