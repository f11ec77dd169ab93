#pragma once
// The bridge to a native telecom layer. The desktop build has none: every outgoing operation is inert.

#include <QString>

#include "kit/task.h"

class TelecomService {
 public:
  TelecomService() = delete;
  // Whether the native call layer already took the call; never on the desktop.
  static kit::Task<bool> setCallActive(QString callId);
  static kit::Task<void> stopIncomingCallAlert();
};
