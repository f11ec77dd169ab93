/*
 * Answers false and does nothing else.
 */
#include "app/services/telecom_service.h"

kit::Task<bool> TelecomService::setCallActive(QString callId) {
  Q_UNUSED(callId)
  co_return false;
}

kit::Task<void> TelecomService::stopIncomingCallAlert() { co_return; }
