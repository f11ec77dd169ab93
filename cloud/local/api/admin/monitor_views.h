#pragma once
// Staff viewings of other people's messages. A viewing is opened through the console's route, which
// writes its "messages_viewed" audit record in the same commit; the message rules let staff read only
// while one of their viewings is open. An open console keeps its viewing alive without a new record.

#include <QString>

namespace cloud::local {

class Store;

namespace monitor_views {

inline constexpr qint64 lifetimeMs = 10 * 60 * 1000;

// Whether `uid` has a viewing of `stream` open now (by the server's clock): a viewing opens only
// the stream it was recorded for.
bool isOpen(Store &store, const QString &uid, const QString &stream);

struct Opened {
  QString auditId;  // the viewing's audit record
  qint64 untilMs = 0;
  bool recorded = false;  // false: an open viewing was kept alive
};

// Opens the viewing `viewId` of `stream` for `adminId`, or keeps it alive while it is still open.
Opened open(Store &store, const QString &adminId, const QString &viewId, const QString &stream);

}  // namespace monitor_views
}  // namespace cloud::local
