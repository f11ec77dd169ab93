#pragma once
// The banner an answer opens with when it starts with a level-1 heading.

#include <QColor>
#include <QWidget>

class QLabel;

class KesuTitleBanner : public QWidget {
  Q_OBJECT
 public:
  // `textColor`: the accent's on-colour (white on the light theme's primary).
  KesuTitleBanner(const QString &title, const QColor &accent, const QColor &textColor = Qt::white,
                  QWidget *parent = nullptr);
  QString title() const;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QColor accent;
  QLabel *label;
};
