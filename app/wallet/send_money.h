#pragma once
// "Send money" to a person: pick them by name or user name, then pay them in the conversation with
// them, where the payment sheet confirms whom and how much and the payment stays on record.

#include <QWidget>

#include <optional>

#include "app/people/person_suggest_field.h"
#include "app/people/user_model.h"
#include "kit/task.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The person picker: closes with true once a person is picked (`picked()`), or nothing.
class SendMoneyPicker : public QWidget {
  Q_OBJECT
 public:
  explicit SendMoneyPicker(PersonSuggestField::Suggest suggest = {}, QWidget *parent = nullptr);

  PersonSuggestField *personField() const { return person; }
  QLineEdit *queryField() const { return query; }
  QPushButton *continueButton() const { return go; }
  QString problemText() const;
  const std::optional<UserModel> &picked() const { return person->picked(); }

 private:
  PersonSuggestField *person;
  QLineEdit *query;
  QLabel *problem;
  QPushButton *go;
};

// The person picked, or none when the picker is closed.
kit::Task<std::optional<UserModel>> pickPersonToPay(QWidget *context);
// Picks a person, opens the chat with them and its payment sheet.
kit::Task<void> sendMoneyToPerson(QWidget *context);
