#pragma once
// The route table of the loopback API: method + path pattern ("/api/business/{businessId}/menu") to a
// handler. Segments in braces match one decoded path segment; "{name...}" as the last segment matches
// the rest of the path. Handlers are coroutines returning kit::Task<Response> or plain functions
// returning Response.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

#include "cloud/local/api/http_types.h"
#include "kit/task.h"

namespace cloud::local {

// Staff, SuperStaff and PosDesk are SignedIn routes whose caller's rights are read at request time
// through the router's staff check; every "/api/admin/..." route must be one of them. PosDesk admits
// full administrators and the card-terminal desk's operators.
enum class Access { Public, SignedIn, Staff, SuperStaff, PosDesk };

class Router {
 public:
  using Handler = std::function<kit::Task<Response>(Request)>;
  // Returns the uid an ID token belongs to; throws (cloud::AuthError) when the token is not good.
  using TokenVerifier = std::function<QString(const QString &idToken)>;

  void setTokenVerifier(TokenVerifier verifier);
  // Asked before a signed-in caller's request runs, with the route's method and pattern as added; an
  // answer stops the request there. The network server limits costly routes per account with it.
  using CallCheck = std::function<std::optional<Response>(const QByteArray &method, const QString &pattern, const Request &)>;
  void setCallCheck(CallCheck check);
  // Answers a refusal when the signed-in caller lacks the rights `access` names. Without one, staff
  // routes refuse everyone.
  using StaffCheck = std::function<std::optional<Response>(Access access, const Request &)>;
  void setStaffCheck(StaffCheck check);

  template <typename F>
  void add(const QByteArray &method, const QString &pattern, Access access, F handler) {
    if constexpr (std::is_same_v<std::invoke_result_t<F &, Request>, Response>) {
      addRoute(method, pattern, access, [h = std::move(handler)](Request r) -> kit::Task<Response> {
        co_return h(std::move(r));
      });
    } else {
      addRoute(method, pattern, access, Handler(std::move(handler)));
    }
  }

  // Finds the route, checks the caller's token when the route needs one, parses a JSON body (unless the
  // request comes with it parsed), runs the handler and turns its errors into responses. Never throws.
  kit::Task<Response> dispatch(Request request) const;
  // Sets `request.json` from a JSON body; false when the body is not JSON text.
  static bool parseJsonBody(Request &request);

  qsizetype size() const { return qsizetype(routes.size()); }
  // Method and pattern of every route whose pattern starts with `prefix`, in the order added.
  QList<std::pair<QByteArray, QString>> routesUnder(const QString &prefix) const;

 private:
  struct Route {
    QByteArray method;
    QString pattern;
    QStringList segments;
    bool rest = false;
    Access access;
    Handler handler;
  };
  std::vector<Route> routes;
  TokenVerifier verifier;
  CallCheck callCheck;
  StaffCheck staffCheck;

  void addRoute(const QByteArray &method, const QString &pattern, Access access, Handler handler);
  static bool match(const Route &route, const QStringList &segments, QHash<QString, QString> &params);
};

// Whether a path parameter holds what would make it more than one segment of a path: "/" (also sent as
// "%2F"), "\\", "..", or a control character. Every route answers such an id 400 before it runs.
bool carriesPathCharacters(const QString &value);

// Splits an encoded path into decoded segments ("/a/b%2Fc/" -> {"a", "b/c"}).
QStringList decodePathSegments(const QByteArray &rawPath);

}  // namespace cloud::local
