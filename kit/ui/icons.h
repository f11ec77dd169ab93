#pragma once
// Icons from the Material Icons font, by the names the font gives them ("cloud_off", "chat_bubble"), as a
// character to draw in that font, a picture in any colour, or a QIcon. The app registers the font file
// with its other fonts; a name the font lacks gives nothing, never a missing-glyph box.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <functional>

#include "kit/ui/theme_color.h"

class QAbstractButton;
class QAction;
class QLabel;

namespace kit {

// An icon handed to a widget: an icon of the font in a colour that follows the theme, an icon made from
// the theme, or a fixed picture. Null by default.
class ThemedIcon {
 public:
  ThemedIcon() = default;
  ThemedIcon(QIcon fixed);
  ThemedIcon(const QString &name, ThemeColor colour, int size = 24);
  template <class F>
    requires std::is_invocable_r_v<QIcon, F, const ThemeData &>
  ThemedIcon(F make) : make(std::move(make)) {}
  QIcon of(const ThemeData &theme) const { return make ? make(theme) : QIcon(); }
  QIcon current() const { return of(ThemeHost::instance()->theme()); }

 private:
  std::function<QIcon(const ThemeData &)> make;
};

class Icons {
 public:
  Icons() = delete;
  static QString family();  // "Material Icons"
  static QFont font(int pixelSize);
  // The icon's character in font(); empty when the font is not there or has no icon of that name.
  static QString glyph(const QString &name);
  static bool has(const QString &name) { return !glyph(name).isEmpty(); }
  // The icon drawn size x size logical pixels (device pixel ratio `ratio`); a null picture when unknown.
  static QPixmap pixmap(const QString &name, const QColor &colour, int size, qreal ratio = 2);
  static QIcon icon(const QString &name, const QColor &colour, int size = 24);
  // Makes the label show the icon as its picture, centred, remembered under the "kitIcon" property.
  static void show(QLabel *label, const QString &name, const QColor &colour, int size);

  // The same in a colour that follows the theme: drawn now and again on every theme switch. One themed
  // icon per label, button or action; a later call replaces the earlier one.
  static void showThemed(QLabel *label, const QString &name, ThemeColor colour, int size);
  static void showThemed(QAbstractButton *button, ThemedIcon icon);
  static void showThemed(QAction *action, ThemedIcon icon);
};

}  // namespace kit
