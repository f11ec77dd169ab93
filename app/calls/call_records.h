#pragma once
// CallService's writes outside calls/{callId}: ring notifications, presence, call-event lines, call log.

#include <QString>
#include <QStringList>

#include "app/calls/call_service.h"
#include "cloud/firestore/firestore.h"
#include "kit/task.h"
#include "kit/value.h"

namespace call_records {

cloud::Firestore &db();
// A client time: local time without a zone.
QString clientNow();
bool flagOf(const kit::Map &data, const char *key);

struct CallerProfile {
  QString name;
  QString photoUrl;
};
kit::Task<CallerProfile> callerBasicProfile(QString uid);

kit::Task<void> createDirectCallInvite(std::optional<BusinessCaller> asBusiness, QString callId, QString callerUid,
                                       QString channelId, QString chatId, bool isVideo, QString receiverUid);
kit::Task<void> createGroupCallInvites(QString callId, QString callerUid, QString callerName, QString callerPhotoUrl,
                                       QString channelId, QString chatId, QString groupName, bool isVideo,
                                       QStringList participants);
// The notification of someone invited into a running call.
kit::Map runningCallInvite(const kit::Map &call, const QString &callId, const QString &from, const QString &to,
                           const QString &groupName);

// The call-event line of a direct call, and the chat's summary; nothing for group calls.
kit::Task<void> writeDirectCallEvent(kit::Map call, QString senderUid, QString text);

// Started without waiting; failures are dropped.
void recordNativeCallLog(kit::Map call, std::optional<QDateTime> end, NativeCallLogType type);

}  // namespace call_records
