/*
 * Turns the server's reply maps into plain value structs. BroadcastOverview::fromMap is the entry
 * point: it reads the cap, then hands each map under "accounts" and "recent" to the matching
 * record's own fromMap, keeping the reply's order. Fallbacks are passed at the point of reading,
 * so later code can use the fields without looking at the map again.
 */
#pragma once
// The broadcast accounts as the server lists them, with the daily cap and the recent broadcasts.

#include <QList>
#include <QString>

#include "app/admin/admin_records.h"
#include "kit/value.h"

struct BroadcastAccount {
  QString id;
  QString kind = QStringLiteral("person");
  QString name;

  bool isBusiness() const { return kind == QLatin1String("business"); }
  static BroadcastAccount fromMap(const kit::Map &m) {
    using namespace admin_records;
    // Aggregate initialisation goes by position, so these values must stay in the order of the
    // fields: id, kind, name. A swap would still compile, as all three are strings.
    return {text(m, QStringLiteral("id")), text(m, QStringLiteral("kind"), QStringLiteral("person")),
            text(m, QStringLiteral("name"))};
  }
};

struct BroadcastLogEntry {
  QString source;
  QString title;
  QString body;
  QString status;
  QString startedAt;
  qint64 recipients = 0;
  qint64 delivered = 0;
  qint64 failed = 0;
  qint64 cappedToday = 0;
  qint64 optedOut = 0;

  static BroadcastLogEntry fromMap(const kit::Map &m) {
    using namespace admin_records;
    BroadcastLogEntry e;
    e.source = text(m, QStringLiteral("source"));
    e.title = text(m, QStringLiteral("title"));
    e.body = text(m, QStringLiteral("body"));
    e.status = text(m, QStringLiteral("status"));
    e.startedAt = text(m, QStringLiteral("startedAt"));
    e.recipients = whole(m, QStringLiteral("recipients"));
    e.delivered = whole(m, QStringLiteral("delivered"));
    e.failed = whole(m, QStringLiteral("failed"));
    e.cappedToday = whole(m, QStringLiteral("cappedToday"));
    e.optedOut = whole(m, QStringLiteral("optedOut"));
    return e;
  }
};

struct BroadcastOverview {
  qint64 dailyCap = 2;
  QList<BroadcastAccount> accounts;
  QList<BroadcastLogEntry> recent;

  static BroadcastOverview fromMap(const kit::Map &m) {
    using namespace admin_records;
    BroadcastOverview o;
    // The fallback of 2 repeats the field's initialiser; change both together, or a default-made
    // overview and one read from a reply without a cap will differ.
    o.dailyCap = whole(m, QStringLiteral("dailyCap"), 2);
    for (const kit::Map &a : maps(m, QStringLiteral("accounts"))) o.accounts << BroadcastAccount::fromMap(a);
    for (const kit::Map &e : maps(m, QStringLiteral("recent"))) o.recent << BroadcastLogEntry::fromMap(e);
    return o;
  }
};
