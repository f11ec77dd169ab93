#pragma once
// The activity monitor's cards: a message, a payment message, a call and a notification request spelt
// out in full, with the people named under their ids.

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

#include "app/admin/console/admin_monitor_records.h"
#include "app/admin/console/admin_record_card.h"

namespace admin_activity {

// Name and country of people by id ("Ada · Nigeria"); an id without an entry shows no caption.
using Captions = QHash<QString, QString>;

AdminCardSpec messageCard(const AdminMessageRecord &r, const Captions &captions);
AdminCardSpec paymentCard(const AdminPaymentRecord &r, const Captions &captions);
AdminCardSpec callCard(const AdminCallRecord &r, const Captions &captions);
AdminCardSpec notificationCard(const AdminNotificationRecord &r, const Captions &captions);

// The user ids a card names under a caption.
QStringList peopleOf(const AdminMessageRecord &r);
QStringList peopleOf(const AdminPaymentRecord &r);
QStringList peopleOf(const AdminCallRecord &r);
QStringList peopleOf(const AdminNotificationRecord &r);

// "Mar 4, 2026 09:05:07" in local time for an ISO-8601 text; anything else unchanged.
QString formatDate(const QString &text);
// 0s, 1m 1s, 1h 2m 5s; empty for a negative span.
QString span(qint64 seconds);
QString ringTime(const kit::Map &call);
QString callDuration(const kit::Map &call);
QString locationSummary(const kit::Value &location);
QString fcmSummary(const kit::Value &response);
QString money(double naira);  // 12,500.00

}  // namespace admin_activity
