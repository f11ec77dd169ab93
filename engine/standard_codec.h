#pragma once
// The binary encoding of channel messages, shared by the host and the application module.
//
// A value is one type byte followed by its payload, little-endian:
//   0 null, 1 true, 2 false, 3 int32, 4 int64, 6 float64, 7 string (size, UTF-8), 8 bytes (size, data),
//   12 list (size, values), 13 map (size, key value pairs).
// A size is one byte below 254; 254 is followed by a uint16 and 255 by a uint32.
// A method call is the method name (a string value) followed by the arguments (one value). A reply
// envelope is 0 followed by the result, or 1 followed by the error code, message and details. An empty
// message as a reply means "not implemented".

#include "kit/value.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace engine {

class StandardMessageCodec {
 public:
  // Throws std::invalid_argument for kinds of kit::Value the codec cannot carry (times, geo points,
  // document references, sentinels); their map keys must be strings, which kit::Map guarantees.
  static QByteArray encode(const kit::Value &value);
  // Empty when the bytes are not exactly one well-formed value.
  static std::optional<kit::Value> decode(const QByteArray &bytes);

  static void writeValue(QByteArray &out, const kit::Value &value);
  // Reads one value at `pos` and advances it; false on malformed input.
  static bool readValue(const QByteArray &in, qsizetype &pos, kit::Value &out);
};

struct MethodCall {
  QString method;
  kit::Value arguments;
};

// What came back for a method call.
struct MethodResponse {
  enum class Kind { Success, Error, NotImplemented };
  Kind kind = Kind::NotImplemented;
  kit::Value result;   // Success
  QString errorCode;   // Error
  QString errorMessage;
  kit::Value errorDetails;

  bool isSuccess() const { return kind == Kind::Success; }
  bool isError() const { return kind == Kind::Error; }
  bool isNotImplemented() const { return kind == Kind::NotImplemented; }
};

class StandardMethodCodec {
 public:
  static QByteArray encodeMethodCall(const MethodCall &call);
  static std::optional<MethodCall> decodeMethodCall(const QByteArray &bytes);
  static QByteArray encodeSuccessEnvelope(const kit::Value &result);
  static QByteArray encodeErrorEnvelope(const QString &code, const QString &message = {},
                                        const kit::Value &details = {});
  // An empty reply decodes as not implemented; a malformed one as an error with code "decode-error".
  static MethodResponse decodeEnvelope(const QByteArray &reply);
};

}  // namespace engine
