#pragma once
// A text preference of the assistant that belongs to the account it was written under: a value written
// for one person is never read back for another (or for nobody signed in). The owner is kept beside the
// value, under the key followed by ".owner".

#include <QString>

#include <optional>

#include "kit/task.h"

class KesuAccountPreference {
 public:
  explicit KesuAccountPreference(QString key) : valueKey(std::move(key)) {}

  // The value when it was written under `uid` (empty: nobody signed in); none otherwise.
  kit::Task<std::optional<QString>> read(QString uid) const;
  // Stores the value as `uid`'s; false when the store failed.
  kit::Task<bool> write(QString uid, QString value) const;
  kit::Task<bool> remove() const;

  const QString &key() const { return valueKey; }
  QString ownerKey() const { return valueKey + QStringLiteral(".owner"); }

 private:
  QString valueKey;
};
