#pragma once
// Small pieces the group oversight pages share: the status pill, the detail tile, and the painted rows
// of their lists (an icon or letter in a tinted disc, a title, a subtitle and a pill or chevron at the
// right), shown at their full height inside the scrolling page.

#include <QColor>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

namespace admin_groups {

inline const QColor green{0xFF1F9D55};
inline const QColor amber{0xFFF59E0B};
inline const QColor blue{0xFF2563EB};

// A fully rounded bold label in `colour` over the same colour at 12 %.
class StatusPill : public QLabel {
  Q_OBJECT
 public:
  explicit StatusPill(QWidget *parent = nullptr);
  void setStatus(const QString &text, const QColor &colour);
  QColor colour() const { return tint; }

 private:
  QColor tint;
};

// A muted label over a selectable value; a blank value shows "Unavailable".
class DetailTile : public QWidget {
  Q_OBJECT
 public:
  DetailTile(const QString &label, QWidget *parent = nullptr);
  void setValue(const QString &value);
  QString value() const;

 private:
  QLabel *valueLabel;
};

namespace roles {
enum RowRole {
  TitleRole = Qt::UserRole + 1,
  SubtitleRole,
  IconRole,         // the icon font's name; empty: LetterRole is drawn
  LetterRole,
  IconColourRole,   // QColor; invalid: the theme's primary
  PillRole,         // text of the pill at the right; empty: ChevronRole or MenuRole
  PillColourRole,
  ChevronRole,      // bool
  MenuRole,         // bool: a "more" mark at the right
  HighlightRole,    // bool: the row shown in the detail
  IdRole,
  PhotoRole,        // a picture's address drawn in the disc over the icon; empty: none
};
}  // namespace roles
using namespace roles;

class RowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit RowDelegate(int rowHeight, QObject *parent = nullptr);
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

 private:
  int height;
};

// A list view that never scrolls by itself: as tall as its rows.
class RowList : public QListView {
  Q_OBJECT
 public:
  explicit RowList(int rowHeight, QWidget *parent = nullptr);
  QStandardItemModel *rows() const { return model; }
  void fitRows();

 private:
  QStandardItemModel *model;
  int rowHeight;
};

// Lays its items out in rows that wrap at the available width, `gap` apart both ways.
class WrapLayout : public QLayout {
 public:
  explicit WrapLayout(QWidget *parent, int gap = 8);
  ~WrapLayout() override;
  // Each line at the end of the row rather than its start.
  void setAlignEnd(bool on) { alignEnd = on; }
  void addItem(QLayoutItem *item) override;
  int count() const override { return int(items.size()); }
  QLayoutItem *itemAt(int index) const override;
  QLayoutItem *takeAt(int index) override;
  QSize sizeHint() const override { return minimumSize(); }
  QSize minimumSize() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
  void setGeometry(const QRect &rect) override;
  Qt::Orientations expandingDirections() const override { return {}; }

 private:
  int arrange(const QRect &rect, bool place) const;
  QList<QLayoutItem *> items;
  int gap;
  bool alignEnd = false;
};

// The admin label rule: "Unknown" for an empty value, else the first character upper-cased and the
// other underscores turned to blanks.
QString titleCase(const QString &value);

}  // namespace admin_groups
