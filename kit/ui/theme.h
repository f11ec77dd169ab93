#pragma once
// Theme plumbing: the colour scheme, text styles and page transition that the app's theme produces, and
// their translation into the application's palette and a style sheet for Qt's own widgets.

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QApplication;
class QWidget;
class QAbstractButton;

namespace kit {

struct ColorScheme {
  bool dark = false;
  QColor primary{0xFF006D9C};
  QColor onPrimary{Qt::white};
  QColor primaryContainer{0xFFC8E6FF};
  QColor onPrimaryContainer{0xFF001E2F};
  QColor secondary{0xFF00A6D6};
  QColor onSecondary{Qt::white};
  QColor secondaryContainer{0xFFE3F5FC};
  QColor onSecondaryContainer{0xFF004A6E};
  QColor tertiary{0xFF004A6E};
  QColor onTertiary{Qt::white};
  QColor tertiaryContainer{0xFFE3F5FC};
  QColor onTertiaryContainer{0xFF001E2F};
  QColor surface{Qt::white};
  QColor onSurface{0xFF191C1E};
  QColor surfaceVariant{0xFFDDE3EA};
  QColor onSurfaceVariant{0xFF41484D};
  QColor background{0xFFEAF6FB};
  QColor onBackground{0xFF191C1E};
  QColor error{0xFFBA1A1A};
  QColor onError{Qt::white};
  QColor outline{0xFF71787E};
  QColor outlineVariant{0xFFC1C7CE};
  QColor shadow{Qt::black};

  // A full scheme generated from one seed colour: tones of the seed's hue for the primary roles, a
  // shifted hue for the tertiary roles and low-chroma tones for the surfaces. Roles a theme fixes
  // itself are then overwritten by that theme.
  static ColorScheme fromSeed(const QColor &seed, bool dark);
};

struct TextStyle {
  QString family{};         // empty: the theme's default family
  qreal size = 14;        // pixels
  int weight = 400;       // 100..900
  qreal lineHeight = 0;   // multiple of the size; 0: the font's own
  qreal letterSpacing = 0;  // pixels
  QColor color{};           // invalid: on-surface

  QFont font(const QString &defaultFamily = {}, const QStringList &fallbacks = {}) const;
};

struct TextTheme {
  QString fontFamily{};           // the default family of every style without one
  QStringList fallbackFamilies{};  // e.g. a family covering a script the default lacks
  TextStyle displaySmall{{}, 34, 700, 0, 0, {}};
  TextStyle headlineMedium{{}, 28, 700, 0, 0, {}};
  TextStyle headlineSmall{{}, 24, 700, 0, 0, {}};
  TextStyle titleLarge{{}, 20, 700, 0, 0, {}};
  TextStyle titleMedium{{}, 16, 700, 0, 0, {}};
  TextStyle titleSmall{{}, 15, 600, 0, 0, {}};
  TextStyle bodyLarge{{}, 16, 400, 0, 0, {}};
  TextStyle bodyMedium{{}, 14, 400, 0, 0, {}};
  TextStyle bodySmall{{}, 12, 400, 0, 0, {}};
  TextStyle labelLarge{{}, 14, 700, 0, 0, {}};
  TextStyle labelMedium{{}, 12, 600, 0, 0, {}};
};

// Which theme applies: the light one, the dark one, or the one the desktop prefers.
enum class ThemeMode { System, Light, Dark };

enum class PageTransition {
  None,       // the new page appears at once
  FadeUp,     // fades in while sliding up from a small offset
  SlideLeft,  // slides in from the right edge
};

struct ThemeData {
  ColorScheme colors{};
  TextTheme text{};
  qreal cornerRadius = 20;   // cards, text fields, dialogs
  PageTransition pageTransition = PageTransition::FadeUp;
  int transitionMs = 300;
  qreal transitionOffset = 0.035;  // FadeUp: fraction of the page height it slides from
  QEasingCurve transitionCurve{QEasingCurve::OutCubic};         // a page coming in
  QEasingCurve reverseTransitionCurve{QEasingCurve::InCubic};   // the same page going out again
  QColor appBarBackground{0xFF006D9C};
  QColor appBarForeground{Qt::white};
  TextStyle appBarTitle{{}, 20, 700, 0, 0, {}};  // invalid colour: the app bar foreground
  QColor inputFill{Qt::white};
  QColor barrierColor{0, 0, 0, 138};
  QColor snackBarBackground{0xFF0B141A};
  QColor snackBarText{Qt::white};
  QColor snackBarAction{0xFF00A6D6};

  bool isDark() const { return colors.dark; }
  QFont font(const TextStyle &style) const { return style.font(text.fontFamily, text.fallbackFamilies); }
  QColor colorOf(const TextStyle &style) const { return style.color.isValid() ? style.color : colors.onSurface; }
};

// The theme in force, and the signal kit controls repaint on.
class ThemeHost : public QObject {
  Q_OBJECT
 public:
  static ThemeHost *instance();
  const ThemeData &theme() const { return current; }
  void setTheme(const ThemeData &theme);

 signals:
  void themeChanged();

 private:
  ThemeHost() = default;
  ThemeData current;
};

inline const ThemeData &theme() { return ThemeHost::instance()->theme(); }

// The palette and style sheet for Qt's own widgets under this theme.
QPalette paletteFor(const ThemeData &theme);
QString styleSheetFor(const ThemeData &theme);

// Application-wide: palette, default font, style sheet, and the theme host (emits themeChanged). The first
// call also gives the application a style of the theme's, which draws check boxes from the palette.
void applyTheme(QApplication &app, const ThemeData &theme);
// One widget tree only: palette and style sheet; the theme host is left alone.
void applyTheme(QWidget *widget, const ThemeData &theme);

// Runs `apply` with the theme now and again on every theme switch while `owner` lives. One follower per
// owner and key, owned by the owner: a later call with the same key replaces the earlier one.
void followTheme(QObject *owner, const QString &key, std::function<void(const ThemeData &)> apply);
// Drops the owner's follower under that key, for a look that no longer comes from the theme.
void unfollowTheme(QObject *owner, const QString &key);

// A widget's own style sheet made from the theme: set now and made again on every theme switch, so
// colours written into a style sheet reach a widget built before the switch. A later call replaces
// the earlier one.
void setThemedStyleSheet(QWidget *widget, std::function<QString(const ThemeData &)> make);
// The common case of it: a text or background colour of the scheme, then `rest` of the style sheet.
void setThemedColor(QWidget *widget, QColor ColorScheme::*role, const QString &rest = {});
void setThemedBackground(QWidget *widget, QColor ColorScheme::*role, const QString &rest = {});

// Button looks of the style sheet, chosen per button through its "variant" property.
enum class ButtonVariant { Elevated, Filled, Outlined, Text };
void setButtonVariant(QAbstractButton *button, ButtonVariant variant);

}  // namespace kit
