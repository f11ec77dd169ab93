#pragma once
// A block of letter and memo fields ("TO:", "DATE:", ...) as a two-column table.

#include <QColor>
#include <QFont>
#include <QList>
#include <QStringList>
#include <QWidget>

class QLabel;

class KesuMemoFields : public QWidget {
  Q_OBJECT
 public:
  struct Style {
    QColor labelFill;
    QColor border;
    QFont labelFont;
    QColor labelColor;
    QFont valueFont;
    QColor valueColor;
  };
  KesuMemoFields(const QList<QStringList> &rows, const Style &style, QWidget *parent = nullptr);

  // The [label, value] texts as shown, row by row.
  QList<QStringList> shown() const;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  Style style;
  QList<QLabel *> labels;
  QList<QLabel *> values;
};
