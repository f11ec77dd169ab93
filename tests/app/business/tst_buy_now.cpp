// "Buy now" against the cloud's own quick order: what the buyer confirms before the PIN is the price
// the server charges, whatever the card that offered it said.
#include <QLabel>
#include <QTest>

#include <memory>
#include <optional>

#include "app/business/product_service.h"
#include "app/wallet/pin/require_payment_pin.h"
#include "cloud/local/store/store.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using talvik::test::AppScreenFixture;
using talvik::test::buttonWithText;

namespace buy_now_tests {

// Bola, whose phone is proven, buys from Ada's verified shop, where rice costs ₦50,000.
struct BuyingBola : AppScreenFixture {
  QString bola = bed.signInAs(u"bola"_s);
  QString ada = bed.ensureAccount(u"ada"_s);
  // Shared with the flow, which may outlive the fixture while it waits on a dialog.
  std::shared_ptr<std::optional<bool>> bought = std::make_shared<std::optional<bool>>();

  BuyingBola() {
    put(u"businessProfiles/"_s + ada, {{"businessName", "Ada Foods"}, {"status", "verified"}});
    put(u"businessProfiles/%1/menu/rice"_s.arg(ada), {{"name", "Rice"}, {"priceKobo", qint64(5000000)}, {"available", true}});
    put(u"users/"_s + bola, {{"phoneVerified", true}});
    open<QWidget>();
  }
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({cloud::local::Write::set(path, data, true)}, cloud::local::Caller::serverRights());
  }
  void buy(qint64 shownKobo) {
    kit::detach([](std::shared_ptr<std::optional<bool>> out, QWidget *page, QString businessId, qint64 shown) -> kit::Task<void> {
      auto buying = ProductService::buyNow(page, businessId, u"Ada Foods"_s, u"rice"_s, u"Rice"_s, shown);
      const bool done = co_await buying;
      *out = done;
    }(bought, page, ada, shownKobo), "test.buyNow");
    talvik::test::runQueuedWork();
  }
  QStringList labels() const {
    QStringList out;
    if (kit::Route *top = nav->current())
      for (QLabel *l : top->widget()->findChildren<QLabel *>()) out << l->text();
    return out;
  }
  int orders() {
    cloud::local::QuerySpec q;
    q.collectionPath = u"orders"_s;
    return int(bed.cloud().store().query(q, cloud::local::Caller::serverRights()).size());
  }
};

}  // namespace buy_now_tests

using buy_now_tests::BuyingBola;

class BuyNowTest : public QObject {
  Q_OBJECT
 private slots:
  // A card that says ₦100: the server's ₦50,000 is asked about before any PIN, and no goes no further.
  void aCardsOtherPriceIsShownBeforeThePin() {
    BuyingBola f;
    f.buy(10000);
    QTRY_VERIFY2(f.labels().contains(u"Buy Rice for ₦100.00?"_s), qPrintable(f.labels().join(u'|')));
    QCOMPARE(f.orders(), 0);  // nothing asked of the server before a yes
    buttonWithText(f.nav->current()->widget(), u"Pay ₦100.00"_s)->click();
    QTRY_VERIFY2(f.labels().contains(u"Buy Rice for ₦50,000.00?"_s), qPrintable(f.labels().join(u'|')));
    QVERIFY(!f.nav->findChild<PaymentPinDialog *>());
    buttonWithText(f.nav->current()->widget(), u"Cancel"_s)->click();
    QTRY_VERIFY(f.bought->has_value());
    QCOMPARE(**f.bought, false);
    QVERIFY(!f.nav->findChild<PaymentPinDialog *>());
  }

  // The card's price is the server's: one question, then the PIN.
  void theServersOwnPriceGoesStraightToThePin() {
    BuyingBola f;
    f.buy(5000000);
    QTRY_VERIFY(f.labels().contains(u"Buy Rice for ₦50,000.00?"_s));
    buttonWithText(f.nav->current()->widget(), u"Pay ₦50,000.00"_s)->click();
    QTRY_VERIFY(f.nav->findChild<PaymentPinDialog *>());
    QCOMPARE(f.orders(), 1);
  }
};

TALVIK_TEST(BuyNowTest)
#include "tst_buy_now.moc"
