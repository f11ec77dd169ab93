/*
 * Builds the small widgets the ride screen is put together from, and empties a box so it can be
 * built again. Each builder hands its widget to the given parent, which owns it, and sets an
 * object name by which it can be found later. A fare line also keeps its text in a property, which
 * lineTexts reads back without looking at the labels. Colours that depend on the theme are set
 * through callbacks or theme roles, while the brand colours are fixed.
 */
#include "app/rides/ride_screen_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/common/errors/error_handler.h"
#include "app/rides/maps_service.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

#include <QPainter>

namespace ride_parts {

// The small minimum width lets a layout squeeze the label below the length of its text, which
// paintEvent then shortens.
QSize ElidedLabel::minimumSizeHint() const { return QSize(24, QLabel::minimumSizeHint().height()); }
// A 400 pixel text asks for 240 and a 100 pixel one for 100, so a long address can't widen the
// panel.
QSize ElidedLabel::sizeHint() const { return QSize(std::min(QLabel::sizeHint().width(), 240), QLabel::sizeHint().height()); }

// Shortening happens only while painting, so text() still returns the full string and a wider
// label shows more of it.
void ElidedLabel::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setPen(palette().color(foregroundRole()));
  p.setFont(font());
  const QRect area = contentsRect();
  p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

QToolButton *roundButton(const QString &icon, const QString &tooltip, QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setObjectName(u"round_"_s + icon);
  b->setToolTip(tooltip);
  // The button has no caption, so the tooltip also serves as its name for screen readers.
  b->setAccessibleName(tooltip);
  b->setFixedSize(44, 44);
  b->setIcon(kit::Icons::icon(icon, brandBlue, 22));
  b->setIconSize(QSize(22, 22));
  b->setCursor(Qt::PointingHandCursor);
  kit::setThemedStyleSheet(b, [](const kit::ThemeData &t) {
    return u"QToolButton { background: %1; border-radius: 22px; border: 1px solid %2; }"_s.arg(t.colors.surface.name(),
                                                                                            t.colors.outlineVariant.name());
  });
  return b;
}

QPushButton *pillButton(const QString &icon, const QString &label, QWidget *parent) {
  auto *b = new QPushButton(kit::Icons::icon(icon, Qt::white, 18), label, parent);
  b->setObjectName(u"pill_"_s + icon);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(u"QPushButton { background: %1; color: white; border-radius: 20px; padding: 10px 16px; font-weight: 600; }"_s.arg(navy.name()));
  return b;
}

QLabel *notice(QWidget *parent) {
  auto *l = new QLabel(parent);
  l->setObjectName(u"rideNotice"_s);
  l->setWordWrap(true);
  kit::setThemedStyleSheet(l, [](const kit::ThemeData &t) {
    QColor tint = t.colors.primary;
    tint.setAlphaF(t.colors.dark ? 0.22 : 0.10);
    // The id in the selector keeps this background and padding off the icon, which is itself a
    // QLabel inside the notice. The 38 pixels on the left clear that icon: it starts at 12 and is
    // 18 wide, which leaves a gap of 8.
    return u"QLabel#rideNotice { background: rgba(%1,%2,%3,%4); border-radius: 12px; padding: 10px 10px 10px 38px; color: %5; }"_s.arg(tint.red())
        .arg(tint.green())
        .arg(tint.blue())
        .arg(tint.alphaF())
        .arg(t.colors.onSurface.name());
  });
  auto *icon = new QLabel(l);
  kit::Icons::showThemed(icon, u"info_outline"_s, kit::ThemeColor(&kit::ColorScheme::primary), 18);
  icon->setFixedSize(18, 18);
  icon->move(12, 11);
  return l;
}

QPushButton *suggestionRow(const PlaceSuggestion &suggestion, QWidget *parent) {
  auto *row = new QPushButton(parent);
  row->setObjectName(u"suggestion"_s);
  row->setFlat(true);
  row->setCursor(Qt::PointingHandCursor);
  // The full name is kept here, since the visible label may be cut at 360 pixels.
  row->setAccessibleName(suggestion.mainText);
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(4, 6, 4, 6);
  layout->setSpacing(10);
  auto *icon = new QLabel(row);
  kit::Icons::showThemed(icon, u"location_on"_s, kit::ThemeColor(&kit::ColorScheme::onSurfaceVariant), 20);
  layout->addWidget(icon);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(0);
  auto *main = new QLabel(row);
  main->setText(main->fontMetrics().elidedText(suggestion.mainText, Qt::ElideRight, 360));
  texts->addWidget(main);
  if (!suggestion.secondaryText.isEmpty()) {
    auto *second = new QLabel(row);
    second->setText(second->fontMetrics().elidedText(suggestion.secondaryText, Qt::ElideRight, 360));
    second->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(second);
  }
  layout->addLayout(texts, 1);
  // The labels cover the button, so they let the mouse through for clicks to reach it. This must
  // come after the last label is created.
  for (QLabel *l : row->findChildren<QLabel *>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
  int height = 0;
  for (int i = 0; i < texts->count(); ++i) height += texts->itemAt(i)->widget()->sizeHint().height();
  // A QPushButton takes its size hint from its own text and icon, not from a layout inside it, so
  // the height is set by hand: two 17 pixel labels give 34 + 14 = 48.
  row->setMinimumHeight(height + 14);
  return row;
}

QWidget *line(const QString &label, const QString &amount, bool highlight, QWidget *parent) {
  auto *row = new QWidget(parent);
  row->setObjectName(u"fareLine"_s);
  row->setProperty("lineText", label + u" | "_s + amount);
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *left = new QLabel(label, row);
  auto *right = new QLabel(amount, row);
  QFont figures = right->font();
  figures.setStyleHint(QFont::Monospace, QFont::PreferDefault);
  right->setFont(figures);
  if (highlight) {
    const QString green = u"color: %1; font-weight: 600;"_s.arg(ride_parts::green.name());
    left->setStyleSheet(green);
    right->setStyleSheet(green);
  }
  layout->addWidget(left, 1);
  layout->addWidget(right);
  return row;
}

// Looks at direct children only, so the box must be the immediate parent of the lines.
QStringList lineTexts(const QWidget *box) {
  QStringList out;
  for (const QWidget *w : box->findChildren<QWidget *>(u"fareLine"_s, Qt::FindDirectChildrenOnly))
    out << w->property("lineText").toString();
  return out;
}

// Without a layout nothing is removed, even if the box has children.
void clear(QWidget *box) {
  QLayout *layout = box->layout();
  if (!layout) return;
  while (QLayoutItem *item = layout->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      w->hide();
      // Detaching takes the widget out of findChildren at once, so the screen's text getters don't
      // report old content. Deletion is deferred because the redraw may come from a click on this
      // very button.
      w->setParent(nullptr);
      w->deleteLater();
    } else if (QLayout *inner = item->layout()) {
      while (QLayoutItem *innerItem = inner->takeAt(0)) {
        if (QWidget *w = innerItem->widget()) w->deleteLater();
        delete innerItem;
      }
    }
    // takeAt hands the item over to the caller, and deleting it does not delete the widget it
    // held.
    delete item;
  }
}

QString msg(const std::exception_ptr &error) {
  QString text = ErrorHandler::errorText(error);
  const qsizetype at = text.indexOf(u"Exception: "_s);
  // 11 is the length of "Exception: ", so "Exception: No route" becomes "No route". Only the first
  // occurrence goes, and text in front of it stays.
  if (at >= 0) text.remove(at, 11);
  return text;
}

}  // namespace ride_parts
