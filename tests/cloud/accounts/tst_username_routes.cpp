/*
 * Drives the username, username sign-in and sign-up country routes and checks both their replies
 * and the documents they leave behind. A reservation shows in two places: the usernames document
 * named after the lower-case name holds the owner's uid, and the owner's users document carries
 * the name. Calls made through the fixture speak for whoever is signed in on its test bed, while
 * clientFor gives a second person a session beside it. Each test builds its own fixture and
 * people, so none relies on another having run.
 */
#include <QTest>

#include "account_fixture.h"
#include "support/test_main.h"

using accounts_test::AccountsFixture;
using accounts_test::message;
using kit::test::await;

class UsernameRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  void namesAreUniqueWithoutRegardToCase() {
    AccountsFixture f;
    auto bob = f.clientFor("bob");
    const QString ada = f.bed.signInAs("ada");

    // Capitals are not kept: the reply, usernameLower and username all hold the folded form.
    auto mine = f.post("/username/check-and-reserve", {{"username", "Ada_Lovelace"}});
    QCOMPARE(mine.status, 200);
    QCOMPARE(mine.body["username"].asString(), QString("ada_lovelace"));
    QCOMPARE((*f.doc("users/" + ada))["usernameLower"].asString(), QString("ada_lovelace"));
    QCOMPARE((*f.doc("users/" + ada))["username"].asString(), QString("ada_lovelace"));

    // Bob sees the name as taken in any spelling and gets free alternatives.
    cloud::ApiCallOptions q;
    q.query = {{"username", "ADA_LOVELACE"}};
    QCOMPARE(await(bob->get("/username/check", q)).body["available"].toBool(), false);
    // The leading @ is dropped and the case folded before the lookup, so this meets Ada's
    // ada_lovelace and gets 409 rather than a 400 for a bad character.
    auto refused = await(bob->post("/username/check-and-reserve", kit::Map{{"username", "@ada_LOVELACE"}}));
    QCOMPARE(refused.status, 409);
    QCOMPARE(message(refused), QString("That username is already taken."));
    const QStringList offered = refused.body["suggestions"].asStringList();
    QVERIFY(!offered.isEmpty());
    // One letter plus 2 to 19 more characters gives the 3 to 20 allowed for a name. Each
    // suggestion is also asked about as Bob, since a well-formed one could still be taken.
    for (const QString &s : offered) {
      QVERIFY2(s != "ada_lovelace" && QRegularExpression("^[a-z][a-z0-9_]{2,19}$").match(s).hasMatch(), qPrintable(s));
      q.query = {{"username", s}};
      QVERIFY(await(bob->get("/username/check", q)).body["available"].toBool());
    }

    // The owner may reserve it again; a change frees the old name for others.
    QCOMPARE(f.post("/username/check-and-reserve", {{"username", "ada_lovelace"}}).status, 200);
    // Reserving a second name must release the first in the same go, or Bob's request below would
    // still be answered 409.
    QCOMPARE(f.post("/username/check-and-reserve", {{"username", "countess"}}).status, 200);
    QCOMPARE(await(bob->post("/username/check-and-reserve", kit::Map{{"username", "Ada_Lovelace"}})).status, 200);
    QCOMPARE(f.doc("usernames/ada_lovelace")->value("uid").asString(), f.bed.uidOf("bob"));
  }

  void malformedNamesAreRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    QTest::newRow("short") << "ab" << "Username must be 3-20 characters.";
    // 21 characters, one past the limit.
    QTest::newRow("long") << "a23456789012345678901" << "Username must be 3-20 characters.";
    QTest::newRow("digit first") << "1abc" << "Lowercase letters, numbers, underscores - start with a letter.";
    QTest::newRow("dash") << "ab-cd" << "Lowercase letters, numbers, underscores - start with a letter.";
    // Two blanks are also shorter than 3, so this message shows that emptiness is decided after
    // trimming and before the length.
    QTest::newRow("empty") << "  " << "Enter a username.";
  }
  void malformedNamesAreRefused() {
    QFETCH(QString, name);
    QFETCH(QString, error);
    AccountsFixture f;
    f.bed.signInAs("ada");
    auto r = f.post("/username/check-and-reserve", {{"username", name}});
    QCOMPARE(r.status, 400);
    QCOMPARE(message(r), error);
    // The check route reports a malformed name as not available, so a form that only reads this
    // flag never offers it.
    QCOMPARE(f.get("/username/check", {{"username", name}}).body["available"].toBool(), false);
  }

  void twoReservationsAtOnceHaveOneWinner() {
    AccountsFixture f;
    auto bob = f.clientFor("bob");
    auto cy = f.clientFor("cy");
    // Both requests are started before either is awaited, and both spellings fold to market_queen,
    // so they compete for one document.
    auto first = bob->post("/username/check-and-reserve", kit::Map{{"username", "Market_Queen"}});
    auto second = cy->post("/username/check-and-reserve", kit::Map{{"username", "market_queen"}});
    const auto a = await(std::move(first));
    const auto b = await(std::move(second));
    const QList<int> statuses{a.status, b.status};
    QCOMPARE(statuses.count(200), 1);
    QCOMPARE(statuses.count(409), 1);
    // Either may win, so the expected owner is worked out from the replies.
    const QString winner = a.status == 200 ? f.bed.uidOf("bob") : f.bed.uidOf("cy");
    QCOMPARE(f.doc("usernames/market_queen")->value("uid").asString(), winner);
    const QString loser = a.status == 200 ? f.bed.uidOf("cy") : f.bed.uidOf("bob");
    // The refused reservation must leave no name on the loser's profile; having no profile at all
    // is fine too.
    QVERIFY(!f.doc("users/" + loser) || f.doc("users/" + loser)->value("usernameLower").isNull());
  }

  void suggestionsAreFreeNames() {
    AccountsFixture f;
    f.bed.signInAs("bob");
    QCOMPARE(f.post("/username/check-and-reserve", {{"username", "chidi"}}).status, 200);
    f.bed.signInAs("ada");
    // "Chidi!" is cleaned to chidi, which Bob holds, so the answers must build on that name
    // without being it.
    const QStringList names = f.get("/username/suggest", {{"desired", "Chidi!"}}).body["suggestions"].asStringList();
    QVERIFY(!names.isEmpty());
    QVERIFY(!names.contains("chidi"));
    for (const QString &s : names) QVERIFY2(s.startsWith("chidi"), qPrintable(s));
  }

  void usernameLogin() {
    AccountsFixture f;
    const QString ada = f.bed.signInAs("ada");
    QCOMPARE(f.post("/username/check-and-reserve", {{"username", "ada_l"}}).status, 200);
    f.bed.signOut();

    // The last argument sends the request without a session. The blank, the @ and the capitals are
    // stripped or folded to reach ada_l.
    auto ok = f.post("/auth/username-login",
                     {{"username", " @ADA_L"}, {"password", talvik::test::CloudTestbed::passwordOf("ada")}}, false);
    QCOMPARE(ok.status, 200);
    // The route itself signs nobody in: its token has to be exchanged, and the session that
    // results must be Ada's own account, not a new one.
    const auto cred = await(f.bed.auth().signInWithCustomToken(ok.body["customToken"].asString()));
    QCOMPARE(f.bed.auth().currentUser()->uid, ada);
    Q_UNUSED(cred);

    // A wrong password and an unknown name get the same answer.
    for (const auto &[name, password] : QList<std::pair<QString, QString>>{{"ada_l", "not-the-password"},
                                                                           {"nobody_here", "whatever1"}}) {
      auto refused = f.post("/auth/username-login", {{"username", name}, {"password", password}}, false);
      QCOMPARE(refused.status, 401);
      QCOMPARE(message(refused), QString("That username and password do not match."));
      QVERIFY(refused.body["customToken"].isNull());
    }
  }

  void signupGeoKeepsPhoneCountry() {
    AccountsFixture f;
    const QString ada = f.bed.signInAs("ada");
    QCOMPARE(f.post("/auth/record-signup-geo", {{"localeCountryCode", "gh"}}).status, 200);
    auto d = *f.doc("users/" + ada);
    QCOMPARE(d["signupCountryCode"].asString(), QString("GH"));
    QCOMPARE(d["signupCountry"].asString(), QString("Ghana"));
    QCOMPARE(d["signupCountrySource"].asString(), QString("locale"));

    // A country taken from the phone outranks one guessed from the locale: the KE request still
    // gets 200, but NG stays.
    f.put("users/" + ada, {{"signupCountryCode", "NG"}, {"signupCountry", "Nigeria"}, {"signupCountrySource", "phone"}});
    QCOMPARE(f.post("/auth/record-signup-geo", {{"localeCountryCode", "KE"}}).status, 200);
    QCOMPARE((*f.doc("users/" + ada))["signupCountryCode"].asString(), QString("NG"));
  }
};

TALVIK_TEST(UsernameRoutesTest)
#include "tst_username_routes.moc"
