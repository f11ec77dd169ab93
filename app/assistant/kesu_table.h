#pragma once
// A pipe table of an answer: a white header row on the header colour, striped body rows, selectable cells,
// scrolling sideways when it is wider than the bubble.

#include <QColor>
#include <QFont>
#include <QList>
#include <QScrollArea>
#include <QStringList>

class QLabel;

class KesuTable : public QScrollArea {
  Q_OBJECT
 public:
  struct Style {
    QColor headerFill;
    QColor headerText;
    QColor stripeFill;
    QColor border;
    QFont cellFont;
    QColor cellColor;
  };
  KesuTable(const QStringList &header, const QList<QStringList> &rows, const Style &style, QWidget *parent = nullptr);

  // The cell texts as shown, header row first.
  QList<QStringList> shown() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  class Grid;
  Grid *grid;
};
