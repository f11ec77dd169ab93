#pragma once
// The small line under a piece of text that offers, runs and shows a translation between Fulfulde in
// the Adlam script and English: Adlam text is offered English; Latin text of more than one word is
// offered Adlam, only to people who have Adlam on. With automatic translation on it translates itself
// once it is shown.

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

#include "app/common/adlam/translation_service.h"
#include "kit/task.h"

class QFrame;
class QLabel;
class QPushButton;

class TranslationLine : public QWidget {
  Q_OBJECT
 public:
  enum class State { idle, loading, shown, hidden, failed };

  // `color`: the text colour of the surface the line sits on (a chat bubble); none on plain backgrounds.
  TranslationLine(QString text, TranslateKind kind, std::optional<QColor> color = std::nullopt, QWidget *parent = nullptr);

  // A different text starts over: idle, no translation.
  void setText(const QString &text);
  QString text() const { return current; }
  State state() const { return st; }
  QString translated() const { return translation; }
  // Where the current text would be translated to; none: the line shows nothing.
  std::optional<TranslateTo> target() const;

  // The link's text in the idle, hidden and failed states: "Translate to English", "Translate to
  // AdLaM 𞤀", "Could not translate. Try again".
  static QString linkText(State state, TranslateTo to);
  // "Translated from Fulfulde · " or "Translated to AdLaM · ".
  static QString noteText(TranslateTo to);

  // The link of the idle, hidden and failed states ("Translate to English", ...).
  QPushButton *link() const { return linkButton; }
  QLabel *statusLabel() const { return status; }  // "Translating…"
  QLabel *translationLabel() const { return translatedLabel; }
  QLabel *sourceNote() const { return note; }  // "Translated from Fulfulde · "
  QPushButton *hideLink() const { return hideButton; }

 private:
  void rebuild();
  void scheduleAutomatic();
  void tapped();
  kit::Task<void> load(TranslateTo to);
  QColor textColour() const;
  QColor mutedColour() const;

  QString current;
  TranslateKind kind;
  std::optional<QColor> colour;
  State st = State::idle;
  QString translation;
  QString source;

  QPushButton *linkButton = nullptr;
  QWidget *loadingRow = nullptr;
  QLabel *status = nullptr;
  QFrame *box = nullptr;
  QLabel *translatedLabel = nullptr;
  QLabel *note = nullptr;
  QPushButton *hideButton = nullptr;
};
