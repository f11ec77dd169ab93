#pragma once
// Release announcements as the console lists them, and what a push reached.

#include <QString>

#include "app/admin/admin_records.h"
#include "kit/value.h"

struct AdminRelease {
  QString id;
  QString title;
  bool active = false;
  QString audience = QStringLiteral("all");
  QString pushState = QStringLiteral("not_sent");
  qint64 pushDelivered = 0;
  qint64 pushFailed = 0;

  bool pushed() const { return pushState == QLatin1String("sent"); }
  QString audienceLabel() const {
    return audience == QLatin1String("no_email") ? QStringLiteral("No email yet") : QStringLiteral("Everyone");
  }

  static AdminRelease fromMap(const kit::Map &m) {
    using namespace admin_records;
    AdminRelease r;
    r.id = text(m, QStringLiteral("id"));
    r.title = text(m, QStringLiteral("title"));
    r.active = flag(m, QStringLiteral("active"));
    r.audience = text(m, QStringLiteral("audience"), QStringLiteral("all"));
    r.pushState = text(m, QStringLiteral("pushState"), QStringLiteral("not_sent"));
    r.pushDelivered = whole(m, QStringLiteral("pushDelivered"));
    r.pushFailed = whole(m, QStringLiteral("pushFailed"));
    return r;
  }
};

struct AdminReleasePushResult {
  qint64 considered = 0;
  qint64 recipients = 0;
  qint64 delivered = 0;
  qint64 failed = 0;

  static AdminReleasePushResult fromMap(const kit::Map &m) {
    using namespace admin_records;
    return {whole(m, QStringLiteral("considered")), whole(m, QStringLiteral("recipients")),
            whole(m, QStringLiteral("delivered")), whole(m, QStringLiteral("failed"))};
  }
};
