/*
 * Carries file storage operations to the server over the shared connection. Each operation first
 * obtains a token through tokenFor, then either posts JSON through call or, where raw bytes
 * travel, builds its own request for the connection's send. Reading takes two requests, one for
 * the file's location and one for its bytes. A large upload is a sequence tied together by a
 * session string: begin hands it out, append sends pieces under it, and finish or abort ends it.
 * Error answers come out as StorageError, while Unreachable passes through unchanged.
 */
#include "cloud/remote/remote_files_backend.h"

#include "cloud/remote/wire_codec.h"
#include "cloud/storage/storage_error.h"
#include "cloud/storage/storage_location.h"
#include "kit/json.h"

namespace cloud::remote {

namespace {
// Both refusals, not signed in and not allowed, become "unauthorized". The "not-found" case must
// become "object-not-found", because read recognises a missing file by that code. Any other code
// keeps its name.
StorageError storageErrorOf(const WireError &e) {
  if (e.code == QLatin1String("unauthenticated") || e.code == QLatin1String("permission-denied"))
    return StorageError(QStringLiteral("unauthorized"), e.message);
  if (e.code == QLatin1String("not-found")) return StorageError(QStringLiteral("object-not-found"), e.message);
  return StorageError(e.code, e.message);
}
}  // namespace

// Throws before any request is made when the caller claims server rights or is no longer the
// signed-in user.
kit::Task<QString> RemoteFilesBackend::tokenFor(Caller caller) {
  if (caller.server)
    throw StorageError(QStringLiteral("unauthorized"), QStringLiteral("Server rights are not given over the network"));
  auto asking = connection->currentToken();
  QString token = co_await asking;
  // The user may have changed since the caller was recorded, so the uid inside the token is
  // compared: a call made for one user is not sent with another's token.
  if (!caller.uid.isEmpty() && RemoteConnection::uidOfToken(token) != caller.uid)
    throw StorageError(QStringLiteral("unauthenticated"), QStringLiteral("The request's user is no longer signed in"));
  co_return token;
}

// Converts only WireError; Unreachable is not caught, so callers can tell a missing answer from a
// refusal.
kit::Task<kit::Value> RemoteFilesBackend::call(QString route, kit::Map body, QString token) {
  try {
    auto posting = connection->post(route, std::move(body), token);
    kit::Value answer = co_await posting;
    co_return answer;
  } catch (const WireError &e) {
    throw storageErrorOf(e);
  }
}

kit::Task<FileInfo> RemoteFilesBackend::put(QString path, QByteArray data, FileUpload upload) {
  const QString stored = normaliseStoragePath(path);
  auto tokening = tokenFor(upload.caller);
  const QString token = co_await tokening;
  // Read after the token wait, so a change of node during that wait is respected.
  QUrl url = connection->base();
  url.setPath(url.path() + QStringLiteral("/v1/files/upload"));
  // Encoding keeps the path a single query value: "a b&c" is sent as "a%20b%26c", where a bare "&"
  // would start another parameter. Strict mode keeps those escapes as written.
  url.setQuery(QStringLiteral("path=") + QString::fromLatin1(QUrl::toPercentEncoding(stored)), QUrl::StrictMode);
  QList<QPair<QByteArray, QByteArray>> headers{
      {"Content-Type", upload.contentType.isEmpty() ? QByteArray("application/octet-stream") : upload.contentType.toUtf8()},
      {"Accept", "application/json"}};
  if (!upload.cacheControl.isEmpty()) headers.append({"X-Cache-Control", upload.cacheControl.toUtf8()});
  if (!upload.customMetadata.isEmpty())
    headers.append({"X-Custom-Metadata", kit::json::encode(kit::Value(wire::encodeFields(upload.customMetadata)))});
  if (!token.isEmpty()) headers.append({"Authorization", "Bearer " + token.toUtf8()});
  auto sending = connection->send("POST", url, data, headers);
  const WireAnswer answer = co_await sending;
  // Unlike post, send returns error statuses instead of throwing, so the error body is unpacked
  // here and given the same code mapping as in call.
  if (answer.status < 200 || answer.status >= 300)
    throw storageErrorOf(WireError(answer.status, answer.json["error"]["code"].asString(QStringLiteral("unknown")),
                                   answer.json["error"]["message"].asString()));
  co_return wire::decodeFile(answer.json["file"]);
}

kit::Task<std::optional<FileInfo>> RemoteFilesBackend::metadata(QString path, Caller caller) {
  auto tokening = tokenFor(caller);
  const QString token = co_await tokening;
  auto calling = call(QStringLiteral("/v1/files/metadata"), kit::Map{{"path", path}}, token);
  const kit::Value answer = co_await calling;
  // Absence is a null "file" in a successful answer; an error answer, "not-found" included, is
  // thrown by call.
  if (answer["file"].isNull()) co_return std::nullopt;
  co_return wire::decodeFile(answer["file"]);
}

kit::Task<std::optional<QByteArray>> RemoteFilesBackend::read(QString path, Caller caller) {
  QString location;
  try {
    auto locating = downloadUrl(path, caller);
    location = co_await locating;
  } catch (const StorageError &e) {
    // A missing file leaves the location empty and so ends as nullopt below; other errors go on to
    // the caller.
    if (e.code() != QLatin1String("object-not-found")) throw;
  }
  if (location.isEmpty()) co_return std::nullopt;
  const QUrl url = resolveStorageUrl(QUrl(location), connection->base());
  // No bearer token goes with this request; the caller's token was used only to ask for the
  // location.
  auto fetching = connection->send("GET", url, QByteArray(), {});
  const WireAnswer answer = co_await fetching;
  // The file can disappear between the two requests, so a 404 here also means no file.
  if (answer.status == 404) co_return std::nullopt;
  if (answer.status != 200)
    throw StorageError(answer.status == 403 ? QStringLiteral("unauthorized") : QStringLiteral("unknown"),
                       QStringLiteral("The download answered %1").arg(answer.status));
  co_return answer.body;
}

kit::Task<bool> RemoteFilesBackend::remove(QString path, Caller caller) {
  auto tokening = tokenFor(caller);
  const QString token = co_await tokening;
  auto calling = call(QStringLiteral("/v1/files/remove"), kit::Map{{"path", path}}, token);
  const kit::Value answer = co_await calling;
  co_return answer["removed"].asBool();
}

kit::Task<QString> RemoteFilesBackend::downloadUrl(QString path, Caller caller) {
  auto tokening = tokenFor(caller);
  const QString token = co_await tokening;
  auto calling = call(QStringLiteral("/v1/files/location"), kit::Map{{"path", path}}, token);
  const kit::Value answer = co_await calling;
  co_return answer["location"].asString();
}

kit::Task<QString> RemoteFilesBackend::beginUpload(QString path, qint64 totalBytes, FileUpload upload) {
  auto tokening = tokenFor(upload.caller);
  const QString token = co_await tokening;
  // The file's type, cache setting and metadata are given once, here; the later pieces carry only
  // bytes. An empty content type is sent as it is, whereas put replaces it with a default.
  kit::Map body{{"path", normaliseStoragePath(path)}, {"size", totalBytes}, {"contentType", upload.contentType},
                {"cacheControl", upload.cacheControl}};
  if (!upload.customMetadata.isEmpty()) body.insert(QStringLiteral("customMetadata"), wire::encodeFields(upload.customMetadata));
  auto calling = call(QStringLiteral("/v1/files/uploads/begin"), std::move(body), token);
  const kit::Value answer = co_await calling;
  co_return answer["session"].asString();
}

kit::Task<qint64> RemoteFilesBackend::appendUpload(QString session, qint64 offset, QByteArray piece, Caller caller) {
  auto tokening = tokenFor(caller);
  const QString token = co_await tokening;
  // Each piece asks for the current address afresh, so pieces of one session may go to different
  // nodes after a failover.
  QUrl url = connection->base();
  url.setPath(url.path() + QStringLiteral("/v1/files/uploads/append"));
  url.setQuery(QStringLiteral("session=") + QString::fromLatin1(QUrl::toPercentEncoding(session)) +
                   QStringLiteral("&offset=") + QString::number(offset),
               QUrl::StrictMode);
  QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "application/octet-stream"}, {"Accept", "application/json"}};
  if (!token.isEmpty()) headers.append({"Authorization", "Bearer " + token.toUtf8()});
  auto sending = connection->send("POST", url, piece, headers);
  const WireAnswer answer = co_await sending;
  if (answer.status < 200 || answer.status >= 300)
    throw storageErrorOf(WireError(answer.status, answer.json["error"]["code"].asString(QStringLiteral("unknown")),
                                   answer.json["error"]["message"].asString()));
  // This is the server's own figure, not offset plus piece size worked out here. If Unreachable is
  // thrown instead, it is unknown whether the piece was taken.
  co_return answer.json["received"].asInt();
}

kit::Task<FileInfo> RemoteFilesBackend::finishUpload(QString session, Caller caller) {
  auto tokening = tokenFor(caller);
  const QString token = co_await tokening;
  auto calling = call(QStringLiteral("/v1/files/uploads/finish"), kit::Map{{"session", session}}, token);
  const kit::Value answer = co_await calling;
  co_return wire::decodeFile(answer["file"]);
}

kit::Task<void> RemoteFilesBackend::abortUpload(QString session, Caller caller) {
  auto tokening = tokenFor(caller);
  const QString token = co_await tokening;
  auto calling = call(QStringLiteral("/v1/files/uploads/abort"), kit::Map{{"session", session}}, token);
  // The answer's content is ignored, but a failed abort still throws.
  co_await calling;
}

}  // namespace cloud::remote
