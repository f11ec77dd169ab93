// "Issue receipt" on the get-paid sheet opens the receipt of the payment that landed, which prints as
// the payer and the business would read it; entries without a receipt, or that the member may not read,
// say so in words.

#include <QTest>

#include "app/business/wallet/business_receipt_screen.h"
#include "app/business/wallet/money_in_sheet.h"
#include "app/shell/navigation/destinations.h"
#include "app/wallet/receipt_share_sheet.h"
#include "cloud/local/store/store.h"
#include "kit/clock.h"
#include "support/app_screen.h"
#include "support/pdf_reading.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;

namespace {

// Ada Foods with its wallet's books, Ada signed in; Tayo on its staff.
struct ReceiptShop : talvik::test::AppScreenFixture {
  QString ada = bed.signInAs(u"ada"_s);
  QString tayo = bed.ensureAccount(u"tayo"_s);

  // The members above are initialised before this body runs, so both account ids exist by the time
  // the paths are built. The older entry gives the books something to list before a test's own
  // payment lands.
  ReceiptShop() {
    put(u"businessProfiles/"_s + ada, {{"businessName", "Ada Foods"}});
    put(u"businessMembers/%1/roster/%2"_s.arg(ada, tayo), {{"uid", tayo}, {"role", "staff"}, {"status", "active"}});
    entry(u"older"_s, {{"direction", "credit"}, {"amountKobo", qint64(1000)}, {"source", "wallet"}});
  }
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({cloud::local::Write::set(path, data, true)}, cloud::local::Caller::serverRights());
  }
  // Takes the map by value so that it can add the shop's id and the current time to its own copy.
  // Entries are stamped as they are written, so the order of calls in a test is also their order
  // in the books.
  void entry(const QString &id, kit::Map data) {
    data.insert(u"businessId"_s, ada);
    data.insert(u"createdAt"_s, kit::isoUtc(kit::Clock::nowUtc()));
    put(u"businessTransactions/"_s + id, data);
  }
  // Waits for a visible W under the navigator and hands back the last one looked up, which is null
  // if no such page was ever created.
  template <class W>
  W *shown() {
    W *found = nullptr;
    (void)talvik::test::waitUntil([&] { return (found = nav->findChild<W *>()) && found->isVisible(); });
    return found;
  }
};

}  // namespace

class BusinessReceiptScreenTest : public QObject {
  Q_OBJECT
 private slots:
  void issueReceiptOpensThePaymentsReceipt() {
    ReceiptShop s;
    QVERIFY(Destinations::has(destination::businessReceipt));
    MoneyInSheet *sheet = s.open<MoneyInSheet>([&s] {
      return new MoneyInSheet({u"5012345678"_s, {}, {}, u"Talvik Local Bank"_s, s.ada, u"Ada Foods"_s, s.ada, {}});
    });
    QTest::qWait(200);  // the sheet's first list is the books before the payment
    // The payment is written only after the sheet has taken its first list, because an entry
    // already in that list counts as old and would bring up no receipt button. 500000 kobo less
    // the 7500 kobo fee leaves 492500, the ₦4,925.00 expected below.
    s.entry(u"paid1"_s, {{"direction", "credit"}, {"amountKobo", qint64(500000)}, {"counterparty", "Bola"},
                         {"description", "Bread and milk"}, {"source", "wallet"}, {"reference", "TRF9X2BC41D7"},
                         {"merchantFeeKobo", qint64(7500)}});
    QPushButton *issue = nullptr;
    QVERIFY(talvik::test::waitUntil([&] { return (issue = talvik::test::visibleButton(sheet, u"issueReceipt"_s)); }));
    issue->click();
    BusinessReceiptScreen *receipt = s.shown<BusinessReceiptScreen>();
    QVERIFY(receipt);
    // The receipt's lines show once the page has drawn them.
    const bool drawn = talvik::test::waitUntil([&] { return receipt->ready() && receipt->shownTexts().contains(u"N5,000.00"_s); });
    QVERIFY2(drawn, qPrintable(receipt->shownTexts().join(u" | "_s)));
    // The fee the server took is the business's to see, not printed for the customer.
    const QString fee = u"Talvik's fee ₦75.00 · you received ₦4,925.00 (not on the customer's receipt)"_s;
    QVERIFY2(receipt->shownTexts().contains(fee), qPrintable(receipt->shownTexts().join(u" | "_s)));

    QByteArray printed;
    const ReceiptShareSheet::PrintService previous = ReceiptShareSheet::printService();
    // Stands in for the printer and keeps the PDF bytes. The co_return makes the lambda a
    // coroutine, as the service's Task return type needs.
    ReceiptShareSheet::printService() = [&](QString, ReceiptPageFormat, QByteArray pdf) -> kit::Task<void> {
      printed = pdf;
      co_return;
    };
    ReceiptShareSheet *actions = receipt->findChild<ReceiptShareSheet *>();
    QVERIFY(actions);
    actions->tiles().at(1)->click();  // print on A4
    const bool done = talvik::test::waitUntil([&] { return !printed.isEmpty(); }, 10000);
    ReceiptShareSheet::printService() = previous;
    QVERIFY(done);
    const QString text = talvik::test::pdfText(printed);
    // Only the last seven characters of the reference TRF9X2BC41D7 are looked for.
    for (const QString &words : {u"Ada Foods"_s, u"N5,000.00"_s, u"Bola"_s, u"Bread and milk"_s, u"2BC41D7"_s})
      QVERIFY2(text.contains(words), qPrintable(words + u" not in: "_s + text));
    QVERIFY(!text.contains(u"4,925"_s));  // what the business kept is not printed
  }

  // The last three rows end in the same words for different reasons: the entry is missing, belongs
  // to another shop, or is a real payment that this member may not read.
  void entriesWithoutAReceiptSaySo_data() {
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("entryId");
    QTest::addColumn<QString>("words");
    QTest::newRow("money out") << "ada" << "out1" << "Only money received has a receipt.";
    QTest::newRow("no such entry") << "ada" << "ghost" << "Could not open the receipt.";
    QTest::newRow("another business's entry") << "ada" << "theirs" << "Could not open the receipt.";
    QTest::newRow("staff may not read the books") << "tayo" << "paid1" << "Could not open the receipt.";
  }
  void entriesWithoutAReceiptSaySo() {
    QFETCH(QString, who);
    QFETCH(QString, entryId);
    QFETCH(QString, words);
    ReceiptShop s;
    s.entry(u"out1"_s, {{"direction", "debit"}, {"amountKobo", qint64(20000)}, {"purpose", "supplier"}});
    s.entry(u"paid1"_s, {{"direction", "credit"}, {"amountKobo", qint64(500000)}, {"source", "wallet"}});
    const QString other = s.bed.ensureAccount(u"kemi"_s);
    // Written with put because entry() would stamp Ada's shop on it.
    s.put(u"businessTransactions/theirs"_s, {{"businessId", other}, {"direction", "credit"}, {"amountKobo", qint64(700)}});
    // The sign-in changes before the page opens, so the page reads the books as this member.
    if (who != u"ada"_s) s.bed.signInAs(who);
    const QString shop = s.ada;
    BusinessReceiptScreen *receipt = s.open<BusinessReceiptScreen>([shop, entryId] { return new BusinessReceiptScreen(shop, entryId, u"Ada Foods"_s); });
    QVERIFY(talvik::test::waitUntil([&] { return receipt->ready() && !receipt->shownTexts().isEmpty(); }));
    // The whole list is compared: the sentence must stand alone, with no part of a receipt beside
    // it.
    QCOMPARE(receipt->shownTexts(), QStringList{words});
    QVERIFY(!receipt->findChild<ReceiptShareSheet *>());
  }
};

TALVIK_TEST(BusinessReceiptScreenTest)
#include "tst_business_receipt_screen.moc"
