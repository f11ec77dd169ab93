#pragma once
// Argon2id password hashes. A hash takes most of a second at the interactive cost, so the awaitable
// forms run it on a worker thread of their own pool while the caller's event loop keeps turning.

#include <QByteArray>
#include <QString>

#include <cstddef>

#include "kit/task.h"

namespace cloud::local::password {

// Any thread. Throws std::runtime_error when libsodium cannot get the memory.
QString hash(const QByteArray &utf8, unsigned long long opsLimit, size_t memLimit);
// Any thread. False for an empty or malformed hash.
bool verify(const QString &storedHash, const QByteArray &utf8);

// The same work on the hashing pool, resumed on the caller's thread.
kit::Task<QString> hashOffThread(QString password, unsigned long long opsLimit, size_t memLimit);
kit::Task<bool> verifyOffThread(QString storedHash, QString password);

}  // namespace cloud::local::password
