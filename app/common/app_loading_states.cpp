/*
 * Draws what a list shows in place of its rows: a spinner, a lit badge, a red error mark or
 * pulsing blocks. The first three are built alike: a column widget is filled from top to bottom
 * with a ring or an IconDisc and centred labels, and a last call to centre() puts it in the middle
 * of the view. The skeleton has no child widgets; its animation writes one number, and each paint
 * derives the opacity from it.
 */
#include "app/common/app_loading_states.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <optional>

#include "app/common/errors/error_handler.h"
#include "app/theme/color_mix.h"
#include "kit/ui/motion.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"
#include "kit/ui/theme_color.h"

namespace {

// Not taken from the theme, so the error mark keeps this red in light and dark.
const QColor kErrorRed(0xFFDC2626);

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(alpha);
  return c;
}



// A disc painted with a fill and an optional glow, holding an icon.
class IconDisc : public QWidget {
 public:
  // A tint paints the glyph in one colour of the theme, whatever colour its icon was drawn in.
  IconDisc(int size, int iconSize, kit::ThemedIcon icon, std::function<void(QPainter &, const QRectF &)> fill, QWidget *parent,
           std::optional<kit::ThemeColor> tint = std::nullopt)
      : QWidget(parent), glyph(std::move(icon)), iconSide(iconSize), paintFill(std::move(fill)), tint(tint) {
    setFixedSize(size + 24, size + 24);  // room for the glow
    side = size;
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // For a side of 72 the widget is 96 square. The disc sits 3 above the middle, leaving 9 free
    // above it and 15 below, where a glow that is shifted down needs more.
    const QRectF disc((width() - side) / 2.0, (height() - side) / 2.0 - 3, side, side);
    paintFill(p, disc);
    const QRect iconBox(int(disc.center().x() - iconSide / 2.0), int(disc.center().y() - iconSide / 2.0), iconSide, iconSide);
    if (!tint) {
      glyph.current().paint(&p, iconBox);
      return;
    }
    const qreal ratio = devicePixelRatioF();
    QPixmap shape = glyph.current().pixmap(iconBox.size(), ratio);
    if (shape.isNull()) return;  // no icon: the disc alone
    {
      // SourceIn keeps the glyph's alpha and swaps its colour, so soft edges survive. The tint is
      // looked up at paint time, so a theme change shows on the next repaint. The inner block ends
      // this painter before the pixmap is drawn from.
      QPainter recolour(&shape);
      recolour.setCompositionMode(QPainter::CompositionMode_SourceIn);
      recolour.fillRect(QRect(QPoint(0, 0), shape.size()), tint->of(kit::theme()));
    }
    p.drawPixmap(iconBox, shape);
  }

 private:
  kit::ThemedIcon glyph;
  int iconSide;
  int side = 72;
  std::function<void(QPainter &, const QRectF &)> paintFill;
  std::optional<kit::ThemeColor> tint;
};

// The lit brand fill and its glow: the primary mixed 26 % toward white, the primary, and the primary
// mixed 14 % toward black, over a soft shadow 3 below.
void litBrandDisc(QPainter &p, const QRectF &disc) {
  const kit::ThemeData &theme = kit::theme();
  const QColor brand = theme.colors.primary;
  const QColor glow = withAlpha(brand, theme.isDark() ? 0.55 : 0.38);
  // Seven overlapping discs, each with a seventh of the glow's alpha: near the disc all seven add
  // up, at the rim only the largest counts, so the glow fades outwards. The largest reaches 7.5
  // beyond the disc, within the room that IconDisc leaves.
  for (int i = 7; i >= 1; --i) {
    QColor layer = glow;
    layer.setAlphaF(glow.alphaF() / 7.0);
    p.setPen(Qt::NoPen);
    p.setBrush(layer);
    const double grow = 0.5 + i;
    p.drawEllipse(disc.translated(0, 3).adjusted(-grow, -grow, grow, grow));
  }
  QLinearGradient fill(disc.topLeft(), disc.bottomRight());
  fill.setColorAt(0, mixColors(brand, Qt::white, 0.26));
  fill.setColorAt(0.5, brand);
  fill.setColorAt(1, mixColors(brand, Qt::black, 0.14));
  p.setBrush(fill);
  p.drawEllipse(disc);
}

// Runs `draw` on a transparent canvas of twice the pixels. With the ratio of 2 the painter still
// counts from 0 to `size`, so an icon of 18 has 36 pixels a side and `draw` need not know.
QIcon paintedIcon(int size, const std::function<void(QPainter &, double)> &draw) {
  QPixmap pixmap(size * 2, size * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p, size);
  return QIcon(pixmap);
}

QIcon errorIcon() {
  return paintedIcon(34, [](QPainter &p, double s) {
    p.setPen(QPen(kErrorRed, s * 0.09));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8));
    // The round cap makes drawPoint() below a round dot as wide as the pen, 3.4 at size 34.
    p.setPen(QPen(kErrorRed, s * 0.1, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s / 2, s * 0.3), QPointF(s / 2, s * 0.55));
    p.drawPoint(QPointF(s / 2, s * 0.7));
  });
}

QIcon speechBubbleIcon(const QColor &color) {
  return paintedIcon(18, [color](QPainter &p, double s) {
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(s * 0.1, s * 0.12, s * 0.8, s * 0.58), s * 0.18, s * 0.18);
    // The tail starts at 0.68, just inside the body, whose lower edge is at 0.70. Thanks to that
    // overlap simplified() melts both into one outline and no stroke crosses the joint.
    bubble.moveTo(s * 0.3, s * 0.68);
    bubble.lineTo(s * 0.24, s * 0.9);
    bubble.lineTo(s * 0.48, s * 0.68);
    p.setPen(QPen(color, s * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(bubble.simplified());
  });
}

QIcon refreshIcon(const QColor &color) {
  return paintedIcon(18, [color](QPainter &p, double s) {
    p.setPen(QPen(color, s * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: the arc
    // starts at 60 and sweeps 290 to end at 350 degrees, leaving a gap of 70 by the arrowhead.
    p.drawArc(QRectF(s * 0.18, s * 0.18, s * 0.64, s * 0.64), 60 * 16, 290 * 16);
    p.drawPolyline(QPolygonF{QPointF(s * 0.62, s * 0.1), QPointF(s * 0.72, s * 0.26), QPointF(s * 0.55, s * 0.32)});
  });
}

// The font is fixed when the label is made, while the colour is handed over as a member of the
// colour scheme, not as a ready colour.
QLabel *centredLabel(const QString &text, QWidget *parent, bool bold, bool muted) {
  auto *label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  const kit::ThemeData &theme = kit::theme();
  QFont font = theme.font(bold ? theme.text.titleMedium : theme.text.bodyMedium);
  label->setFont(font);
  kit::setThemedPalette(label, QPalette::WindowText, muted ? &kit::ColorScheme::onSurfaceVariant : &kit::ColorScheme::onSurface);
  return label;
}

// Centres `column` (at most `maxWidth` wide) in `host`.
void centre(QWidget *host, QWidget *column, int maxWidth) {
  column->setMaximumWidth(maxWidth);
  auto *outer = new QVBoxLayout(host);
  outer->setContentsMargins(24, 24, 24, 24);
  outer->addStretch();
  // The column fills its row up to its maximum rather than standing at its hint's width, so that the
  // height its wrapped texts were measured for is the height they get.
  auto *row = new QHBoxLayout;
  // The stretches of 1, 100 and 1 give the column nearly the whole row until its maximum stops it;
  // the sides then share the rest. With a maximum of 360 in a host 1000 wide, 952 remain inside
  // the margins and about 296 go to each side.
  row->addStretch(1);
  row->addWidget(column, 100);
  row->addStretch(1);
  outer->addLayout(row);
  outer->addStretch();
}

}  // namespace

AppLoadingState::AppLoadingState(const QString &message, QWidget *parent) : QWidget(parent) {
  auto *column = new QWidget(this);
  auto *layout = new QVBoxLayout(column);
  layout->setSpacing(14);
  auto *ring = new kit::ProgressRing(column);
  ring->setDiameter(36);
  ring->setStrokeWidth(3.5);
  layout->addWidget(ring, 0, Qt::AlignHCenter);
  text = centredLabel(message, column, false, true);
  layout->addWidget(text);
  centre(this, column, QWIDGETSIZE_MAX);
}

QString AppLoadingState::message() const { return text->text(); }

AppEmptyState::AppEmptyState(AppEmptyStateOptions options, QWidget *parent) : QWidget(parent) {
  auto *column = new QWidget(this);
  auto *layout = new QVBoxLayout(column);
  layout->setSpacing(10);
  // Callers draw their icons in the brand colour, which the brand disc would swallow.
  layout->addWidget(new IconDisc(72, 34, options.icon, litBrandDisc, column, &kit::ColorScheme::onPrimary), 0,
                    Qt::AlignHCenter);
  titleLabel = centredLabel(options.title, column, true, false);
  messageLabel = centredLabel(options.message, column, false, true);
  layout->addWidget(titleLabel);
  layout->addWidget(messageLabel);
  if (!options.actionLabel.isEmpty() && options.onAction) {
    button = new QPushButton(options.actionLabel, column);
    kit::Icons::showThemed(button, [](const kit::ThemeData &t) { return speechBubbleIcon(t.colors.onPrimary); });
    kit::setButtonVariant(button, kit::ButtonVariant::Filled);
    // The lambda holds its own copy of the action, since `options` is gone once the constructor
    // returns.
    connect(button, &QPushButton::clicked, this, [action = options.onAction] { action(); });
    layout->addSpacing(6);
    layout->addWidget(button, 0, Qt::AlignHCenter);
  }
  centre(this, column, 360);
}

QString AppEmptyState::title() const { return titleLabel->text(); }
QString AppEmptyState::message() const { return messageLabel->text(); }

AppErrorState::AppErrorState(const QString &title, const QString &message, std::function<void()> onRetry,
                             QWidget *parent)
    : QWidget(parent) {
  auto *column = new QWidget(this);
  auto *layout = new QVBoxLayout(column);
  layout->setSpacing(10);
  auto paleRed = [](QPainter &p, const QRectF &disc) {
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(kErrorRed, 0.12));
    p.drawEllipse(disc);
  };
  layout->addWidget(new IconDisc(72, 34, errorIcon(), paleRed, column), 0, Qt::AlignHCenter);
  titleLabel = centredLabel(title, column, true, false);
  messageLabel = centredLabel(message, column, false, true);
  layout->addWidget(titleLabel);
  layout->addWidget(messageLabel);
  if (onRetry) {
    button = new QPushButton(QStringLiteral("Try again"), column);
    kit::Icons::showThemed(button, [](const kit::ThemeData &t) { return refreshIcon(t.colors.primary); });
    kit::setButtonVariant(button, kit::ButtonVariant::Outlined);
    connect(button, &QPushButton::clicked, this, [retry = std::move(onRetry)] { retry(); });
    layout->addSpacing(6);
    layout->addWidget(button, 0, Qt::AlignHCenter);
  }
  centre(this, column, 380);
}

// A title that is set but empty still wins, because the test is whether there is one and not
// whether it has text. Without a parent the returned widget belongs to the caller.
AppErrorState *AppErrorState::fromError(const std::exception_ptr &error, AppErrorFromErrorOptions options, QWidget *parent) {
  const TalvikErrorMessage described = ErrorHandler::describe(error);
  return new AppErrorState(options.title ? *options.title : described.title(), described.message(),
                           std::move(options.onRetry), parent);
}

QString AppErrorState::title() const { return titleLabel->text(); }
QString AppErrorState::message() const { return messageLabel->text(); }

ConversationListSkeleton::ConversationListSkeleton(QWidget *parent) : QWidget(parent) {
  // Under reduced motion `animation` stays null and `pulse` keeps 0.45, so the blocks stand still
  // at 0.55.
  if (!kit::Motion::enabled()) return;
  animation = new QVariantAnimation(this);
  animation->setStartValue(0.45);
  animation->setEndValue(1.0);
  animation->setDuration(850);
  animation->setEasingCurve(QEasingCurve::InOutCubic);
  connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    pulse = v.toDouble();
    update();
  });
  animation->start();
}

// Maps `pulse` from its range of 0.45 to 1 straight onto 0.55 to 0.95: halfway, at 0.725, the
// result is 0.55 + 0.4 * 0.275 / 0.55 = 0.75.
double ConversationListSkeleton::blockOpacity() const {
  // The blend of the colour at 55 % and at 95 %.
  return 0.55 + (0.95 - 0.55) * (pulse - 0.45) / 0.55;
}

// Eight rows of 64 with seven gaps of 2 make 526 high. paintEvent() steps by the same 66 a row, so
// the two have to change together.
QSize ConversationListSkeleton::sizeHint() const { return {360, kRows * (48 + 16) + (kRows - 1) * 2}; }

void ConversationListSkeleton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Multiplies with the brush's alpha, so a block at 0.55 reaches the screen at about 0.51.
  p.setOpacity(0.92);
  p.setPen(Qt::NoPen);
  p.setBrush(withAlpha(kit::theme().colors.surfaceVariant, blockOpacity()));
  constexpr int rowHeight = 48 + 16;
  for (int row = 0; row < kRows; ++row) {
    const double top = row * (rowHeight + 2);
    const double left = 16;
    p.drawEllipse(QRectF(left, top + 8, 48, 48));
    const double textLeft = left + 48 + 12;
    // The text bars end 12 before the time block, which is 38 wide and stands 16 from the right
    // edge. At a width of 360 they may run from 76 to 294, so 218 remain and the bars are about
    // 135 and 187 long.
    const double end = width() - 16 - 38 - 12;
    // Below a width of 142 the room would turn negative; zero lets the bars vanish instead.
    const double remaining = std::max(0.0, end - textLeft);
    p.drawRoundedRect(QRectF(textLeft, top + 15, remaining * 0.62, 14), 7, 7);
    p.drawRoundedRect(QRectF(textLeft, top + 37, remaining * 0.86, 12), 6, 6);
    p.drawRoundedRect(QRectF(width() - 16 - 38, top + 17, 38, 10), 5, 5);
  }
}
