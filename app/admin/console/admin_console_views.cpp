/*
 * Builds the dashboard's small widgets from labels, layouts and style sheets, and paints the share
 * bar by hand. `themeColor` turns a role name into a colour of the current theme, and `tinted`
 * makes the translucent version used for badges, borders and grounds. Most views read those
 * colours once, in their constructor, while the share bar asks for its track colour on each paint.
 * Rows and tiles are put together from the same badge, muted text and chip helpers, so a change to
 * a helper shows in several of them.
 */
#include "app/admin/console/admin_console_views.h"
#include "app/admin/console/admin_pill_colours.h"

#include <QGridLayout>
#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace admin_console {

QColor themeColor(const char *role) {
  const kit::ColorScheme &c = kit::ThemeHost::instance()->theme().colors;
  const QLatin1String r(role);
  if (r == "primary"_L1) return c.primary;
  if (r == "error"_L1) return c.error;
  if (r == "outline"_L1) return c.outline;
  if (r == "secondary"_L1) return c.secondary;
  // A theme may leave the tertiary colour unset; the secondary colour then stands in for it.
  if (r == "tertiary"_L1) return c.tertiary.isValid() ? c.tertiary : c.secondary;
  // Also the answer for an unknown role, so a misspelt name gives a muted colour and no error.
  return c.onSurfaceVariant;
}

namespace {

QString tinted(const QColor &c, double alpha) {
  // `arg` writes the number with a decimal point whatever the locale, which the style sheet syntax
  // needs.
  return u"rgba(%1,%2,%3,%4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

QLabel *badge(const QString &icon, const QColor &colour, int size, QWidget *parent) {
  auto *b = new QLabel(parent);
  b->setFixedSize(size, size);
  b->setAlignment(Qt::AlignCenter);
  // A radius of half the size makes the square label a circle.
  b->setStyleSheet(u"background:%1;border-radius:%2px;"_s.arg(tinted(colour, 0.14)).arg(size / 2));
  // The icon takes five ninths of the badge in whole pixels: 22 in a badge of 40, 20 in one of 36.
  kit::Icons::show(b, icon, colour, size * 5 / 9);
  return b;
}

}  // namespace

QLabel *mutedText(const QString &text, int pointSize, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setWordWrap(true);
  QFont f = l->font();
  f.setPointSize(pointSize);
  l->setFont(f);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, themeColor("onSurfaceVariant"));
  l->setPalette(p);
  return l;
}

void markApproval(QAbstractButton *button) {
  // The dynamic property records which side of the decision the button stands for, independent of
  // its text or style; `markRefusal` sets the same property to "refuse".
  button->setProperty("decision", u"approve"_s);
  kit::setButtonVariant(button, kit::ButtonVariant::Filled);
}

void markRefusal(QAbstractButton *button) {
  button->setProperty("decision", u"refuse"_s);
  // The sheet is given as a function of the theme, so its colours are taken from the `ThemeData`
  // passed in and not from values fixed here.
  kit::setThemedStyleSheet(button, [](const kit::ThemeData &t) {
    QColor hover = t.colors.error;
    hover.setAlphaF(0.08);
    // The hover colour is written as HexArgb because plain `name()` drops the alpha. An error
    // colour of #dc2626 at 8 % becomes #14dc2626.
    return u"QPushButton { color: %1; background: transparent; border: 1px solid %1; border-radius: 18px; padding: 8px 16px; }"
           "QPushButton:hover { background: %2; }"
           "QPushButton:disabled { color: %3; border-color: %3; }"_s.arg(t.colors.error.name(), hover.name(QColor::HexArgb),
                                                                        t.colors.outline.name());
  });
}

QLabel *headingText(const QString &text, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  QFont f = l->font();
  f.setBold(true);
  f.setPointSize(11);
  l->setFont(f);
  return l;
}

QFrame *divider(QWidget *parent) {
  auto *line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFixedHeight(1);
  line->setStyleSheet(u"background:%1;border:none;"_s.arg(tinted(themeColor("outline"), 0.25)));
  return line;
}

AdminPanel::AdminPanel(const QString &title, const QString &subtitle, QWidget *parent) : QFrame(parent) {
  setObjectName(u"adminPanel"_s);
  // The selector carries the object name because `QLabel` and the tiles are `QFrame`s too; a bare
  // `QFrame` rule would draw this border round the panel's children as well.
  setStyleSheet(u"QFrame#adminPanel{border:1px solid %1;border-radius:14px;}"_s.arg(tinted(themeColor("outline"), 0.35)));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 14);
  layout->setSpacing(4);
  titleLabel = new QLabel(title, this);
  titleLabel->setObjectName(u"adminPanelTitle"_s);
  QFont f = titleLabel->font();
  f.setPointSize(13);
  f.setBold(true);
  titleLabel->setFont(f);
  layout->addWidget(titleLabel);
  if (!subtitle.isEmpty()) layout->addWidget(mutedText(subtitle, 9, this));
  layout->addSpacing(8);
  bodyLayout = new QVBoxLayout;
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->setSpacing(8);
  layout->addLayout(bodyLayout);
}

QString AdminPanel::title() const { return titleLabel->text(); }

// Empties the body layout item by item, then adds `content`. Old widgets are deleted later, so the
// call may come from one of them. `content` must not be a widget the body already holds, since
// that one would be deleted too.
void AdminPanel::setBody(QWidget *content) {
  while (QLayoutItem *item = bodyLayout->takeAt(0)) {
    if (QWidget *w = item->widget()) w->deleteLater();
    // `takeAt` hands over the layout item, which is separate from its widget and has to be freed
    // here.
    delete item;
  }
  bodyLayout->addWidget(content);
}

MetricTile::MetricTile(const QString &label, qint64 value, const QString &icon, const QColor &colour, QWidget *parent)
    : QFrame(parent), name(label) {
  setObjectName(u"metricTile"_s);
  // The object name limits the ground to the tile itself, leaving the labels inside without a
  // second tint.
  setStyleSheet(u"QFrame#metricTile{background:%1;border-radius:12px;}"_s.arg(tinted(colour, 0.08)));
  setMinimumHeight(64);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(12);
  row->addWidget(badge(icon, colour, 40, this));
  auto *texts = new QVBoxLayout;
  texts->setSpacing(0);
  valueLabel = new QLabel(QString::number(value), this);
  valueLabel->setObjectName(u"metricValue"_s);
  QFont f = valueLabel->font();
  f.setPointSize(18);
  f.setBold(true);
  valueLabel->setFont(f);
  texts->addWidget(valueLabel);
  texts->addWidget(mutedText(label, 9, this));
  row->addLayout(texts, 1);
  // Gives assistive tools the label and value as one phrase, such as "Reports: 12", in place of
  // two separate labels.
  setAccessibleName(label + u": "_s + QString::number(value));
}

QString MetricTile::valueText() const { return valueLabel->text(); }

// Text and ground come from `adminPillColours`, while `tint` keeps the colour that was asked for,
// so `colour()` returns the caller's value and not the ink.
StatusChip::StatusChip(const QString &label, const QColor &colour, QWidget *parent) : QLabel(label, parent), tint(colour) {
  setObjectName(u"statusChip"_s);
  const AdminPillColours pill = adminPillColours(colour);
  setStyleSheet(u"QLabel{color:%1;background:%2;border-radius:10px;padding:2px 10px;font-weight:bold;}"_s.arg(
      pill.ink.name(), pill.ground.name()));
  // Keeps a layout from stretching the pill beyond the size of its text and padding.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

ShareBar::ShareBar(double fraction, const QColor &colour, QWidget *parent)
    : QWidget(parent), share(std::clamp(fraction, 0.0, 1.0)), fill(colour) {
  setObjectName(u"shareBar"_s);
  setFixedHeight(8);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ShareBar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const qreal r = height() / 2.0;
  QColor track = themeColor("outline");
  track.setAlphaF(0.18f);
  p.setBrush(track);
  p.drawRoundedRect(QRectF(rect()), r, r);
  // Without this return, a share of zero would still be drawn at the minimum width below.
  if (share <= 0) return;
  p.setBrush(fill);
  // The fill is at least as wide as the bar is high, so its round ends keep their shape. In a bar
  // 120 wide and 8 high, a share of 0.02 would be 2.4 pixels and is drawn as 8.
  p.drawRoundedRect(QRectF(0, 0, std::max<qreal>(height(), width() * share), height()), r, r);
}

// One status colour tints both the badge and the pill. The accessible name is the title alone;
// subtitle and status remain in their own labels.
SignalRow::SignalRow(const QString &icon, const QString &title, const QString &subtitle, const QString &status,
                     const QColor &colour, std::function<void()> onTap, QWidget *parent)
    : QFrame(parent), heading(title), action(std::move(onTap)) {
  setObjectName(u"signalRow"_s);
  setCursor(Qt::PointingHandCursor);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 8, 0, 8);
  row->setSpacing(12);
  row->addWidget(badge(icon, colour, 36, this));
  auto *texts = new QVBoxLayout;
  texts->setSpacing(0);
  auto *t = new QLabel(title, this);
  QFont f = t->font();
  f.setBold(true);
  t->setFont(f);
  texts->addWidget(t);
  subtitleLabel = mutedText(subtitle, 9, this);
  texts->addWidget(subtitleLabel);
  row->addLayout(texts, 1);
  chip = new StatusChip(status, colour, this);
  row->addWidget(chip);
  auto *chevron = new QLabel(this);
  kit::Icons::show(chevron, u"chevron_right"_s, themeColor("outline"), 20);
  row->addWidget(chevron);
  setAccessibleName(title);
}

QString SignalRow::subtitle() const { return subtitleLabel->text(); }
QString SignalRow::status() const { return chip->text(); }
QColor SignalRow::statusColour() const { return chip->colour(); }

// Runs the row's action without needing a mouse event. An empty `onTap` is allowed and does
// nothing; the test matters because calling an empty `std::function` throws.
void SignalRow::tap() {
  if (action) action();
}

void SignalRow::mouseReleaseEvent(QMouseEvent *event) {
  // The tap counts on release and only inside the row, so a user can cancel by dragging off it
  // before letting go.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
  QFrame::mouseReleaseEvent(event);
}

TileGrid::TileGrid(QList<QWidget *> tiles, int breakpoint, QWidget *parent) : QWidget(parent), items(std::move(tiles)), from(breakpoint) {
  setObjectName(u"tileGrid"_s);
  grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(10);
  for (QWidget *t : items) t->setParent(this);
  // `cols` starts at 0, which matches neither layout, so this first call always puts the tiles
  // into the grid.
  place();
}

void TileGrid::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  place();
}

void TileGrid::place() {
  const int want = width() >= from ? 2 : 1;
  // Resizing that doesn't cross the breakpoint stops here, which spares the grid a rebuild on each
  // resize step.
  if (want == cols) return;
  cols = want;
  // All tiles leave the grid before the first is added again, so none is held in both an old and a
  // new cell.
  for (QWidget *t : items) grid->removeWidget(t);
  // Fills row by row: with two columns, tile 3 goes to row 1, column 1; with one column, to row 3,
  // column 0.
  for (int i = 0; i < items.size(); ++i) grid->addWidget(items[i], i / cols, i % cols);
}

}  // namespace admin_console
