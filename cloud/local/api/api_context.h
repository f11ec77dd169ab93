#pragma once
// What route handlers reach: the local cloud's parts. Owned elsewhere; it must outlive the router the
// routes were added to. Features add the members they need.

#include <QString>

#include <functional>

#include "kit/task.h"

namespace cloud::local {

class Accounts;
class Files;
class MediaRooms;
class Store;

// The stand-ins for the card checkout and the bank (/rails/...), which put money into wallets with no
// payment behind it: the person at the machine's on an embedded cloud, test rails on a server.
struct TestRails {
  bool served = true;
  qint64 dailyKoboPerAccount = 0;  // what one wallet may receive from them per business day; 0: no limit
  std::function<void(const QString &line)> log;  // told of every credit they make; none: not logged
};

struct ApiContext {
  Accounts *accounts = nullptr;
  Files *files = nullptr;
  Store *store = nullptr;
  MediaRooms *mediaRooms = nullptr;  // the call media server; none when calls cannot be placed
  // Where messages for people (one-time codes) go: there is no SMS or e-mail provider here. Empty: none.
  QString outboxPath;
  TestRails testRails{};
  // Counts one sign-in attempt for an account (its e-mail address) and a network address where the cloud
  // is served to a network, throwing cloud::AuthError "too-many-requests" past the limits. Empty: only
  // the accounts' own lock-out applies.
  std::function<kit::Task<void>(QString account, QString address)> signInAttempts;
};

}  // namespace cloud::local
