#pragma once
// Field values resolved by the store when it commits a write.

#include "kit/value.h"

namespace cloud {

class FieldValue {
 public:
  static kit::Value serverTimestamp();
  static kit::Value increment(qint64 n);
  static kit::Value increment(int n) { return increment(qint64(n)); }
  static kit::Value increment(double n);
  static kit::Value arrayUnion(const kit::List &elements);
  static kit::Value arrayRemove(const kit::List &elements);
  static kit::Value deleteField();
};

// The pseudo field of a document's id, for filters, orderings and cursors.
class FieldPath {
 public:
  static QString documentId() { return QStringLiteral("__name__"); }
};

}  // namespace cloud
