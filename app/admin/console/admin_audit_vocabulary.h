#pragma once
// How the audit log and the dashboard's recent activity name, file, draw and colour an action.

#include <QColor>
#include <QString>

#include "app/admin/console/admin_monitor_records.h"

struct AdminAuditAction {
  QString label;
  QString category;
  QString icon;
  QColor color;
};

namespace admin_audit {

// The audit log's reading of an action.
AdminAuditAction describe(const QString &action);
// The recent activity panel's shorter vocabulary.
AdminAuditAction describeRecent(const QString &action);

// `targetType` with its first character upper-cased, "Target" when empty.
QString targetLabel(const AdminAuditRecord &record);
// One line per entry, "key: value" (lists as their items joined with ", ").
QString metadataSummary(const kit::Map &metadata);

bool isReportAction(const AdminAuditRecord &r);
bool isSupportAction(const AdminAuditRecord &r);
bool isBusinessAction(const AdminAuditRecord &r);
// Whether the record passes the filter chip `filter` ("all" and unknown values pass everything).
bool passesFilter(const AdminAuditRecord &r, const QString &filter);

}  // namespace admin_audit
