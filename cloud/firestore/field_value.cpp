/*
 * Builds the placeholder values that a write carries until it is committed. An operand travels as
 * a shared, read-only list, so copying a placeholder does not copy its elements; the two kinds
 * without an operand hold a null pointer instead.
 */
#include "cloud/firestore/field_value.h"

namespace cloud {
namespace {
kit::Value make(kit::Sentinel::Kind kind, kit::List operand) {
  return kit::Sentinel{kind, std::make_shared<const kit::List>(std::move(operand))};
}
}  // namespace

kit::Value FieldValue::serverTimestamp() { return kit::Sentinel{kit::Sentinel::Kind::ServerTimestamp, nullptr}; }
kit::Value FieldValue::increment(qint64 n) { return make(kit::Sentinel::Kind::Increment, {n}); }
kit::Value FieldValue::increment(double n) { return make(kit::Sentinel::Kind::Increment, {n}); }
kit::Value FieldValue::arrayUnion(const kit::List &elements) { return make(kit::Sentinel::Kind::ArrayUnion, elements); }
kit::Value FieldValue::arrayRemove(const kit::List &elements) { return make(kit::Sentinel::Kind::ArrayRemove, elements); }
kit::Value FieldValue::deleteField() { return kit::Sentinel{kit::Sentinel::Kind::Delete, nullptr}; }

}  // namespace cloud
