#pragma once
// Key-value preferences of a profile: the synchronous legacy store (read from an in-memory copy) and the
// asynchronous store (every call reads the file). Both live in one SQLite file per profile, in separate
// tables, so their key spaces never meet. A failing store never throws to the app: a read gives the
// key's default, a write reports false, and the failure goes to the error recorder.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "kit/task.h"
#include "kit/value.h"

namespace kit {

// Profile names are [A-Za-z0-9_-]{1,64}, so a name can never leave the profiles folder.
bool isValidProfileName(const QString &profile);

// <GenericDataLocation>/Talvik/profiles/<profile>, created (mode 0700) when missing. Throws
// std::invalid_argument for a name that isValidProfileName refuses.
QString profileDirectory(const QString &profile = QStringLiteral("default"));

// The preferences file of a profile: profileDirectory(profile) + "/preferences.sqlite".
QString preferencesFilePath(const QString &profile = QStringLiteral("default"));

using StoreErrorRecorder = std::function<void(const QString &context, const QString &message)>;

class Preferences {
 public:
  // The default profile's store, opened on first use; lives for the whole process.
  static Preferences &instance();
  // A store over any file (tests, other profiles). Never fails: an unreadable file gives an empty store.
  static std::unique_ptr<Preferences> open(const QString &filePath);

  // Where failures of both preference stores go ("Class.method", message); messages never hold values.
  static void setErrorRecorder(StoreErrorRecorder recorder);

  ~Preferences();
  Preferences(const Preferences &) = delete;
  Preferences &operator=(const Preferences &) = delete;

  // Reads come from the memory copy. A typed getter gives the default when the key is missing or holds
  // another type (getDouble also takes an int; getStringList only a list of strings).
  Value get(const QString &key) const;
  QString getString(const QString &key, const QString &def = {}) const;
  std::optional<QString> string(const QString &key) const;
  qint64 getInt(const QString &key, qint64 def = 0) const;
  double getDouble(const QString &key, double def = 0) const;
  bool getBool(const QString &key, bool def = false) const;
  QStringList getStringList(const QString &key, const QStringList &def = {}) const;
  bool containsKey(const QString &key) const;
  QStringList keys() const;

  // Writes change the memory copy at once and persist the key; the task gives true once the file holds
  // it. A write that fails stays pending and is retried with the next write. Setting a null value
  // removes the key; a field-value sentinel cannot be stored (false).
  Task<bool> setString(const QString &key, const QString &value);
  Task<bool> setInt(const QString &key, qint64 value);
  Task<bool> setDouble(const QString &key, double value);
  Task<bool> setBool(const QString &key, bool value);
  Task<bool> setStringList(const QString &key, const QStringList &value);
  Task<bool> set(const QString &key, const Value &value);
  Task<bool> remove(const QString &key);
  Task<bool> clear();
  // Reads the file again (after writing what is pending); false when the file could not be read, in
  // which case the memory copy stays as it was.
  Task<bool> reload();

  QString filePath() const;
  QString lastError() const;  // empty while nothing has failed

 private:
  struct State;
  explicit Preferences(std::unique_ptr<State> state);
  bool write(const QString &key, const Value &value, const char *context);
  std::unique_ptr<State> d;
};

class AsyncPreferences {
 public:
  static AsyncPreferences &instance();
  static std::unique_ptr<AsyncPreferences> open(const QString &filePath);

  ~AsyncPreferences();
  AsyncPreferences(const AsyncPreferences &) = delete;
  // Calls of every store still on their way to their caller (for tests that wait for the work to end).
  static int callsInFlight();
  AsyncPreferences &operator=(const AsyncPreferences &) = delete;

  // Each call runs on the store's own worker, in the order the calls were made. Typed getters follow
  // the same rules as Preferences; a failing file gives the default.
  Task<Value> get(const QString &key);
  Task<std::optional<QString>> getString(const QString &key);
  Task<std::optional<qint64>> getInt(const QString &key);
  Task<std::optional<double>> getDouble(const QString &key);
  Task<std::optional<bool>> getBool(const QString &key);
  Task<std::optional<QStringList>> getStringList(const QString &key);
  Task<bool> containsKey(const QString &key);
  Task<QStringList> getKeys();

  Task<bool> setString(const QString &key, const QString &value);
  Task<bool> setInt(const QString &key, qint64 value);
  Task<bool> setDouble(const QString &key, double value);
  Task<bool> setBool(const QString &key, bool value);
  Task<bool> setStringList(const QString &key, const QStringList &value);
  Task<bool> set(const QString &key, const Value &value);
  Task<bool> remove(const QString &key);
  Task<bool> clear();

  QString filePath() const;
  QString lastError() const;

 private:
  struct State;
  explicit AsyncPreferences(std::unique_ptr<State> state);
  std::unique_ptr<State> d;
};

}  // namespace kit
