#pragma once
// A list of painted record cards whose values can be copied: the arrow keys move between cards (up,
// down) and between a card's values (left, right); Ctrl+C copies the focused value, or the whole card
// when no value has the focus; the context menu (right click or the menu key) copies any one value.
// Enter or Space on a card runs the card's action when it has one.

#include <QListView>
#include <QString>

class QMenu;
class QPainter;

class AdminCopyableList : public QListView {
  Q_OBJECT
 public:
  struct Value {
    QString label;
    QString text;  // empty: nothing to copy
  };

  explicit AdminCopyableList(QWidget *parent = nullptr);

  // The focused value of the current card; -1 when the card as a whole has the focus.
  int focusedValue() const { return valueIndex; }
  // Makes `row` the current card and `value` its focused value (-1: the card).
  void focusValue(int row, int value);
  // The value with the focus ring of `row`, -1 for none; and whether `row` is the focused card.
  int paintedFocusValue(int row) const;
  bool isFocusedCard(int row) const;
  // "Copy <label>" for each value that has a text; owned by `parent`.
  QMenu *copyMenu(int row, QWidget *parent);

  // A focus ring around a card or a value, in the theme's primary colour.
  static void paintFocusRing(QPainter &p, const QRect &rect, qreal radius);

  // Each card's values in the order they are drawn, with their rectangles in the viewport.
  virtual QList<Value> valuesOf(int row) const = 0;
  virtual QList<QRect> valueRects(int row) const = 0;

 signals:
  void copied(const QString &text);

 protected:
  // Runs the card's action; false when it has none.
  virtual bool activate(int row);

  void keyPressEvent(QKeyEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

 private:
  void copy(const QString &text);
  QString cardText(int row) const;
  int nextValue(int row, int from, int step) const;

  int valueIndex = -1;
};
