#pragma once
// The secure credential store: secrets of the device (saved sign-in, key pairs). The Secret Service
// implementation goes through QtKeychain; where no Secret Service runs, an encrypted file under the
// profile folder takes its place. Values never reach a log or an error text.

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "kit/task.h"

namespace kit {

// A store operation that failed (the backend refused, a file could not be written).
class SecureStoreError : public std::runtime_error {
 public:
  explicit SecureStoreError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// ("Class.method", message), as in kit/preferences.h.
using StoreErrorRecorder = std::function<void(const QString &context, const QString &message)>;

class SecureStore {
 public:
  virtual ~SecureStore() = default;

  virtual Task<std::optional<QString>> read(const QString &key) = 0;
  virtual Task<void> write(const QString &key, const QString &value) = 0;
  virtual Task<void> remove(const QString &key) = 0;  // a missing key is no error
  virtual Task<bool> containsKey(const QString &key) = 0;
  virtual Task<QStringList> keys() = 0;  // sorted
  virtual Task<void> removeAll() = 0;

  // The Secret Service when the session bus offers org.freedesktop.secrets, else the encrypted file
  // store of the profile; TALVIK_SECURE_STORE=file forces the file store. Throws std::invalid_argument
  // for a profile name that isValidProfileName refuses.
  static std::unique_ptr<SecureStore> createDefault(const QString &profile = QStringLiteral("default"));

  // Where problems that do not fail the call go (an unreadable store read as empty, a store kept aside).
  static void setErrorRecorder(StoreErrorRecorder recorder);
  static void recordError(const QString &context, const QString &message);
};

// The fake for tests: a map in memory. With a failure set, every call throws it.
class MemorySecureStore : public SecureStore {
 public:
  Task<std::optional<QString>> read(const QString &key) override;
  Task<void> write(const QString &key, const QString &value) override;
  Task<void> remove(const QString &key) override;
  Task<bool> containsKey(const QString &key) override;
  Task<QStringList> keys() override;
  Task<void> removeAll() override;

  void setFailure(const QString &message);  // empty: calls succeed again
  const QMap<QString, QString> &contents() const { return entries; }

 private:
  void check() const;
  QMap<QString, QString> entries;
  QString failure;
};

// Secret Service items of service "Talvik", named "<profile>/<key>". The Secret Service cannot list a
// service's items through QtKeychain, so the key list is one more item, "<profile>#keys".
class KeychainSecureStore : public SecureStore {
 public:
  explicit KeychainSecureStore(const QString &profile = QStringLiteral("default"));
  ~KeychainSecureStore() override;

  // A session bus that has (or can start) org.freedesktop.secrets.
  static bool isAvailable();

  Task<std::optional<QString>> read(const QString &key) override;
  Task<void> write(const QString &key, const QString &value) override;
  Task<void> remove(const QString &key) override;
  Task<bool> containsKey(const QString &key) override;
  Task<QStringList> keys() override;
  Task<void> removeAll() override;

  struct State;

 private:
  std::shared_ptr<State> d;
};

// The encrypted file fallback: `secure.key` (32 random bytes) and `secure.store` (a secretbox of the
// serialised map under a fresh nonce per write), both 0600 in a 0700 folder, written atomically. A store
// that cannot be read (damaged, wrong or missing key) reads as empty with an error record, and the next
// write first moves it aside as `secure.store.corrupt-<time>` instead of overwriting it.
class FileSecureStore : public SecureStore {
 public:
  explicit FileSecureStore(const QString &directory);

  Task<std::optional<QString>> read(const QString &key) override;
  Task<void> write(const QString &key, const QString &value) override;
  Task<void> remove(const QString &key) override;
  Task<bool> containsKey(const QString &key) override;
  Task<QStringList> keys() override;
  Task<void> removeAll() override;

  QString directory() const { return dir; }
  QString keyPath() const;
  QString storePath() const;
  QString lastError() const { return error; }  // empty while nothing has failed

 private:
  struct Loaded;
  Loaded load(const char *context);
  void mutate(const char *context, const std::function<bool(QMap<QString, QString> &)> &change);
  void save(const QMap<QString, QString> &map);
  QString keepAside(const QString &path);
  void fail(const char *context, const QString &message);

  QString dir;
  QString error;
};

}  // namespace kit
