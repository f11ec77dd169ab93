#pragma once
// Children left to right, wrapping onto new lines (or centred on each line), as the assistant's
// starters, pills and card actions flow.

#include <QLayout>
#include <QList>

class KesuWrapLayout : public QLayout {
 public:
  explicit KesuWrapLayout(QWidget *parent = nullptr, int spacing = 8, bool centred = false);
  ~KesuWrapLayout() override;

  void addItem(QLayoutItem *item) override;
  int count() const override { return int(items.size()); }
  QLayoutItem *itemAt(int index) const override { return items.value(index); }
  QLayoutItem *takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect &rect) override;

 private:
  int arrange(const QRect &rect, bool apply) const;
  QList<QLayoutItem *> items;
  int gap;
  bool centre;
};
