/*
 * Checks when the wallet asks for a real email address before transfers can come in, and what its
 * button does. The first case feeds addresses straight to isUsable; the others open the notice and
 * let it follow the signed-in user's document, which they change on the server side. Because those
 * changes reach the widget through a live listener, the checks after them wait instead of
 * comparing at once.
 */
#include <QPushButton>
#include <QTest>

#include "app/people/user_model.h"
#include "app/shell/navigation/destinations.h"
#include "app/wallet/email_required_for_transfers.h"
#include "money_fixture.h"

using namespace Qt::StringLiterals;

class EmailRequiredTest : public QObject {
  Q_OBJECT

 private slots:
  // Blank text and the address made up from a phone number do not count as an email, whatever the
  // letter case. A real address counts even with spaces around it.
  void usableAddresses_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("usable");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("spaces") << u"   "_s << false;
    QTest::newRow("placeholder") << syntheticPhoneEmail(u"+2348012345678"_s) << false;
    QTest::newRow("placeholder, other case") << syntheticPhoneEmail(u"+2348012345678"_s).toUpper() << false;
    QTest::newRow("real") << u" ada@mail.com "_s << true;
  }
  void usableAddresses() {
    QFETCH(QString, email);
    QFETCH(bool, usable);
    QCOMPARE(EmailRequiredForTransfers::isUsable(email), usable);
  }

  void followsTheUserDocumentLive() {
    moneytest::Fixture f;
    // Starts from the made-up phone address, then walks one open widget through real address,
    // blank address and issued account. The widget is not reopened in between, so each change must
    // arrive live.
    f.serverMerge(u"users/"_s + f.uid, {{"email", syntheticPhoneEmail(u"+2348012345678"_s)}});
    auto *notice = f.open<EmailRequiredForTransfers>();
    TRY_VERIFY(notice->isShowingNotice());
    QVERIFY(talvik::test::buttonWithText(notice, u"Add my email"_s));
    f.serverMerge(u"users/"_s + f.uid, {{"email", "ada@mail.com"}});
    TRY_VERIFY(!notice->isShowingNotice());
    f.serverMerge(u"users/"_s + f.uid, {{"email", "  "}});
    TRY_VERIFY(notice->isShowingNotice());
    // With an account number issued, transfers come in whatever the address.
    f.serverMerge(u"users/"_s + f.uid, {{"flutterwavePsaAccount", kit::Map{{"accountNumber", "8012345678"}}}});
    TRY_VERIFY(!notice->isShowingNotice());
  }

  void nothingWhileSignedOut() {
    moneytest::Fixture f;
    f.bed.signOut();
    auto *notice = f.open<EmailRequiredForTransfers>();
    // Gives a wrongly shown notice the chance to appear before its absence is checked.
    talvik::test::runQueuedWork();
    QVERIFY(!notice->isShowingNotice());
  }

  void addMyEmailOpensTheCodeScreen() {
    moneytest::Fixture f;
    std::optional<destination::OtpVerifyPage> asked;
    // Registers a builder that keeps the request and returns an empty widget, so the navigation
    // and its arguments can be checked without the code screen itself.
    Destinations::add<destination::OtpVerifyPage>(destination::otpVerify, [&asked](const destination::OtpVerifyPage &p) {
      asked = p;
      return new QWidget;
    });
    f.serverMerge(u"users/"_s + f.uid, {{"email", ""}});
    auto *notice = f.open<EmailRequiredForTransfers>();
    TRY_VERIFY(notice->isShowingNotice());
    QTest::mouseClick(talvik::test::buttonWithText(notice, u"Add my email"_s), Qt::LeftButton);
    TRY_VERIFY(asked.has_value());
    QCOMPARE(asked->uid, f.uid);
    // The page must not be asked to send a code to an address that is already verified.
    QVERIFY(!asked->sendEvenIfVerified);
  }
};

TALVIK_TEST(EmailRequiredTest)
#include "tst_email_required.moc"
