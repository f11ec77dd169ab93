#pragma once
// Small pieces the report and deletion-request pages share: a status pill, a note field that stops at
// the admin note limit and shows its counter, the admin note dialog, and the column of cards kept one
// per record.

#include <QColor>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QVBoxLayout>

#include <functional>
#include <optional>

#include "app/admin/console/admin_console_page.h"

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

// The admin note dialog for kit::showDialog: the bold title, the note field with its counter, "Cancel"
// and the confirming button; it closes with {"note": what was typed} on confirm and nothing on cancel.
QWidget *noteDialog(const QString &objectName, const QString &title, const QString &hint, const QString &confirm);

// The page's loading state before the live list has come and its empty state when it holds nothing; true
// when there are records to lay out.
template <class Record>
bool hasRecords(AdminConsoleStates *states, const std::optional<QList<Record>> &list) {
  if (!list) states->showLoading();
  else if (list->isEmpty()) states->showEmpty();
  return list && !list->isEmpty();
}

// The cards of a live list in a column whose first item (the filter panel) stays: one card per record
// key, kept while its record and its busy mark stay the same and made anew otherwise, laid out in the
// list's order, then `noMatch` (shown only when nothing is) and a stretch.
template <class Record>
class KeyedCards {
 public:
  using Key = std::function<QString(const Record &)>;
  using Make = std::function<QWidget *(const Record &, bool busy)>;

  explicit KeyedCards(Key key) : key(std::move(key)) {}

  void lay(QVBoxLayout *column, const QList<Record> &shown, const std::function<bool(const Record &)> &busy, const Make &make, QWidget *noMatch) {
    QHash<QString, bool> keep;
    for (const Record &r : shown) keep.insert(key(r), true);
    for (auto it = cards.begin(); it != cards.end();) {
      if (keep.contains(it.key())) {
        ++it;
        continue;
      }
      delete it.value();
      records.remove(it.key());
      it = cards.erase(it);
    }
    while (column->count() > 1) delete column->takeAt(1);
    for (const Record &r : shown) {
      const QString id = key(r);
      const bool isBusy = busy(r);
      QWidget *&card = cards[id];
      if (card && (!(records.value(id) == r) || card->property("busy").toBool() != isBusy)) {
        delete card;
        card = nullptr;
      }
      if (!card) {
        card = make(r, isBusy);
        records.insert(id, r);
      }
      column->addWidget(card);
      card->show();
    }
    column->addWidget(noMatch);
    noMatch->setVisible(shown.isEmpty());
    column->addStretch(1);
  }

 private:
  Key key;
  QHash<QString, QWidget *> cards;
  QHash<QString, Record> records;
};

}  // namespace admin_moderation
