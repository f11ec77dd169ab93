#pragma once
// Small controls Qt lacks, painted from the theme: a selectable chip, a segmented button, a count
// badge and a shimmering placeholder.

#include <QAbstractButton>
#include <QWidget>

class QVariantAnimation;

namespace kit {

// A stadium-shaped toggle with a label; selected chips show a check mark.
class Chip : public QAbstractButton {
  Q_OBJECT
 public:
  explicit Chip(const QString &text = {}, QWidget *parent = nullptr);
  bool isSelected() const { return isChecked(); }
  void setSelected(bool on) { setChecked(on); }
  void setShowCheckmark(bool on);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  bool checkmark = true;
};

// A row of joined segments; one selected (or several with multi-select).
class SegmentedButton : public QWidget {
  Q_OBJECT
 public:
  explicit SegmentedButton(const QStringList &segments = {}, QWidget *parent = nullptr);
  void setSegments(const QStringList &segments);
  QStringList segments() const { return labels; }
  void setMultiSelect(bool on) { multi = on; }
  // Whether the last selected segment may be deselected.
  void setEmptySelectionAllowed(bool on) { emptyAllowed = on; }

  int selected() const;  // the first selected segment, -1 when none
  QList<int> selection() const { return chosen; }
  void setSelected(int index);
  void setSelection(const QList<int> &indexes);

  QSize sizeHint() const override;
  QRect segmentRect(int index) const;

 signals:
  void selectionChanged();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  void toggle(int index);
  QStringList labels;
  QList<int> chosen;
  bool multi = false;
  bool emptyAllowed = false;
};

// A count bubble: hidden at zero, the number up to the maximum, then "<max>+".
class Badge : public QWidget {
  Q_OBJECT
 public:
  explicit Badge(QWidget *parent = nullptr);
  void setCount(int count);
  int count() const { return value; }
  void setMaxCount(int max);
  QString text() const;
  void setColors(const QColor &background, const QColor &foreground);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  int value = 0;
  int max = 99;
  QColor bg;
  QColor fg;
};

// A rounded placeholder with a moving sheen while it is shown; the sheen stops when it is hidden.
class Skeleton : public QWidget {
  Q_OBJECT
 public:
  explicit Skeleton(QWidget *parent = nullptr);
  void setRadius(qreal r) { radius = r; update(); }
  bool isAnimating() const;
  QSize sizeHint() const override { return {120, 16}; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

 private:
  QVariantAnimation *sheen;
  qreal phase = 0;
  qreal radius = 8;
};

}  // namespace kit
