#pragma once
// Small pieces the report and deletion-request pages share: a status pill, a note field that stops at
// the admin note limit and shows its counter, and a selectable label/value line.

#include <QColor>
#include <QLabel>
#include <QPlainTextEdit>
#include <QString>

namespace admin_moderation {

inline constexpr int noteLimit = 240;

// A fully rounded bold label in `colour` over the same colour at 12 % opacity.
QLabel *statusPill(const QString &text, const QColor &colour, QWidget *parent);

// A multi-line field that refuses input past `limit` characters, with "n/limit" under it.
class LimitedNoteEdit : public QWidget {
  Q_OBJECT
 public:
  LimitedNoteEdit(const QString &label, const QString &hint, int minLines, int maxLines, int limit, QWidget *parent);
  QString text() const { return edit->toPlainText(); }
  void setText(const QString &text) { edit->setPlainText(text); }
  QPlainTextEdit *editor() const { return edit; }
  QString counterText() const { return counter->text(); }

 private:
  QPlainTextEdit *edit;
  QLabel *counter;
  int limit;
};

// Muted small text.
QLabel *mutedText(const QString &text, QWidget *parent, int pixelSize = 13);

}  // namespace admin_moderation
