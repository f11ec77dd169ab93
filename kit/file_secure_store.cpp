/*
 * Keeps a map of string keys to string values in one encrypted file, secure.store, sealed with a
 * random key held beside it in secure.key. Nothing is cached: each operation loads and decrypts
 * the whole file, and a change seals and replaces it whole. Reads use load directly, which reports
 * trouble through fail and hands back an empty map. Changes go through mutate, which moves an
 * unreadable store aside before save writes a new one.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <sodium.h>

#include <cerrno>
#include <sys/stat.h>

#include "kit/secure_store.h"

namespace kit {

namespace {
const QByteArray kMagic("TSS1");
constexpr qsizetype kKeySize = crypto_secretbox_KEYBYTES;
// Key files on disk hold 32 bytes; with another size readKey would report them as damaged.
static_assert(crypto_secretbox_KEYBYTES == 32);

// The static makes sodium_init run once per process. It returns 1 when the library was already
// started, so a negative result alone is a failure.
void ensureSodium() {
  static const int rc = sodium_init();
  if (rc < 0) throw SecureStoreError(QStringLiteral("The encryption library could not start"));
}

// Zeroes a buffer that held a secret once it goes out of scope.
struct Wipe {
  // A reference, so declare the Wipe after its buffer. The buffer may be filled later, because its
  // size is read at destruction.
  QByteArray &bytes;
  ~Wipe() {
    if (!bytes.isEmpty()) sodium_memzero(bytes.data(), size_t(bytes.size()));
  }
};

// Atomic replace of `path`, user-only from the first byte written.
bool writeAtomically(const QString &path, const QByteArray &bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  // The mode is set before any content is written. commit then renames the temporary file over
  // `path`, so a failure before that leaves the old file as it was.
  if (::fchmod(file.handle(), 0600) != 0) {
    file.cancelWriting();
    return false;
  }
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

enum class KeyState { Missing, Ok, Damaged };

KeyState readKey(const QString &path, QByteArray &key) {
  QFile f(path);
  if (!f.exists()) return KeyState::Missing;
  // A key file that exists but cannot be opened counts as damaged, not missing, so mutate moves it
  // aside together with the store.
  if (!f.open(QIODevice::ReadOnly)) return KeyState::Damaged;
  key = f.readAll();
  if (key.size() != kKeySize) {
    Wipe wipe{key};
    return KeyState::Damaged;
  }
  return KeyState::Ok;
}
}  // namespace

struct FileSecureStore::Loaded {
  bool readable = true;
  bool keyDamaged = false;
  bool exists = false;
  QMap<QString, QString> map;
};

FileSecureStore::FileSecureStore(const QString &directory) : dir(QDir::cleanPath(directory)) {
  ensureSodium();
  const QByteArray name = QFile::encodeName(dir);
  if (!QFileInfo(dir).isDir()) {
    if (!QDir().mkpath(QFileInfo(dir).path()) || (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST))
      throw SecureStoreError(QStringLiteral("The secure store folder could not be created"));
  }
  ::chmod(name.constData(), 0700);
}

QString FileSecureStore::keyPath() const { return dir + QStringLiteral("/secure.key"); }
QString FileSecureStore::storePath() const { return dir + QStringLiteral("/secure.store"); }

void FileSecureStore::fail(const char *context, const QString &message) {
  error = message;
  SecureStore::recordError(QString::fromLatin1(context), message);
}

FileSecureStore::Loaded FileSecureStore::load(const char *context) {
  Loaded out;
  QFile file(storePath());
  // An absent store is readable and empty, and the key is not looked at here; the first save makes
  // a key if there is no usable one.
  if (!file.exists()) return out;
  out.exists = true;
  // Stays false until the whole map has been parsed, so each early return below reports an
  // unreadable store.
  out.readable = false;
  if (!file.open(QIODevice::ReadOnly)) {
    fail(context, QStringLiteral("secure.store could not be opened"));
    return out;
  }
  const QByteArray sealed = file.readAll();
  QByteArray key;
  Wipe wipeKey{key};
  switch (readKey(keyPath(), key)) {
    case KeyState::Missing: fail(context, QStringLiteral("secure.key is missing; secure.store cannot be read")); return out;
    case KeyState::Damaged:
      out.keyDamaged = true;
      fail(context, QStringLiteral("secure.key is damaged; secure.store cannot be read"));
      return out;
    case KeyState::Ok: break;
  }
  const qsizetype header = kMagic.size() + crypto_secretbox_NONCEBYTES;
  // Magic 4, nonce 24 and tag 16 bytes make 44 the least valid length. Checking it first keeps the
  // pointers below inside the buffer and the plain size from going negative.
  if (sealed.size() < header + qsizetype(crypto_secretbox_MACBYTES) || !sealed.startsWith(kMagic)) {
    fail(context, QStringLiteral("secure.store is damaged"));
    return out;
  }
  const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData() + kMagic.size());
  const auto *cipher = reinterpret_cast<const unsigned char *>(sealed.constData() + header);
  const qsizetype cipherSize = sealed.size() - header;
  QByteArray plain(cipherSize - crypto_secretbox_MACBYTES, Qt::Uninitialized);
  Wipe wipePlain{plain};
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), cipher,
                                 static_cast<unsigned long long>(cipherSize), nonce,
                                 reinterpret_cast<const unsigned char *>(key.constData())) != 0) {
    fail(context, QStringLiteral("secure.store failed authentication (damaged or another key)"));
    return out;
  }
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(plain, &parseError);
  if (!doc.isObject()) {
    fail(context, QStringLiteral("secure.store holds an unreadable map"));
    return out;
  }
  const QJsonObject object = doc.object();
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!it.value().isString()) {
      fail(context, QStringLiteral("secure.store holds an unreadable map"));
      // One value that is not a string rejects the whole map; entries already copied are dropped
      // so that no caller sees part of it.
      out.map.clear();
      return out;
    }
    out.map.insert(it.key(), it.value().toString());
  }
  out.readable = true;
  return out;
}

QString FileSecureStore::keepAside(const QString &path) {
  const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'"));
  QString target = path + QStringLiteral(".corrupt-") + stamp;
  // Two moves in the same millisecond would share a name, so a counter is added after the stamp:
  // no suffix first, then -1, -2.
  for (int n = 1; QFileInfo::exists(target); ++n) target = path + QStringLiteral(".corrupt-%1-%2").arg(stamp).arg(n);
  // Throwing here stops mutate before it reaches save, so the unreadable file is not overwritten.
  if (!QFile::rename(path, target))
    throw SecureStoreError(QStringLiteral("The damaged secure store could not be moved aside"));
  return QFileInfo(target).fileName();
}

void FileSecureStore::save(const QMap<QString, QString> &map) {
  QByteArray key;
  Wipe wipeKey{key};
  if (readKey(keyPath(), key) != KeyState::Ok) {
    key = QByteArray(kKeySize, Qt::Uninitialized);
    randombytes_buf(key.data(), size_t(key.size()));
    // The key reaches the disk before anything is sealed with it; in the other order a failed key
    // write would leave a store that nothing can open.
    if (!writeAtomically(keyPath(), key))
      throw SecureStoreError(QStringLiteral("The secure store key could not be written"));
  }
  QJsonObject object;
  for (auto it = map.begin(); it != map.end(); ++it) object.insert(it.key(), it.value());
  QByteArray plain = QJsonDocument(object).toJson(QJsonDocument::Compact);
  Wipe wipePlain{plain};

  QByteArray sealed(kMagic.size() + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(),
                    Qt::Uninitialized);
  std::copy(kMagic.begin(), kMagic.end(), sealed.begin());
  auto *nonce = reinterpret_cast<unsigned char *>(sealed.data() + kMagic.size());
  // The key is kept between saves and secretbox needs a different nonce for each message under one
  // key, so every save draws a new one.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  // Puts the 16-byte tag and then the ciphertext right after the nonce. An empty map, "{}", gives
  // a file of 46 bytes.
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char *>(plain.constData()),
                        static_cast<unsigned long long>(plain.size()), nonce,
                        reinterpret_cast<const unsigned char *>(key.constData()));
  if (!writeAtomically(storePath(), sealed))
    throw SecureStoreError(QStringLiteral("The secure store could not be written"));
}

void FileSecureStore::mutate(const char *context, const std::function<bool(QMap<QString, QString> &)> &change) {
  Loaded current = load(context);
  if (!current.readable) {
    // Never write over what could not be read: it may still be recovered with the right key.
    const QString storeAside = keepAside(storePath());
    QString message = QStringLiteral("the unreadable store was kept as %1").arg(storeAside);
    if (current.keyDamaged) message += QStringLiteral(", its key as %1").arg(keepAside(keyPath()));
    fail(context, message);
    current.map.clear();
  }
  const bool changed = change(current.map);
  // After a move aside the store is saved even when `change` did nothing, such as removing an
  // absent key, so the next load finds a readable file.
  if (changed || !current.readable) save(current.map);
}

// An unreadable store gives nullopt just as an absent key does; the difference shows only in the
// recorded error.
Task<std::optional<QString>> FileSecureStore::read(const QString &key) {
  const Loaded current = load("FileSecureStore.read");
  auto it = current.map.constFind(key);
  co_return it == current.map.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

Task<void> FileSecureStore::write(const QString &key, const QString &value) {
  mutate("FileSecureStore.write", [&](QMap<QString, QString> &map) {
    auto it = map.find(key);
    // An equal value reports no change, which spares sealing and replacing the file.
    if (it != map.end() && *it == value) return false;
    map.insert(key, value);
    return true;
  });
  co_return;
}

Task<void> FileSecureStore::remove(const QString &key) {
  mutate("FileSecureStore.remove", [&](QMap<QString, QString> &map) { return map.remove(key) > 0; });
  co_return;
}

Task<bool> FileSecureStore::containsKey(const QString &key) {
  co_return load("FileSecureStore.containsKey").map.contains(key);
}

Task<QStringList> FileSecureStore::keys() { co_return load("FileSecureStore.keys").map.keys(); }

Task<void> FileSecureStore::removeAll() {
  mutate("FileSecureStore.removeAll", [](QMap<QString, QString> &map) {
    const bool had = !map.isEmpty();
    map.clear();
    return had;
  });
  co_return;
}

}  // namespace kit
