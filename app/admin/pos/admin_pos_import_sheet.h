#pragma once
// Pastes a device list into the desk's stock in two steps: a check of what each line would do, then
// the import of the same text. The server reads and judges the list; the sheet shows its answer.

#include <QWidget>
#include <optional>

#include "app/admin/pos/admin_pos_records.h"
#include "kit/task.h"

class AdminService;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

class AdminPosImportSheet : public QWidget {
  Q_OBJECT
 public:
  AdminPosImportSheet(AdminService *service, QWidget *parent = nullptr);

  void chooseProvider(const QString &provider);
  QString provider() const { return chosen; }
  QLineEdit *modelField() const { return model; }
  QPlainTextEdit *pasteBox() const { return paste; }
  QPushButton *mainButton() const { return button; }
  QString headingText() const;
  QStringList resultLines() const;
  QString errorText() const;

 private:
  kit::Task<void> run(bool dryRun);
  void changed();
  void refresh();

  AdminService *service;
  QString chosen = QStringLiteral("olive");
  QWidget *editing;
  QPushButton *olive, *flutterwave;
  QLineEdit *model;
  QPlainTextEdit *paste;
  QLabel *error;
  QLabel *heading;
  QVBoxLayout *results;
  QPushButton *button;
  std::optional<PosStockImport> preview, final;
  bool busy = false;
};
