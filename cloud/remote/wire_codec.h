#pragma once
// The wire form of the backend interfaces' values, shared by talvik-cloud and its clients: JSON that
// keeps every type apart. Plain JSON carries null, booleans, strings, lists, maps and doubles;
// everything else is an object with one "$" key:
// {"$int": "42"} (text, so 64 bits survive), {"$double": "NaN"} (non-finite), {"$bytes": base64},
// {"$ts": [seconds, nanoseconds]}, {"$geo": [lat, lng]}, {"$ref": path}, the sentinels
// {"$serverTimestamp": true}, {"$increment": value}, {"$arrayUnion": [...]}, {"$arrayRemove": [...]},
// {"$delete": true}, and {"$map": {...}} for a map whose only key starts with "$".
// Decoding malformed input throws cloud::FirestoreError "invalid-argument".

#include <optional>
#include <vector>

#include "cloud/backend/accounts_backend.h"
#include "cloud/backend/document_backend.h"
#include "cloud/backend/files_backend.h"
#include "cloud/backend/values.h"
#include "kit/value.h"

namespace cloud::wire {

kit::Value encodeValue(const kit::Value &value);
kit::Value decodeValue(const kit::Value &json);
kit::Map encodeFields(const kit::Map &data);
kit::Map decodeFields(const kit::Value &json);

kit::Value encodeTimestamp(const kit::Timestamp &t);
kit::Timestamp decodeTimestamp(const kit::Value &json);

kit::Map encodeDocument(const Document &doc);
Document decodeDocument(const kit::Value &json);

kit::Map encodeQuery(const QuerySpec &spec);
QuerySpec decodeQuery(const kit::Value &json);

kit::Map encodeWrite(const Write &write);
Write decodeWrite(const kit::Value &json);

kit::Map encodeAccount(const AccountRecord &account);
AccountRecord decodeAccount(const kit::Value &json);

// A file object's metadata: {"path", "name", "contentType", "size": {"$int"}, "cacheControl",
// "customMetadata": {...}, "md5Hash", "createdAt": ts or null, "updatedAt": ts or null}.
kit::Map encodeFile(const FileInfo &file);
FileInfo decodeFile(const kit::Value &json);

QString filterOpName(FilterOp op);

}  // namespace cloud::wire
