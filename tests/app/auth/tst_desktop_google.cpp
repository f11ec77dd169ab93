// Google sign-in through the browser: the app's loopback page, the local cloud's consent page and the
// exchange of its grant, with the browser played by plain HTTP requests.

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include "auth_fixture.h"
#include "support/test_main.h"

namespace {

// What one request brought back. The status is 0 when no HTTP answer arrived, and location is the
// raw header, empty when the answer names no target.
struct Answer {
  int status = 0;
  QByteArray location;
  QByteArray body;
};

// Blocks until the reply is in by running a local event loop, so other work of this thread goes on
// meanwhile. A form left out is a null QByteArray and makes a GET; any other is posted. Redirects
// are not followed, so the test sees the 302 itself and decides when its target is opened.
Answer fetch(const QUrl &url, const QByteArray &form = {}) {
  QNetworkAccessManager manager;
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
  QNetworkReply *reply = form.isNull() ? manager.get(request) : manager.post(request, form);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->rawHeader("Location"),
           reply->readAll()};
  reply->deleteLater();
  return a;
}

QByteArray consent(const QUrl &page, const QString &state, const QString &email) {
  QUrlQuery form;
  form.addQueryItem(QStringLiteral("state"), state);
  form.addQueryItem(QStringLiteral("port"), QUrlQuery(page).queryItemValue(QStringLiteral("port")));
  form.addQueryItem(QStringLiteral("email"), email);
  return form.query(QUrl::FullyEncoded).toUtf8();
}

}  // namespace

class DesktopGoogleTest : public QObject {
  Q_OBJECT
  std::unique_ptr<authtest::Bed> bed;

 private slots:
  void init() { bed = std::make_unique<authtest::Bed>(); }
  void cleanup() { bed.reset(); }

  void browserConsentSignsInOnceWithAGoogleAccount() {
    bool finished = false;
    // The sign-in runs detached because it can finish only after the test has played the browser.
    // The lambda takes its values as parameters, which the coroutine keeps; captures would die
    // with the temporary lambda.
    kit::detach(
        [](AuthService *auth, bool *done) -> kit::Task<void> {
          auto signing = auth->signInWithGoogle();
          co_await signing;
          *done = true;
        }(bed->auth.get(), &finished),
        "test.google");
    QTRY_COMPARE(bed->cloud.urls().opened.size(), 1);
    const QUrl page = bed->cloud.urls().opened.first();
    QCOMPARE(page.path(), QStringLiteral("/desktop-signin.html"));
    QCOMPARE(page.host(), QStringLiteral("127.0.0.1"));
    const QString state = QUrlQuery(page).queryItemValue(QStringLiteral("state"));
    QVERIFY(fetch(page).body.contains("Which Google account"));

    const QUrl continueUrl = page.resolved(QUrl(QStringLiteral("/desktop-signin/continue")));
    const Answer granted = fetch(continueUrl, consent(page, state, QStringLiteral("Chidi@Mail.test")));
    QCOMPARE(granted.status, 302);
    const QUrl done(QString::fromUtf8(granted.location));
    QCOMPARE(done.path(), QStringLiteral("/done"));

    // A page that answers with another state is not taken.
    QUrl forged = done;
    // Just the state is exchanged and the rest of the query stays as granted, so a refusal comes
    // down to the state alone.
    QUrlQuery forgedQuery(done);
    forgedQuery.removeAllQueryItems(QStringLiteral("state"));
    forgedQuery.addQueryItem(QStringLiteral("state"), QStringLiteral("0011223344556677"));
    forged.setQuery(forgedQuery);
    QVERIFY(fetch(forged).body.contains("Sign-in did not finish"));
    // Gives a wrongly accepted page 100 ms to set the flag; checked at once, it could still be
    // false either way.
    QTest::qWait(100);
    QVERIFY(!finished);

    QVERIFY(fetch(done).body.contains("Signed in to Talvik"));
    QTRY_VERIFY(finished);
    const auto user = bed->auth->user();
    QVERIFY(user);
    QCOMPARE(user->email, QStringLiteral("chidi@mail.test"));
    QVERIFY(user->providerIds.contains(QStringLiteral("google.com")));

    // The state served its one grant.
    QCOMPARE(fetch(continueUrl, consent(page, state, QStringLiteral("other@mail.test"))).status, 409);
  }
};

TALVIK_TEST(DesktopGoogleTest)
#include "tst_desktop_google.moc"
