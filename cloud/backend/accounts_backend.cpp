/*
 * Supplies two default behaviours for an accounts backend: refusedAccounts throws
 * std::logic_error, and refreshLater wraps the synchronous refresh in a task.
 */
#include "cloud/backend/accounts_backend.h"

#include <stdexcept>

namespace cloud {

QHash<QString, QString> AccountsBackend::refusedAccounts(const QStringList &) const {
  throw std::logic_error("refusedAccounts: this accounts backend cannot read accounts in bulk");
}

kit::Task<SignInReply> AccountsBackend::refreshLater(QString refreshToken) { co_return refresh(refreshToken); }

}  // namespace cloud
