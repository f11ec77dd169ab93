#pragma once
// Writes of a commit and how each one changes a document, sentinels included.

#include <QString>
#include <QStringList>

#include <optional>

#include "kit/value.h"

namespace cloud {

struct Precondition {
  std::optional<bool> exists;
  std::optional<kit::Timestamp> updateTime;  // the document must still have this update time
};

struct Write {
  enum class Kind { Set, Update, Delete, Verify };  // Verify: checks the precondition, changes nothing
  Kind kind = Kind::Set;
  QString path;
  kit::Map data;  // Set: the fields (nested maps); Update: dotted field paths as keys
  bool merge = false;
  std::optional<QStringList> mergeFields;  // Set: only these dotted fields are written
  Precondition precondition;

  static Write set(const QString &path, kit::Map data, bool merge = false);
  static Write update(const QString &path, kit::Map fields);
  static Write remove(const QString &path);
  static Write verify(const QString &path, Precondition precondition);
};

// The document after `write`, given its data before (nullopt: missing); nullopt means deleted.
// `serverTime` replaces server timestamps; without it they read as null (a write not yet committed).
// An update of a missing document fails with "not-found".
std::optional<kit::Map> applyWrite(const Write &write, const std::optional<kit::Map> &before,
                                   std::optional<kit::Timestamp> serverTime);

}  // namespace cloud
