// The wallet payment code: its payload, its QR, and the receive dialogs of the wallet home.
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "app/business/wallet/money_in_sheet.h"
#include "app/common/invite_service.h"
#include "app/wallet/wallet_action.h"
#include "app/wallet/wallet_payment_code.h"
#include "app/wallet/wallet_screen.h"
#include "cloud/local/api/common/brand_kit.h"
#include "support/test_main.h"
#include "wallet_fixture.h"

using namespace Qt::StringLiterals;
using wallettest::WalletFixture;

// payloadOf() is the reference for most cases: its text is fixed once, character by character,
// then read back by the parser, drawn by the QR view and expected from the receive dialog.
class WalletPaymentCodeTest : public QObject {
  Q_OBJECT

 private slots:
  // The text is compared as a whole, so key order and the ".0" of a whole amount are part of the
  // format. A QJsonObject would sort the keys and write 25. The parser, in turn, accepts white
  // space round the payload.
  void payloadKeepsItsOrderAndAWholeAmountsFraction() {
    QCOMPARE(wallet_code::payloadOf(u"u1"_s, std::nullopt), u"{\"type\":\"talvik_wallet_payment\",\"recipientUid\":\"u1\"}"_s);
    const QString withAmount = wallet_code::payloadOf(u"u1"_s, 25);
    QCOMPARE(withAmount, u"{\"type\":\"talvik_wallet_payment\",\"recipientUid\":\"u1\",\"amount\":25.0}"_s);
    const auto code = wallet_code::parsePayload(u"  "_s + withAmount + u"\n"_s);
    QVERIFY(code);
    QCOMPARE(code->recipientUid, u"u1"_s);
    QCOMPARE(code->amount, std::optional<double>(25));
  }

  void foreignTextsAreNoCode_data() {
    QTest::addColumn<QString>("text");
    // Each row breaks one rule, so a failure names the rule that was lost: valid JSON, the exact
    // type, a payee, no slash in the payee, a numeric amount, an amount of at least 1, and an
    // object at the top.
    QTest::newRow("not json") << "pay u1 25";
    QTest::newRow("other type") << R"({"type":"talvik_payment","recipientUid":"u1"})";
    QTest::newRow("no payee") << R"({"type":"talvik_wallet_payment"})";
    QTest::newRow("payee with a slash") << R"({"type":"talvik_wallet_payment","recipientUid":"../u1"})";
    QTest::newRow("amount as text") << R"({"type":"talvik_wallet_payment","recipientUid":"u1","amount":"25"})";
    QTest::newRow("amount below 1") << R"({"type":"talvik_wallet_payment","recipientUid":"u1","amount":0.5})";
    QTest::newRow("a list") << R"([1,2])";
  }
  void foreignTextsAreNoCode() {
    QFETCH(QString, text);
    QVERIFY(!wallet_code::parsePayload(text));
  }

  // A printed card's QR carries the product site's lasting address, whatever address the cloud answers
  // on, and the app's pay dialog reads it as that business; other pages and sites are no code.
  void aBusinessCardsCodeIsALastingAddressTheAppReads() {
    const QString printed = cloud::local::brand_kit::cardPayAddress(u"biz_42"_s);
    QVERIFY2(printed.startsWith(InviteService::webSite() + u"/pay/"_s), qPrintable(printed));
    // A code on paper cannot be changed later, so an address of the local machine must not get
    // into it.
    QVERIFY(!printed.contains(u"127.0.0.1"_s) && !printed.contains(u"localhost"_s));
    QCOMPARE(wallet_code::parseBusinessPayAddress(printed), std::optional<QString>(u"biz_42"_s));
    // The Collect sheet's QR pays the business, not its owner as a person.
    const auto collected = wallet_code::parsePayload(MoneyInSheet::qrPayload({u"5012345678"_s, {}, {}, {}, u"b1"_s, u"Ada Foods"_s, u"b1"_s}));
    QVERIFY(collected);
    QCOMPARE(collected->businessId, u"b1"_s);
    // Each address fails for one reason: another path on the same site, another host, a space in
    // the id, and a scheme other than the web's with the right host and path.
    for (const QString &other : {InviteService::webSite() + u"/d/biz_42"_s, u"https://example.com/pay/biz_42"_s,
                                 InviteService::webSite() + u"/pay/biz 42"_s, u"ftp://"_s + QUrl(InviteService::webSite()).host() + u"/pay/b"_s})
      QVERIFY2(!wallet_code::parseBusinessPayAddress(other), qPrintable(other));
  }

  void dialogAmounts_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("amount");  // 0: refused
    QTest::newRow("one") << "1" << 1.0;
    QTest::newRow("half") << "0.5" << 0.0;
    // Exponents are read as numbers, so 1e3 is 1000, while 1e999 is too large for a double and is
    // refused. A thousands separator is refused too and is not skipped.
    QTest::newRow("exponent") << "1e3" << 1000.0;
    QTest::newRow("separator") << "1,000" << 0.0;
    QTest::newRow("infinite") << "1e999" << 0.0;
    QTest::newRow("word") << "ten" << 0.0;
  }
  void dialogAmounts() {
    QFETCH(QString, typed);
    QFETCH(double, amount);
    // A refused text gives no value, which value_or turns into 0. This cannot hide a real amount,
    // as anything below 1 is refused.
    QCOMPARE(wallet_code::dialogAmount(typed).value_or(0), amount);
  }

  // The modules come from the encoder; the painting puts them on white with the quiet zone round them.
  void qrIsPaintedFromItsModules() {
    QrCodeView view(wallet_code::payloadOf(u"abcdefghijklmnopqrstuvwxyz12"_s, 2500), 220);
    const int n = view.moduleCount();
    // A QR code of version v has 17 + 4v modules a side, so 21 is the smallest and n - 17 must
    // divide by 4.
    QVERIFY(n >= 21 && (n - 17) % 4 == 0);
    // The finder pattern at the top left: dark ring, light ring, dark centre.
    QVERIFY(view.isDark(0, 0) && view.isDark(6, 6) && !view.isDark(1, 1) && view.isDark(3, 3));
    const QImage image = view.grab().toImage();
    // The 220 pixels hold the modules plus four light cells on each side, hence n + 8. With n = 21
    // a cell is 220 / 29, about 7.59 pixels.
    const double cell = 220.0 / (n + 8);
    // Takes cell positions counted from the image edge, quiet zone included, so module (0, 0) is
    // cell (4, 4). Adding 0.5 samples the cell's centre, away from its edges: at n = 21 that is
    // pixel 34.
    const auto at = [&](double mx, double my) { return image.pixelColor(int((mx + 0.5) * cell), int((my + 0.5) * cell)); };
    QCOMPARE(at(1, 1), QColor(Qt::white));  // quiet zone
    QCOMPARE(at(4, 4), QColor(Qt::black));  // module (0, 0)
    QCOMPARE(at(5, 5), QColor(Qt::white));  // module (1, 1)
  }

  // Opened on "receive": the amount first, then the code that carries it; Cancel still gives a code.
  void receiveQrShowsTheCodeForTheAmount() {
    WalletFixture f;
    f.open<WalletScreen>([] { return new WalletScreen(WalletAction::receiveQr); });
    QWidget *amount = nullptr;
    QTRY_VERIFY((amount = f.nav->findChild<QWidget *>(u"walletAmountDialog"_s)) != nullptr);
    QVERIFY(wallettest::shownTexts(amount).contains(u"Amount (optional)"_s));
    auto *field = amount->findChild<QLineEdit *>(u"amountField"_s);
    field->setText(u"0.5"_s);
    QTest::mouseClick(amount->findChild<QPushButton *>(u"amountAction"_s), Qt::LeftButton);
    // Lets a queued closing take effect first. Without it the dialog could still be found merely
    // because its closing had not yet run.
    talvik::test::runQueuedWork();
    QVERIFY(f.nav->findChild<QWidget *>(u"walletAmountDialog"_s));  // below 1: stays open
    field->setText(u"25"_s);
    QTest::mouseClick(amount->findChild<QPushButton *>(u"amountAction"_s), Qt::LeftButton);
    QrCodeView *qr = nullptr;
    QTRY_VERIFY((qr = f.nav->findChild<QrCodeView *>()) != nullptr);
    // The code carries the signed-in user's id and the amount typed, and must match payloadOf()
    // exactly.
    QCOMPARE(qr->text(), wallet_code::payloadOf(f.uid, 25));
    QCOMPARE(f.nav->findChild<QLabel *>(u"qrCaption"_s)->text(), u"Scan to pay ₦25.00"_s);
    QTest::mouseClick(wallettest::shownButton(f.nav->findChild<QWidget *>(u"receivePayment"_s), u"Copy code"_s), Qt::LeftButton);
    QCOMPARE(f.bed.clipboard().text(), wallet_code::payloadOf(f.uid, 25));
    QTest::mouseClick(wallettest::shownButton(f.nav->findChild<QWidget *>(u"receivePayment"_s), u"Close"_s), Qt::LeftButton);
    // The first code must be gone before the second round, or the search for a QrCodeView further
    // down could find the old one.
    QTRY_VERIFY(!f.nav->findChild<QrCodeView *>());

    QPushButton *receive = nullptr;
    // The action tiles share one object name, so the right one is picked by its title property.
    // `receive` stays null if none matches, which the check after the loop catches before the
    // click.
    for (auto *tile : f.nav->findChildren<QPushButton *>(u"walletAction"_s))
      if (tile->property("title").toString() == u"Receive QR payment"_s) receive = tile;
    QVERIFY(receive && receive->isEnabled());
    QTest::mouseClick(receive, Qt::LeftButton);
    QTRY_VERIFY((amount = f.nav->findChild<QWidget *>(u"walletAmountDialog"_s)) != nullptr);
    // Cancel skips the amount but not the code: the payload then has no amount key, and the
    // caption names no sum.
    QTest::mouseClick(wallettest::shownButton(amount, u"Cancel"_s), Qt::LeftButton);
    QTRY_VERIFY((qr = f.nav->findChild<QrCodeView *>()) != nullptr);
    QCOMPARE(qr->text(), wallet_code::payloadOf(f.uid, std::nullopt));
    QCOMPARE(f.nav->findChild<QLabel *>(u"qrCaption"_s)->text(), u"Scan to pay this wallet"_s);
  }
};

TALVIK_TEST(WalletPaymentCodeTest)
#include "tst_wallet_payment_code.moc"
