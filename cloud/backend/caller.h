#pragma once
// Who a backend call is made for.

#include <QString>

namespace cloud {

// A signed-in uid (empty when signed out), or server rights (triggers, API routes, test fixtures).
struct Caller {
  QString uid;
  bool server = false;
  static Caller user(const QString &uid) { return {uid, false}; }
  static Caller serverRights() { return {QString(), true}; }
  bool operator==(const Caller &) const = default;
};

}  // namespace cloud
