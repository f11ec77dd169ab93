#pragma once
// The partner application page, shown instead of everything else when the program was opened for it:
// where the applicant wants to cover and how to reach them, sent without sign-in; then the thanks page.

#include <QWidget>

#include <functional>
#include <optional>

#include "app/business/partner_apply_route.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class BusyButton;
class QPushButton;
class QRadioButton;
class QStackedLayout;

class PartnerApplyScreen : public QWidget {
  Q_OBJECT
 public:
  explicit PartnerApplyScreen(std::function<void()> onClose, QWidget *parent = nullptr);

  // The first field still empty, as "Add {missing} to continue" words it; empty when none is.
  struct Fields {
    QString type = QStringLiteral("lga");
    std::optional<QString> state;
    std::optional<QString> lga;
    QString name;
    QString phone;
    QString email;
    QString about;
  };
  static QString missingOf(const Fields &f);

  Fields fields() const;
  bool isSending() const { return sending; }
  bool isSent() const { return sent; }
  QString missingLine() const;
  BusyButton *submitButton() const { return submit; }
  QComboBox *stateBox() const { return states; }
  QComboBox *lgaBox() const { return lgas; }
  QRadioButton *stateChoice() const { return byState; }
  QRadioButton *lgaChoice() const { return byLga; }
  QLineEdit *nameField() const { return name; }
  QLineEdit *phoneField() const { return phone; }
  QLineEdit *emailField() const { return email; }
  QPlainTextEdit *aboutField() const { return about; }

  void send();

 private:
  QWidget *buildForm();
  QWidget *buildThanks();
  void stateChosen();
  void refresh();

  std::function<void()> close;
  bool sending = false;
  bool sent = false;
  QStackedLayout *pages;
  QRadioButton *byLga;
  QRadioButton *byState;
  QComboBox *states;
  QComboBox *lgas;
  QLabel *lgaNote;
  QWidget *lgaGroup;
  QLineEdit *name;
  QLineEdit *phone;
  QLineEdit *email;
  QPlainTextEdit *about;
  QLabel *aboutCount;
  BusyButton *submit;
  QLabel *missing;
};
