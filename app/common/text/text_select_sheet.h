#pragma once
// The bottom sheet in which the person picks part of a text with the pointer and copies or shares
// just that part, or all of it. Text holding Adlam letters can be switched to its Latin transliteration
// first, so either script can be copied.

#include <QString>
#include <QWidget>

#include "kit/task.h"

class QLabel;
class QPushButton;
class QTextEdit;
class QToolButton;

class TextSelectSheet : public QWidget {
  Q_OBJECT
 public:
  // `text` is already trimmed and not blank (show() sees to that).
  TextSelectSheet(QString text, QString title, QWidget *parent = nullptr);

  // Opens the sheet over the navigator of `context`; completes when it closes. A blank text opens
  // nothing and completes at once.
  static kit::Task<void> show(QWidget *context, QString text, QString title = QStringLiteral("Select text"));
  // The trimmed text onto the clipboard and `message` as a success notice; a blank text does nothing.
  static void copy(QWidget *context, const QString &text, const QString &message);

  QString shownText() const;
  // The selected part of the shown text; empty when the selection does not fit it.
  QString picked() const;
  // Selects [start, end) of the shown text, in UTF-16 code units.
  void select(int start, int end);
  void setLatin(bool latin);

  QLabel *counterLabel() const { return counter; }
  QPushButton *copyButton() const { return copier; }
  QToolButton *shareButton() const { return sharer; }
  QPushButton *adlamSegment() const { return adlamChoice; }  // null without Adlam letters
  QPushButton *latinSegment() const { return latinChoice; }
  QTextEdit *textArea() const { return area; }

 private:
  void refresh();
  void copyChosen();
  void shareChosen();

  QString text;
  bool hasAdlam = false;
  bool latin = false;
  int selStart = 0;
  int selEnd = 0;
  QLabel *counter = nullptr;
  QPushButton *adlamChoice = nullptr;
  QPushButton *latinChoice = nullptr;
  QTextEdit *area = nullptr;
  QPushButton *copier = nullptr;
  QToolButton *sharer = nullptr;
};
