// Google sign-in through the browser: the app's loopback page, the local cloud's consent page and the
// exchange of its grant, with the browser played by plain HTTP requests.

#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include "app/accounts/signin/desktop_google_sign_in.h"
#include "auth_fixture.h"
#include "kit/errors.h"
#include "support/test_main.h"

namespace {

// What a browser would see of one response. The status stays 0 when no HTTP answer arrived, so a
// failed connection cannot pass for a real code.
struct Answer {
  int status = 0;
  QByteArray location;
  QByteArray body;
};

// Plays one browser request and blocks until it is finished. A null form means GET; any other
// array, even an empty one, is posted.
Answer fetch(const QUrl &url, const QByteArray &form = {}) {
  QNetworkAccessManager manager;
  QNetworkRequest request(url);
  // Redirects are handed back rather than followed: the test needs the 302 and its Location, and
  // following it would deliver the real callback before the forged one is tried.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
  QNetworkReply *reply = form.isNull() ? manager.get(request) : manager.post(request, form);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // A nested event loop rather than a blocking wait, so that other events of this thread go on
  // being handled while the request is under way.
  loop.exec();
  Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->rawHeader("Location"),
           reply->readAll()};
  reply->deleteLater();
  return a;
}

// Builds the form of the consent page: the state and the port copied from the page's own address,
// plus the one field that differs between steps, "email" or "code".
QByteArray consent(const QUrl &page, const QString &state, const QString &key, const QString &value) {
  QUrlQuery form;
  form.addQueryItem(QStringLiteral("state"), state);
  form.addQueryItem(QStringLiteral("port"), QUrlQuery(page).queryItemValue(QStringLiteral("port")));
  form.addQueryItem(key, value);
  return form.query(QUrl::FullyEncoded).toUtf8();
}

// The code in the newest outbox message to `address`.
QString codeSentTo(const QString &outboxPath, const QString &address) {
  QFile f(outboxPath);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // Goes from the last line backwards, so the newest message to the address wins over earlier
  // codes.
  for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
    const QStringList cols = it->split(QLatin1Char('\t'));
    // The word boundaries demand exactly six digits standing alone; a longer number such as
    // 12345678 does not match. value() gives an empty string for a missing column, so short lines
    // are passed over.
    const auto m = QRegularExpression(QStringLiteral("\\b(\\d{6})\\b")).match(cols.value(3));
    if (cols.value(2) == address && m.hasMatch()) return m.captured(1);
  }
  return {};
}

}  // namespace

class DesktopGoogleTest : public QObject {
  Q_OBJECT
  std::unique_ptr<authtest::AuthBed> bed;

 private slots:
  void init() { bed = std::make_unique<authtest::AuthBed>(); }
  void cleanup() { bed.reset(); }

  void browserConsentSignsInOnceWithAGoogleAccount() {
    bool finished = false;
    // The sign-in cannot finish until the browser has answered, so it runs detached while the test
    // plays the browser. The lambda captures nothing and takes its pointers as parameters, because
    // parameters live in the coroutine's frame while captures would vanish with the temporary
    // lambda.
    kit::detach(
        [](AuthService *auth, bool *done) -> kit::Task<void> {
          auto signing = auth->signInWithGoogle();
          co_await signing;
          *done = true;
        }(bed->auth.get(), &finished),
        "test.google");
    TRY_COMPARE(bed->cloud.urls().opened.size(), 1);
    const QUrl page = bed->cloud.urls().opened.first();
    QCOMPARE(page.path(), QStringLiteral("/desktop-signin.html"));
    QCOMPARE(page.host(), QStringLiteral("127.0.0.1"));
    const QString state = QUrlQuery(page).queryItemValue(QStringLiteral("state"));
    QVERIFY(fetch(page).body.contains("Which Google account"));

    // The address is proven by the code sent to it before anything is granted.
    const QUrl continueUrl = page.resolved(QUrl(QStringLiteral("/desktop-signin/continue")));
    // Typed in mixed case on purpose: the code is then looked up under the lower-case address, and
    // the user's e-mail is expected in lower case too.
    const Answer asked = fetch(continueUrl, consent(page, state, QStringLiteral("email"), QStringLiteral("Chidi@Mail.test")));
    QCOMPARE(asked.status, 200);
    // No Location means that no grant has been handed out yet; that takes the code.
    QVERIFY(asked.location.isEmpty());
    const QString code = codeSentTo(bed->cloud.cloud().outboxPath(), QStringLiteral("chidi@mail.test"));
    // An empty result from codeSentTo() fails here, before it is submitted as a code.
    QCOMPARE(code.size(), 6);
    const QUrl verifyUrl = page.resolved(QUrl(QStringLiteral("/desktop-signin/verify")));
    const Answer granted = fetch(verifyUrl, consent(page, state, QStringLiteral("code"), code));
    QCOMPARE(granted.status, 302);
    const QUrl done(QString::fromUtf8(granted.location));
    QCOMPARE(done.path(), QStringLiteral("/done"));

    // A page that answers with another state is not taken.
    QUrl forged = done;
    // Starts from the genuine query and swaps the state alone, so nothing else can be the reason
    // for the refusal.
    QUrlQuery forgedQuery(done);
    forgedQuery.removeAllQueryItems(QStringLiteral("state"));
    forgedQuery.addQueryItem(QStringLiteral("state"), QStringLiteral("0011223344556677"));
    forged.setQuery(forgedQuery);
    QVERIFY(fetch(forged).body.contains("Sign-in did not finish"));
    talvik::test::runQueuedWork();  // the page answered after the sign-in turned the callback down
    QVERIFY(!finished);

    // The genuine callback still works after the forged one: the refusal did not use up or end the
    // waiting sign-in.
    QVERIFY(fetch(done).body.contains("Signed in to Talvik"));
    TRY_VERIFY(finished);
    const auto user = bed->auth->user();
    QVERIFY(user);
    QCOMPARE(user->email, QStringLiteral("chidi@mail.test"));
    QVERIFY(user->providerIds.contains(QStringLiteral("google.com")));

    // The state served its one grant.
    QCOMPARE(fetch(continueUrl, consent(page, state, QStringLiteral("email"), QStringLiteral("other@mail.test"))).status, 409);
  }
};

// The browser's time limit follows the app's clock.
class DesktopGoogleLimitTest : public QObject {
  Q_OBJECT
 private slots:
  void unansweredBrowserTimesOut() {
    talvik::test::AppTestbed bed(true);
    const auto limit = DesktopGoogleSignIn::browserWaitLimit();
    DesktopGoogleSignIn::setBrowserWaitLimitForTests(std::chrono::minutes(2));
    // The limit is static and would carry over into other tests. The guard puts the old value back
    // even when a failed check returns early.
    const auto restore = qScopeGuard([limit] { DesktopGoogleSignIn::setBrowserWaitLimitForTests(limit); });
    // Three states: no value while the sign-in waits, an empty string if it succeeded, and the
    // error sentence if it failed.
    std::optional<QString> error;
    kit::detach(
        [](std::optional<QString> *out) -> kit::Task<void> {
          try {
            auto asking = DesktopGoogleSignIn::customToken();
            co_await asking;
            *out = QString();
          } catch (const kit::UserError &e) {
            *out = QString::fromUtf8(e.what());
          }
        }(&error),
        "test.googleLimit");
    // The browser must have been opened before the clock is moved, so that the wait is already
    // running.
    TRY_COMPARE(bed.urls().opened.size(), 1);
    // The limit is two minutes, 120 seconds: at 119 the sign-in still waits, and one second more
    // ends it.
    bed.clock()->advance(std::chrono::seconds(119));
    talvik::test::runQueuedWork();
    QVERIFY(!error);
    bed.clock()->advance(std::chrono::seconds(1));
    TRY_VERIFY(error.has_value());
    QCOMPARE(*error, QStringLiteral("Google sign-in took too long. Try again."));
  }
};

TALVIK_TEST(DesktopGoogleTest)
TALVIK_TEST(DesktopGoogleLimitTest)
#include "tst_desktop_google.moc"
