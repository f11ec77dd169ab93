#include "app/assistant/kesu_account_preference.h"

#include "kit/preferences.h"

using namespace Qt::StringLiterals;

namespace {
// Stands in the owner's place while a value is being replaced, so that a write cut short leaves a value
// that belongs to no one rather than one that seems to belong to the wrong person.
const QString replacingMark = u"\u0001replacing"_s;
}  // namespace

// The keys are copied before the first wait: a caller may go away while a write it started runs on.
kit::Task<std::optional<QString>> KesuAccountPreference::read(QString uid) const {
  const QString key = valueKey;
  kit::AsyncPreferences &prefs = kit::AsyncPreferences::instance();
  auto readingOwner = prefs.getString(ownerKey());
  const std::optional<QString> owner = co_await readingOwner;
  // A value from before owners were kept counts as nobody's.
  if (owner.value_or(QString()) != uid) co_return std::nullopt;
  auto reading = prefs.getString(key);
  co_return co_await reading;
}

kit::Task<bool> KesuAccountPreference::write(QString uid, QString value) const {
  const QString key = valueKey;
  const QString ownerAt = ownerKey();
  kit::AsyncPreferences &prefs = kit::AsyncPreferences::instance();
  auto readingOwner = prefs.getString(ownerAt);
  const std::optional<QString> owner = co_await readingOwner;
  const bool sameOwner = owner && *owner == uid;
  if (!sameOwner) {
    auto marking = prefs.setString(ownerAt, replacingMark);
    if (!co_await marking) co_return false;
  }
  auto writing = prefs.setString(key, value);
  if (!co_await writing) co_return false;
  if (sameOwner) co_return true;
  auto owning = prefs.setString(ownerAt, uid);
  co_return co_await owning;
}

kit::Task<bool> KesuAccountPreference::remove() const {
  kit::AsyncPreferences &prefs = kit::AsyncPreferences::instance();
  auto removing = prefs.remove(valueKey);
  co_return co_await removing;
}
