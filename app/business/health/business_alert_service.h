#pragma once
// The business alerts that the backend writes about a business's money (businessAlerts): the five
// newest of a business, live, and marking one read.

#include <QList>
#include <QString>

#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"

enum class AlertSeverity { critical, warning, good };
AlertSeverity alertSeverityFromValue(const kit::Value &value);

struct BusinessAlert {
  QString id;
  AlertSeverity severity = AlertSeverity::warning;
  QString title;
  QString body;
  bool read = false;

  static BusinessAlert fromMap(const QString &id, const kit::Map &data);
};

class BusinessAlertService {
 public:
  // Newest first, at most five; errors of the query come through the stream.
  kit::Stream<QList<BusinessAlert>> watch(const QString &businessId) const;
  // Sets `read` on an existing alert; fails when it has gone.
  kit::Task<void> markRead(QString alertId) const;
};
