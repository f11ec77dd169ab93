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

// What the person picker says: its title, the line under it and the refusal of oneself.
struct PersonPickerWords {
  QString title = QStringLiteral("Send money");
  QString hint = QStringLiteral("Who are you paying? The money goes from your wallet to theirs, recorded in your chat.");
  QString notYourself = QStringLiteral("You cannot send money to yourself.");
};

// The person picker: closes with true once a person is picked (`picked()`), or nothing.
class SendMoneyPicker : public QWidget {
  Q_OBJECT
 public:
  explicit SendMoneyPicker(PersonSuggestField::Suggest suggest = {}, QWidget *parent = nullptr,
                           PersonPickerWords words = {});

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
// The same picker in other words.
kit::Task<std::optional<UserModel>> pickPerson(QWidget *context, PersonPickerWords words);
// Picks a person, opens the chat with them and its payment sheet.
kit::Task<void> sendMoneyToPerson(QWidget *context);
