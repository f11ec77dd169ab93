#pragma once
// The log of what the assistant wrote in a business's workspace (aiBusinessOperations/{businessId}/
// records): one record per written document, so it can be found again, reopened in the writer and
// removed. Records are added and deleted, never changed.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"

struct KesuBusinessOperation {
  QString id;
  QString type = QStringLiteral("Document");  // "Invoice", "Quotation", "Proposal", "Formal Letter", "Memo"
  QString request;
  QString result;
  QDateTime createdAt;  // local; now while the server's time is pending

  // Tolerant: a text field of another kind reads as its text, a missing one as the default.
  static KesuBusinessOperation fromDoc(const QString &id, const kit::Map &data);
};

class KesuBusinessOperationsService {
 public:
  static constexpr int listLimit = 50;

  // Without a business id the signed-in person's own business is meant.
  explicit KesuBusinessOperationsService(std::optional<QString> businessId = std::nullopt);

  // The business id, or the signed-in uid; throws "Sign in again to use Business Workspace." when
  // nobody is signed in.
  QString businessIdNow() const;

  // `type` and `request` are stored trimmed, `result` as it is.
  kit::Task<void> addRecord(QString type, QString request, QString result) const;
  // The newest records first, at most 50.
  kit::Stream<QList<KesuBusinessOperation>> watchRecords() const;
  kit::Task<void> deleteRecord(QString id) const;

  static QString recordsPath(const QString &businessId);

 private:
  std::optional<QString> businessId;
};
