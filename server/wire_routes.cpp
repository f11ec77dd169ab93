#include "server/wire_routes.h"

#include "cloud/local/pg/pg_connection.h"

#include <algorithm>

#include "cloud/auth/auth_error.h"
#include "cloud/firestore/firestore_error.h"
#include "server/sign_in_limiter.h"
#include "server/token_check.h"
#include "cloud/remote/wire_codec.h"

namespace cloud::server {

using local::Request;
using local::Response;

int statusOfCode(const QString &code) {
  static const QHash<QString, int> statuses{
      {"invalid-argument", 400},   {"failed-precondition", 409}, {"aborted", 409},          {"already-exists", 409},
      {"permission-denied", 403},  {"not-found", 404},           {"unavailable", 503},      {"deadline-exceeded", 504},
      {"unauthenticated", 401},    {"user-token-expired", 401},  {"invalid-user-token", 401},
      {"too-many-requests", 429},  {"resource-exhausted", 429}};
  return statuses.value(code, 400);
}

Response wireError(int status, const QString &code, const QString &message) {
  return Response::ofJson(kit::Map{{"error", kit::Map{{"code", code}, {"message", message}}}}, status);
}

namespace {

using Body = std::function<kit::Task<kit::Value>(const Request &, Caller)>;

// Every wire route: the caller from the token (in `uid` once known), a JSON object body, and errors as
// the wire form. `signedIn`: a route that only a signed-in caller may use.
kit::Task<Response> answerAs(Body body, TokenCheck *tokens, bool signedIn, Request request, QString &uid) {
  std::optional<Response> failed;
  try {
    Caller caller;
    try {
      auto checking = tokens->check(request);
      caller = co_await checking;
      uid = caller.uid;
    } catch (const AuthError &e) {
      co_return wireError(401, QStringLiteral("unauthenticated"), QStringLiteral("The ID token is not good: %1").arg(e.code()));
    }
    if (signedIn && caller.uid.isEmpty())
      co_return wireError(401, QStringLiteral("unauthenticated"), QStringLiteral("Sign-in required"));
    if (!request.json.isMap())
      co_return wireError(400, QStringLiteral("invalid-argument"), QStringLiteral("The body must be a JSON object"));
    auto running = body(request, caller);
    kit::Value result = co_await running;
    co_return Response::ofJson(std::move(result));
  } catch (const FirestoreError &e) {
    failed = wireError(statusOfCode(e.code()), e.code(), e.message());
  } catch (const AuthError &e) {
    failed = wireError(statusOfCode(e.code()), e.code(), QString::fromUtf8(e.what()));
  } catch (const local::pg::Error &e) {
    // The accounts or files of a node whose database is away.
    if (!e.connectionLost()) throw;
    failed = wireError(503, QStringLiteral("unavailable"), QStringLiteral("The database cannot be reached"));
  }
  co_return *failed;
}

kit::Task<Response> answer(Body body, TokenCheck *tokens, bool signedIn, Request request) {
  QString uid;
  auto answering = answerAs(std::move(body), tokens, signedIn, std::move(request), uid);
  Response response = co_await answering;
  response.caller = uid;
  co_return response;
}

void add(local::Router &router, const QString &path, TokenCheck *tokens, bool signedIn, Body body) {
  router.add("POST", path, local::Access::Public, [body = std::move(body), tokens, signedIn](Request r) {
    return answer(body, tokens, signedIn, std::move(r));
  });
}

const QString &requiredString(const kit::Value &body, const char *key) {
  const kit::Value &v = body[key];
  if (!v.isString() || v.toString().isEmpty())
    throw FirestoreError(QStringLiteral("invalid-argument"), QStringLiteral("Missing %1").arg(QLatin1String(key)));
  return v.toString();
}

// Where a commit's id is kept once it has been applied: one document per commit, under its caller.
QString commitRecordPath(const QString &uid, const QString &commitId) {
  return QStringLiteral("commitIds/%1/ids/%2").arg(uid, commitId);
}

bool isCommitId(const QString &id) {
  if (id.isEmpty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
  });
}

// The answer to a commit whose record `path` holds: its time, which every document it wrote carries as
// its version, so that a client tells the push of its own write from an earlier one; none when the
// commit was not applied.
kit::Task<std::optional<kit::Value>> commitAnswer(DocumentBackend &documents, QString path) {
  auto reading = documents.get(path, Caller::serverRights());
  const std::optional<Document> record = co_await reading;
  if (!record) co_return std::nullopt;
  co_return kit::Value(kit::Map{{"commitTime", wire::encodeTimestamp(record->updateTime)}});
}

kit::Value replyOf(const SignInReply &r) {
  return kit::Map{{"user", wire::encodeAccount(r.user)},
                  {"idToken", r.idToken},
                  {"refreshToken", r.refreshToken},
                  {"isNewUser", r.isNewUser}};
}

}  // namespace

void registerCommitRecordRules(local::AccessRules &rules) {
  // Only the commit route writes them, in the caller's own commit: a record of when it was made (the
  // commit's server timestamp), made once. Nobody reads them but the server.
  rules.allow(QStringLiteral("commitIds/{uid}/ids/{commitId}"), [](const local::AccessRequest &r) {
    return r.operation == local::Operation::Create && !r.uid.isEmpty() && r.uid == r.params.value(QStringLiteral("uid")) &&
           r.after && r.after->size() == 1 && r.after->value(QStringLiteral("at")).isTimestamp();
  });
}

// A record's time is the commit's, unless a client wrote one of its own there: one that claims to be
// from the future goes too once it is further ahead than the window, so none is kept for ever.
int sweepCommitRecords(local::Store &store, const QDateTime &now) {
  const auto at = [](const QDateTime &t) { return kit::Value(kit::Timestamp{t.toSecsSinceEpoch(), 0}); };
  const std::pair<FilterOp, kit::Value> ends[] = {{FilterOp::Less, at(now.addSecs(-commitRecordKeepSecs))},
                                                  {FilterOp::Greater, at(now.addSecs(commitRecordKeepSecs))}};
  int removed = 0;
  for (const auto &[op, bound] : ends) {
    QuerySpec spec;
    spec.collectionId = QStringLiteral("ids");
    spec.allDescendants = true;
    spec.filters.push_back(Filter::where(QStringLiteral("at"), op, bound));
    spec.limit = 500;
    for (;;) {
      std::vector<Write> deletes;
      for (const Document &d : store.query(spec, Caller::serverRights()))
        if (local::matchPattern(QStringLiteral("commitIds/{uid}/ids/{commitId}"), d.path)) deletes.push_back(Write::remove(d.path));
      if (deletes.empty()) break;
      store.commit(deletes, Caller::serverRights());
      removed += int(deletes.size());
    }
  }
  return removed;
}

void registerWireRoutes(local::Router &router, WireContext &ctx) {
  TokenCheck *tokens = ctx.tokens;
  WireContext *c = &ctx;

  add(router, QStringLiteral("/v1/documents/get"), tokens, false, [c](const Request &r, Caller caller) -> kit::Task<kit::Value> {
    const QString path = requiredString(r.json, "path");
    requireDocumentPath(path);
    auto reading = c->documents->get(path, caller);
    const std::optional<Document> doc = co_await reading;
    co_return kit::Map{{"document", doc ? kit::Value(wire::encodeDocument(*doc)) : kit::Value()}};
  });
  add(router, QStringLiteral("/v1/documents/query"), tokens, false, [c](const Request &r, Caller caller) -> kit::Task<kit::Value> {
    QuerySpec spec = wire::decodeQuery(r.json["query"]);
    auto running = c->documents->query(std::move(spec), caller);
    const std::vector<Document> docs = co_await running;
    kit::List out;
    out.reserve(docs.size());
    for (const Document &d : docs) out.push_back(wire::encodeDocument(d));
    co_return kit::Map{{"documents", std::move(out)}};
  });
  add(router, QStringLiteral("/v1/documents/count"), tokens, false, [c](const Request &r, Caller caller) -> kit::Task<kit::Value> {
    QuerySpec spec = wire::decodeQuery(r.json["query"]);
    auto counting = c->documents->count(std::move(spec), caller);
    const qint64 n = co_await counting;
    co_return kit::Map{{"count", wire::encodeValue(n)}};
  });
  // Batches and transactions alike: a transaction's reads come back as Verify writes with the update
  // times read, and a conflict fails the whole commit with "failed-precondition".
  // A client sends a commit again, perhaps to another node, when no answer came: with a commitId the
  // record of that id is created in the same commit, so a commit already applied is answered, not
  // applied again.
  add(router, QStringLiteral("/v1/documents/commit"), tokens, false, [c](const Request &r, Caller caller) -> kit::Task<kit::Value> {
    const kit::Value &list = r.json["writes"];
    if (!list.isList() || list.toList().size() > 500)
      throw FirestoreError(QStringLiteral("invalid-argument"), QStringLiteral("writes must be a list of at most 500"));
    std::vector<Write> writes;
    for (const kit::Value &w : list.toList()) writes.push_back(wire::decodeWrite(w));
    const kit::Value &id = r.json["commitId"];
    if (!id.isNull() && !(id.isString() && isCommitId(id.toString())))
      throw FirestoreError(QStringLiteral("invalid-argument"), QStringLiteral("commitId must be 1 to 64 letters, digits, - or _"));
    const QString record = id.isNull() || caller.uid.isEmpty() ? QString() : commitRecordPath(caller.uid, id.toString());
    if (!record.isEmpty()) {
      auto checking = commitAnswer(*c->documents, record);
      if (std::optional<kit::Value> applied = co_await checking) co_return *applied;
      Write mark = Write::set(record, kit::Map{{"at", kit::Value(kit::Sentinel{kit::Sentinel::Kind::ServerTimestamp, nullptr})}});
      mark.precondition.exists = false;
      writes.push_back(std::move(mark));
    }
    std::optional<FirestoreError> failed;
    try {
      auto committing = c->documents->commit(std::move(writes), caller);
      co_await committing;
    } catch (const FirestoreError &e) {
      failed = e;
    }
    if (failed) {
      // Another try of the same commit may have got in between.
      if (!record.isEmpty() && failed->code() == QLatin1String("failed-precondition")) {
        auto checking = commitAnswer(*c->documents, record);
        if (std::optional<kit::Value> applied = co_await checking) co_return *applied;
      }
      throw *failed;
    }
    if (record.isEmpty()) co_return kit::Map{};
    auto answering = commitAnswer(*c->documents, record);
    const std::optional<kit::Value> applied = co_await answering;
    co_return applied.value_or(kit::Value(kit::Map{}));
  });

  add(router, QStringLiteral("/v1/auth/signUp"), tokens, false, [c](const Request &r, Caller) -> kit::Task<kit::Value> {
    const QString email = requiredString(r.json, "email"), password = requiredString(r.json, "password");
    auto limiting = c->limiter->attempt(QString(), r.peer);
    co_await limiting;
    auto signingUp = c->accounts->signUp(email, password);
    const SignInReply reply = co_await signingUp;
    co_return replyOf(reply);
  });
  add(router, QStringLiteral("/v1/auth/signIn"), tokens, false, [c](const Request &r, Caller) -> kit::Task<kit::Value> {
    const QString email = requiredString(r.json, "email"), password = requiredString(r.json, "password");
    auto limiting = c->limiter->attempt(email, r.peer);
    co_await limiting;
    auto signingIn = c->accounts->signIn(email, password);
    const SignInReply reply = co_await signingIn;
    co_return replyOf(reply);
  });
  add(router, QStringLiteral("/v1/auth/signInWithCustomToken"), tokens, false, [c](const Request &r, Caller) -> kit::Task<kit::Value> {
    const QString token = requiredString(r.json, "token");
    auto limiting = c->limiter->attempt(QString(), r.peer);
    co_await limiting;
    auto signingIn = c->accounts->signInWithCustomToken(token);
    const SignInReply reply = co_await signingIn;
    co_return replyOf(reply);
  });
  add(router, QStringLiteral("/v1/auth/refresh"), tokens, false, [c](const Request &r, Caller) -> kit::Task<kit::Value> {
    co_return replyOf(c->accounts->refresh(requiredString(r.json, "refreshToken")));
  });
  add(router, QStringLiteral("/v1/auth/signOut"), tokens, false, [c](const Request &r, Caller) -> kit::Task<kit::Value> {
    auto revoking = c->accounts->revokeRefreshToken(requiredString(r.json, "refreshToken"));
    co_await revoking;
    co_return kit::Map{};
  });
  add(router, QStringLiteral("/v1/auth/lookup"), tokens, true, [c](const Request &, Caller caller) -> kit::Task<kit::Value> {
    auto looking = c->accounts->getUser(caller.uid);
    const std::optional<AccountRecord> user = co_await looking;
    if (!user) throw AuthError(QStringLiteral("user-not-found"));
    co_return kit::Map{{"user", wire::encodeAccount(*user)}};
  });
  add(router, QStringLiteral("/v1/auth/updateProfile"), tokens, true, [c](const Request &r, Caller caller) -> kit::Task<kit::Value> {
    auto optionalString = [&](const char *key) -> std::optional<QString> {
      if (!r.json.toMap().contains(QLatin1String(key))) return std::nullopt;
      return r.json[key].asString();
    };
    auto updating = c->accounts->updateProfile(caller.uid, optionalString("displayName"), optionalString("photoUrl"));
    const AccountRecord user = co_await updating;
    co_return kit::Map{{"user", wire::encodeAccount(user)}};
  });
  add(router, QStringLiteral("/v1/auth/updatePassword"), tokens, true, [c](const Request &r, Caller caller) -> kit::Task<kit::Value> {
    auto changing = c->accounts->updatePassword(caller.uid, requiredString(r.json, "newPassword"), r.json["refreshToken"].asString());
    co_await changing;
    co_return kit::Map{};
  });
}

}  // namespace cloud::server
