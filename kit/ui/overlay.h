#pragma once
// Layers above every route of a navigator: banners, floating bubbles, status strips. Entries stay above
// routes pushed later and are placed again whenever the navigator or the entry changes size.

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace kit {

class Navigator;

struct OverlayPosition {
  Qt::Alignment alignment = Qt::AlignTop | Qt::AlignHCenter;
  QMargins margins;
  bool fillWidth = false;   // as wide as the navigator less the margins
  bool fillHeight = false;  // as tall as the navigator less the margins
};

class Overlay : public QObject {
  Q_OBJECT
 public:
  explicit Overlay(Navigator *navigator);

  // Shows `entry` above the routes; the navigator becomes its parent. Inserting it again moves it to the
  // top of the overlay with the new position.
  void insert(QWidget *entry, const OverlayPosition &position = {});
  void setPosition(QWidget *entry, const OverlayPosition &position);
  // Takes `entry` off the overlay; the caller owns it again.
  void remove(QWidget *entry);
  bool contains(QWidget *entry) const;
  QList<QWidget *> entries() const;

  // The overlay of the nearest navigator holding `widget` (the outermost with `rootNavigator`).
  static Overlay *of(QWidget *widget, bool rootNavigator = false);

  void relayout();
  void raiseEntries();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  struct Entry {
    QPointer<QWidget> widget;
    OverlayPosition position;
  };
  void place(const Entry &entry);
  Navigator *nav;
  std::vector<Entry> items;
};

}  // namespace kit
