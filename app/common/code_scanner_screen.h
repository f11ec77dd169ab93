#pragma once
// The barcode prompt. On the desktop a USB scanner types the code into a field, like a keyboard.

#include <QString>
#include <QWidget>

#include <optional>

#include "kit/task.h"

class QLineEdit;
class QPushButton;

struct CodeScanOptions {
  QString hint{};  // what to aim at; the desktop has no camera view to show it over
};

class CodeScannerScreen : public QWidget {
  Q_OBJECT
 public:
  explicit CodeScannerScreen(const QString &title, QWidget *parent = nullptr);

  // The scanned or typed code, trimmed; none when cancelled or empty.
  static kit::Task<std::optional<QString>> scan(QWidget *context, QString title, CodeScanOptions options = {});

  QLineEdit *field() const { return input; }
  QPushButton *useButton() const { return useIt; }
  QPushButton *cancelButton() const { return cancel; }

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void finish(const std::optional<QString> &code);

  QLineEdit *input;
  QPushButton *useIt;
  QPushButton *cancel;
};
