#pragma once
// The assistant's name set beside its "SI" badge, optionally over the line of languages it speaks.
// Shrinks as a whole (never grows) to fit a narrow space.

#include <QWidget>

class KesuLockup : public QWidget {
  Q_OBJECT
 public:
  // `size`: the name's font size; every other measure follows from it. `align` places the language
  // line: centred also centres the whole, anything else sets it at the start.
  explicit KesuLockup(double size, bool showLanguages = false, Qt::Alignment align = Qt::AlignLeft,
                      QWidget *parent = nullptr);

  static QString languagesLine();
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, sizeHint().height() / 4}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  // How far the drawing is shrunk in the current width (1: its natural size).
  double scale() const;
  QString name() const { return QStringLiteral("Kesu"); }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  QSizeF naturalRow() const;
  QSizeF naturalSize() const;
  double scaleFor(double width) const;
  QFont nameFont() const;
  QFont badgeFont() const;
  QFont languagesFont() const;

  double n;
  bool languages;
  bool centred;
};
