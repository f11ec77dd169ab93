#pragma once
// The brand mark and the name "Talvik", the page title of the chat list and the feed.

#include <QWidget>

class BrandLockup : public QWidget {
  Q_OBJECT
 public:
  explicit BrandLockup(QWidget *parent = nullptr);
  explicit BrandLockup(double markHeight, QWidget *parent = nullptr);

  double markHeight() const { return mark; }
  QString name() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {1, 1}; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QFont nameFont() const;
  QSizeF naturalSize() const;

  double mark;
};
