#pragma once
// Colours handed to a widget that follow a theme switch: a scheme role, a colour made from the theme or
// a fixed one, and a widget's palette role kept in that colour.

#include <QColor>
#include <QPalette>

#include <functional>
#include <type_traits>

#include "kit/ui/theme.h"

class QWidget;

namespace kit {

// A colour given to a widget: a role of the scheme or a colour made from the theme, both of which follow
// a theme switch, or a fixed colour.
class ThemeColor {
 public:
  ThemeColor(QColor ColorScheme::*role) : make([role](const ThemeData &t) { return t.colors.*role; }) {}
  ThemeColor(const QColor &fixed) : make([fixed](const ThemeData &) { return fixed; }) {}
  ThemeColor(Qt::GlobalColor fixed) : ThemeColor(QColor(fixed)) {}
  template <class F>
    requires std::is_invocable_r_v<QColor, F, const ThemeData &>
  ThemeColor(F make) : make(std::move(make)) {}
  QColor of(const ThemeData &theme) const { return make(theme); }

 private:
  std::function<QColor(const ThemeData &)> make;
};

// One role of a widget's own palette, set now and again on every theme switch; a later call for the
// same role replaces the earlier one.
void setThemedPalette(QWidget *widget, QPalette::ColorRole role, ThemeColor colour);

}  // namespace kit
