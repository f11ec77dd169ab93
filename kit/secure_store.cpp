/*
 * Provides the shared error recorder, the choice of the default store, a store in memory and one
 * kept through QtKeychain. The keychain methods pass their shared State to free coroutines, which
 * run QtKeychain jobs and turn each outcome into a value or a SecureStoreError. Beside the entries
 * they maintain a key list item, cached in State after its first read. A write or removal changes
 * the entry first and the list afterwards.
 */
#include "kit/secure_store.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include "kit/preferences.h"

namespace kit {

// ---------------------------------------------------------------------------------------------------
// Shared

namespace {
QMutex secureRecorderMutex;
StoreErrorRecorder &secureRecorderSlot() {
  static StoreErrorRecorder r;
  return r;
}
}  // namespace

void SecureStore::setErrorRecorder(StoreErrorRecorder recorder) {
  QMutexLocker lock(&secureRecorderMutex);
  secureRecorderSlot() = std::move(recorder);
}

void SecureStore::recordError(const QString &context, const QString &message) {
  StoreErrorRecorder r;
  {
    QMutexLocker lock(&secureRecorderMutex);
    // Copied under the lock but called after it is released, so a recorder that itself calls
    // recordError or setErrorRecorder does not deadlock on the non-recursive mutex.
    r = secureRecorderSlot();
  }
  if (r) r(context, message);
}

std::unique_ptr<SecureStore> SecureStore::createDefault(const QString &profile) {
  const QString dir = profileDirectory(profile);  // validates the name
  // With the variable set to "file" the session bus is not even asked; with another value, or
  // none, isAvailable decides.
  if (qEnvironmentVariable("TALVIK_SECURE_STORE") != QLatin1String("file") && KeychainSecureStore::isAvailable())
    return std::make_unique<KeychainSecureStore>(profile);
  return std::make_unique<FileSecureStore>(dir);
}

// ---------------------------------------------------------------------------------------------------
// MemorySecureStore

void MemorySecureStore::setFailure(const QString &message) { failure = message; }

void MemorySecureStore::check() const {
  if (!failure.isEmpty()) throw SecureStoreError(failure);
}

Task<std::optional<QString>> MemorySecureStore::read(const QString &key) {
  check();
  auto it = entries.constFind(key);
  // A stored empty string comes back as a value; only a missing key gives nullopt.
  co_return it == entries.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

Task<void> MemorySecureStore::write(const QString &key, const QString &value) {
  check();
  entries.insert(key, value);
  co_return;
}

Task<void> MemorySecureStore::remove(const QString &key) {
  check();
  entries.remove(key);
  co_return;
}

Task<bool> MemorySecureStore::containsKey(const QString &key) {
  check();
  co_return entries.contains(key);
}

Task<QStringList> MemorySecureStore::keys() {
  check();
  // QMap returns its keys in ascending order, which keeps the promise that keys() is sorted.
  co_return entries.keys();
}

Task<void> MemorySecureStore::removeAll() {
  check();
  entries.clear();
  co_return;
}

// ---------------------------------------------------------------------------------------------------
// KeychainSecureStore

namespace {
const QString kService = QStringLiteral("Talvik");
const QString kSecretsService = QStringLiteral("org.freedesktop.secrets");

// Holds copies of the results, because the job is given up for deletion when runJob ends. `text`
// is filled by read jobs only.
struct JobOutcome {
  QKeychain::Error error = QKeychain::NoError;
  QString errorString;
  QString text;
};

// The waiting coroutine may be resumed from within the job's own finished signal, where a plain
// delete would destroy the sender during its emission.
struct DeleteLater {
  void operator()(QObject *o) const { o->deleteLater(); }
};

// Starts the job and waits for its finished signal; the awaiter is connected before start() so a job
// that finishes at once is not missed.
template <typename Job>
Task<JobOutcome> runJob(std::unique_ptr<Job, DeleteLater> job) {
  // QtKeychain jobs delete themselves after finishing by default. Here the unique_ptr owns the
  // job, and its error and text are still read after the wait.
  job->setAutoDelete(false);
  auto finished = qCoro(static_cast<QKeychain::Job *>(job.get()), &QKeychain::Job::finished);
  job->start();
  co_await std::move(finished);
  JobOutcome out{job->error(), job->errorString(), {}};
  if constexpr (std::is_same_v<Job, QKeychain::ReadPasswordJob>) out.text = job->textData();
  co_return out;
}

Task<JobOutcome> readItem(const QString &name) {
  std::unique_ptr<QKeychain::ReadPasswordJob, DeleteLater> job(new QKeychain::ReadPasswordJob(kService));
  job->setKey(name);
  return runJob(std::move(job));
}

Task<JobOutcome> writeItem(const QString &name, const QString &value) {
  std::unique_ptr<QKeychain::WritePasswordJob, DeleteLater> job(new QKeychain::WritePasswordJob(kService));
  job->setKey(name);
  job->setTextData(value);
  return runJob(std::move(job));
}

Task<JobOutcome> deleteItem(const QString &name) {
  std::unique_ptr<QKeychain::DeletePasswordJob, DeleteLater> job(new QKeychain::DeletePasswordJob(kService));
  job->setKey(name);
  return runJob(std::move(job));
}

// `what` completes the sentence, as in "could not save an entry". Callers pass fixed phrases, so
// neither key nor value gets into the message from here.
[[noreturn]] void throwFailure(const char *what, const JobOutcome &out) {
  throw SecureStoreError(QStringLiteral("The secure store could not %1 (%2)").arg(QLatin1String(what), out.errorString));
}
}  // namespace

struct KeychainSecureStore::State {
  QString profile;
  // Unset means not read yet, which differs from an empty list. Once set it stays sorted and
  // without duplicates, and changes are made to this copy without reading the item again.
  std::optional<QStringList> index;  // the key list, once read

  // Valid profile names contain neither '/' nor '#', so an entry cannot take the name of a key
  // list: for profile "a", key "#keys" is stored as "a/#keys" and the list as "a#keys".
  QString itemName(const QString &key) const { return profile + QLatin1Char('/') + key; }
  QString indexName() const { return profile + QStringLiteral("#keys"); }
};

namespace {
using KeychainState = KeychainSecureStore::State;

Task<QStringList> loadIndex(std::shared_ptr<KeychainState> s) {
  if (s->index) co_return *s->index;
  auto reading = readItem(s->indexName());
  const JobOutcome out = co_await reading;
  QStringList keys;
  if (out.error == QKeychain::NoError) {
    const QJsonDocument doc = QJsonDocument::fromJson(out.text.toUtf8());
    if (doc.isArray()) {
      for (const auto &v : doc.array())
        if (v.isString()) keys << v.toString();
    } else {
      // The call goes on with an empty list. Entries saved earlier can still be read by key, and
      // each returns to the list when it is next written.
      SecureStore::recordError(QStringLiteral("KeychainSecureStore.keys"),
                               QStringLiteral("the key list item is unreadable; starting a new one"));
    }
  } else if (out.error != QKeychain::EntryNotFound) {
    // A missing item is normal for a new profile and counts as an empty list. Other errors throw
    // with the cache still unset, so the next call reads again.
    throwFailure("read its key list", out);
  }
  keys.sort();
  keys.removeDuplicates();
  // Another call may have read and changed the list while this one waited; its list is newer.
  if (!s->index) s->index = keys;
  co_return *s->index;
}

// The list is changed and its write queued without a wait in between, so the last queued write (QtKeychain
// runs jobs one after another) always carries the newest list.
Task<void> storeIndex(std::shared_ptr<KeychainState> s) {
  QJsonArray array;
  // Needs the index to be set; keychainWrite and keychainRemove ensure that by awaiting loadIndex
  // first.
  for (const QString &k : *s->index) array.append(k);
  auto writing = writeItem(s->indexName(), QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
  const JobOutcome out = co_await writing;
  if (out.error != QKeychain::NoError) throwFailure("save its key list", out);
}

// The parameters are taken by value because the coroutine goes on after its caller's references
// may have gone; the shared State likewise outlives a store destroyed during the wait.
Task<std::optional<QString>> keychainRead(std::shared_ptr<KeychainState> s, QString key) {
  auto reading = readItem(s->itemName(key));
  const JobOutcome out = co_await reading;
  if (out.error == QKeychain::EntryNotFound) co_return std::nullopt;
  if (out.error != QKeychain::NoError) throwFailure("read an entry", out);
  co_return out.text;
}

Task<void> keychainWrite(std::shared_ptr<KeychainState> s, QString key, QString value) {
  auto writing = writeItem(s->itemName(key), value);
  const JobOutcome out = co_await writing;
  // Throwing before the list is touched keeps a key whose save failed from being added to it.
  if (out.error != QKeychain::NoError) throwFailure("save an entry", out);
  auto loading = loadIndex(s);
  co_await loading;
  // Overwriting a listed key needs no list write. Nothing is awaited between this check and the
  // append, so overlapping writes of one key on the same thread do not add it twice.
  if (s->index->contains(key)) co_return;
  s->index->append(key);
  s->index->sort();
  auto storing = storeIndex(s);
  co_await storing;
}

Task<void> keychainRemove(std::shared_ptr<KeychainState> s, QString key) {
  auto deleting = deleteItem(s->itemName(key));
  const JobOutcome out = co_await deleting;
  // An entry that is already gone counts as removed, and the code goes on so that a stale key
  // still leaves the list.
  if (out.error != QKeychain::NoError && out.error != QKeychain::EntryNotFound) throwFailure("remove an entry", out);
  auto loading = loadIndex(s);
  co_await loading;
  if (!s->index->removeAll(key)) co_return;
  auto storing = storeIndex(s);
  co_await storing;
}

Task<void> keychainRemoveAll(std::shared_ptr<KeychainState> s) {
  auto loading = loadIndex(s);
  // The loop runs over a copy, since the cached list shrinks below and other calls may change it
  // during the waits.
  const QStringList keys = co_await loading;
  for (const QString &key : keys) {
    auto deleting = deleteItem(s->itemName(key));
    const JobOutcome out = co_await deleting;
    if (out.error != QKeychain::NoError && out.error != QKeychain::EntryNotFound)
      throwFailure("remove an entry", out);
    // If deleting "b" of "a", "b", "c" fails, the cache holds "b" and "c" while the stored list
    // still names all three. A retry from the stored list is harmless, as the missing "a" is
    // accepted.
    s->index->removeAll(key);
  }
  // The list item goes last, so a run that stops early still leaves a record of the entries to
  // delete.
  auto deletingIndex = deleteItem(s->indexName());
  const JobOutcome out = co_await deletingIndex;
  if (out.error != QKeychain::NoError && out.error != QKeychain::EntryNotFound) throwFailure("remove its key list", out);
  s->index = QStringList();
}
}  // namespace

KeychainSecureStore::KeychainSecureStore(const QString &profile) : d(std::make_shared<State>()) {
  if (!isValidProfileName(profile))
    throw std::invalid_argument("profile names are 1 to 64 of A-Z, a-z, 0-9, '_' and '-'");
  d->profile = profile;
}

KeychainSecureStore::~KeychainSecureStore() = default;

bool KeychainSecureStore::isAvailable() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  if (bus.interface()->isServiceRegistered(kSecretsService).value()) return true;
  // The service may not be running yet but be startable by the bus on demand, which counts as
  // available. An error reply counts as unavailable.
  const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
  return activatable.isValid() && activatable.value().contains(kSecretsService);
}

Task<std::optional<QString>> KeychainSecureStore::read(const QString &key) { return keychainRead(d, key); }
Task<void> KeychainSecureStore::write(const QString &key, const QString &value) {
  return keychainWrite(d, key, value);
}
Task<void> KeychainSecureStore::remove(const QString &key) { return keychainRemove(d, key); }
Task<bool> KeychainSecureStore::containsKey(const QString &key) {
  // Asks for the item itself instead of the key list, so the answer is right even for an entry the
  // list does not name.
  auto reading = keychainRead(d, key);
  const std::optional<QString> value = co_await reading;
  co_return value.has_value();
}
Task<QStringList> KeychainSecureStore::keys() { return loadIndex(d); }
Task<void> KeychainSecureStore::removeAll() { return keychainRemoveAll(d); }

}  // namespace kit
