/*
 * Draws and lays out the building blocks of the group pages: coloured pills, captioned tiles, list
 * rows and a layout that wraps its items. A row's content lives in the list's model under custom
 * roles, and the delegate reads those roles afresh at every paint. List and delegate are given the
 * same row height, which lets the list size itself to its rows without scrolling. The wrapping
 * layout uses one routine for both measuring and placing.
 */
#include "app/admin/people/admin_group_views.h"
#include "app/admin/console/admin_pill_colours.h"

#include <QPainter>
#include <QAbstractItemView>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

#include "app/admin/admin_round_picture.h"
#include "app/common/media/app_network_image.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace admin_groups {

// The Maximum policy keeps a layout from stretching the pill beyond its text.
StatusPill::StatusPill(QWidget *parent) : QLabel(parent) { setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed); }

// The ink and ground are both derived from the one colour. name() writes them as #rrggbb, so any
// transparency in them is dropped.
void StatusPill::setStatus(const QString &text, const QColor &colour) {
  tint = colour;
  setText(text);
  const AdminPillColours pill = adminPillColours(colour);
  setStyleSheet(u"QLabel{color:%1;background:%2;border-radius:11px;padding:3px 10px;font-weight:700;font-size:12px;}"_s.arg(
      pill.ink.name(), pill.ground.name()));
}

DetailTile::DetailTile(const QString &label, QWidget *parent) : QWidget(parent) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto *caption = new QLabel(label, this);
  kit::setThemedColor(caption, &kit::ColorScheme::onSurfaceVariant, u"font-size:12px;"_s);
  column->addWidget(caption);
  valueLabel = new QLabel(this);
  valueLabel->setObjectName(u"tileValue"_s);
  valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  valueLabel->setWordWrap(true);
  column->addWidget(valueLabel);
}

// Blank text, spaces included, shows as "Unavailable", and value() then returns that word too.
void DetailTile::setValue(const QString &value) {
  valueLabel->setText(value.trimmed().isEmpty() ? u"Unavailable"_s : value);
}

QString DetailTile::value() const { return valueLabel->text(); }

RowDelegate::RowDelegate(int rowHeight, QObject *parent) : QStyledItemDelegate(parent), height(rowHeight) {}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
  return QSize(option.rect.width(), height);
}

// The order matters: the disc fixes where the texts start and the mark at the right fixes where
// they end, so the texts come last.
void RowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
  const kit::ThemeData &theme = kit::theme();
  const QRect row = option.rect;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (index.data(HighlightRole).toBool()) {
    QColor tint = theme.colors.primary;
    tint.setAlpha(20);
    painter->fillRect(row, tint);
  }
  // The last row gets no line beneath it.
  if (index.row() + 1 < index.model()->rowCount()) {
    painter->setPen(theme.colors.outlineVariant);
    painter->drawLine(row.left() + 16, row.bottom(), row.right() - 16, row.bottom());
  }
  // The disc at the left.
  const int disc = 36;
  const QRect circle(row.left() + 16, row.center().y() - disc / 2, disc, disc);
  QColor iconColour = index.data(IconColourRole).value<QColor>();
  // A row that sets no colour yields an invalid one here, and takes the theme's primary colour.
  if (!iconColour.isValid()) iconColour = theme.colors.primary;
  QColor faint = iconColour;
  faint.setAlpha(31);
  painter->setPen(Qt::NoPen);
  painter->setBrush(faint);
  painter->drawEllipse(circle);
  const QString icon = index.data(IconRole).toString();
  const QString photo = index.data(PhotoRole).toString();
  std::optional<QImage> picture;
  if (!photo.isEmpty()) {
    // The picture may arrive after the list is gone, so the callback holds a guarded pointer and
    // checks it first. An item view paints on its viewport, so that is the widget to repaint.
    QPointer<QWidget> view = option.widget ? const_cast<QWidget *>(option.widget) : nullptr;
    if (auto *items = qobject_cast<QAbstractItemView *>(view)) view = items->viewport();
    picture = AppNetworkImage::cachedOrFetch(photo, disc, view, [view] {
      if (view) view->update();
    });
  }
  // Picture first, then icon, then letter. The icon or letter also stands in while a picture is
  // still being fetched.
  if (picture && !picture->isNull()) {
    admin_round::clippedImage(*painter, circle, *picture);
  } else if (!icon.isEmpty()) {
    // 36 less 8 on each side leaves 20, the size the icon is requested at.
    painter->drawPixmap(circle.adjusted(8, 8, -8, -8), kit::Icons::pixmap(icon, iconColour, 20));
  } else {
    QFont letterFont = option.font;
    letterFont.setBold(true);
    painter->setFont(letterFont);
    painter->setPen(iconColour);
    painter->drawText(circle, Qt::AlignCenter, index.data(LetterRole).toString());
  }
  // The mark at the right.
  int right = row.right() - 16;
  const QString pill = index.data(PillRole).toString();
  // A row shows one mark at most: a pill wins over the menu dots, and the dots win over the
  // chevron.
  if (!pill.isEmpty()) {
    QFont pillFont = option.font;
    pillFont.setBold(true);
    pillFont.setPixelSize(12);
    const QFontMetrics fm(pillFont);
    const int w = fm.horizontalAdvance(pill) + 20;
    const QRect box(right - w, row.center().y() - 11, w, 22);
    const QColor colour = index.data(PillColourRole).value<QColor>();
    QColor back = colour;
    back.setAlpha(31);
    painter->setBrush(back);
    painter->setPen(Qt::NoPen);
    painter->drawRoundedRect(box, 11, 11);
    painter->setFont(pillFont);
    painter->setPen(colour);
    painter->drawText(box, Qt::AlignCenter, pill);
    // Moves the texts' right limit to 8 pixels before the mark; without a mark it stays at the
    // row's 16 pixel margin.
    right = box.left() - 8;
  } else if (index.data(ChevronRole).toBool() || index.data(MenuRole).toBool()) {
    const QString mark = index.data(MenuRole).toBool() ? u"more_vert"_s : u"chevron_right"_s;
    const QRect box(right - 24, row.center().y() - 12, 24, 24);
    painter->drawPixmap(box, kit::Icons::pixmap(mark, theme.colors.onSurfaceVariant, 24));
    right = box.left() - 8;
  }
  // The texts between.
  const int left = circle.right() + 14;
  const QString subtitle = index.data(SubtitleRole).toString();
  QFont titleFont = option.font;
  titleFont.setWeight(QFont::DemiBold);
  const QFontMetrics tm(titleFont);
  QFont smallFont = option.font;
  smallFont.setPixelSize(12);
  const QFontMetrics sm(smallFont);
  // On a very narrow row the mark can reach past the disc, so the width is held at 0 or more.
  const int textWidth = std::max(0, right - left);
  // Title and subtitle are centred as one block: heights of 18 and 15 give 18 + 15 + 2 = 35,
  // starting 17 above the middle. Without a subtitle the title is centred alone.
  const int block = tm.height() + (subtitle.isEmpty() ? 0 : sm.height() + 2);
  int y = row.center().y() - block / 2;
  painter->setFont(titleFont);
  painter->setPen(theme.colors.onSurface);
  painter->drawText(QRect(left, y, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    tm.elidedText(index.data(TitleRole).toString(), Qt::ElideRight, textWidth));
  if (!subtitle.isEmpty()) {
    y += tm.height() + 2;
    painter->setFont(smallFont);
    painter->setPen(theme.colors.onSurfaceVariant);
    painter->drawText(QRect(left, y, textWidth, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      sm.elidedText(subtitle, Qt::ElideRight, textWidth));
  }
  painter->restore();
}

RowList::RowList(int height, QWidget *parent) : QListView(parent), model(new QStandardItemModel(this)), rowHeight(height) {
  setModel(model);
  setItemDelegate(new RowDelegate(height, this));
  // Holds because the delegate gives every row the same height, and spares the view from measuring
  // each one.
  setUniformItemSizes(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(QAbstractItemView::NoSelection);
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  fitRows();
}

// The height follows the row count only when this runs, so it must run again after rows are added
// or removed. Three rows of 56 give 168; an empty list keeps 1 pixel.
void RowList::fitRows() { setFixedHeight(std::max(1, model->rowCount() * rowHeight)); }

WrapLayout::WrapLayout(QWidget *parent, int gapIn) : QLayout(parent), gap(gapIn) { setContentsMargins(0, 0, 0, 0); }

// The layout owns its items, but not the widgets they wrap. An item removed by takeAt belongs to
// the caller.
WrapLayout::~WrapLayout() { qDeleteAll(items); }

void WrapLayout::addItem(QLayoutItem *item) { items << item; }

// Qt walks a layout by index until it gets null, so an index out of range must return null.
QLayoutItem *WrapLayout::itemAt(int index) const { return index >= 0 && index < items.size() ? items.at(index) : nullptr; }

QLayoutItem *WrapLayout::takeAt(int index) { return index >= 0 && index < items.size() ? items.takeAt(index) : nullptr; }

// The widest and the tallest single item set the minimum, since items can wrap down to one per
// line.
QSize WrapLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem *item : items) size = size.expandedTo(item->minimumSize());
  return size;
}

void WrapLayout::setGeometry(const QRect &rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

// Returns the height needed at this width, and moves the items only when `place` is true. With
// width 100, gap 8 and items 40, 40 and 30 wide, the first two end at 88; the third would end at
// 126, so it wraps. At 20 high each, the result is 20 + 8 + 20 = 48.
int WrapLayout::arrange(const QRect &rect, bool place) const {
  int x = rect.x(), y = rect.y(), line = 0;
  QList<std::pair<QLayoutItem *, QRect>> row;
  const auto finishLine = [&] {
    // QRect::right() is one less than the true edge, hence the ones. In a row 100 wide whose last
    // item ends at 88, the shift is 12.
    const int shift = alignEnd && !row.isEmpty() ? std::max(0, rect.right() + 1 - row.last().second.right() - 1) : 0;
    if (place)
      for (const auto &[item, box] : row) item->setGeometry(box.translated(shift, 0));
    row.clear();
  };
  for (QLayoutItem *item : items) {
    // Hidden widgets take neither space nor a gap.
    if (item->isEmpty()) continue;
    QSize hint = item->sizeHint();
    if (rect.width() > 0) hint.setWidth(std::min(hint.width(), rect.width()));
    // The first item of a line never wraps, or an item as wide as the row would leave an empty
    // line above it.
    if (x > rect.x() && x + hint.width() > rect.right() + 1) {
      finishLine();
      x = rect.x();
      y += line + gap;
      line = 0;
    }
    row.append({item, QRect(QPoint(x, y), hint)});
    x += hint.width() + gap;
    line = std::max(line, hint.height());
  }
  // The loop places a line only when the next one begins, so the last is still waiting here.
  finishLine();
  return y + line - rect.y();
}

// Only the first letter is raised and the rest keeps its case: "not_found" becomes "Not found".
QString titleCase(const QString &value) {
  if (value.isEmpty()) return u"Unknown"_s;
  QString rest = value.mid(1);
  rest.replace(u'_', u' ');
  return value.left(1).toUpper() + rest;
}

}  // namespace admin_groups
