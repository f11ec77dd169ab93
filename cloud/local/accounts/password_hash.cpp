/*
 * Hashes and checks passwords with libsodium's Argon2id, on the calling thread or on a small pool
 * kept for this work. The awaitable forms turn the password into UTF-8, run the plain function on
 * that pool and suspend the caller's coroutine until the future finishes. A hashing failure comes
 * back as text beside the hash and is thrown again after the wait.
 */
#include "cloud/local/accounts/password_hash.h"

#include <QFuture>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <sodium.h>

#include <stdexcept>

namespace cloud::local::password {
namespace {

// Each hash holds its memory limit (64 MB at the interactive cost): a small pool bounds what runs
// at once, and sign-ins do not queue behind unrelated work on the global pool.
QThreadPool &hashingPool() {
  // Built once, on first use, and not deleted, so no pool destructor waits for workers at exit.
  static QThreadPool *pool = [] {
    auto *p = new QThreadPool;
    // One core gives 0, raised to 1; four cores give 2, and sixteen are still held to 2.
    p->setMaxThreadCount(qBound(1, QThread::idealThreadCount() / 2, 2));
    p->setExpiryTimeout(30'000);
    return p;
  }();
  return *pool;
}

struct HashOutcome {
  QString hash;
  QString error;
};

}  // namespace

QString hash(const QByteArray &utf8, unsigned long long opsLimit, size_t memLimit) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, utf8.constData(), (unsigned long long)utf8.size(), opsLimit, memLimit,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("accounts: password hashing ran out of memory");
  // The string carries the salt and both limits, so verify needs no cost arguments and older
  // hashes still check after the limits change.
  return QString::fromLatin1(out);
}

bool verify(const QString &storedHash, const QByteArray &utf8) {
  if (storedHash.isEmpty()) return false;
  const QByteArray h = storedHash.toLatin1();
  return crypto_pwhash_str_verify(h.constData(), utf8.constData(), (unsigned long long)utf8.size()) == 0;
}

kit::Task<QString> hashOffThread(QString password, unsigned long long opsLimit, size_t memLimit) {
  const QByteArray utf8 = password.toUtf8();
  QFuture<HashOutcome> hashing = QtConcurrent::run(&hashingPool(), [utf8, opsLimit, memLimit] {
    HashOutcome out;
    try {
      out.hash = hash(utf8, opsLimit, memLimit);
    } catch (const std::exception &e) {
      out.error = QString::fromUtf8(e.what());
    }
    return out;
  });
  co_await qCoro(hashing).waitForFinished();
  HashOutcome out = hashing.result();
  if (!out.error.isEmpty()) throw std::runtime_error(out.error.toStdString());
  co_return out.hash;
}

kit::Task<bool> verifyOffThread(QString storedHash, QString password) {
  const QByteArray utf8 = password.toUtf8();
  QFuture<bool> checking = QtConcurrent::run(&hashingPool(), [storedHash, utf8] { return verify(storedHash, utf8); });
  co_await qCoro(checking).waitForFinished();
  co_return checking.result();
}

}  // namespace cloud::local::password
