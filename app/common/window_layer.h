#pragma once
// A layer of the root stack that places itself inside its parent (the widget that holds the root
// navigator) and covers only what it shows, so presses elsewhere reach the routes below. It follows its
// parent's size; a subclass says where it goes in relayout().

#include <QWidget>

class WindowLayer : public QWidget {
  Q_OBJECT
 public:
  explicit WindowLayer(QWidget *parent = nullptr);
  // Places the layer again; subclasses call it when what they show changes.
  virtual void relayout() = 0;

 protected:
  bool event(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  // The parent's rectangle in the parent's coordinates; empty without a parent.
  QRect area() const;

 private:
  void watchParent();
  QWidget *watched = nullptr;
};
