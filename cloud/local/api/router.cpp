/*
 * Keeps a table of routes and takes each request through it to a response. Patterns are prepared
 * once when added, and dispatch tries them in that order. The chosen route's request then passes
 * the id check, sign-in and staff checks as its access level asks, the call check and body parsing
 * before its handler runs, so a refusal at one gate spares the later ones. Setters install the
 * three checks; dispatch only reads them and the table.
 */
#include "cloud/local/api/router.h"

#include <stdexcept>

#include "cloud/auth/auth_error.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/local/api/json_body.h"
#include "kit/errors.h"

namespace cloud::local {

// Splitting comes before decoding, so an encoded slash stays inside its segment instead of making
// two. Empty parts are dropped, which makes "//a/" and "/a" the same path.
QStringList decodePathSegments(const QByteArray &rawPath) {
  QStringList out;
  const QList<QByteArray> parts = rawPath.split('/');
  for (const QByteArray &p : parts)
    if (!p.isEmpty()) out.append(QString::fromUtf8(QByteArray::fromPercentEncoding(p)));
  return out;
}

void Router::setTokenVerifier(TokenVerifier v) { verifier = std::move(v); }

void Router::setCallCheck(CallCheck check) { callCheck = std::move(check); }

void Router::setStaffCheck(StaffCheck check) { staffCheck = std::move(check); }

QList<std::pair<QByteArray, QString>> Router::routesUnder(const QString &prefix) const {
  QList<std::pair<QByteArray, QString>> out;
  for (const Route &r : routes)
    if (r.pattern.startsWith(prefix)) out.append({r.method, r.pattern});
  return out;
}

bool carriesPathCharacters(const QString &value) {
  if (value.contains(QLatin1Char('/')) || value.contains(QLatin1Char('\\')) || value.contains(QLatin1String("..")))
    return true;
  for (const QChar c : value)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
  return false;
}

void Router::addRoute(const QByteArray &method, const QString &pattern, Access access, Handler handler) {
  Route r;
  r.method = method.toUpper();
  r.pattern = pattern;
  r.segments = pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (!r.segments.isEmpty() && r.segments.last().startsWith(QLatin1Char('{')) &&
      r.segments.last().endsWith(QLatin1String("...}"))) {
    r.rest = true;
    // For "{path...}", nine characters long, mid(1, 4) takes "path" and the segment is stored as
    // "{path}", so match reads it like any other parameter and knows it by the rest flag.
    r.segments.last() = QLatin1Char('{') + r.segments.last().mid(1, r.segments.last().size() - 5) + QLatin1Char('}');
  }
  // One forgotten check on a console route would hand its data to anyone signed in.
  if (pattern.startsWith(QLatin1String("/api/admin/")) && access != Access::Staff && access != Access::SuperStaff &&
      access != Access::PosDesk)
    throw std::logic_error(("admin route without a staff check: " + pattern).toStdString());
  r.access = access;
  r.handler = std::move(handler);
  routes.push_back(std::move(r));
}

bool Router::match(const Route &route, const QStringList &segments, QHash<QString, QString> &params) {
  const qsizetype n = route.segments.size();
  // A rest parameter takes at least one segment: a three-segment pattern ending in one accepts
  // paths of three or more, while other patterns need the exact count. This also keeps segments[i]
  // in range below.
  if (route.rest ? segments.size() < n : segments.size() != n) return false;
  QHash<QString, QString> found;
  for (qsizetype i = 0; i < n; ++i) {
    const QString &p = route.segments[i];
    if (p.startsWith(QLatin1Char('{')) && p.endsWith(QLatin1Char('}'))) {
      const QString name = p.mid(1, p.size() - 2);
      if (route.rest && i == n - 1)
        found.insert(name, segments.mid(i).join(QLatin1Char('/')));
      else
        found.insert(name, segments[i]);
    } else if (p != segments[i]) {
      return false;
    }
  }
  // Written only on a full match, so a failed one leaves the caller's map untouched.
  params = std::move(found);
  return true;
}

bool Router::parseJsonBody(Request &request) {
  const QByteArray type = request.header("content-type").toLower();
  const bool isJson = type.startsWith("application/json") || (type.contains("+json"));
  // True also covers a body that is blank or not declared as JSON; request.json then stays as it
  // was.
  if (!isJson || request.body.trimmed().isEmpty()) return true;
  try {
    request.json = decodeJson(request.body);
    return true;
  } catch (const kit::FormatError &) {
    return false;
  }
}

kit::Task<Response> Router::dispatch(Request request) const {
  const QStringList segments = decodePathSegments(request.rawPath);
  const Route *chosen = nullptr;
  bool pathKnown = false;
  for (const Route &r : routes) {
    QHash<QString, QString> params;
    if (!match(r, segments, params)) continue;
    // A path matched under another method is remembered while the search goes on, which gives 405
    // rather than 404 if no later route fits.
    pathKnown = true;
    if (r.method != request.method) continue;
    // This points into the route table, so the router must outlive the task and gain no routes
    // while a request is being handled.
    chosen = &r;
    request.params = std::move(params);
    break;
  }
  if (!chosen) {
    co_return pathKnown ? Response::error(405, QStringLiteral("Method not allowed"))
                        : Response::error(404, QStringLiteral("Not found"));
  }
  // An id is one path segment of the store or the file folders: one that could climb out of it or reach
  // further in is not an id, whichever route it is given to. The rest of a path ("{path...}") is its
  // route's to read.
  const QString restName = chosen->rest ? chosen->segments.last().mid(1, chosen->segments.last().size() - 2) : QString();
  for (auto it = request.params.cbegin(); it != request.params.cend(); ++it)
    if (it.key() != restName && carriesPathCharacters(it.value()))
      co_return Response::ofJson(
          kit::Map{{"status", false}, {"message", QStringLiteral("That is not a valid id: ids never hold \"/\", \"..\" or other path characters.")}},
          400);

  if (chosen->access != Access::Public) {
    const QByteArray auth = request.header("authorization");
    if (!auth.startsWith("Bearer ") || auth.size() <= 7)
      co_return Response::error(401, QStringLiteral("Sign-in required"));
    QString failure;
    try {
      // With no verifier installed, this is caught below and becomes a 401, so routes that need
      // sign-in stay closed.
      if (!verifier) throw std::runtime_error("no token verifier");
      request.uid = verifier(QString::fromLatin1(auth.mid(7).trimmed()));
    } catch (const AuthError &e) {
      failure = e.code();
    } catch (const std::exception &) {
      failure = QStringLiteral("invalid-user-token");
    }
    if (!failure.isEmpty() || request.uid.isEmpty())
      co_return Response::ofJson(kit::Map{{"message", QStringLiteral("Sign-in required")}, {"code", failure}}, 401);
    if (chosen->access == Access::Staff || chosen->access == Access::SuperStaff || chosen->access == Access::PosDesk) {
      std::optional<Response> refused = staffCheck ? staffCheck(chosen->access, request)
                                                   : Response::error(403, QStringLiteral("Only Talvik staff can do this."));
      if (refused) co_return std::move(*refused);
    }
    // Comes after the staff check, so a caller refused there is never put to it; public routes
    // skip it.
    if (callCheck)
      if (std::optional<Response> stopped = callCheck(chosen->method, chosen->pattern, request)) co_return std::move(*stopped);
  }

  if (request.json.isNull() && !parseJsonBody(request)) co_return Response::error(400, QStringLiteral("Malformed JSON body"));

  std::optional<Response> failed;
  try {
    // Both the call and the await sit inside the try, so errors from either become responses. The
    // request has been moved from here on and must not be read again.
    auto handling = chosen->handler(std::move(request));
    co_return co_await handling;
  } catch (const HttpError &e) {
    failed = Response::error(e.status(), e.message());
  } catch (const AuthError &e) {
    failed = Response::ofJson(kit::Map{{"message", QString::fromUtf8(e.what())}, {"code", e.code()}}, 400);
  } catch (const kit::UserError &e) {
    failed = Response::error(400, e.sentence());
  } catch (const kit::FormatError &e) {
    failed = Response::error(400, QString::fromUtf8(e.what()));
  } catch (const FirestoreError &e) {
    // A document the store cannot hold (too large, too deep) is the request's fault, not the server's.
    if (e.code() == QLatin1String("invalid-argument")) failed = Response::error(400, QStringLiteral("That is too large to save."));
    else failed = Response::error(500, QStringLiteral("Internal error"));
  } catch (...) {
    // The reason stays in the server; the caller learns only that it failed.
    failed = Response::error(500, QStringLiteral("Internal error"));
  }
  co_return *failed;
}

}  // namespace cloud::local
