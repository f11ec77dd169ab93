#pragma once
// The people suggested under a markup field while an @handle is typed in it; picking one completes the
// handle. Takes no room while it has nothing to show. While it shows people the field's Up and Down
// move the highlight and Enter picks the highlighted person.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/people/user_model.h"
#include "kit/task.h"

#include <functional>

class QPlainTextEdit;
class QVBoxLayout;

namespace kit {
class Timer;
}

class MentionSuggestions : public QWidget {
  Q_OBJECT
 public:
  explicit MentionSuggestions(QPlainTextEdit *field, QWidget *parent = nullptr);

  void setField(QPlainTextEdit *field);
  QPlainTextEdit *field() const { return edit; }
  const QList<UserModel> &results() const { return shown; }
  const QString &query() const { return typed; }
  bool isOpen() const { return !shown.isEmpty(); }
  // The row Enter picks; -1 while nothing is shown.
  int highlighted() const { return current; }
  void pick(const UserModel &user);
  // Who is suggested for a query; MentionService::suggest unless replaced.
  using Suggester = std::function<kit::Task<QList<UserModel>>(QString query)>;
  void setSuggester(Suggester suggester) { suggest = std::move(suggester); }

 signals:
  // The list of people shown changed (it may have opened or closed).
  void resultsChanged();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void onChange();
  void highlight(int row);
  void search();
  void clear();
  void showResults(const QList<UserModel> &users);

  QPointer<QPlainTextEdit> edit;
  QString typed;
  int at = -1;
  QList<UserModel> shown;
  int current = -1;
  kit::Timer *timer;
  int searches = 0;
  QVBoxLayout *rows;
  QList<QMetaObject::Connection> links;
  Suggester suggest;
};
