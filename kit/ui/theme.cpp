/*
 * Turns a ThemeData into what Qt draws with, and keeps widgets in step when the theme changes.
 * ColorScheme::fromSeed derives the colour roles from one colour; paletteFor and styleSheetFor
 * translate a finished theme, and ThemeStyle paints check boxes from the resulting palette. The
 * application-wide applyTheme installs style, palette, fonts and style sheet, and only then hands
 * the theme to ThemeHost, whose themeChanged signal re-runs the callbacks registered through
 * followTheme. Each callback hangs on a child object of its owner, so it ends with that owner.
 */
#include "kit/ui/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

#include <cmath>

namespace kit {

namespace {

// A tone (0 black .. 100 white) of a hue at a given saturation, through HSL lightness.
QColor tone(const QColor &seed, qreal saturation, int toneValue, qreal hueShift = 0) {
  // Qt reports a hue of -1 for greys, which have none; they are treated as hue 0.
  qreal h = seed.hslHueF();
  if (h < 0) h = 0;
  // Adding a whole turn keeps the sum positive for shifts down to -1, and fmod wraps it back below
  // 1: hue 0.9 shifted by 1/6 ends near 0.067.
  h = std::fmod(h + hueShift + 1.0, 1.0);
  return QColor::fromHslF(float(h), float(std::clamp(saturation, 0.0, 1.0)), float(toneValue / 100.0));
}

// Colour in style sheet syntax, with alpha as an integer from 0 to 255: an opacity of 0.38 is
// written as 97.
QString rgba(const QColor &c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Replaces the colour's alpha rather than multiplying it; the colour is taken by value, so the
// scheme's own entry is untouched.
QColor alpha(QColor c, qreal a) {
  c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
  return c;
}

// The application's own style, but for a check box's square. Fusion outlines the square in the window
// colour darkened, which the page swallows in either theme and which no palette role reaches; here it is
// drawn from the palette: edged in the muted ink (PlaceholderText, as muted labels and icons) and filled
// with Base, or filled with Highlight and ticked in HighlightedText.
class ThemeStyle : public QProxyStyle {
 public:
  void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override {
    if (element != PE_IndicatorCheckBox) {
      QProxyStyle::drawPrimitive(element, option, painter, widget);
      return;
    }
    const QPalette &p = option->palette;
    const bool enabled = option->state & State_Enabled;
    const bool ticked = option->state & State_On;
    const bool partly = option->state & State_NoChange;
    // Focus is marked only when it arrived by keyboard, so clicking a box does not leave it
    // highlighted.
    const bool focused = (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange);
    QColor edge = p.color(QPalette::PlaceholderText);
    // Disabled is tested first, so a ticked but disabled box gets the disabled ink and not the
    // highlight.
    if (!enabled)
      edge = p.color(QPalette::Disabled, QPalette::Text);
    else if (ticked || partly || focused)
      edge = p.color(QPalette::Highlight);
    // The stroke grows with the box but never drops below 1.5: a 16 pixel box gets 2, a 10 pixel
    // box 1.5.
    const qreal line = std::max<qreal>(1.5, option->rect.width() / 8.0);
    // A pen paints half its width on either side of the path, so the square is inset by that half
    // to stay inside the option's rectangle. With a 2 pixel line, a 16 pixel box gives a 14 pixel
    // square.
    const QRectF square = QRectF(option->rect).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(edge, line));
    // A filled box reuses the edge colour, so it follows the disabled case too; focus alone
    // changes the edge and leaves the Base fill.
    painter->setBrush(ticked || partly ? edge : p.color(QPalette::Base));
    painter->drawRoundedRect(square, 2.5, 2.5);
    if (ticked || partly) {
      painter->setPen(QPen(enabled ? p.color(QPalette::HighlightedText) : p.color(QPalette::Base), line, Qt::SolidLine,
                           Qt::RoundCap, Qt::RoundJoin));
      // Maps fractions of the square to painter coordinates, so the marks scale with the box.
      const auto at = [&square](qreal x, qreal y) {
        return QPointF(square.left() + square.width() * x, square.top() + square.height() * y);
      };
      if (ticked)
        painter->drawPolyline(QPolygonF{at(0.22, 0.52), at(0.42, 0.72), at(0.78, 0.3)});
      else
        painter->drawLine(at(0.25, 0.5), at(0.75, 0.5));
    }
    painter->restore();
  }
};

}  // namespace

// Each role is the seed's hue at a chosen saturation and one of two lightness values, picked by
// `dark`. Light schemes pair dark accents with pale containers, and dark schemes reverse this.
ColorScheme ColorScheme::fromSeed(const QColor &seed, bool dark) {
  // The floor keeps a dull seed from giving grey accents: saturation 0.1 is raised to 0.35. The
  // surface saturations below are derived from the raised value.
  const qreal s = std::max<qreal>(seed.hslSaturationF(), 0.35);
  const qreal neutral = std::min<qreal>(s * 0.08, 0.08);
  const qreal neutralVariant = std::min<qreal>(s * 0.16, 0.16);
  ColorScheme c;
  c.dark = dark;
  // The first tone is for light schemes and the second for dark ones: t(s, 40, 80) yields
  // lightness 0.40 or 0.80.
  auto t = [&](qreal sat, int light, int darkTone, qreal shift = 0) {
    return tone(seed, sat, dark ? darkTone : light, shift);
  };
  c.primary = t(s, 40, 80);
  c.onPrimary = t(s, 100, 20);
  c.primaryContainer = t(s, 90, 30);
  c.onPrimaryContainer = t(s, 10, 90);
  c.secondary = t(s * 0.35, 40, 80);
  c.onSecondary = t(s * 0.35, 100, 20);
  c.secondaryContainer = t(s * 0.35, 90, 30);
  c.onSecondaryContainer = t(s * 0.35, 10, 90);
  // The shift of 1/6 turns the hue by 60 degrees, which sets the tertiary roles apart from primary
  // and secondary.
  c.tertiary = t(s * 0.5, 40, 80, 1.0 / 6);
  c.onTertiary = t(s * 0.5, 100, 20, 1.0 / 6);
  c.tertiaryContainer = t(s * 0.5, 90, 30, 1.0 / 6);
  c.onTertiaryContainer = t(s * 0.5, 10, 90, 1.0 / 6);
  c.surface = t(neutral, 98, 6);
  c.onSurface = t(neutral, 10, 90);
  c.surfaceVariant = t(neutralVariant, 90, 30);
  c.onSurfaceVariant = t(neutralVariant, 30, 80);
  // Copies, so surface and onSurface must be set first; changing either afterwards leaves the
  // background pair as it is.
  c.background = c.surface;
  c.onBackground = c.onSurface;
  // The error pair is fixed for each brightness and does not depend on the seed.
  c.error = dark ? QColor(0xFFFFB4AB) : QColor(0xFFBA1A1A);
  c.onError = dark ? QColor(0xFF690005) : QColor(Qt::white);
  c.outline = t(neutralVariant, 50, 60);
  c.outlineVariant = t(neutralVariant, 80, 30);
  c.shadow = Qt::black;
  return c;
}

// The style's own family, or else the default, comes first and the fallbacks follow; with none
// given, the font keeps Qt's default family. The style's lineHeight and color are not part of the
// QFont.
QFont TextStyle::font(const QString &defaultFamily, const QStringList &fallbacks) const {
  QFont f;
  QStringList families;
  const QString main = family.isEmpty() ? defaultFamily : family;
  if (!main.isEmpty()) families << main;
  families << fallbacks;
  if (!families.isEmpty()) f.setFamilies(families);
  // Qt needs a pixel size above zero, so tiny sizes are raised to 1; others round to the nearest
  // pixel, 17.5 to 18.
  f.setPixelSize(std::max(1, int(std::lround(size))));
  f.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
  if (letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return f;
}

ThemeHost *ThemeHost::instance() {
  static ThemeHost *host = new ThemeHost;
  return host;
}

// The theme is stored before the signal, because followers read it back through theme(). Setting
// an equal theme still notifies them.
void ThemeHost::setTheme(const ThemeData &theme) {
  current = theme;
  emit themeChanged();
}

QPalette paletteFor(const ThemeData &t) {
  const ColorScheme &c = t.colors;
  QPalette p;
  p.setColor(QPalette::Window, c.background);
  p.setColor(QPalette::WindowText, c.onBackground);
  // Base is the theme's input fill, not a scheme role, so an unticked check box is filled like a
  // text field.
  p.setColor(QPalette::Base, t.inputFill);
  p.setColor(QPalette::AlternateBase, c.surfaceVariant);
  p.setColor(QPalette::Text, c.onSurface);
  p.setColor(QPalette::PlaceholderText, c.onSurfaceVariant);
  p.setColor(QPalette::Button, c.surface);
  p.setColor(QPalette::ButtonText, c.primary);
  p.setColor(QPalette::BrightText, c.error);
  p.setColor(QPalette::Highlight, c.primary);
  p.setColor(QPalette::HighlightedText, c.onPrimary);
  p.setColor(QPalette::ToolTipBase, c.onSurface);
  p.setColor(QPalette::ToolTipText, c.surface);
  p.setColor(QPalette::Link, c.primary);
  p.setColor(QPalette::LinkVisited, c.tertiary);
  p.setColor(QPalette::Mid, c.outline);
  p.setColor(QPalette::Midlight, c.outlineVariant);
  p.setColor(QPalette::Shadow, c.shadow);
  // Setting a role without a group covers every colour group, so these disabled overrides must
  // come after the plain calls above.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, alpha(c.onSurface, 0.38));
  }
  return p;
}

QString styleSheetFor(const ThemeData &t) {
  const ColorScheme &c = t.colors;
  const int radius = int(std::lround(t.cornerRadius));
  QString css;
  // Each arg call fills the lowest-numbered markers still left, so chained calls in the rules must
  // follow marker order. Between rules of equal specificity the later one wins, which makes the
  // order of the add calls matter.
  auto add = [&css](const QString &rule) { css += rule + QLatin1Char('\n'); };

  // Text colours come from the palette: a `color` here would also turn every widget's placeholder role,
  // the muted text of many screens, into the text colour at half strength, too faint to read.
  // Buttons: stadium-shaped; the "variant" property picks the look, elevated by default. Their 14.5 goes
  // with label large's 14 and scales with it.
  add(QStringLiteral("QPushButton { min-width: 40px; min-height: 24px; padding: 12px 22px; border-radius: 24px;"
                     " font-size: %3px; font-weight: 600; background: %1; color: %2; border: none; }")
          .arg(rgba(c.primary), rgba(c.onPrimary), QString::number(14.5 * t.text.labelLarge.size / 14.0, 'f', 2)));
  add(QStringLiteral("QPushButton:hover { background: %1; }").arg(rgba(c.primary.lighter(110))));
  add(QStringLiteral("QPushButton:pressed { background: %1; }").arg(rgba(c.primary.darker(110))));
  add(QStringLiteral("QPushButton:disabled { background: %1; color: %2; }")
          .arg(rgba(alpha(c.onSurface, 0.12)), rgba(alpha(c.onSurface, 0.38))));
  // A flat button is a row or a plain choice: no panel of its own, written in the surface's text colour.
  add(QStringLiteral("QPushButton:flat { background: transparent; color: %1; }").arg(rgba(c.onSurface)));
  add(QStringLiteral("QPushButton:flat:hover { background: %1; }").arg(rgba(alpha(c.primary, 0.08))));
  add(QStringLiteral("QPushButton:flat:disabled { background: transparent; color: %1; }").arg(rgba(alpha(c.onSurface, 0.38))));
  add(QStringLiteral("QPushButton[variant=\"outlined\"] { background: transparent; color: %1;"
                     " border: 1px solid %2; }")
          .arg(rgba(c.primary), rgba(alpha(c.primary, 0.42))));
  // A variant selector weighs as much as QPushButton:hover and comes later, so it would hide the
  // general hover colour; the variants therefore need a hover rule of their own.
  add(QStringLiteral("QPushButton[variant=\"outlined\"]:hover, QPushButton[variant=\"text\"]:hover"
                     " { background: %1; }")
          .arg(rgba(alpha(c.primary, 0.08))));
  add(QStringLiteral("QPushButton[variant=\"text\"] { background: transparent; color: %1; padding: 10px 14px; }")
          .arg(rgba(c.primary)));
  // Kept after the variants' hover rule, which has the same weight, so that a disabled button
  // under the pointer stays transparent.
  add(QStringLiteral("QPushButton[variant=\"outlined\"]:disabled, QPushButton[variant=\"text\"]:disabled"
                     " { background: transparent; color: %1; }")
          .arg(rgba(alpha(c.onSurface, 0.38))));
  add(QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 18px; padding: 6px;"
                     " color: %1; }")
          .arg(rgba(c.onSurfaceVariant)));
  add(QStringLiteral("QToolButton:hover { background: %1; }").arg(rgba(alpha(c.primary, 0.10))));

  // Text fields.
  add(QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QComboBox { background: %1; color: %2;"
                     " border: 1px solid %3; border-radius: %4px; padding: 12px 16px;"
                     " selection-background-color: %5; selection-color: %6; }")
          .arg(rgba(t.inputFill), rgba(c.onSurface), rgba(alpha(c.primary, 0.22)))
          .arg(radius)
          .arg(rgba(c.primary), rgba(c.onPrimary)));
  add(QStringLiteral("QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus, QComboBox:focus"
                     " { border: 1.4px solid %1; }")
          .arg(rgba(c.primary)));
  add(QStringLiteral("QLineEdit:disabled, QTextEdit:disabled { color: %1; }").arg(rgba(alpha(c.onSurface, 0.38))));
  add(QStringLiteral("QComboBox::drop-down { border: none; width: 28px; }"));

  // Lists and item views.
  add(QStringLiteral("QListView, QTreeView, QTableView { background: %1; color: %2; border: none;"
                     " selection-background-color: %3; selection-color: %4; outline: 0; }")
          .arg(rgba(c.surface), rgba(c.onSurface), rgba(c.secondaryContainer), rgba(c.onSecondaryContainer)));
  add(QStringLiteral("QListView::item { padding: 8px 16px; }"));
  add(QStringLiteral("QListView::item:hover { background: %1; }").arg(rgba(alpha(c.primary, 0.06))));

  // Scroll bars: thin, rounded, no arrows.
  add(QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }"));
  add(QStringLiteral("QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }"));
  // The 2px margin on both sides of the 10px bar leaves a 6px thumb.
  add(QStringLiteral("QScrollBar::handle { background: %1; border-radius: 4px; margin: 2px; }")
          .arg(rgba(alpha(c.onSurface, 0.28))));
  add(QStringLiteral("QScrollBar::handle:hover { background: %1; }").arg(rgba(alpha(c.onSurface, 0.45))));
  // Keeps the thumb large enough to grab when the content is very long.
  add(QStringLiteral("QScrollBar::handle:vertical { min-height: 32px; }"));
  add(QStringLiteral("QScrollBar::handle:horizontal { min-width: 32px; }"));
  add(QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"));
  add(QStringLiteral("QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"));

  // Tabs.
  add(QStringLiteral("QTabWidget::pane { border: none; }"));
  // The transparent bottom border reserves the 3px that the selected tab's line fills, so
  // selecting a tab does not move its text.
  add(QStringLiteral("QTabBar::tab { background: transparent; color: %1; padding: 10px 16px; border: none;"
                     " border-bottom: 3px solid transparent; font-weight: 600; }")
          .arg(rgba(c.onSurfaceVariant)));
  add(QStringLiteral("QTabBar::tab:selected { color: %1; border-bottom: 3px solid %1; }").arg(rgba(c.primary)));
  add(QStringLiteral("QTabBar::tab:hover { background: %1; }").arg(rgba(alpha(c.primary, 0.06))));

  // Menus and tool tips.
  add(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: 12px; padding: 6px; }")
          .arg(rgba(c.surface), rgba(c.onSurface), rgba(c.outlineVariant)));
  add(QStringLiteral("QMenu::item { padding: 8px 24px 8px 16px; border-radius: 8px; }"));
  add(QStringLiteral("QMenu::item:selected { background: %1; color: %2; }")
          .arg(rgba(c.secondaryContainer), rgba(c.onSecondaryContainer)));
  add(QStringLiteral("QMenu::separator { height: 1px; background: %1; margin: 4px 8px; }").arg(rgba(c.outlineVariant)));
  add(QStringLiteral("QToolTip { background: %1; color: %2; border: none; border-radius: 6px; padding: 6px 10px; }")
          .arg(rgba(c.onSurface), rgba(c.surface)));

  // Check boxes, radio buttons, progress bars, sliders.
  add(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; height: 6px; text-align: center; }")
          .arg(rgba(alpha(c.primary, 0.16))));
  add(QStringLiteral("QProgressBar::chunk { background: %1; border-radius: 3px; }").arg(rgba(c.primary)));
  add(QStringLiteral("QSlider::groove:horizontal { height: 4px; background: %1; border-radius: 2px; }")
          .arg(rgba(alpha(c.primary, 0.24))));
  // The negative margin lets the handle overhang the 4px groove by 6px above and below, 16px in
  // total; a radius of 8px makes it round.
  add(QStringLiteral("QSlider::handle:horizontal { width: 16px; height: 16px; margin: -6px 0; border-radius: 8px;"
                     " background: %1; }")
          .arg(rgba(c.primary)));

  // Kit surfaces: dialog cards and sheets (see dialogs.h).
  add(QStringLiteral("QFrame#kitDialogSurface, QFrame#kitSheetSurface { background: %1; color: %2; border: none; }")
          .arg(rgba(c.surface), rgba(c.onSurface)));
  // Dialog and sheet corners are 8px rounder than the theme's: a corner radius of 20 gives 28.
  add(QStringLiteral("QFrame#kitDialogSurface { border-radius: %1px; }").arg(radius + 8));
  add(QStringLiteral("QFrame#kitSheetSurface { border-top-left-radius: %1px; border-top-right-radius: %1px; }")
          .arg(radius + 8));
  // The cast drops the fraction, so a title size of 31.2 is written as 31px.
  add(QStringLiteral("QLabel#kitDialogTitle { font-size: %1px; font-weight: %2; }")
          .arg(int(t.text.headlineSmall.size))
          .arg(t.text.headlineSmall.weight));
  add(QStringLiteral("QLabel#kitDialogContent { color: %1; font-size: %2px; }")
          .arg(rgba(c.onSurfaceVariant))
          .arg(int(t.text.bodyMedium.size)));
  return css;
}

void applyTheme(QApplication &app, const ThemeData &theme) {
  // Before the palette: a new style may bring its own.
  static QPointer<QStyle> style;
  // QApplication owns the style and deletes it when another replaces it. The QPointer then becomes
  // null and the next call installs a fresh one; otherwise later theme switches reuse the same
  // style.
  if (!style) {
    style = new ThemeStyle;
    QApplication::setStyle(style);
  }
  QApplication::setPalette(paletteFor(theme));
  QApplication::setFont(theme.font(theme.text.bodyMedium));
  // The style sheet draws tabs semi-bold, but a tab bar measures its tabs in its own font: in a lighter
  // one a tab is narrower than its text, which loses its first and last letters ("ollowin"). Tab bars
  // take the weight they are drawn in (after the default font, which clears the fonts of classes).
  QFont tabs = theme.font(theme.text.bodyMedium);
  // DemiBold is 600, the weight given to QTabBar::tab in the style sheet; the two must change
  // together.
  tabs.setWeight(QFont::DemiBold);
  QApplication::setFont(tabs, "QTabBar");
  app.setStyleSheet(styleSheetFor(theme));
  // Comes last, so followers run with the new palette, fonts and style sheet already in place.
  ThemeHost::instance()->setTheme(theme);
}

// Leaves the application's style, fonts and ThemeHost alone, so followers inside this tree still
// receive the host's theme and not this one.
void applyTheme(QWidget *widget, const ThemeData &theme) {
  if (!widget) return;
  widget->setPalette(paletteFor(theme));
  widget->setStyleSheet(styleSheetFor(theme));
}

void followTheme(QObject *owner, const QString &key, std::function<void(const ThemeData &)> apply) {
  if (!owner) return;
  unfollowTheme(owner, key);
  // The follower is the connection's context object: deleting it, directly or along with its
  // owner, disconnects the callback. A callback may therefore capture its owner as a plain
  // pointer.
  auto *follower = new QObject(owner);
  follower->setObjectName(key);
  // Has to run before the connect below, which moves `apply` into the lambda.
  apply(ThemeHost::instance()->theme());
  QObject::connect(ThemeHost::instance(), &ThemeHost::themeChanged, follower,
                   [apply = std::move(apply)] { apply(ThemeHost::instance()->theme()); });
}

// The key is looked up as an object name, so it must differ from the names of the owner's other
// children, or one of those could be deleted instead. Only direct children are searched, which
// spares followers of nested widgets using the same key. If nothing is found, deleting null does
// nothing.
void unfollowTheme(QObject *owner, const QString &key) {
  if (owner) delete owner->findChild<QObject *>(key, Qt::FindDirectChildrenOnly);
}

void setThemedStyleSheet(QWidget *widget, std::function<QString(const ThemeData &)> make) {
  if (!widget) return;
  // One fixed key serves every caller, so setThemedColor followed by setThemedBackground on the
  // same widget leaves only the background; a text colour must then go in `rest`.
  followTheme(widget, QStringLiteral("talvikThemedStyleSheet"),
              [widget, make = std::move(make)](const ThemeData &t) { widget->setStyleSheet(make(t)); });
}

void setThemedColor(QWidget *widget, QColor ColorScheme::*role, const QString &rest) {
  setThemedStyleSheet(widget, [role, rest](const ThemeData &t) {
    // The role is a member pointer, read from the theme passed at each switch. name() writes
    // #rrggbb, so any alpha is dropped. `rest` is appended after arg, so percent signs in it stay
    // as they are.
    return QStringLiteral("color: %1;").arg((t.colors.*role).name()) + rest;
  });
}

void setThemedBackground(QWidget *widget, QColor ColorScheme::*role, const QString &rest) {
  setThemedStyleSheet(widget, [role, rest](const ThemeData &t) {
    return QStringLiteral("background: %1;").arg((t.colors.*role).name()) + rest;
  });
}

void setButtonVariant(QAbstractButton *button, ButtonVariant variant) {
  // Indexed by the enum's value, so the order must match ButtonVariant: Outlined is 2 and gives
  // "outlined", the text that the style sheet's selectors compare with.
  static const char *names[] = {"elevated", "filled", "outlined", "text"};
  button->setProperty("variant", QString::fromLatin1(names[int(variant)]));
  // A dynamic property only takes effect in the style sheet after a re-polish.
  button->style()->unpolish(button);
  button->style()->polish(button);
}

}  // namespace kit
