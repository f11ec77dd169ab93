#pragma once
// Access rules of client reads and writes, and the path patterns that rules and triggers share.

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "kit/value.h"

namespace cloud::local {

// Who is asking: a signed-in uid (empty when signed out), or server rights (triggers, API routes).
struct Caller {
  QString uid;
  bool server = false;
  static Caller user(const QString &uid) { return {uid, false}; }
  static Caller serverRights() { return {QString(), true}; }
};

enum class Operation { Get, List, Create, Update, Delete };

struct AccessRequest {
  QString uid;
  bool server = false;
  Operation operation = Operation::Get;
  QString path;                   // the document's full path
  std::optional<kit::Map> before;  // the stored data (reads: the document read)
  std::optional<kit::Map> after;   // the data a write leaves
  QHash<QString, QString> params;  // the matched pattern's {wildcards}
};

using AccessHook = std::function<bool(const AccessRequest &)>;

// "chats/{chatId}/messages/{messageId}" against "chats/c1/messages/m1": the wildcards' values.
std::optional<QHash<QString, QString>> matchPattern(const QString &pattern, const QString &path);

// Rules per path pattern. For a request, the matching patterns with the most literal segments decide
// (access when any of them allows); with no matching pattern the baseline "signed-in users only" applies.
class AccessRules {
 public:
  void allow(const QString &pattern, AccessHook rule);
  bool check(const AccessRequest &request) const;
  static bool baseline(const AccessRequest &request) { return request.server || !request.uid.isEmpty(); }

 private:
  struct Rule {
    QString pattern;
    int literals;
    AccessHook fn;
  };
  std::vector<Rule> list;
};

}  // namespace cloud::local
