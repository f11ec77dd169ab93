#pragma once
// One assistant answer inside its bubble: repaired when it arrived on one line, cut into a title banner,
// memo fields and tables, and the rest drawn as styled, selectable markdown.

#include <QColor>
#include <QList>
#include <QWidget>

#include "app/assistant/kesu_answer_parts.h"

class QLabel;

class TalvikAnswerText : public QWidget {
  Q_OBJECT
 public:
  // `plain`: a text part already cut out of an answer, drawn as it is.
  TalvikAnswerText(const QString &text, const QColor &textColor, const QColor &mutedColor, bool plain = false,
                   QWidget *parent = nullptr);

  static QString formatTalvikMarkdown(const QString &text) { return ::formatTalvikMarkdown(text); }

  // The parts this answer was cut into.
  const QList<KesuAnswerPart> &parts() const { return cut; }
  // The markdown label when the answer is drawn as markdown alone, else null.
  QLabel *markdownLabel() const { return markdown; }

  // The style sheet the markdown is drawn with.
  static QString answerStyleSheet(const QColor &textColor, const QColor &mutedColor);

 private:
  void buildAnswer(const QString &text, bool plain);

  QColor textColor;
  QColor mutedColor;
  QList<KesuAnswerPart> cut;
  QLabel *markdown = nullptr;
};
