/*
 * Shows a centred, selectable title on a rounded gradient that runs from a darkened accent to the
 * accent itself. The label holds the text and, through the layout's margins, gives the banner its
 * size, while painting only fills the background behind it.
 */
#include "app/assistant/kesu_title_banner.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/theme/color_mix.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

KesuTitleBanner::KesuTitleBanner(const QString &title, const QColor &accentColor, const QColor &textColor,
                                 QWidget *parent)
    : QWidget(parent), accent(accentColor), label(new QLabel(title, this)) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  kit::TextStyle style = kit::theme().text.titleLarge;
  style.family = u"Quicksand"_s;
  style.weight = 800;
  style.lineHeight = 1.25;
  label->setFont(kit::theme().font(style));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  label->setTextFormat(Qt::PlainText);
  QPalette palette = label->palette();
  // Both roles get the same colour, so the title keeps it whichever role the label draws with.
  palette.setColor(QPalette::WindowText, textColor);
  palette.setColor(QPalette::Text, textColor);
  label->setPalette(palette);
  layout->addWidget(label);
}

QString KesuTitleBanner::title() const { return label->text(); }

void KesuTitleBanner::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = rect();
  // Tied to the corners of the current rectangle, so the gradient stretches with the banner when
  // the title wraps.
  QLinearGradient gradient(box.topLeft(), box.bottomRight());
  gradient.setColorAt(0, mixColors(accent, Qt::black, 0.25));
  gradient.setColorAt(1, accent);
  QPainterPath path;
  path.addRoundedRect(box, 16, 16);
  // Only the rounded path is filled, leaving the corners outside it to whatever lies behind the
  // banner.
  p.fillPath(path, gradient);
}
