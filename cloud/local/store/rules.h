#pragma once
// Access rules of client reads and writes, and the path patterns that rules and triggers share.

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "cloud/backend/caller.h"
#include "cloud/backend/query.h"
#include "kit/value.h"

namespace cloud::local {

using cloud::Caller;

enum class Operation { Get, List, Create, Update, Delete };

class AccessRules;

struct AccessRequest {
  QString uid;
  bool server = false;
  Operation operation = Operation::Get;
  QString path;                   // the document's full path
  std::optional<kit::Map> before;  // the stored data (reads: the document read)
  std::optional<kit::Map> after;   // the data a write leaves
  // The matched pattern's {wildcards}: set for each rule asked, so that asking copies none of the data.
  mutable QHash<QString, QString> params;
  // For an access hook: the rules of the store that asks (on its thread, reading through its
  // connection), to defer to.
  const AccessRules *storeRules = nullptr;
};

using AccessHook = std::function<bool(const AccessRequest &)>;

// "chats/{chatId}/messages/{messageId}" against "chats/c1/messages/m1": the wildcards' values.
std::optional<QHash<QString, QString>> matchPattern(const QString &pattern, const QString &path);

// A path cut into its segments once, for matching against many patterns (views into `path`, which must
// outlive it).
class SplitPath {
 public:
  explicit SplitPath(const QString &path);
  qsizetype size() const { return qsizetype(segments.size()); }
  QStringView operator[](qsizetype i) const { return segments[size_t(i)]; }

 private:
  std::vector<QStringView> segments;
};

// A path pattern cut into its segments once: most patterns are tried against paths they do not match,
// and a path of another length, or another literal segment, is told apart without scanning it again.
class PathPattern {
 public:
  PathPattern() = default;
  explicit PathPattern(const QString &pattern);
  const QString &text() const { return pattern; }
  int literals() const { return literalCount; }
  bool fits(const SplitPath &path) const;
  // The wildcards' values; `path` must fit.
  QHash<QString, QString> params(const SplitPath &path) const;
  std::optional<QHash<QString, QString>> match(const SplitPath &path) const {
    if (!fits(path)) return std::nullopt;
    return params(path);
  }

 private:
  struct Segment {
    QString text;  // the literal, or the wildcard's name
    bool wildcard = false;
  };
  QString pattern;
  std::vector<Segment> segments;
  int literalCount = 0;
};

// Of the fields a reader may see in a document, those this read may not: they read as absent.
using FieldFilter = std::function<QStringList(const AccessRequest &)>;

// Whether a client may ask a query at all, judged on the query itself before any document is read
// (the rules for its documents still judge each one it returns).
using QueryGate = std::function<bool(const cloud::QuerySpec &query, const QString &uid)>;

// Rules per path pattern. For a request, the matching patterns with the most literal segments decide
// (access when any of them allows). Closed by default: with no matching pattern a client is refused.
class AccessRules {
 public:
  void allow(const QString &pattern, AccessHook rule);
  // Records only the backend reads and writes.
  void serverOnly(const QString &pattern);
  bool check(const AccessRequest &request) const;
  // Whether a client may list the collection at all (what an empty answer needs): some rule for its
  // documents lets clients in. `group`: `collection` is a collection id at any depth.
  bool listable(const QString &collection, bool group, const QString &uid) const;

  // Fields that only some readers of a document see; `filter` names the ones to leave out of a read.
  // `fields` lists every field it may leave out, so that queries over them can be answered as the
  // reader sees the documents.
  void hideFields(const QString &pattern, const QStringList &fields, FieldFilter filter);
  // Removes from `data` what the request's reader may not see.
  void redact(const AccessRequest &request, kit::Map &data) const;
  bool mayHide(const QString &field) const { return hideable.contains(field); }
  bool hidesAny() const { return !hidden.empty(); }

  // Queries of the collection `collectionPattern` ("users", "chats/{chatId}/messages"), and collection
  // group queries of its last id, that a client may ask only when `gate` lets it.
  void gateQueries(const QString &collectionPattern, QueryGate gate);
  bool queryAllowed(const cloud::QuerySpec &query, const QString &uid) const;

 private:
  friend class Store;
  // Another store's copy of these rules gets each rule added from now on (set by the owning Store).
  std::function<void(std::function<void(AccessRules &)>)> relay;
  struct Rule {
    PathPattern pattern;
    AccessHook fn;
    bool serverOnly = false;
  };
  struct Hidden {
    PathPattern pattern;
    FieldFilter fn;
  };
  struct Gate {
    QString pattern;
    QueryGate fn;
  };
  std::vector<Rule> list;
  std::vector<Hidden> hidden;
  std::vector<Gate> gates;
  QSet<QString> hideable;
};

}  // namespace cloud::local
