#pragma once
// The painting base of list rows: an avatar or icon at the left, a title and a subtitle, and at the
// right a small trailing text, a busy ring or a text button. Colours come from the view's palette and
// fonts from the theme at paint time, so a theme switch reaches lists already shown.

#include <QHash>
#include <QPalette>
#include <QStyledItemDelegate>

namespace kit::ui {

struct RowContent {
  QString title;
  QString subtitle;  // empty: a one-line row
  QString trailing;  // small text at the right, such as a time
  QString action;    // a text button at the right; empty for none
  bool busy = false;  // a ring at the right while the row's details load
};

class RowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit RowDelegate(QObject *parent = nullptr);

  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

  // The palette roles rows are written in: the title, and the action at the right with the busy ring (the
  // link colour: item views' highlight is their pale selection tint).
  static constexpr QPalette::ColorRole titleRole = QPalette::Text;
  static constexpr QPalette::ColorRole actionRole = QPalette::Link;

  // Where the action button of the row in `row` sits; empty when the row has none.
  QRect actionRect(const QRect &row, const QModelIndex &index) const;

 signals:
  void actionClicked(const QModelIndex &index);

 protected:
  virtual RowContent content(const QModelIndex &index) const = 0;
  // The avatar or icon in its square at the left; nothing by default.
  virtual void paintLeading(QPainter &painter, const QRect &box, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const;
  // Marks right after the title (a verified tick) in `room`; returns the width they take.
  virtual int paintAfterTitle(QPainter &painter, const QRect &room, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const;
  // The verified tick: a highlight disc with a check, in `mark` (14 by 14).
  static void paintVerifiedMark(QPainter &painter, const QRectF &mark, const QPalette &palette);
  // The width kept free after the title for those marks.
  virtual int afterTitleWidth(const QModelIndex &) const { return 0; }

  bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

  int leadingSize = 48;
  int horizontalPadding = 16;
  int verticalPadding = 10;

 private:
  QRect contentRect(const QRect &row) const;
  mutable QHash<quint64, QSize> sizes;  // by width and whether a subtitle shows
};

}  // namespace kit::ui
