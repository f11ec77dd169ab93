/*
 * Paints a page in one fixed colour with the brand mark, name, tagline and a progress ring centred
 * in a column. The text and the ring take their colours from onPrimaryAt(), which derives them
 * from the current theme against that fixed background. The widget reports nothing back, so
 * whoever shows it decides when it goes.
 */
#include "app/shell/gates/splash_screen.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "app/common/files/app_assets.h"
#include "app/theme/color_mix.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"
#include "kit/ui/theme_color.h"

namespace {
// The scheme's on-primary colour at an opacity. The navy stays the same in both themes while a dark
// theme's on-primary is a dark tone, so the colour is lifted until it reads on the navy as clearly as the
// light theme's white does.
kit::ThemeColor onPrimaryAt(qreal opacity) {
  return [opacity](const kit::ThemeData &t) {
    // The opacity is applied before readableOn(), so the colour is judged as faded and not as
    // opaque.
    return readableOn(colorWithAlpha(t.colors.onPrimary, opacity), SplashScreen::background, 7.0);
  };
}

QLabel *textLine(const QString &text, int points, int weight, qreal spacing, const kit::ThemeColor &colour) {
  auto *label = new QLabel(text);
  QFont f = label->font();
  f.setPointSizeF(points);
  f.setWeight(QFont::Weight(weight));
  // Absolute spacing is added to every letter gap: -0.8 draws the name together, 2.2 spreads the
  // tagline.
  f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  label->setFont(f);
  label->setAlignment(Qt::AlignCenter);
  kit::setThemedPalette(label, QPalette::WindowText, colour);
  kit::setThemedStyleSheet(label, [colour](const kit::ThemeData &t) {
    // HexArgb keeps the alpha channel; the default form of name() would drop it and make the faded
    // lines opaque.
    return QStringLiteral("color: %1; background: transparent;").arg(colour.of(t).name(QColor::HexArgb));
  });
  return label;
}
}  // namespace

SplashScreen::SplashScreen(QWidget *parent) : QWidget(parent) {
  setAccessibleName(QStringLiteral("Talvik is loading"));

  auto *column = new QVBoxLayout(this);
  column->setAlignment(Qt::AlignCenter);
  column->setSpacing(0);

  auto *mark = new QLabel;
  const QPixmap brand(AppAssets::path(QStringLiteral("assets/brand/talvik-bubble.png")));
  const qreal dpr = devicePixelRatioF();
  // Scaled to device pixels and then marked with the ratio, so it stays sharp. At a ratio of 2 the
  // picture is fitted into 264 by 264 pixels and still covers at most 132 by 132 on screen.
  QPixmap scaled = brand.isNull() ? QPixmap() : brand.scaled(QSize(132, 132) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  scaled.setDevicePixelRatio(dpr);
  mark->setPixmap(scaled);
  // The fixed size holds the space even when the picture could not be loaded, so the text below
  // does not move.
  mark->setFixedSize(132, 132);
  mark->setAlignment(Qt::AlignCenter);
  column->addWidget(mark, 0, Qt::AlignHCenter);
  column->addSpacing(26);
  auto *name = textLine(QStringLiteral("Talvik"), 38, 800, -0.8, onPrimaryAt(1.0));
  name->setObjectName(QStringLiteral("splashName"));
  column->addWidget(name);
  column->addSpacing(8);
  column->addWidget(textLine(QStringLiteral("Connect. Chat. Pay."), 15, 400, 2.2, onPrimaryAt(0.82)));
  column->addSpacing(60);
  auto *ring = new kit::ProgressRing;
  ring->setDiameter(30);
  ring->setStrokeWidth(2.5);
  ring->setColor(onPrimaryAt(0.8));
  column->addWidget(ring, 0, Qt::AlignHCenter);
  column->addSpacing(100);
  column->addWidget(textLine(QStringLiteral("Powered by Orvane Group Limited"), 12, 400, 0, onPrimaryAt(0.48)));
}

void SplashScreen::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // Filled from the constant and not from the palette, so a theme change leaves the background as
  // it is.
  p.fillRect(rect(), background);
}
