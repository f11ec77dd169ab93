#include "cloud/backend/accounts_backend.h"

namespace cloud {

kit::Task<SignInReply> AccountsBackend::refreshLater(QString refreshToken) { co_return refresh(refreshToken); }

}  // namespace cloud
