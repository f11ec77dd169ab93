#pragma once
// "Bill payments": the user's bill purchases, newest first, live, each opening its receipt.

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <exception>
#include <optional>

#include "kit/stream.h"
#include "kit/value.h"

class QVBoxLayout;

// How a record's status reads on its row.
struct BillStatusClass {
  enum Kind { refunded, failed, pending, completed };
  Kind kind = pending;
  QColor colour;
  QString icon;
  QString label;  // empty for a completed payment
  static BillStatusClass of(const kit::Value &status);
};

namespace bill_history {
// The biller's name (else the category with its first letter raised, else "Bill"), then " · " and
// the customer number when there is one.
QString titleOf(const kit::Map &record);
// completedAt, else createdAt, in local time; none when neither reads as a time.
std::optional<QDateTime> dateOf(const kit::Map &record);
// "₦1,234,567.89"
QString moneyOf(qint64 kobo);
// The receipt screen's map of a record.
kit::Map receiptOf(const kit::Map &record);
}  // namespace bill_history

class BillsHistoryScreen : public QWidget {
  Q_OBJECT
 public:
  explicit BillsHistoryScreen(QWidget *parent = nullptr);
  int rowCount() const { return rows; }
  // The texts the view shows in place of rows (loading, empty, error), empty while rows show.
  QString placeholderText() const;

 private:
  void showRecords(const QList<kit::Map> &records);
  void showError(std::exception_ptr error);
  void clear();

  kit::Subscription live;
  QVBoxLayout *list;
  QWidget *placeholder = nullptr;
  int rows = 0;
};
