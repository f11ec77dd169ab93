/*
 * Forwards both directions to kit::json, whose format errors pass through to the caller uncaught.
 */
#include "cloud/local/api/json_body.h"

#include "kit/json.h"

namespace cloud::local {

QByteArray encodeJson(const kit::Value &value) { return kit::json::encode(value); }

kit::Value decodeJson(QByteArrayView text) { return kit::json::decode(text); }

}  // namespace cloud::local
