#pragma once
// The card processor's notifications as staff export them, and as the processor's stand-ins send them.

#include <QByteArray>
#include <QString>

#include "cloud/local/api/api_context.h"
#include "cloud/local/api/http_types.h"
#include "kit/value.h"

namespace cloud::local {
class Store;
}

namespace cloud::local::pos_money {

// One CSV line per notification, newest first, every state or only `state`.
QByteArray eventsCsvBytes(Store &store, const QString &state);

// A notification of a terminal transaction (type, code, responseMessage, amountKobo, serial, terminalId,
// rrn, stan, cardScheme, pan) sent to the webhook as the processor sends it, with its secret, by one of
// its stand-in pages (`from` is the page's request). As a test rail, what it credits counts against the
// business's daily limit and is logged. The answer is the webhook's.
Response sendAsProcessor(Store &store, const TestRails &rails, const Request &from, const kit::Map &notification);

}  // namespace cloud::local::pos_money
