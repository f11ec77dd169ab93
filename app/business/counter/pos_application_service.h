#pragma once
// A business's requests for a card terminal: the one record of a request as the server keeps it in
// posApplications, sending a new request, and watching the business's requests live, newest first.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"

struct PosApplication {
  QString id;
  QString businessId;
  QString businessName;
  QString status = QStringLiteral("applied");
  QString plan = QStringLiteral("deposit");
  qint64 monthlyVolumeKobo = 0;
  QString address;
  QString holderName;
  QString holderPhone;
  QString note;
  QString decisionNote;
  QString terminalSerial;
  std::optional<QDateTime> appliedAt;  // local time

  // Throws kit::FormatError for a value of the wrong type.
  static PosApplication fromMap(const QString &id, const kit::Map &map);
  bool isOpen() const { return status == QLatin1String("applied") || status == QLatin1String("approved"); }
};

class PosApplicationService {
 public:
  struct Request {
    QString address;
    QString businessId;
    QString holderName;
    QString holderPhone;
    qint64 monthlyVolumeNaira = 0;
    QString plan;
  };
  // Fails with the server's sentence, or "Could not send the application. Please try again.".
  kit::Task<void> apply(Request request) const;
  kit::Stream<QList<PosApplication>> watch(const QString &businessId) const;

  // Newest first; a request without a time sorts after every dated one.
  static QList<PosApplication> sorted(QList<PosApplication> requests);
};
