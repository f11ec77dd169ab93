// Typing money into Pay a business and the payment link, as a person would: a grouped amount, a pasted
// one with the naira sign, the link and its round QR following the typing, and what Share hands on.
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/common/busy_button.h"
#include "app/business/payable_business.h"
#include "app/business/wallet/business_wallet_card.h"
#include "app/business/wallet/pay_business_screen.h"
#include "app/business/wallet/payment_link_screen.h"
#include "app/chat/chat_service.h"
#include "app/common/talvik_verified_badge.h"
#include "app/wallet/wallet_payment_code.h"
#include "cloud/local/store/store.h"
#include "kit/platform_fakes.h"
#include "support/app_screen.h"
#include "support/pdf_reading.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

namespace pay_and_link_tests {

struct ShopFixture : talvik::test::AppScreenFixture {
  QString ada = bed.ensureAccount(u"ada"_s);
  std::shared_ptr<kit::fakes::FakeShare> share = std::make_shared<kit::fakes::FakeShare>();

  ShopFixture() {
    ChatService::resetSharedState();
    bed.signInAs(u"ada"_s);
    bed.platform().share = share;
    bed.cloud().store().commit({cloud::local::Write::set(u"businessProfiles/"_s + ada,
                                                         {{"businessName", "Ada Foods"}, {"status", "verified"}}, true)},
                               cloud::local::Caller::serverRights());
  }
};

}  // namespace pay_and_link_tests

using pay_and_link_tests::ShopFixture;

class PayAndLinkScreensTest : public QObject {
  Q_OBJECT

 private slots:
  // The amount keeps digits and points only, typed or pasted, so the button always names what is paid.
  void payABusinessReadsAGroupedAmount() {
    ShopFixture f;
    auto *s = f.open<PayBusinessScreen>([&] { return new PayBusinessScreen(PayableBusiness{f.ada, u"Ada Foods"_s, {}, {}, {}}); });
    auto *amount = s->findChild<QLineEdit *>(u"payAmount"_s);
    auto *pay = s->findChild<QPushButton *>(u"payButton"_s);
    QCOMPARE(amount->findChild<QLabel *>(u"fieldPrefix"_s)->text(), u"₦"_s);
    QTest::keyClicks(amount, u"1,500"_s);
    QCOMPARE(amount->text(), u"1500"_s);
    QCOMPARE(pay->text(), u"Pay ₦1500.00"_s);
    QVERIFY(pay->isEnabled());
    amount->selectAll();
    amount->insert(u"₦ 2,000.5"_s);  // as a paste
    QCOMPARE(amount->text(), u"2000.5"_s);
    QCOMPARE(pay->text(), u"Pay ₦2000.50"_s);
    // A caret inside the text stays between the same characters when a comma is dropped.
    amount->setCursorPosition(1);
    QTest::keyClicks(amount, u","_s);
    QCOMPARE(amount->text(), u"2000.5"_s);
    QCOMPARE(amount->cursorPosition(), 1);
    amount->clear();
    QTest::keyClicks(amount, u"1.2.3"_s);
    QCOMPARE(pay->text(), u"Enter an amount"_s);
    QVERIFY(!pay->isEnabled());
  }

  // The picker's rows: the round initial, the name beside the seal and the address, each on a line cut to
  // fit, and a chevron; the search's clear button reads "Clear".
  void businessRowsShowTheirInitialAndFit() {
    ShopFixture f;
    const QString longName = u"Ada Foods and Provisions of the Whole Lagos Mainland"_s;
    f.bed.cloud().store().commit({cloud::local::Write::set(u"businessProfiles/"_s + f.ada,
                                                           {{"businessName", longName}, {"address", "12 Broad Street, Lagos"}}, true)},
                                 cloud::local::Caller::serverRights());
    auto *s = f.open<PayBusinessScreen>([] { return new PayBusinessScreen(); });
    QPushButton *row = nullptr;
    QTRY_VERIFY((row = s->findChild<QPushButton *>(u"business:"_s + f.ada)) != nullptr);
    row->window()->resize(360, 640);
    QTRY_VERIFY(row->width() < 360);
    QCOMPARE(row->findChild<QLabel *>(u"businessInitial"_s)->text(), u"A"_s);
    QVERIFY(row->findChild<TalvikVerifiedSeal *>());
    QTRY_VERIFY(row->findChild<QLabel *>(u"businessName"_s)->text().endsWith(u"…"_s));
    QCOMPARE(row->findChild<QLabel *>(u"businessAddress"_s)->text(), u"12 Broad Street, Lagos"_s);
    auto *search = s->findChild<QLineEdit *>(u"businessSearch"_s);
    QTest::keyClicks(search, u"ada"_s);
    QStringList tips;
    for (QToolButton *side : search->findChildren<QToolButton *>())
      if (side->isVisible()) tips << side->toolTip();
    QVERIFY2(tips.contains(u"Clear"_s), qPrintable(tips.join(u"|"_s)));
  }

  // The wallet card keeps one line for a long name and fits the account number to a narrow card;
  // Copy and Share carry their icons.
  void theWalletCardFitsANarrowWidth() {
    ShopFixture f;
    BusinessWalletCard::Inputs in;
    in.businessName = u"Ada Foods and Provisions of the Whole Lagos Mainland"_s;
    in.businessId = f.ada;
    in.accountNumber = u"0123456789"_s;
    in.bankName = u"Wema Bank"_s;
    BusinessWalletCard card(in);
    card.resize(600, 400);
    card.show();
    auto *number = card.findChild<QLabel *>(u"accountNumber"_s);
    QTRY_VERIFY(number->width() > 0);
    const int roomy = number->font().pointSize();
    card.resize(170, 400);
    QTRY_VERIFY(number->font().pointSize() < roomy);
    QVERIFY(number->fontMetrics().horizontalAdvance(number->text()) <= number->width());
    auto *name = card.findChild<QLabel *>(u"businessName"_s);
    QVERIFY(name->text().endsWith(u"…"_s));
    QVERIFY(name->fontMetrics().horizontalAdvance(name->text()) <= name->width());
    for (const QString &action : {u"copyAction"_s, u"shareAction"_s}) QVERIFY(!card.findChild<QPushButton *>(action)->icon().isNull());
  }

  // A verified business's link: its seal beside the name, a grouped amount fixed in the link, a round QR
  // that reads back as the link, and Share handing on the message under the subject "Pay Ada Foods".
  void theLinkFollowsTheTypingAndSharesWithASubject() {
    ShopFixture f;
    auto *s = f.open<PaymentLinkScreen>([&] { return new PaymentLinkScreen(f.ada, u"Ada"_s); });
    auto *hero = s->findChild<QLabel *>(u"heroName"_s);
    QTRY_VERIFY(hero->isVisible());
    QCOMPARE(hero->text(), u"Ada Foods"_s);
    QVERIFY(s->findChild<TalvikVerifiedSeal *>(u"heroSeal"_s)->isVisible());
    auto *amount = s->findChild<QLineEdit *>(u"linkAmount"_s);
    QCOMPARE(amount->findChild<QLabel *>(u"fieldPrefix"_s)->text(), u"₦"_s);
    QTest::keyClicks(amount, u"1,500"_s);
    QTest::keyClicks(s->findChild<QLineEdit *>(u"linkPurpose"_s), u"2 bags of rice"_s);
    QVERIFY2(s->link().endsWith(u"/pay/"_s + f.ada + u"?amount=1500&for=2+bags+of+rice"_s), qPrintable(s->link()));
    QCOMPARE(s->findChild<QLabel *>(u"linkPurposeCount"_s)->text(), u"14/120"_s);

    QrCodeView *qr = nullptr;
    QTRY_VERIFY((qr = s->findChild<QrCodeView *>(u"linkQr"_s)) && qr->text() == s->link());
    QVERIFY(qr->isRound());
    QImage picture(qr->size() * 2, QImage::Format_RGB32);
    picture.setDevicePixelRatio(2);
    qr->render(&picture);
    QCOMPARE(talvik::test::readQrCode(picture), s->link());

    s->findChild<QPushButton *>(u"shareLink"_s)->click();
    QCOMPARE(f.share->shared.size(), 1);
    const kit::ShareRequest &sent = f.share->shared.first().request;
    QCOMPARE(sent.subject, u"Pay Ada Foods"_s);
    QCOMPARE(sent.text, u"Pay Ada Foods ₦1,500.00 for 2 bags of rice by card or bank transfer:\n"_s + s->link());
  }
};

TALVIK_TEST(PayAndLinkScreensTest)
#include "tst_pay_and_link_screens.moc"
