/*
 * Lays out one settings row and makes the whole of it clickable. The button itself draws nothing
 * but a faint highlight; disc, labels and trailing view are child widgets placed by a layout. The
 * built-in children let mouse events through, so that presses and clicks reach the tile, whose
 * clicked signal runs the given action.
 */
#include "app/common/app_settings_tile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "kit/ui/theme_color.h"

namespace {

// The icon on a round disc of the accent at 12 %.
class AccentDisc : public QWidget {
 public:
  AccentDisc(kit::ThemedIcon icon, kit::ThemeColor accent, QWidget *parent)
      : QWidget(parent), glyph(std::move(icon)), color(std::move(accent)) {
    setFixedSize(40, 40);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const kit::ThemeData &theme = kit::theme();
    QColor disc = color.of(theme);
    // Only this copy is faded; the glyph below keeps its full strength, 20 by 20 inside the disc
    // of 40.
    disc.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(rect());
    glyph.of(theme).paint(&p, rect().adjusted(10, 10, -10, -10));
  }

 private:
  kit::ThemedIcon glyph;
  kit::ThemeColor color;
};

class Chevron : public QWidget {
 public:
  explicit Chevron(QWidget *parent) : QWidget(parent) {
    setFixedSize(20, 20);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kit::theme().colors.onSurfaceVariant, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF{QPointF(8, 5), QPointF(13, 10), QPointF(8, 15)});
  }
};

}  // namespace

// An accent that was given stays fixed, while the fallback names the scheme's primary and is
// looked up in the current theme on each use.
AppSettingsTile::AppSettingsTile(AppSettingsTileOptions options, QWidget *parent)
    : QAbstractButton(parent),
      accentColor(options.accent.isValid() ? kit::ThemeColor(options.accent) : kit::ThemeColor(&kit::ColorScheme::primary)) {
  setCursor(Qt::PointingHandCursor);
  const kit::ThemeData &theme = kit::theme();
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 16, 8);
  row->setSpacing(14);
  row->addWidget(new AccentDisc(options.icon, accentColor, this));

  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  titleLabel = new QLabel(options.title, this);
  titleLabel->setFont(theme.font(theme.text.titleSmall));
  subtitleLabel = new QLabel(options.subtitle, this);
  subtitleLabel->setFont(theme.font(theme.text.bodySmall));
  subtitleLabel->setWordWrap(true);
  kit::setThemedPalette(subtitleLabel, QPalette::WindowText, &kit::ColorScheme::onSurfaceVariant);
  for (QLabel *label : {titleLabel, subtitleLabel}) label->setAttribute(Qt::WA_TransparentForMouseEvents);
  texts->addWidget(titleLabel);
  texts->addWidget(subtitleLabel);
  row->addLayout(texts, 1);

  trailingView = options.trailing ? options.trailing : new Chevron(this);
  // Makes the tile the owner of a view that was handed in. Unlike the built-in children, such a
  // view is not made transparent to the mouse here, so a control there can react by itself.
  trailingView->setParent(this);
  row->addWidget(trailingView, 0, Qt::AlignVCenter);

  // One control for assistive technology, read as its title and subtitle.
  setAccessibleName(options.title + QStringLiteral(". ") + options.subtitle);
  // paintEvent() does not draw this text; the label shows the title.
  setText(options.title);
  if (options.onTap) connect(this, &QAbstractButton::clicked, this, [tap = std::move(options.onTap)] { tap(); });
}

QString AppSettingsTile::title() const { return titleLabel->text(); }
QString AppSettingsTile::subtitle() const { return subtitleLabel->text(); }

QSize AppSettingsTile::sizeHint() const { return layout() ? layout()->sizeHint() : QSize(320, 56); }

void AppSettingsTile::paintEvent(QPaintEvent *) {
  // At rest nothing is painted. Qt paints children after their parent, so the highlight lies under
  // the icon and the texts. Pressing counts before hovering.
  if (!isDown() && !underMouse()) return;
  QPainter p(this);
  QColor highlight = accent();
  highlight.setAlphaF(isDown() ? 0.10 : 0.05);
  p.fillRect(rect(), highlight);
}
