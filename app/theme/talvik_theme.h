#pragma once
// The application's light and dark themes.

#include <QColor>

#include "kit/ui/theme.h"

class TalvikTheme {
 public:
  static kit::ThemeData light();
  static kit::ThemeData dark();

  static inline const QString headingFamily = QStringLiteral("Manrope");
  static inline const QString bodyFamily = QStringLiteral("Roboto");
  // The family every style falls back to, so Adlam text renders everywhere (see TalvikFonts).
  static inline const QString adlamFamily = QStringLiteral("NotoSansAdlam");

 private:
  static kit::ThemeData build(const QColor &appBarBackground, const QColor &inputFill, const QColor &pageBackground,
                              const kit::ColorScheme &scheme);
};
