#pragma once
// The log of the documents the assistant wrote in a business's workspace:
// aiBusinessOperations/{businessId}/records, added and deleted, never changed. Each record names the
// team member who asked for it, as the server checked it.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"

struct KesuBusinessOperation {
  QString id;
  QString type;     // "Invoice", "Quotation", "Proposal", "Formal Letter", "Memo"; "Document" when absent
  QString request;  // what was asked for
  QString result;   // the document text as written
  QString createdBy;  // the uid of the member who asked
  QDateTime createdAt;  // local; now while the server's time is pending

  static KesuBusinessOperation fromMap(const QString &id, const kit::Map &map);
};

class KesuBusinessOperationsService {
 public:
  static constexpr int recordLimit = 50;

  // No id: the signed-in user's own business, resolved on every call.
  explicit KesuBusinessOperationsService(std::optional<QString> businessId = std::nullopt);

  QString businessId() const;
  kit::Task<void> addRecord(QString type, QString request, QString result) const;
  // The newest 50, newest first.
  kit::Stream<QList<KesuBusinessOperation>> watchRecords() const;
  kit::Task<void> deleteRecord(QString id) const;

 private:
  std::optional<QString> given;
};

// The times the business screens write under a record: "Mar 5 2:07 PM".
QString operationTimeLabel(const QDateTime &at);
