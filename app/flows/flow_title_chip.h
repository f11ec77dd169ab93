#pragma once
// A Flow video's title as it is drawn over the video: the trimmed text in its colour, at most three lines
// ending in "…", on a translucent dark rounded box with a faint white ring.

#include <QColor>
#include <QString>
#include <QWidget>

class FlowTitleChip : public QWidget {
  Q_OBJECT
 public:
  explicit FlowTitleChip(QWidget *parent = nullptr);

  // `colorText` is the stored colour; white when it does not read.
  void setTitle(const QString &title, const QString &colorText);
  QString title() const { return text; }
  QColor textColor() const { return colour; }
  // The lines drawn, the last cut with "…" when the title needs more than three.
  QStringList lines() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QFont chipFont() const;
  QString text;
  QColor colour = Qt::white;
};
