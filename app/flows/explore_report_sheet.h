#pragma once
// The sheet in which a viewer reports a Flow video: a reason from a fixed list and optional details.
// It only collects them; the screen sends the report.

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

#include "app/flows/explore_service.h"
#include "kit/task.h"

class QComboBox;
class QPlainTextEdit;
class QPushButton;

class ExploreReportSheet : public QWidget {
  Q_OBJECT
 public:
  static constexpr int maxDetails = 500;

  explicit ExploreReportSheet(QWidget *parent = nullptr);

  // Opens the sheet over the navigator of `context`; none when it is closed without "Submit report".
  static kit::Task<std::optional<ExploreReportSubmission>> show(QWidget *context);

  // The choices as shown, each with the reason code that is sent.
  static const QList<std::pair<QString, QString>> &reasons();

  ExploreReportSubmission submission() const;
  QComboBox *reasonBox() const { return reason; }
  QPlainTextEdit *detailsField() const { return details; }
  QPushButton *submitButton() const { return submit; }

 private:
  QComboBox *reason = nullptr;
  QPlainTextEdit *details = nullptr;
  QPushButton *submit = nullptr;
};
