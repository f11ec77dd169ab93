// The wallet's home and the money-out page against the local cloud: the home before and after the owner
// turns the wallet on, a failed consent in plain words, who is turned away from money out and with what
// words, and the business list that never offers the paying business.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/business/wallet/business_money_out_screen.h"
#include "app/business/wallet/business_wallet_consent_screen.h"
#include "app/chat/chat_service.h"
#include "cloud/local/store/store.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;

namespace money_out_screen_tests {

// Ada's verified shop, Ada signed in (or `who`); Bola manages, Carl is staff, Kemi runs another shop.
struct MoneyOutFixture : talvik::test::AppScreenFixture {
  QString ada = bed.ensureAccount(u"ada"_s);
  QString bola = bed.ensureAccount(u"bola"_s);
  QString carl = bed.ensureAccount(u"carl"_s);
  QString kemi = bed.ensureAccount(u"kemi"_s);

  explicit MoneyOutFixture(const QString &who = u"ada"_s) {
    ChatService::resetSharedState();
    bed.signInAs(who);
    put(u"businessProfiles/"_s + ada, {{"businessName", "Ada Foods"}, {"status", "verified"}});
    put(u"businessProfiles/"_s + kemi, {{"businessName", "Kemi Stores"}, {"status", "verified"}, {"address", "Yaba"}});
    put(u"businessMembers/"_s + ada + u"/roster/"_s + bola, {{"uid", bola}, {"role", "manager"}, {"status", "active"}});
    put(u"businessMembers/"_s + ada + u"/roster/"_s + carl, {{"uid", carl}, {"role", "staff"}, {"status", "active"}});
  }
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({cloud::local::Write::set(path, data, true)}, cloud::local::Caller::serverRights());
  }
  QStringList texts(QWidget *root, const QString &name) {
    talvik::test::deliverPostedShows();
    QStringList out;
    for (auto *l : root->findChildren<QLabel *>(name))
      if (l->isVisibleTo(root)) out << l->text();
    return out;
  }
};

}  // namespace money_out_screen_tests

using money_out_screen_tests::MoneyOutFixture;

class BusinessMoneyOutScreensTest : public QObject {
  Q_OBJECT

 private slots:
  // Off: the four points, "I agree & enable" and "Not now". Consenting turns it on with its number; a
  // home opened later starts on, with the points behind "How this works".
  void theHomeTurnsTheWalletOn() {
    MoneyOutFixture f;
    auto *home = f.open<BusinessWalletConsentScreen>([&] { return new BusinessWalletConsentScreen(u" Ada Foods "_s, f.ada); });
    QTRY_VERIFY(!home->isLoading());
    QTRY_COMPARE(f.texts(home, u"consentPointTitle"_s).size(), 4);
    QVERIFY(talvik::test::visibleButton(home, u"consentNotNow"_s));
    QPushButton *main = talvik::test::visibleButton(home, u"consentMain"_s);
    QCOMPARE(main->text(), u"I agree && enable"_s);
    QCOMPARE(main->accessibleName(), u"I agree & enable"_s);
    main->click();
    QTRY_VERIFY_WITH_TIMEOUT(home->isOn() && !home->isBusy(), 10000);
    QCOMPARE(home->message(), QString());
    QTRY_COMPARE(talvik::test::visibleButton(home, u"consentMain"_s)->text(), u"Wallet is on – done"_s);
    const auto stored = f.bed.cloud().store().get(u"businesses/"_s + f.ada, cloud::local::Caller::serverRights());
    QVERIFY(stored && stored->data.value(u"virtualAccount"_s).asMap().contains(u"accountNumber"_s));

    auto *again = f.open<BusinessWalletConsentScreen>([&] { return new BusinessWalletConsentScreen(u"Ada Foods"_s, f.ada); });
    QTRY_VERIFY(!again->isLoading());
    QVERIFY(again->isOn());
    QVERIFY(!talvik::test::visibleButton(again, u"consentNotNow"_s));
    QVERIFY(f.texts(again, u"consentPointTitle"_s).isEmpty());
    talvik::test::visibleButton(again, u"howThisWorks"_s)->click();
    QTRY_COMPARE(f.texts(again, u"consentPointTitle"_s).size(), 4);
    QTRY_COMPARE(talvik::test::visibleButton(again, u"howThisWorks"_s)->text(), u"Hide how this works"_s);
  }

  // Without a business id the home leaves loading at once, off, and consenting fails in plain words.
  void aConsentThatFailsSaysSo() {
    MoneyOutFixture f;
    auto *home = f.open<BusinessWalletConsentScreen>([] { return new BusinessWalletConsentScreen({}, {}); });
    QVERIFY(!home->isLoading());
    talvik::test::visibleButton(home, u"consentMain"_s)->click();
    QTRY_VERIFY(!home->isBusy());
    QVERIFY(!home->isOn());
    QVERIFY(!home->message().isEmpty());
    QTRY_COMPARE(f.texts(home, u"consentMessage"_s), QStringList{home->message()});
  }

  void whoIsTurnedAwayFromMoneyOut_data() {
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("line");
    QTest::newRow("staff") << "carl" << "Only the owner and managers can send money" << "You can still take payments and raise invoices.";
    QTest::newRow("a stranger") << "kemi" << "You are not part of this business" << "Ask the business owner if you need this.";
  }
  void whoIsTurnedAwayFromMoneyOut() {
    QFETCH(QString, who);
    QFETCH(QString, title);
    QFETCH(QString, line);
    MoneyOutFixture f(who);
    auto *page = f.open<BusinessMoneyOutScreen>([&] { return new BusinessMoneyOutScreen(f.ada); });
    QTRY_COMPARE(f.texts(page, u"cannotSpendTitle"_s), QStringList{title});
    QCOMPARE(f.texts(page, u"cannotSpendLine"_s), QStringList{line});
  }

  // A manager sees the wallet and the day's limit; the businesses offered leave out the paying one.
  void theManagerChoosesAnotherBusiness() {
    MoneyOutFixture f(u"bola"_s);
    f.put(u"businesses/"_s + f.ada, {{"consentedAt", "2026-12-01T10:00:00Z"}, {"balanceKobo", 1000000}, {"heldKobo", 200000}});
    auto *page = f.open<BusinessMoneyOutScreen>([&] { return new BusinessMoneyOutScreen(f.ada); });
    QTRY_COMPARE(f.texts(page, u"allowanceAvailable"_s), QStringList{u"₦8,000.00"_s});
    QCOMPARE(f.texts(page, u"allowanceLimit"_s), QStringList{u"₦50,000.00 left of your daily limit"_s});
    QCOMPARE(f.texts(page, u"allowanceHeld"_s), QStringList{u"₦2,000.00 held for payments in progress"_s});
    talvik::test::visibleButton(page, u"modeBusiness"_s)->click();
    QTRY_VERIFY(talvik::test::visibleButton(page, u"payBusiness:"_s + f.kemi));
    QVERIFY(!talvik::test::visibleButton(page, u"payBusiness:"_s + f.ada));
    QTest::keyClicks(page->findChild<QLineEdit *>(u"moneyOutSearch"_s), u"zz"_s);
    QTRY_COMPARE(f.texts(page, u"noBusinessMatch"_s), QStringList{u"No verified business by that name."_s});
    page->findChild<QLineEdit *>(u"moneyOutSearch"_s)->setText(u"kemi"_s);
    QTRY_VERIFY(talvik::test::visibleButton(page, u"payBusiness:"_s + f.kemi));
    talvik::test::visibleButton(page, u"payBusiness:"_s + f.kemi)->click();
    QTRY_COMPARE(f.texts(page, u"recipientLine"_s), QStringList{u"Verified business · paid to its business wallet"_s});
    // The fee line follows the server's schedule.
    QTest::keyClicks(page->findChild<QLineEdit *>(u"moneyOutAmount"_s), u"2,500"_s);
    QTRY_COMPARE(f.texts(page, u"moneyOutFee"_s), QStringList{u"Fee ₦10.00 · Total ₦2,510.00 from the business wallet"_s});
  }
};

TALVIK_TEST(BusinessMoneyOutScreensTest)
#include "tst_business_money_out_screens.moc"
