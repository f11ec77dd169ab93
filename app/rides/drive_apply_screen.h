#pragma once
// The form with which a person applies to drive their own car: driving licence, car and city. It pops
// with true once the application is sent; the back button gives no result.

#include <QList>
#include <QWidget>

class BusyButton;
class QLabel;
class QLineEdit;

class DriveApplyScreen : public QWidget {
  Q_OBJECT
 public:
  explicit DriveApplyScreen(QWidget *parent = nullptr);

  struct Field {
    QString key;       // the object name, and what the field is sent as
    QString label;
    QString hint;
    QString required;  // the field's word in "Enter ..."; empty when optional
    QLineEdit *edit = nullptr;
    QLabel *error = nullptr;
  };
  const QList<Field> &fields() const { return form; }

 private:
  // Every required field with its message; true when all hold.
  bool validate();
  void send();

  QList<Field> form;
  BusyButton *sendButton;
  bool busy = false;
};
