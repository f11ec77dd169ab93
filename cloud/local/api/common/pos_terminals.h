#pragma once
// A business's card terminals on the server: posTerminals/{terminalKey}, one document per terminal
// serial, written only by the register and heartbeat routes. A terminal is "approved" for the business
// that Talvik issued its serial to (a posApplications request of that business, "issued" with that
// `terminalSerial`); any other terminal waits "pending". Card sales are taken only on an approved one.

#include <QString>

#include "cloud/local/store/server_transaction.h"
#include "cloud/local/store/store.h"

namespace cloud::local::pos_terminals {

// The server's id of a terminal's document, made from its serial.
QString terminalKey(const QString &serial);
// The id of posTerminalIds/{id}, which names the one terminal holding a terminal id (TID).
QString terminalIdKey(const QString &terminalId);
// Whether `serial` is a terminal approved for `businessId`.
bool isApprovedFor(Store &store, const QString &businessId, const QString &serial);

}  // namespace cloud::local::pos_terminals
