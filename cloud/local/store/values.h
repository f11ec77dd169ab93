#pragma once
// Value order, field paths and document paths, shared with the client.

#include "cloud/backend/values.h"

namespace cloud::local {
using cloud::compareValues;
using cloud::comparePaths;
using cloud::fieldAt;
using cloud::isCollectionPath;
using cloud::isDocumentPath;
using cloud::lastSegment;
using cloud::parentPath;
using cloud::pathSegments;
using cloud::removeField;
using cloud::requireCollectionPath;
using cloud::requireDocumentPath;
using cloud::sameValue;
using cloud::setField;
using cloud::typeOrder;
}  // namespace cloud::local
