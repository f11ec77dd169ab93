#pragma once
// One call as the call screens and the call entries see it, read from a calls/{callId} document.

#include <QString>

#include <optional>

#include "kit/value.h"

class CallSession {
 public:
  // Texts default to empty; the flags are true only when the stored value is the boolean true. The
  // call id is the data's `callId`, else the document id.
  static CallSession fromMap(const kit::Map &data, const QString &documentId);

  QString callId;
  QString channelId;
  QString chatId;
  QString callerId;
  bool isVideo = false;
  bool isGroup = false;
  QString groupName;
  QString callerName;
  QString callerPhotoUrl;
  // The set-up of the call's encryption key that the caller's side still has to finish; none for a
  // session read from a document.
  std::optional<kit::Map> pendingKeySetup;
};
