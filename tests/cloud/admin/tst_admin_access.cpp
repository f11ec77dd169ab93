// Console routes check the caller's rights at each request, before the handler runs.
#include <QTest>

#include "cloud/local/api/router.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using cloud::local::Access;
using cloud::local::Request;
using cloud::local::Response;
using cloud::local::Router;

// The first test covers adding routes, the second dispatching to them. Both use a bare Router with
// a verifier and a staff check of their own, so no accounts or store are involved.
class AdminAccessTest : public QObject {
  Q_OBJECT
 private slots:
  void aConsoleRouteWithoutAStaffCheckCannotBeAdded() {
    Router router;
    // The mistake is caught while routes are being added, before any request can reach the
    // handler.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, router.add("GET", u"/api/admin/users"_s, Access::SignedIn,
                                                          [](const Request &) { return Response::empty(); }));
    router.add("GET", u"/api/admin/users"_s, Access::Staff, [](const Request &) { return Response::empty(); });
    // The count of 1 shows that the refused attempt left no entry behind.
    QCOMPARE(router.size(), 1);
  }

  void theStaffCheckDecidesBeforeTheHandler_data() {
    QTest::addColumn<QString>("caller");
    QTest::addColumn<int>("staffRoute");
    QTest::addColumn<int>("superRoute");
    QTest::newRow("nobody signed in") << QString() << 401 << 401;
    QTest::newRow("a person") << u"bola"_s << 403 << 403;
    QTest::newRow("staff") << u"carol"_s << 200 << 403;
    QTest::newRow("super administrator") << u"dayo"_s << 200 << 200;
  }
  void theStaffCheckDecidesBeforeTheHandler() {
    QFETCH(QString, caller);
    QFETCH(int, staffRoute);
    QFETCH(int, superRoute);
    Router router;
    // The token is taken as the uid, so the bearer text names the caller.
    router.setTokenVerifier([](const QString &token) { return token; });
    // An empty optional lets the request through to the handler; a response ends it there.
    router.setStaffCheck([](Access access, const Request &r) -> std::optional<Response> {
      const bool allowed = access == Access::SuperStaff ? r.uid == u"dayo"_s : (r.uid == u"carol"_s || r.uid == u"dayo"_s);
      if (allowed) return std::nullopt;
      return Response::error(403, u"Only Talvik staff can do this."_s);
    });
    int ran = 0;
    router.add("GET", u"/api/admin/users/{uid}"_s, Access::Staff, [&ran](const Request &) {
      ++ran;
      return Response::ofJson(kit::Map{{"status", true}});
    });
    router.add("POST", u"/api/admin/users/{uid}/admin"_s, Access::SuperStaff, [&ran](const Request &) {
      ++ran;
      return Response::ofJson(kit::Map{{"status", true}});
    });
    auto ask = [&](const QByteArray &method, const QString &path) {
      Request r;
      r.method = method;
      r.path = path;
      r.rawPath = path.toUtf8();
      // With an empty caller no header is sent at all, which gives 401 and not 403.
      if (!caller.isEmpty()) r.headers.append({"authorization", "Bearer " + caller.toLatin1()});
      return kit::test::await(router.dispatch(r)).status;
    };
    QCOMPARE(ask("GET", u"/api/admin/users/ada"_s), staffRoute);
    QCOMPARE(ask("POST", u"/api/admin/users/ada/admin"_s), superRoute);
    // Both handlers raise the same counter. Carol gets 200 and 403, so it must be 1; for Dayo it
    // is 2, for the others 0.
    QCOMPARE(ran, int(staffRoute == 200) + int(superRoute == 200));
  }
};

TALVIK_TEST(AdminAccessTest)
#include "tst_admin_access.moc"
