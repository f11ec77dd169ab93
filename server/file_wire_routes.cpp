/*
 * Puts the file operations on the router as POST routes under /v1/files/, each turning a request
 * into one FilesBackend call and its result into a JSON object. All of them run through
 * answerFileRoute, which finds the caller, checks the body's form, awaits the route's own
 * coroutine and turns exceptions into wire errors. Route bodies therefore refuse bad input by
 * throwing StorageError and build no error response themselves.
 */
#include "server/file_wire_routes.h"

#include "cloud/auth/auth_error.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/remote/wire_codec.h"
#include "cloud/storage/storage_error.h"
#include "cloud/storage/storage_location.h"
#include "kit/json.h"
#include "server/token_check.h"
#include "server/wire_routes.h"

namespace cloud::server {

namespace {

using local::Request;
using local::Response;
using FileBody = std::function<kit::Task<kit::Value>(const Request &, Caller)>;

// Storage's "unauthorized" means a known caller who may not do this, so it is 403; 401 is kept for
// "unauthenticated". Codes not listed go to statusOfCode, which also serves the FirestoreError
// branch below.
int statusOfFileCode(const QString &code) {
  if (code == u"unauthorized") return 403;
  if (code == u"object-not-found") return 404;
  if (code == u"unauthenticated") return 401;
  return statusOfCode(code);
}

// body and request are taken by value so that they live in this coroutine's frame. The route body
// is itself a coroutine that keeps a reference to the request and reads its lambda's captures
// after suspending; with references here, both could be gone by then.
kit::Task<Response> answerFileRoute(FileBody body, TokenCheck *tokens, bool json, Request request) {
  // The try block returns by itself on success and each outer handler fills this, so the
  // dereference at the end never meets an empty optional. Exceptions of other types, an AuthError
  // from the route body among them, pass on to whoever awaits the task.
  std::optional<Response> failed;
  try {
    Caller caller;
    try {
      // A bad token throws and is answered with its code; a request that names no user comes back
      // with an empty uid and is refused just after.
      caller = tokens->callerOf(request);
    } catch (const AuthError &e) {
      co_return wireError(401, QStringLiteral("unauthenticated"), QStringLiteral("The ID token is not good: %1").arg(e.code()));
    }
    // Every file route is a signed-in user's; the rules decide the rest.
    if (caller.uid.isEmpty()) co_return wireError(401, QStringLiteral("unauthenticated"), QStringLiteral("Sign-in required"));
    // Upload and append pass json as false: their bodies are raw bytes and their parameters come
    // in the query and headers.
    if (json && !request.json.isMap())
      co_return wireError(400, QStringLiteral("invalid-argument"), QStringLiteral("The body must be a JSON object"));
    auto running = body(request, caller);
    kit::Value result = co_await running;
    co_return Response::ofJson(std::move(result));
  } catch (const StorageError &e) {
    failed = wireError(statusOfFileCode(e.code()), e.code(), QString::fromUtf8(e.what()));
  } catch (const FirestoreError &e) {
    failed = wireError(statusOfCode(e.code()), e.code(), e.message());
  } catch (const kit::FormatError &) {
    failed = wireError(400, QStringLiteral("invalid-argument"), QStringLiteral("Malformed metadata"));
  }
  co_return *failed;
}

// A session that is absent, not a string or empty is refused alike, before the backend is asked.
QString requiredSession(const kit::Value &body) {
  const kit::Value &v = body["session"];
  if (!v.isString() || v.toString().isEmpty())
    throw StorageError(QStringLiteral("invalid-argument"), QStringLiteral("Missing session"));
  return v.toString();
}

// Takes "0" and "4096"; refuses an empty text, "-1", "1.5" and numbers too large for 64 bits, with
// what naming the parameter in the message.
qint64 requiredCount(const QString &text, const char *what) {
  bool ok = false;
  const qint64 n = text.toLongLong(&ok);
  if (!ok || n < 0)
    throw StorageError(QStringLiteral("invalid-argument"), QStringLiteral("Missing or bad %1").arg(QLatin1String(what)));
  return n;
}

// Only the type is checked here; an empty string goes on to normaliseStoragePath.
QString requiredFilePath(const kit::Value &body) {
  const kit::Value &v = body["path"];
  if (!v.isString()) throw StorageError(QStringLiteral("invalid-argument"), QStringLiteral("Missing path"));
  return normaliseStoragePath(v.toString());
}

}  // namespace

void registerFileWireRoutes(local::Router &router, TokenCheck &tokens, std::shared_ptr<FilesBackend> files) {
  // Each handler keeps this pointer for as long as the router keeps the route, so the TokenCheck
  // has to outlive the last request.
  TokenCheck *t = &tokens;
  auto add = [&router, t](const QString &path, bool json, FileBody body) {
    // Public as far as the router is concerned: the sign-in check is made in answerFileRoute, so a
    // file route added without this helper would need its own.
    router.add("POST", path, local::Access::Public, [body = std::move(body), t, json](Request r) {
      return answerFileRoute(body, t, json, std::move(r));
    });
  };

  // The bytes are the body; the object's type is the body's, its cache control and custom metadata
  // come in headers of their own.
  add(QStringLiteral("/v1/files/upload"), false, [files](const Request &r, Caller caller) -> kit::Task<kit::Value> {
    if (!r.hasQuery(QStringLiteral("path"))) throw StorageError(QStringLiteral("invalid-argument"), QStringLiteral("Missing path"));
    const QString path = normaliseStoragePath(r.queryValue(QStringLiteral("path")));
    FileUpload upload;
    upload.caller = caller;
    upload.contentType = QString::fromUtf8(r.header("content-type"));
    upload.cacheControl = QString::fromUtf8(r.header("x-cache-control"));
    // Without the header the custom metadata keeps its default. A FormatError while decoding it
    // becomes the 400 "Malformed metadata".
    const QByteArray metadata = r.header("x-custom-metadata");
    if (!metadata.isEmpty()) upload.customMetadata = wire::decodeFields(kit::json::decode(metadata));
    auto storing = files->put(path, r.body, std::move(upload));
    const FileInfo stored = co_await storing;
    co_return kit::Map{{"file", wire::encodeFile(stored)}};
  });
  // An upload in pieces: a session for the caller and one path, the pieces in order as raw bodies,
  // then the object appears whole.
  add(QStringLiteral("/v1/files/uploads/begin"), true, [files](const Request &r, Caller caller) -> kit::Task<kit::Value> {
    FileUpload upload;
    upload.caller = caller;
    upload.contentType = r.json["contentType"].asString();
    upload.cacheControl = r.json["cacheControl"].asString();
    // Custom metadata that is not an object is ignored, not refused.
    if (r.json["customMetadata"].isMap()) upload.customMetadata = wire::decodeFields(r.json["customMetadata"]);
    // The size is declared before any piece is sent. 0 is accepted; a missing size, a negative one
    // or a string such as "5" is not.
    const kit::Value &size = r.json["size"];
    if (!size.isInt() || size.toInt() < 0) throw StorageError(QStringLiteral("invalid-argument"), QStringLiteral("Missing size"));
    auto beginning = files->beginUpload(requiredFilePath(r.json), size.toInt(), std::move(upload));
    const QString session = co_await beginning;
    co_return kit::Map{{"session", session}};
  });
  add(QStringLiteral("/v1/files/uploads/append"), false, [files](const Request &r, Caller caller) -> kit::Task<kit::Value> {
    const QString session = r.queryValue(QStringLiteral("session"));
    if (session.isEmpty()) throw StorageError(QStringLiteral("invalid-argument"), QStringLiteral("Missing session"));
    // Checked here only as a non-negative number; whether it fits what the session already holds
    // is for appendUpload to judge.
    const qint64 offset = requiredCount(r.queryValue(QStringLiteral("offset")), "offset");
    auto appending = files->appendUpload(session, offset, r.body, caller);
    const qint64 received = co_await appending;
    co_return kit::Map{{"received", received}};
  });
  add(QStringLiteral("/v1/files/uploads/finish"), true, [files](const Request &r, Caller caller) -> kit::Task<kit::Value> {
    auto finishing = files->finishUpload(requiredSession(r.json), caller);
    const FileInfo stored = co_await finishing;
    co_return kit::Map{{"file", wire::encodeFile(stored)}};
  });
  add(QStringLiteral("/v1/files/uploads/abort"), true, [files](const Request &r, Caller caller) -> kit::Task<kit::Value> {
    auto aborting = files->abortUpload(requiredSession(r.json), caller);
    co_await aborting;
    co_return kit::Map{};
  });
  add(QStringLiteral("/v1/files/metadata"), true, [files](const Request &r, Caller caller) -> kit::Task<kit::Value> {
    auto asking = files->metadata(requiredFilePath(r.json), caller);
    const std::optional<FileInfo> info = co_await asking;
    // When the backend has no info for the path, the answer is still a normal one, with an empty
    // file value; a 404 comes only from a thrown "object-not-found".
    co_return kit::Map{{"file", info ? kit::Value(wire::encodeFile(*info)) : kit::Value()}};
  });
  add(QStringLiteral("/v1/files/remove"), true, [files](const Request &r, Caller caller) -> kit::Task<kit::Value> {
    auto removing = files->remove(requiredFilePath(r.json), caller);
    const bool removed = co_await removing;
    // A false from the backend is likewise passed on as a result, not turned into an error.
    co_return kit::Map{{"removed", removed}};
  });
  add(QStringLiteral("/v1/files/location"), true, [files](const Request &r, Caller caller) -> kit::Task<kit::Value> {
    auto locating = files->downloadUrl(requiredFilePath(r.json), caller);
    const QString location = co_await locating;
    co_return kit::Map{{"location", location}};
  });
}

}  // namespace cloud::server
