#pragma once
// The console's client for the broadcast accounts. It sends through the HTTP client it is given (the
// app's when none), with the admin envelope's headers and reading of replies.

#include <QString>

#include "app/admin/people/admin_broadcast_records.h"
#include "kit/task.h"

namespace cloud {
class ApiClient;
}

class AdminBroadcastService {
 public:
  explicit AdminBroadcastService(cloud::ApiClient *client = nullptr) : client(client) {}
  virtual ~AdminBroadcastService() = default;

  // The accounts, the daily cap and the recent broadcasts. "Could not load the broadcast list."
  virtual kit::Task<BroadcastOverview> load();
  // Adds the person `identifier` names (an @username, a name, a user id or an e-mail address) and, with
  // `includeBusinesses`, the businesses they run; how many accounts were added. "Could not add that
  // account."
  virtual kit::Task<int> add(QString identifier, bool includeBusinesses = true);
  // "Could not remove that account."
  virtual kit::Task<void> remove(QString id);

 private:
  kit::Task<kit::Map> send(QByteArray method, QString path, kit::Value body, QString fallback);
  cloud::ApiClient *client;
};
