/*
 * Pins the look of the app theme to exact values: colours, type scale, page transition, surface
 * decorations, shadows, fonts and icons. Qt Test runs the private slots one by one, and a slot
 * whose name has a partner ending in _data runs once for each row that partner adds, reading the
 * row back through QFETCH. The slots share no fields, so each builds the themes, decorations or
 * images it needs, and those that depend on registered fonts load them first. Most colours are
 * compared as 32-bit ARGB numbers, so opacity is checked along with hue.
 */
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

#include "app/common/talvik_icons.h"
#include "app/theme/business_colors.h"
#include "app/theme/talvik_blues.h"
#include "app/theme/talvik_fonts.h"
#include "app/theme/talvik_surfaces.h"
#include "app/theme/talvik_theme.h"
#include "app/theme/talvik_waterfall_transitions_builder.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "support/test_main.h"

// Lets a BoxDecoration travel through a test table, which stores its cells as meta-type values. It
// has to stand outside the anonymous namespace, because the macro specialises a Qt template.
Q_DECLARE_METATYPE(BoxDecoration)

namespace {
// Reduces colours to 8 bits per channel, keeping their order. Comparing QColor objects directly
// would also compare their colour spec and 16-bit channels, so colours that paint alike could
// count as different.
QList<QRgb> rgbas(const QList<QColor> &colors) {
  QList<QRgb> out;
  for (const QColor &c : colors) out << c.rgba();
  return out;
}
}  // namespace

class TalvikThemeTest : public QObject {
  Q_OBJECT
 private slots:
  // Each entry of the array becomes two table rows, one per brightness, so the 12 roles give 24
  // rows, and the shadow row makes 25.
  void brandColours_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QRgb>("argb");
    const struct {
      const char *role;
      QRgb light, dark;
    } rows[] = {
        {"primary", 0xFF006D9C, 0xFF00A6D6},
        {"secondary", 0xFF00A6D6, 0xFF008EC2},
        {"tertiary", 0xFF004A6E, 0xFF007AAE},
        {"tertiaryContainer", 0xFFE3F5FC, 0xFF004A6E},
        // Dark: 0xFF111B21 mixed 22 % toward 0xFF00A6D6.
        {"secondaryContainer", 0xFFE3F5FC, 0xFF0D3A49},
        {"onSecondaryContainer", 0xFF004A6E, 0xFF00A6D6},
        {"surface", 0xFFFFFFFF, 0xFF111B21},
        {"pageBackground", 0xFFEAF6FB, 0xFF0B141A},
        {"appBar", 0xFF006D9C, 0xFF111B21},
        {"inputFill", 0xFFFFFFFF, 0xFF111B21},
        {"snackBar", 0xFF0B141A, 0xFF0B141A},
        {"snackBarAction", 0xFF00A6D6, 0xFF00A6D6},
    };
    for (const auto &r : rows) {
      QTest::newRow(qPrintable(QStringLiteral("light %1").arg(r.role))) << false << QString(r.role) << r.light;
      QTest::newRow(qPrintable(QStringLiteral("dark %1").arg(r.role))) << true << QString(r.role) << r.dark;
    }
    // Added apart from the array because only the light value is pinned. The QRgb cast states the
    // column's type, which every cell has to match exactly.
    QTest::newRow("light shadow") << false << "shadow" << QRgb(0xFF004A6E);
  }
  void brandColours() {
    QFETCH(bool, dark);
    QFETCH(QString, role);
    QFETCH(QRgb, argb);
    const kit::ThemeData t = dark ? TalvikTheme::dark() : TalvikTheme::light();
    const kit::ColorScheme &c = t.colors;
    const QHash<QString, QColor> roles{
        {"primary", c.primary}, {"secondary", c.secondary}, {"tertiary", c.tertiary},
        {"tertiaryContainer", c.tertiaryContainer}, {"secondaryContainer", c.secondaryContainer},
        {"onSecondaryContainer", c.onSecondaryContainer}, {"shadow", c.shadow}, {"surface", c.surface},
        {"pageBackground", c.background}, {"appBar", t.appBarBackground}, {"inputFill", t.inputFill},
        {"snackBar", t.snackBarBackground}, {"snackBarAction", t.snackBarAction},
    };
    // Guards the lookup below: indexing a const QHash with an unknown key yields a default QColor,
    // whose rgba() is opaque black, so a mistyped role would show up as a wrong colour, not as a
    // missing entry.
    QVERIFY(roles.contains(role));
    // Compared as hex text so that a failure prints ff006d9c and not a decimal number.
    QCOMPARE(QString::number(roles[role].rgba(), 16), QString::number(argb, 16));
    QCOMPARE(t.isDark(), dark);
  }

  void generatedRolesFollowTheSeedBrightness() {
    // Roles the table leaves open come from the seed: light text on the dark theme, dark on the light.
    QVERIFY(TalvikTheme::light().colors.onSurface.lightnessF() < 0.3);
    // The bounds are loose on purpose of the check: lightness runs from 0 to 1, and only the side
    // of the scale matters here, not the exact generated shade.
    QVERIFY(TalvikTheme::dark().colors.onSurface.lightnessF() > 0.7);
    QVERIFY(TalvikTheme::dark().colors.outlineVariant.lightnessF() < 0.5);
  }

  void typeScale_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("family");
    QTest::addColumn<qreal>("size");
    QTest::addColumn<int>("weight");
    QTest::addColumn<qreal>("lineHeight");
    QTest::addColumn<qreal>("spacing");
    QTest::newRow("display small") << "displaySmall" << "Manrope" << 34.0 << 700 << 1.1 << -0.6;
    QTest::newRow("headline medium") << "headlineMedium" << "Manrope" << 28.0 << 700 << 1.15 << -0.4;
    QTest::newRow("headline small") << "headlineSmall" << "Manrope" << 24.0 << 700 << 1.2 << -0.3;
    QTest::newRow("title large") << "titleLarge" << "Manrope" << 20.0 << 700 << 1.25 << -0.2;
    QTest::newRow("title medium") << "titleMedium" << "Manrope" << 16.0 << 700 << 1.3 << 0.0;
    QTest::newRow("title small") << "titleSmall" << "" << 15.0 << 600 << 1.3 << 0.0;
    QTest::newRow("body large") << "bodyLarge" << "" << 16.0 << 400 << 1.45 << 0.0;
    QTest::newRow("body medium") << "bodyMedium" << "" << 14.0 << 400 << 1.45 << 0.0;
    QTest::newRow("body small") << "bodySmall" << "" << 12.0 << 400 << 1.35 << 0.0;
    QTest::newRow("label large") << "labelLarge" << "" << 14.0 << 700 << 1.2 << 0.0;
    QTest::newRow("label medium") << "labelMedium" << "" << 12.0 << 600 << 1.2 << 0.0;
  }
  // Both themes have to give the same metrics for a style; only the colour it resolves to may
  // differ between them. The two temporaries in the braces live until the loop ends, so holding
  // them by reference is fine.
  void typeScale() {
    QFETCH(QString, name);
    QFETCH(QString, family);
    QFETCH(qreal, size);
    QFETCH(int, weight);
    QFETCH(qreal, lineHeight);
    QFETCH(qreal, spacing);
    for (const kit::ThemeData &t : {TalvikTheme::light(), TalvikTheme::dark()}) {
      const kit::TextTheme &x = t.text;
      const QHash<QString, kit::TextStyle> styles{
          {"displaySmall", x.displaySmall}, {"headlineMedium", x.headlineMedium}, {"headlineSmall", x.headlineSmall},
          {"titleLarge", x.titleLarge}, {"titleMedium", x.titleMedium}, {"titleSmall", x.titleSmall},
          {"bodyLarge", x.bodyLarge}, {"bodyMedium", x.bodyMedium}, {"bodySmall", x.bodySmall},
          {"labelLarge", x.labelLarge}, {"labelMedium", x.labelMedium},
      };
      // An unknown name gives a default-constructed style here, so a new table row also needs an
      // entry in the hash above.
      const kit::TextStyle s = styles.value(name);
      QCOMPARE(s.family, family);
      QCOMPARE(s.size, size);
      QCOMPARE(s.weight, weight);
      QCOMPARE(s.lineHeight, lineHeight);
      QCOMPARE(s.letterSpacing, spacing);
      // bodySmall is the one style in the table expected in the quieter onSurfaceVariant; the
      // others resolve to onSurface.
      const QColor expected = name == "bodySmall" ? t.colors.onSurfaceVariant : t.colors.onSurface;
      QCOMPARE(t.colorOf(s), expected);
      // Adlam falls back to its own family whatever the style.
      QVERIFY(t.font(s).families().contains(QStringLiteral("NotoSansAdlam")));
    }
  }

  // The offset is a fraction of the page height: 0.035 of a 1000-pixel page is the 35 pixels that
  // the waterfall frames start from. The two have to change together, as do the curves and the
  // eased values there.
  void appBarAndTransition() {
    for (const kit::ThemeData &t : {TalvikTheme::light(), TalvikTheme::dark()}) {
      QCOMPARE(t.appBarForeground, QColor(Qt::white));
      QCOMPARE(t.appBarTitle.family, QStringLiteral("Manrope"));
      QCOMPARE(t.appBarTitle.size, 20.0);
      QCOMPARE(t.appBarTitle.weight, 700);
      QCOMPARE(t.appBarTitle.letterSpacing, -0.2);
      QCOMPARE(t.pageTransition, kit::PageTransition::FadeUp);
      QCOMPARE(t.transitionOffset, 0.035);
      QCOMPARE(t.transitionCurve.type(), QEasingCurve::OutCubic);
      QCOMPARE(t.reverseTransitionCurve.type(), QEasingCurve::InCubic);
    }
  }

  void waterfallFrames_data() {
    QTest::addColumn<qreal>("progress");
    QTest::addColumn<bool>("reverse");
    QTest::addColumn<qreal>("opacity");
    QTest::addColumn<qreal>("offset");  // of a 1000-pixel page
    // Opacity is the eased progress and the offset is 35 times what remains. At 0.5 the out curve
    // gives 1 - 0.5^3 = 0.875, leaving 35 * 0.125 = 4.375 pixels; the in curve gives 0.5^3 =
    // 0.125, leaving 35 * 0.875 = 30.625. Progress of 1.5 has to land on the same frame as 1.0.
    QTest::newRow("start") << 0.0 << false << 0.0 << 35.0;
    QTest::newRow("half way in: eased out") << 0.5 << false << 0.875 << 4.375;
    QTest::newRow("half way out: eased in") << 0.5 << true << 0.125 << 30.625;
    QTest::newRow("in place") << 1.0 << false << 1.0 << 0.0;
    QTest::newRow("past the end") << 1.5 << true << 1.0 << 0.0;
  }
  void waterfallFrames() {
    QFETCH(qreal, progress);
    QFETCH(bool, reverse);
    QFETCH(qreal, opacity);
    QFETCH(qreal, offset);
    const auto f = TalvikWaterfallTransitionsBuilder::frameAt(progress, 1000, reverse);
    // An absolute tolerance is used because QCOMPARE on doubles is relative, which allows no
    // rounding error at all when the expected value is 0, as in the first and last rows.
    QVERIFY(qAbs(f.opacity - opacity) < 1e-9);
    QVERIFY(qAbs(f.offsetY - offset) < 1e-9);
  }

  void surfaces_data() {
    QTest::addColumn<BoxDecoration>("d");
    QTest::addColumn<QList<QRgb>>("fill");
    QTest::addColumn<QRgb>("border");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qreal>("radius");
    // This QColor constructor ignores the alpha byte and makes an opaque colour, so the opacities
    // expected below come from the surface functions.
    const QColor blue(0xFF006D9C);
    // The alpha bytes are opacities out of 255: 0x29 is 41, or 16 %, and 0x0F is 15, or 6 %.
    // Literals such as 0x33006D9C fit in an int, so without the QRgb cast the cell would have the
    // wrong type for its column.
    QTest::newRow("tinted light") << TalvikSurfaces::tinted(false) << QList<QRgb>{0x29006D9C, 0x0F006D9C}
                                  << QRgb(0x33006D9C) << 1.0 << 20.0;
    QTest::newRow("tinted dark") << TalvikSurfaces::tinted(true) << QList<QRgb>{0x4D006D9C, 0x1F006D9C}
                                 << QRgb(0x66006D9C) << 1.0 << 20.0;
    QTest::newRow("fluid light") << TalvikSurfaces::fluid(blue, false) << QList<QRgb>{0x29006D9C, 0x14006D9C}
                                 << QRgb(0x4D006D9C) << 0.8 << 999.0;
    // Strength scales the opacities: half strength gives 15 % (0x26) and 8 % (0x14) for the fill
    // and 21 % (0x36) for the border, so full strength stands for 30 %, 16 % and 42 %.
    QTest::newRow("fluid dark, half strength, radius 12")
        << TalvikSurfaces::fluid(blue, true, 12, 0.5) << QList<QRgb>{0x26006D9C, 0x14006D9C} << QRgb(0x36006D9C)
        << 0.8 << 12.0;
    // The limit applies to each resulting opacity, not to the strength: 5 * 30 % and 5 * 42 % stop
    // at 0xFF, while 5 * 16 % is 80 % and stays 0xCC.
    QTest::newRow("fluid, strength past full is clamped")
        << TalvikSurfaces::fluid(blue, true, 999, 5) << QList<QRgb>{0xFF006D9C, 0xCC006D9C} << QRgb(0xFF006D9C)
        << 0.8 << 999.0;
    // The colour at 34 % over black at 42 %, then at 18 % over black at 46 %.
    QTest::newRow("fluid over media") << TalvikSurfaces::fluidOverMedia(blue)
                                      << QList<QRgb>{qRgba(0, 60, 86, 157), qRgba(0, 35, 50, 141)}
                                      << QRgb(0x38FFFFFF) << 0.8 << 999.0;
    // The one row with a plain colour instead of a gradient, hence a single fill entry: black at
    // 46 % (0x75) with a white border at 14 % (0x24).
    QTest::newRow("over media") << TalvikSurfaces::overMedia(8) << QList<QRgb>{0x75000000} << QRgb(0x24FFFFFF)
                                << 1.0 << 8.0;
  }
  void surfaces() {
    QFETCH(BoxDecoration, d);
    QFETCH(QList<QRgb>, fill);
    QFETCH(QRgb, border);
    QFETCH(qreal, width);
    QFETCH(qreal, radius);
    // A valid gradient takes precedence over the plain colour, which becomes a one-entry list so
    // that both kinds fit the same column.
    QCOMPARE(d.gradient.isValid() ? rgbas(d.gradient.colors) : QList<QRgb>{d.color.rgba()}, fill);
    QCOMPARE(d.borderColor.rgba(), border);
    QCOMPARE(d.borderWidth, width);
    QCOMPARE(d.radius, radius);
  }

  // Gradient ends are in units of the box, 0 to 1 on each axis, so the direction holds at any
  // size. The fill table compares only the stop colours, which leaves the direction to be pinned
  // here.
  void surfaceDirections() {
    QCOMPARE(TalvikSurfaces::tinted(false).gradient.end, QPointF(1, 1));  // top left to bottom right
    QCOMPARE(TalvikSurfaces::fluid(Qt::red, false).gradient.end, QPointF(0, 1));  // top to bottom
    QCOMPARE(TalvikBlues::litFill(Qt::red).end, QPointF(1, 1));
  }

  // Passes a widget where the other tests pass a flag. A non-null pointer also converts to true,
  // so the light widget is the telling case: treated as a flag it would give the dark border, 0x66
  // instead of 0x33.
  void tintedReadsTheWidgetsTheme() {
    QWidget light, dark;
    kit::applyTheme(&light, TalvikTheme::light());
    kit::applyTheme(&dark, TalvikTheme::dark());
    QCOMPARE(TalvikSurfaces::tinted(&light).borderColor.rgba(), QRgb(0x33006D9C));
    QCOMPARE(TalvikSurfaces::tinted(&dark).borderColor.rgba(), QRgb(0x66006D9C));
  }

  void blues() {
    const QColor blue(0xFF006D9C);
    // The edge is the colour mixed 42 % toward white: green goes from 109 to 109 + 0.42 * 146 =
    // 170.
    QCOMPARE(TalvikBlues::litEdge(blue).rgba(), qRgb(107, 170, 198));
    // The fill runs from 26 % toward white, through the colour itself, to 14 % toward black: green
    // is 147, 109, then 109 * 0.86 = 94.
    QCOMPARE(rgbas(TalvikBlues::litFill(blue).colors),
             (QList<QRgb>{qRgb(66, 147, 182), blue.rgba(), qRgb(0, 94, 134)}));
    for (bool dark : {false, true}) {
      const QList<BoxShadow> glow = TalvikBlues::glow(blue, dark);
      // A failed QCOMPARE returns from the slot, so the indexing below is reached only when the
      // list has its one shadow.
      QCOMPARE(glow.size(), 1);
      QCOMPARE(glow[0].color.rgba(), dark ? QRgb(0x8C006D9C) : QRgb(0x61006D9C));
      QCOMPARE(glow[0].blurRadius, 14.0);
      QCOMPARE(glow[0].spreadRadius, 0.5);
      QCOMPARE(glow[0].offset, QPointF(0, 3));
    }
  }

  // Each pair shares its red, green and blue and differs only in alpha, so the comparison needs
  // rgba(); rgb() would hide the difference.
  void businessColors() {
    QCOMPARE(BusinessColors::glowSoft.rgba(), QRgb(0x21075E54));
    QCOMPARE(BusinessColors::glowStrong.rgba(), QRgb(0x6B075E54));
    QCOMPARE(BusinessColors::edgeLight.rgba(), QRgb(0x8CFFFFFF));
    QCOMPARE(BusinessColors::edgeDark.rgba(), QRgb(0x12FFFFFF));
  }

  void decorationPaintsARoundedPill() {
    auto paint = [](const BoxDecoration &d) {
      // A new QImage holds uninitialised pixels, so it has to be cleared before its alpha can be
      // read as what the decoration painted.
      QImage image(100, 60, QImage::Format_ARGB32);
      image.fill(Qt::transparent);
      QPainter p(&image);
      d.paint(p, QRectF(10, 10, 80, 30));
      return image;
    };
    // The box covers x 10 to 90 and y 10 to 40. The three samples are a point inside it, a point
    // just within its top left corner, and one 5 pixels below its bottom edge, which stays empty
    // without a shadow.
    const QImage pill = paint(TalvikSurfaces::overMedia());
    QCOMPARE(qAlpha(pill.pixel(50, 25)), 0x75);  // the fill
    QVERIFY(qAlpha(pill.pixel(11, 11)) < 0x20);   // fully rounded ends leave the corners open
    QCOMPARE(qAlpha(pill.pixel(50, 45)), 0);

    BoxDecoration glowing = TalvikSurfaces::overMedia();
    glowing.shadows = TalvikBlues::glow(Qt::blue, true);
    const QImage lit = paint(glowing);
    // The glow's 0.5 spread and offset of 3 put the shadow shape's bottom edge at 40 + 0.5 + 3 =
    // 43.5 and its top at 12.5. Row 45 is thus 1.5 pixels outside the shape, within the blur,
    // while row 2 is 10.5 pixels outside.
    QVERIFY(qAlpha(lit.pixel(50, 45)) > 0);  // the glow shows below the pill, being offset downward
    QCOMPARE(qAlpha(lit.pixel(50, 2)), 0);
  }

  void fontsAreShippedAndRegistered() {
    const QString folder = TalvikFonts::folder();
    QVERIFY2(folder.endsWith(QStringLiteral("/data/assets/fonts")), qPrintable(folder));
    // Checked ahead of the skip, so a missing licence text fails even on a machine without the
    // font files.
    QVERIFY(QFile::exists(folder + QStringLiteral("/NotoSansAdlam-OFL.txt")));
    if (!QFile::exists(folder + QStringLiteral("/NotoSansAdlam-Regular.ttf")) ||
        !QFile::exists(folder + QStringLiteral("/Manrope-Bold.ttf")))
      QSKIP("the font packages are not installed on this machine");
    const QStringList families = TalvikFonts::load();
    QVERIFY2(families.contains(QStringLiteral("Manrope")), qPrintable(families.join(',')));
    QVERIFY(families.contains(QStringLiteral("Noto Sans Adlam")));
    // A second load has to return the same list, since other tests and callers may load the fonts
    // again.
    QCOMPARE(TalvikFonts::load(), families);
    // The themes' one-word Adlam family reaches the font.
    QFont adlam;
    adlam.setFamilies({TalvikTheme::adlamFamily});
    // QFontInfo reports the family actually matched, not the one requested, so a silent fallback
    // to another font would fail here.
    QCOMPARE(QFontInfo(adlam).family(), QStringLiteral("Noto Sans Adlam"));
  }

  void iconFontIsShippedAndDrawsNamedIcons() {
    QVERIFY(QFile::exists(TalvikFonts::folder() + QStringLiteral("/MaterialIcons-Regular.ttf")));
    // Loads the fonts itself, so the slot also works when run alone.
    QVERIFY(TalvikFonts::load().contains(kit::Icons::family()));
    const QFont font = kit::Icons::font(24);
    QCOMPARE(QFontInfo(font).family(), kit::Icons::family());
    // A name becomes the font's own character for it, one the font has.
    const QString glyph = kit::Icons::glyph(QStringLiteral("cloud_off"));
    QCOMPARE(glyph, QString(QChar(0xE2C1)));
    QVERIFY(QFontMetrics(font).inFont(glyph.at(0)));
    // QRawFont stands for a single physical font, so a character borrowed from a fallback font
    // would not pass.
    QVERIFY(QRawFont::fromFont(font).supportsCharacter(glyph.at(0)));
    QVERIFY(kit::Icons::glyph(QStringLiteral("notifications_off")) != glyph);
    // Has to precede the call that logs the warning. It absorbs one matching message, and the test
    // fails if none arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no icon named")));
    QVERIFY(!kit::Icons::has(QStringLiteral("no_such_icon")));
    QVERIFY(kit::Icons::icon(QStringLiteral("no_such_icon"), Qt::red).isNull());
    // The picture is the icon's shape in the colour asked, not a box or a blank.
    const QImage check = kit::Icons::pixmap(QStringLiteral("check"), Qt::red, 24, 1).toImage();
    const QImage close = kit::Icons::pixmap(QStringLiteral("close"), Qt::red, 24, 1).toImage();
    QCOMPARE(check.size(), QSize(24, 24));
    int inked = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        const QColor c = check.pixelColor(x, y);
        // Only nearly solid pixels are judged: antialiased edges are partly transparent, and their
        // colour can shift slightly through rounding.
        if (c.alpha() > 200) {
          ++inked;
          QCOMPARE(c.rgb(), QColor(Qt::red).rgb());
        }
      }
    // A blank picture would have no solid pixels and a filled box 576; the accepted range is 21 to
    // 287.
    QVERIFY2(inked > 20 && inked < 24 * 24 / 2, qPrintable(QString::number(inked)));
    QVERIFY(check != close);
    // Every icon of the shell, in both forms, is one the font has.
    for (const char *name : {"home", "play", "briefcase", "chat", "person", "car", "more", "cloudOff", "info", "check",
                             "bell", "close"})
      for (const bool filled : {false, true}) {
        const QString material = TalvikIcons::materialName(QString::fromLatin1(name), filled);
        // The name is passed as the failure message, since the loop has no table row to identify
        // the icon.
        QVERIFY2(kit::Icons::has(material), name);
        QVERIFY(!TalvikIcons::icon(QString::fromLatin1(name), Qt::black, filled).isNull());
      }
  }
};

// The generated moc file is included below because the Q_OBJECT class is defined in a .cpp file;
// its meta-object is what lets Qt Test find the slots.
TALVIK_TEST(TalvikThemeTest)
#include "tst_talvik_theme.moc"
