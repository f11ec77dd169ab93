/*
 * Builds a CallSession from a call document's map in one pass; pendingKeySetup stays unset here.
 */
#include "app/calls/call_session.h"

CallSession CallSession::fromMap(const kit::Map &data, const QString &documentId) {
  auto text = [&](const char *key) { return data[key].isNull() ? QString() : data[key].asString(); };
  auto flag = [&](const char *key) { return data[key].isBool() && data[key].toBool(); };
  CallSession s;
  s.callId = text("callId");
  // An empty stored callId falls back as well as a missing one, so both cases take the document's
  // id.
  if (s.callId.isEmpty()) s.callId = documentId;
  s.channelId = text("channelId");
  s.chatId = text("chatId");
  s.callerId = text("callerId");
  s.isVideo = flag("isVideo");
  s.isGroup = flag("isGroup");
  s.groupName = text("groupName");
  s.callerName = text("callerName");
  s.callerPhotoUrl = text("callerPhotoUrl");
  return s;
}
