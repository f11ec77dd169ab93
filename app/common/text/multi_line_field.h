#pragma once
// A text field for a few lines (an address, a description): it wraps its words, grows with its text from
// its fewest lines to its most and then scrolls, and Tab moves on to the next field as in a one-line field.

#include <QPlainTextEdit>
#include <QString>

class MultiLineField : public QPlainTextEdit {
  Q_OBJECT
 public:
  MultiLineField(int fewestLines, int mostLines, QWidget *parent = nullptr);

  QString text() const { return toPlainText(); }
  void setText(const QString &text) { setPlainText(text); }
  int shownLines() const { return lines; }

 protected:
  void changeEvent(QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void fit();

  int fewest;
  int most;
  int lines = 0;
};
