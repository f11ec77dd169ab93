#pragma once
// A text field for naming one person: typing a name or user name offers people under it, and picking
// one puts "@" and their user name into the caller's field. An e-mail address or a phone number is
// looked up nowhere. The caller owns the field's text and reads it when it submits.

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/people/user_model.h"
#include "kit/clock.h"
#include "kit/task.h"

class QLabel;
class QLineEdit;
class QListWidget;

class PersonSuggestField : public QWidget {
  Q_OBJECT
 public:
  // Up to 6 people with a user name matching the query, those whose user name starts with it first.
  using Suggest = std::function<kit::Task<QList<UserModel>>(QString query)>;
  static constexpr int debounceMs = 250;

  PersonSuggestField(QLineEdit *field, QString label, QString guidance, Suggest suggest = {}, QWidget *parent = nullptr);

  // The query a text asks for: trimmed, one leading "@" removed; none when it asks for nothing.
  static std::optional<QString> queryOf(const QString &text);
  static kit::Task<QList<UserModel>> suggestByUsername(QString query);

  const QList<UserModel> &suggestions() const { return shown; }
  const std::optional<UserModel> &picked() const { return chosen; }
  QString guidanceText() const;
  void pick(int index);

 private:
  void onTyped(const QString &text);
  kit::Task<void> lookUp(QString query);
  void showSuggestions(QList<UserModel> people);

  QLineEdit *field;
  QString guidance;
  Suggest suggest;
  kit::Timer debounce;
  QString pendingQuery;
  QList<UserModel> shown;
  std::optional<UserModel> chosen;
  QLabel *under;
  QListWidget *list;
};
