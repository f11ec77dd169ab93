#pragma once
// Value ordering across types, field paths into maps, and document paths.

#include <QString>
#include <QStringList>

#include "kit/value.h"

namespace cloud {

// The database's total order: null < bool < numbers (int and double by their number, NaN first) <
// timestamps < strings (UTF-8 byte order) < bytes < references < geo points < arrays < maps.
int compareValues(const kit::Value &a, const kit::Value &b);
inline bool sameValue(const kit::Value &a, const kit::Value &b) { return compareValues(a, b) == 0; }
int typeOrder(const kit::Value &v);
int comparePaths(const QString &a, const QString &b);  // segment by segment

// Dotted field paths ("a.b.c") into a document's data.
const kit::Value *fieldAt(const kit::Map &data, const QString &fieldPath);
void setField(kit::Map &data, const QString &fieldPath, kit::Value value);
void removeField(kit::Map &data, const QString &fieldPath);

// Document paths: "col/doc/col/doc". A document path has an even number of non-empty segments.
QStringList pathSegments(const QString &path);
bool isDocumentPath(const QString &path);
bool isCollectionPath(const QString &path);
QString parentPath(const QString &path);  // the collection of a document, or the document of a collection
QString lastSegment(const QString &path);
void requireDocumentPath(const QString &path);    // "invalid-argument" otherwise
void requireCollectionPath(const QString &path);  // "invalid-argument" otherwise

}  // namespace cloud
