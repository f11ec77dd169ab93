/*
 * Builds the light and dark theme data from seeded colour schemes. light() and dark() let the
 * toolkit generate a scheme from a seed, replace some of its colours, and hand it with three
 * screen colours to the shared build(). build() copies the scheme, adds text styles coloured from
 * it and finishes with the page transition, so the two themes differ in colours but not in type
 * sizes, corner radius or motion.
 */
#include "app/theme/talvik_theme.h"

#include "app/theme/color_mix.h"
#include "app/theme/talvik_waterfall_transitions_builder.h"

kit::ThemeData TalvikTheme::light() {
  // The seed fills the roles not set below, so the assignments must come after it.
  kit::ColorScheme c = kit::ColorScheme::fromSeed(QColor(0xFF006D9C), false);
  c.primary = QColor(0xFF006D9C);
  c.secondary = QColor(0xFF00A6D6);
  c.tertiary = QColor(0xFF004A6E);
  c.tertiaryContainer = QColor(0xFFE3F5FC);
  c.secondaryContainer = QColor(0xFFE3F5FC);
  c.onSecondaryContainer = QColor(0xFF004A6E);
  c.shadow = QColor(0xFF004A6E);
  c.surface = Qt::white;
  return build(QColor(0xFF006D9C), Qt::white, QColor(0xFFEAF6FB), c);
}

kit::ThemeData TalvikTheme::dark() {
  kit::ColorScheme c = kit::ColorScheme::fromSeed(QColor(0xFF008EC2), true);
  c.primary = QColor(0xFF00A6D6);
  c.secondary = QColor(0xFF008EC2);
  c.tertiary = QColor(0xFF007AAE);
  c.tertiaryContainer = QColor(0xFF004A6E);
  c.secondaryContainer = mixColors(QColor(0xFF111B21), QColor(0xFF00A6D6), 0.22);
  c.onSecondaryContainer = QColor(0xFF00A6D6);
  c.surface = QColor(0xFF111B21);
  // The generated on-primary suits the seed's own primary tone; the brighter brand primary needs it darker.
  c.onPrimary = readableOn(c.onPrimary, c.primary);
  return build(QColor(0xFF111B21), QColor(0xFF111B21), QColor(0xFF0B141A), c);
}

kit::ThemeData TalvikTheme::build(const QColor &appBarBackground, const QColor &inputFill,
                                  const QColor &pageBackground, const kit::ColorScheme &scheme) {
  kit::ThemeData t;
  t.colors = scheme;
  // The page colour replaces the scheme's background in the copy; set before the copy is made, it
  // would be lost.
  t.colors.background = pageBackground;
  t.appBarBackground = appBarBackground;
  t.appBarForeground = Qt::white;
  t.inputFill = inputFill;
  t.cornerRadius = 20;
  t.snackBarBackground = QColor(0xFF0B141A);
  t.snackBarAction = QColor(0xFF00A6D6);
  t.snackBarText = Qt::white;

  const QColor onSurface = scheme.onSurface;
  kit::TextTheme &x = t.text;
  x.fontFamily = bodyFamily;
  x.fallbackFamilies = {adlamFamily};
  auto style = [&](const QString &family, qreal size, int weight, qreal lineHeight, qreal spacing) {
    return kit::TextStyle{family, size, weight, lineHeight, spacing, onSurface};
  };
  x.displaySmall = style(headingFamily, 34, 700, 1.1, -0.6);
  x.headlineMedium = style(headingFamily, 28, 700, 1.15, -0.4);
  x.headlineSmall = style(headingFamily, 24, 700, 1.2, -0.3);
  x.titleLarge = style(headingFamily, 20, 700, 1.25, -0.2);
  x.titleMedium = style(headingFamily, 16, 700, 1.3, 0);
  x.titleSmall = style({}, 15, 600, 1.3, 0);
  x.bodyLarge = style({}, 16, 400, 1.45, 0);
  x.bodyMedium = style({}, 14, 400, 1.45, 0);
  x.bodySmall = style({}, 12, 400, 1.35, 0);
  // style() gives onSurface to what it makes, so the quieter colour has to be set afterwards.
  x.bodySmall.color = scheme.onSurfaceVariant;
  x.labelLarge = style({}, 14, 700, 1.2, 0);
  x.labelMedium = style({}, 12, 600, 1.2, 0);
  // White suits both bars, #006D9C in light and #111B21 in dark, so it does not follow onSurface.
  t.appBarTitle = kit::TextStyle{headingFamily, 20, 700, 0, -0.2, Qt::white};

  TalvikWaterfallTransitionsBuilder::applyTo(t);
  return t;
}
