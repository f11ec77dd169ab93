// The counter as a cashier uses it: a cart charged by transfer that turns Paid when the bank credits
// the one-time account, a cash sale kept on the device while offline, a sale booked on credit and
// settled from the customer book, a cancel the server does not confirm, a card sale on the terminal
// that the card processor decides, and receipts printed on the terminal or opened as a PDF.

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QDebug>
#include <QTest>

#include "../../../cloud/wallet/wallet_driver.h"
#include "../shelf_fixture.h"
#include "app/business/counter/counter_item_picker.h"
#include "app/business/counter/counter_screen.h"
#include "app/business/counter/device_channel.h"
#include "app/business/counter/flutterwave_pos.h"
#include "app/wallet/receipt_share_sheet.h"
#include "app/wallet/wallet_payment_code.h"
#include "kit/json.h"
#include "support/pdf_reading.h"
#include "app/shell/connectivity_service.h"
#include "kit/preferences.h"

using namespace Qt::StringLiterals;

namespace {

struct CounterFixture : shelf_screen_tests::ShelfFixture {
  QTemporaryDir dir;
  std::unique_ptr<kit::Preferences> prefs = kit::Preferences::open(dir.filePath(u"p.sqlite"_s));
  CounterQueue queue{*prefs};
  CounterScreen *counter = nullptr;

  explicit CounterFixture(talvik::test::CloudTestbedOptions options = {}) : ShelfFixture(options) {
    product(u"rice"_s, {{"name", "Rice"}, {"priceKobo", qint64(150000)}, {"available", true}});
  }
  void openCounter() {
    const QString shop = shola;
    CounterQueue *q = &queue;
    kit::Preferences *p = prefs.get();
    counter = open<CounterScreen>([shop, q, p] {
      return new CounterScreen(shop, u"Mama's Shop"_s, true, CounterScreenState::Options{.prefs = p, .queue = q});
    });
    QVERIFY(talvik::test::waitUntil([&] { return !counter->picker()->shownItems().isEmpty(); }));
  }
  QPushButton *button(const QString &text) {
    QPushButton *found = nullptr;
    (void)talvik::test::waitUntil([&] { return (found = talvik::test::buttonWithText(nav.get(), text)) != nullptr; });
    return found;
  }
  // Fills the dialog on show, field by field, and presses `action`.
  bool answer(const QStringList &values, const QString &action) {
    QPushButton *act = button(action);
    if (!act) return false;
    QWidget *dialog = act->parentWidget();
    const QList<QLineEdit *> fields = dialog->findChildren<QLineEdit *>();
    for (int i = 0; i < values.size() && i < fields.size(); ++i) fields[i]->setText(values[i]);
    act->click();
    return true;
  }
  bool shows(const QString &text) {
    return talvik::test::waitUntil([&] { return counter->shownTexts().contains(text); });
  }
  // A sale taken on this device while the cloud was away, waiting in the queue.
  QueuedSale waiting(const QString &id, const QString &payment, const QDateTime &soldAt) {
    QueuedSale s;
    s.clientSaleId = id;
    s.businessId = shola;
    s.payment = payment;
    s.lines = {CounterLine{u""_s, u"Bread"_s, 60000, 2}};
    s.soldAt = soldAt;
    s.actorUid = shola;
    return s;
  }
  // The visible button with `text` that belongs to a dialog, not to a sheet's row.
  QPushButton *dialogButton(const QString &text) {
    QPushButton *found = nullptr;
    (void)talvik::test::waitUntil([&] {
      for (QPushButton *b : nav->findChildren<QPushButton *>())
        if (b->text() == text && b->isVisible() && !b->property("clientSaleId").isValid() && b->objectName() != u"counterCancelSale"_s)
          found = b;
      return found != nullptr;
    });
    return found;
  }
};

// The card payment app on a terminal, as far as the counter sees it: it names the terminal, takes the
// amount it is given and answers what the card machine said, and prints what it is handed.
struct TerminalApp : DeviceChannel {
  QList<std::pair<QString, kit::Map>> calls;
  kit::Task<kit::Value> invoke(QString method, kit::Map arguments) override {
    calls.append({method, arguments});
    if (method == u"parameters"_s)
      co_return kit::Map{{"payload", kit::json::encodeToString(kit::Map{{"data", kit::Map{{"TerminalSerial", " FW-0042 "}, {"TID", "TID42"}}}})}};
    if (method == u"pay"_s)
      co_return kit::Map{{"payload", kit::json::encodeToString(kit::Map{{"statusCode", "00"}, {"message", "Approved"}})}};
    co_return kit::Map{};
  }
  int count(const QString &method) const {
    return int(std::count_if(calls.begin(), calls.end(), [&](const auto &c) { return c.first == method; }));
  }
};

// Puts the terminal app on this desktop for one test.
struct TerminalOnDesk {
  std::shared_ptr<TerminalApp> app = std::make_shared<TerminalApp>();
  TerminalOnDesk() {
    DeviceChannel::install(FlutterwavePos::channelName, app);
    FlutterwavePos::forgetAvailability();
  }
  ~TerminalOnDesk() {
    DeviceChannel::install(FlutterwavePos::channelName, nullptr);
    FlutterwavePos::forgetAvailability();
  }
};

}  // namespace

class TestCounterScreen : public QObject {
  Q_OBJECT
 private slots:
  // Taps on the first tile's place from the moment the counter opens, while its products, headings and
  // photos still load: none is lost or doubled once a tile is there, and nothing breaks before.
  void tapsOnTheFirstTileWhileTheShelfLoads() {
    CounterFixture f;
    f.heading(u"h1"_s, u"Grains"_s, 0);
    f.product(u"rice"_s, {{"name", "Rice"}, {"priceKobo", qint64(150000)}, {"available", true}, {"categoryId", "h1"},
                          {"imageUrl", "http://127.0.0.1:9/rice.jpg"}});
    const QString shop = f.shola;
    CounterQueue *q = &f.queue;
    kit::Preferences *prefs = f.prefs.get();
    auto *counter = f.open<CounterScreen>([shop, q, prefs] {
      return new CounterScreen(shop, u"Mama's Shop"_s, true, CounterScreenState::Options{.prefs = prefs, .queue = q});
    });
    CounterItemPicker *picker = counter->picker();
    int landed = 0;
    for (int i = 0; i < 60; ++i) {
      const QPoint at(24, 24);
      const bool onTile = picker->isVisible() && picker->grid()->indexAt(at).isValid();
      QTest::mouseClick(picker->grid()->viewport(), Qt::LeftButton, {}, at);
      if (onTile) ++landed;
      QTest::qWait(i < 40 ? 5 : 20);
    }
    QVERIFY(!picker->shownItems().isEmpty());
    QVERIFY(landed > 0);
    const qint64 rice = std::count_if(counter->cart().lines().begin(), counter->cart().lines().end(),
                                      [](const CounterLine &l) { return l.name == u"Rice"_s; });
    QCOMPARE(rice, qint64(1));
    QCOMPARE(counter->cart().lines().first().quantity, landed);
  }

  void transferSaleTurnsPaidWhenTheBankCredits() {
    CounterFixture f;
    f.openCounter();
    f.counter->picker()->grid()->clicked(f.counter->picker()->grid()->model()->index(0, 0));
    f.counter->picker()->grid()->clicked(f.counter->picker()->grid()->model()->index(0, 0));
    QCOMPARE(f.counter->cart().lines().size(), 1);
    QCOMPARE(f.counter->cart().totalKobo(), 300000);
    f.counter->chargeButton()->click();
    QVERIFY(talvik::test::waitUntil([&] { return f.counter->viewKey().startsWith(u"wait-"_s); }));
    QVERIFY(f.shows(u"₦3,000.00"_s));
    // The server's merchant fee, before the money comes and once it has.
    QVERIFY(f.shows(u"Talvik keeps ₦45.00 of this sale, so ₦2,955.00 reaches your business wallet."_s));
    const QString number = f.counter->state().sale->accountNumber;
    QCOMPARE(number.size(), 10);
    wallettest::Driver bank(f.bed.cloud());
    QCOMPARE(bank.bankSend(number, 3000.0, u"Ada Obi"_s).status, 200);
    QVERIFY(talvik::test::waitUntil([&] { return f.counter->viewKey().startsWith(u"paid-"_s); }, 1000));
    QVERIFY(f.shows(u"Paid"_s));
    QVERIFY(f.shows(u"Talvik kept ₦45.00 · ₦2,955.00 reached your business wallet"_s));
    f.button(u"New sale"_s)->click();
    QCOMPARE(f.counter->viewKey(), u"cart"_s);
    QVERIFY(f.counter->cart().isEmpty());
    QVERIFY(talvik::test::waitUntil([&] { return f.counter->todayStripText().startsWith(u"Sales today: 1"_s); }));
    // The strip opens with its water-drop mark, drawn in ink.
    const QImage drop = f.counter->findChild<QLabel *>(u"counterTodayIcon"_s)->pixmap().toImage();
    int inked = 0;
    for (int y = 0; y < drop.height(); ++y)
      for (int x = 0; x < drop.width(); ++x) inked += qAlpha(drop.pixel(x, y)) > 128;
    QVERIFY2(inked > drop.width() * drop.height() / 20, qPrintable(QString::number(inked)));
  }

  void offlineCashSaleWaitsOnThisDevice() {
    CounterFixture f;
    f.openCounter();
    f.bed.connectivity().setKinds({u"none"_s});
    QVERIFY(talvik::test::waitUntil([&] { return !f.scope().connectivity().isOnline(); }));
    kit::detach(f.counter->addTyped(), "test");
    QVERIFY(f.answer({u"abc"_s}, u"Add"_s));  // not a number: the dialog stays
    QVERIFY(f.counter->cart().isEmpty());
    QVERIFY(f.answer({u"2,500.75"_s}, u"Add"_s));
    QVERIFY(talvik::test::waitUntil([&] { return !f.counter->cart().isEmpty(); }));
    QCOMPARE(f.counter->cart().lines().first().name, u"Sale"_s);
    QCOMPARE(f.counter->cart().totalKobo(), 250075);
    kit::detach(f.counter->recordCash(), "test");
    f.button(u"Paid in cash"_s)->click();
    QVERIFY(talvik::test::waitUntil([&] { return f.counter->viewKey().startsWith(u"paid-local_"_s); }));
    QVERIFY(f.shows(u"Kept on this phone; sent when the network is back."_s));
    QCOMPARE(f.queue.pending(f.shola).size(), 1);
    f.button(u"New sale"_s)->click();
    QVERIFY(f.counter->shownTexts().contains(u"1 sale waiting to send"_s));
  }

  void creditSaleIsBookedThenSettledFromTheBook() {
    CounterFixture f;
    f.openCounter();
    f.counter->picker()->grid()->clicked(f.counter->picker()->grid()->model()->index(0, 0));
    kit::detach(f.counter->bookCredit(), "test");
    QVERIFY(f.answer({u"   "_s}, u"Book"_s));
    QVERIFY(talvik::test::waitUntil([&] { return f.snackText().contains(u"Whose book is this? Add the customer's name."_s); }));
    QCOMPARE(f.counter->viewKey(), u"cart"_s);
    f.clearSnacks();
    kit::detach(f.counter->bookCredit(), "test");
    QVERIFY(f.answer({u"Bisi"_s, u"0803"_s}, u"Book"_s));
    QVERIFY(talvik::test::waitUntil([&] { return f.counter->viewKey().startsWith(u"booked-"_s); }));
    QVERIFY(f.shows(u"For Bisi · 0803"_s));
    const QString saleId = f.counter->state().sale->saleId;
    QVERIFY(!saleId.startsWith(u"local_"_s));

    kit::detach(f.counter->showBook(), "test");
    CounterBookSheet *book = nullptr;
    QVERIFY(talvik::test::waitUntil([&] { return (book = f.nav->findChild<CounterBookSheet *>()) && book->buttonOf(saleId, u"Settled"_s); }));
    QVERIFY(book->shownTexts().contains(u"1 open · ₦1,500.00"_s));
    book->buttonOf(saleId, u"Settled"_s)->click();
    QRadioButton *card = nullptr;
    QVERIFY(talvik::test::waitUntil([&] {
      for (QRadioButton *radio : f.nav->findChildren<QRadioButton *>())
        if (radio->text() == u"Card on our machine"_s && radio->isVisible()) card = radio;
      return card != nullptr;
    }));
    card->click();
    QPushButton *confirm = nullptr;
    for (QPushButton *b : f.nav->findChildren<QPushButton *>())
      if (b->text() == u"Settled"_s && b->isVisible() && b->property("saleId").isNull()) confirm = b;
    QVERIFY(confirm);
    confirm->click();
    QVERIFY(talvik::test::waitUntil([&] { return f.snackText().contains(u"Settled. Receipt ready."_s); }));
    QCOMPARE(f.stored(u"counterSales/"_s + saleId).value("settledPaidBy").asString(), u"pos_card"_s);
    const bool left = talvik::test::waitUntil([&] { return book->shownTexts().contains(u"Customer book"_s) && !book->buttonOf(saleId, u"Settled"_s); });
    if (!left) qWarning() << "book shows" << book->shownTexts() << f.stored(u"businessProfiles/%1/customerBook/%2"_s.arg(f.shola, saleId)).value("status").asString();
    QVERIFY(left);
  }

  // The sheet stays open at the counter: a sale made meanwhile shows in it, and turns Paid in it.
  void todaysSalesSheetFollowsNewSales() {
    CounterFixture f;
    f.openCounter();
    kit::detach(f.counter->showToday(), "test");
    CounterTodaySheet *sheet = nullptr;
    QVERIFY(talvik::test::waitUntil([&] {
      return (sheet = f.nav->findChild<CounterTodaySheet *>()) && sheet->shownTexts().contains(u"No sales yet today."_s);
    }));
    f.counter->picker()->grid()->clicked(f.counter->picker()->grid()->model()->index(0, 0));
    f.counter->chargeButton()->click();
    QVERIFY(talvik::test::waitUntil([&] { return sheet->shownTexts().contains(u"Waiting"_s); }));
    QVERIFY(sheet->shownTexts().contains(u"₦1,500.00"_s));
    QVERIFY(talvik::test::waitUntil([&] { return f.counter->viewKey().startsWith(u"wait-"_s); }));
    wallettest::Driver bank(f.bed.cloud());
    const CounterSale sale = *f.counter->state().sale;
    const auto sent = bank.bankSend(sale.accountNumber, double(sale.payableKobo) / 100.0, u"Ada Obi"_s);
    QVERIFY2(sent.status == 200, qPrintable(kit::json::encodeToString(sent.json.value_or(kit::Value()))));
    QVERIFY(talvik::test::waitUntil([&] { return sheet->shownTexts().contains(u"Paid"_s); }, 1000));
    QVERIFY(!sheet->shownTexts().contains(u"Waiting"_s));
    // The paid row prints again when tapped.
    QWidget *row = sheet->findChild<QWidget *>(u"counterTodayRow"_s);
    QVERIFY(row);
    QTest::mouseClick(row, Qt::LeftButton);
    QVERIFY(f.shown<ReceiptShareSheet>());
  }

  // Cancelling says what happens to money on its way, and does it: the account refuses a late transfer.
  void aCancelledSaleRefusesALateTransfer() {
    CounterFixture f;
    f.openCounter();
    f.counter->picker()->grid()->clicked(f.counter->picker()->grid()->model()->index(0, 0));
    f.counter->chargeButton()->click();
    QVERIFY(talvik::test::waitUntil([&] { return f.counter->viewKey().startsWith(u"wait-"_s); }));
    const QString number = f.counter->state().sale->accountNumber;
    const double payable = double(f.counter->state().sale->payableKobo) / 100.0;
    kit::detach(f.counter->cancelSale(), "test");
    QPushButton *yes = f.dialogButton(u"Cancel sale"_s);
    QVERIFY(yes);
    QStringList said;
    for (QLabel *l : yes->window()->findChildren<QLabel *>())
      if (l->isVisible()) said << l->text();
    const QString warning = said.join(u' ');
    QVERIFY2(warning.contains(u"a transfer sent to it after this is refused"_s), qPrintable(warning));
    QVERIFY2(!warning.contains(u"still reaches the business"_s), qPrintable(warning));
    yes->click();
    QVERIFY(talvik::test::waitUntil([&] { return f.counter->viewKey() == u"cart"_s; }));
    wallettest::Driver bank(f.bed.cloud());
    QCOMPARE(bank.bankSend(number, payable, u"Ada Obi"_s).status, 409);
  }

  // Sales the server refused after waiting on the device stay in sight: one is discarded, the other
  // comes back into the cart, is corrected and is recorded at the time it was first made.
  void aRefusedSaleIsFixedOrDiscarded() {
    CounterFixture f;
    const QDateTime twoHoursAgo = kit::Clock::now().addSecs(-2 * 3600);
    f.queue.add(f.waiting(u"late1"_s, u"cash"_s, kit::Clock::now().addDays(-40)));
    f.queue.add(f.waiting(u"credit1"_s, u"credit"_s, twoHoursAgo));  // no customer named
    f.openCounter();
    QVERIFY(f.shows(u"2 sales were not taken"_s));
    QVERIFY(f.counter->shownTexts().contains(u"Name the customer who takes this on credit. Fix it in the cart or discard it."_s));
    kit::detach(f.counter->showRefused(), "test");
    CounterRefusedSheet *sheet = nullptr;
    QVERIFY(talvik::test::waitUntil([&] { return (sheet = f.nav->findChild<CounterRefusedSheet *>()) && sheet->buttonOf(u"late1"_s, u"Discard"_s); }));
    QVERIFY(sheet->shownTexts().contains(u"This sale's time is not right. Check the device's clock."_s));
    sheet->buttonOf(u"late1"_s, u"Discard"_s)->click();
    QPushButton *sure = f.dialogButton(u"Discard"_s);
    QVERIFY(sure);
    sure->click();
    QVERIFY(talvik::test::waitUntil([&] { return f.queue.parked(f.shola).size() == 1; }));
    QVERIFY(talvik::test::waitUntil([&] { return !sheet->buttonOf(u"late1"_s, u"Discard"_s); }));
    QVERIFY(f.shows(u"1 sale was not taken"_s));

    // The open cart is held, not lost, when the refused sale comes back into it.
    f.counter->picker()->grid()->clicked(f.counter->picker()->grid()->model()->index(0, 0));
    sheet->buttonOf(u"credit1"_s, u"Fix in the cart"_s)->click();
    QVERIFY(talvik::test::waitUntil([&] { return !f.nav->findChild<CounterRefusedSheet *>(); }));
    QCOMPARE(f.counter->cart().totalKobo(), 120000);
    QCOMPARE(f.counter->cart().held().size(), 1);
    QVERIFY(!f.counter->shownTexts().contains(u"1 sale was not taken"_s));
    // Parked until the corrected sale is taken: emptying the cart gives it back to the list.
    QCOMPARE(f.queue.parked(f.shola).size(), 1);
    f.counter->step(0, -2);
    QVERIFY(f.counter->cart().isEmpty());
    QVERIFY(f.shows(u"1 sale was not taken"_s));
    kit::detach(f.counter->showRefused(), "test");
    QVERIFY(talvik::test::waitUntil([&] { return (sheet = f.nav->findChild<CounterRefusedSheet *>()) && sheet->buttonOf(u"credit1"_s, u"Fix in the cart"_s); }));
    sheet->buttonOf(u"credit1"_s, u"Fix in the cart"_s)->click();
    QVERIFY(talvik::test::waitUntil([&] { return !f.nav->findChild<CounterRefusedSheet *>(); }));
    QCOMPARE(f.counter->cart().totalKobo(), 120000);
    // Taken again, it goes back through the line under its own id and leaves nothing behind.
    kit::detach(f.counter->bookCredit(), "test");
    QVERIFY(f.answer({u"Bisi"_s, u""_s}, u"Book"_s));
    QVERIFY(talvik::test::waitUntil([&] { return f.counter->viewKey().startsWith(u"booked-"_s); }));
    const QString saleId = f.counter->state().sale->saleId;
    QVERIFY(!saleId.startsWith(u"local_"_s));
    QVERIFY(f.queue.parked(f.shola).isEmpty());
    QVERIFY(f.queue.pending(f.shola).isEmpty());
    QCOMPARE(f.stored(u"counterSales/"_s + saleId).value("clientSaleId").asString(), u"credit1"_s);
    const auto createdAt = kit::parseIso(f.stored(u"counterSales/"_s + saleId).value("createdAt").asString());
    QVERIFY(createdAt);
    QVERIFY(std::abs(createdAt->msecsTo(twoHoursAgo)) < 1000);
  }

  // A shop with a business account offers it first, with a code Talvik reads for the sale's amount.
  void theBusinessAccountCardCarriesAPaymentCode() {
    CounterFixture f;
    f.put(u"businesses/"_s + f.shola,
          {{"businessName", "Mama's Shop"}, {"virtualAccount", kit::Map{{"accountNumber", "0123456789"}, {"bankName", "Wema Bank"}}}});
    f.openCounter();
    f.counter->picker()->grid()->clicked(f.counter->picker()->grid()->model()->index(0, 0));
    f.counter->chargeButton()->click();
    QVERIFY(talvik::test::waitUntil([&] { return f.counter->viewKey().startsWith(u"wait-"_s); }));
    QVERIFY(f.shows(u"012 345 6789"_s));
    QrCodeView *qr = nullptr;
    QVERIFY(talvik::test::waitUntil([&] { return (qr = f.counter->findChild<QrCodeView *>(u"counterStaticAccountQr"_s)) && qr->isVisible(); }));
    QCOMPARE(qr->text(), u"{\"type\":\"talvik_wallet_payment\",\"recipientUid\":\"%1\",\"businessId\":\"%1\","
                         u"\"accountNumber\":\"0123456789\",\"businessName\":\"Mama's Shop\",\"amount\":1500.0}"_s.arg(f.shola));
    QVERIFY(qr->moduleCount() > 0);
    const std::optional<WalletPaymentCode> code = wallet_code::parsePayload(qr->text());
    QVERIFY(code);
    QCOMPARE(code->recipientUid, f.shola);
    QCOMPARE(code->amount.value_or(0), 1500.0);
  }

  // On a shared device the counter says who is signed in, and signs them out after five minutes
  // without a press at it, back to the app's first page.
  void aSharedDeviceSignsOutAfterFiveIdleMinutes() {
    CounterFixture f({.fakeClock = true});
    f.scope();
    f.open<QWidget>();  // the app's first page
    f.openCounter();
    CounterSignedInBanner *banner = f.counter->signedInBanner();
    QVERIFY(banner->text().startsWith(u"Signed in as "_s));
    QVERIFY(!banner->showsShared());
    auto *settings = f.counter->findChild<QToolButton *>(u"counterSettings"_s);
    QVERIFY(settings && settings->menu());
    QAction *shared = settings->menu()->actions().value(0);
    QVERIFY(shared && shared->isCheckable() && !shared->isChecked());
    QCOMPARE(shared->text(), u"Shared device: sign out when idle"_s);
    shared->trigger();
    QVERIFY(shared->isChecked());
    QVERIFY(banner->showsShared());
    QVERIFY(f.prefs->getBool(CounterScreenState::sharedKey));

    f.bed.clock()->advance(std::chrono::seconds(200));
    QTest::mouseClick(f.counter->signedInBanner(), Qt::LeftButton);  // a press anywhere starts the wait over
    f.bed.clock()->advance(std::chrono::seconds(200));
    QTest::qWait(20);
    QVERIFY(f.bed.auth().currentUser().has_value());
    for (int i = 0; i < 50 && f.bed.auth().currentUser(); ++i) {
      f.bed.clock()->advance(std::chrono::seconds(5));
      QTest::qWait(10);
    }
    QVERIFY(!f.bed.auth().currentUser().has_value());
    QVERIFY(talvik::test::waitUntil([&] { return f.nav->routes().size() == 1; }));
  }

  void aFailedCancelSaysSoAndKeepsFollowing() {
    CounterFixture f;
    f.openCounter();
    f.counter->picker()->grid()->clicked(f.counter->picker()->grid()->model()->index(0, 0));
    f.counter->chargeButton()->click();
    QVERIFY(talvik::test::waitUntil([&] { return f.counter->viewKey().startsWith(u"wait-"_s); }));
    const QString key = f.counter->viewKey();
    // The server is checking the sale (no longer waiting for money), so it refuses to cancel it.
    const QString saleId = f.counter->state().sale->saleId;
    f.put(u"counterSales/"_s + saleId, {{"status", "uncertain"}});
    QVERIFY(talvik::test::waitUntil([&] { return f.counter->state().sale->isUncertain(); }));
    kit::detach(f.counter->cancelSale(), "test");
    f.button(u"Cancel sale"_s);
    QPushButton *yes = nullptr;
    for (QPushButton *b : f.nav->findChildren<QPushButton *>())
      if (b->text() == u"Cancel sale"_s && b->isVisible() && b->objectName() != u"counterCancelSale"_s) yes = b;
    QVERIFY(yes);
    yes->click();
    QVERIFY(talvik::test::waitUntil([&] { return f.snackText().contains(u"Could not cancel this sale."_s) || f.counter->viewKey() == u"cart"_s; }));
    QCOMPARE(f.counter->viewKey(), key);
    QCOMPARE(f.counter->state().sale->saleId, saleId);
  }

  // The terminal waits for Talvik's approval; once its serial is issued to the shop, "Try again" makes
  // it ready. The card sale goes to the terminal app, whose own report decides nothing: the processor
  // approves it, the screen turns Paid without printing by itself, and "Print receipt" goes to the
  // terminal's printer.
  void aCardSaleOnTheTerminalIsDecidedByTheProcessor() {
    TerminalOnDesk terminal;
    CounterFixture f;
    f.openCounter();
    QVERIFY(f.shows(u"Card payments start once Talvik approves this terminal for your business."_s));
    f.put(u"posApplications/req1"_s, {{"businessId", f.shola}, {"status", "issued"}, {"terminalSerial", "FW-0042"}});
    f.button(u"Try again"_s)->click();
    QPushButton *card = f.button(u"Card"_s);
    QVERIFY(card);
    QVERIFY(!card->isEnabled());  // nothing in the cart yet
    f.counter->picker()->grid()->clicked(f.counter->picker()->grid()->model()->index(0, 0));
    QCOMPARE(f.counter->chargeButton()->text(), u"Transfer ₦1,500.00"_s);
    card = f.button(u"Card ₦1,500.00"_s);
    QVERIFY(card && card->isEnabled());
    QCOMPARE(terminal.app->count(u"parameters"_s), 2);
    card->click();
    QVERIFY(talvik::test::waitUntil([&] { return terminal.app->count(u"pay"_s) == 1; }));
    const auto pay = std::find_if(terminal.app->calls.begin(), terminal.app->calls.end(), [](const auto &c) { return c.first == u"pay"_s; });
    QCOMPARE(pay->second.value("amount").asString(), u"1500.00"_s);
    QVERIFY(talvik::test::waitUntil([&] { return f.counter->viewKey().startsWith(u"card-"_s); }));
    const QString saleId = f.counter->state().sale->saleId;
    QVERIFY(talvik::test::waitUntil([&] { return f.stored(u"counterSales/"_s + saleId).contains("terminalReport"); }));
    QCOMPARE(f.stored(u"counterSales/"_s + saleId).value("status").asString(), u"awaiting_payment"_s);
    QVERIFY(f.shows(u"Card payment not finished"_s));
    QVERIFY(f.button(u"Try the card again"_s));

    wallettest::Driver processor(f.bed.cloud());
    QCOMPARE(processor.call({}, "POST", "/rails/card/" + saleId + "/approve", kit::Map{}).status, 200);
    QVERIFY(talvik::test::waitUntil([&] { return f.counter->viewKey().startsWith(u"paid-"_s); }, 1000));
    QCOMPARE(terminal.app->count(u"print"_s), 0);  // the terminal app printed its own slip
    f.button(u"Print receipt"_s)->click();
    QVERIFY(talvik::test::waitUntil([&] { return terminal.app->count(u"print"_s) == 1; }));
    QVERIFY(!f.nav->findChild<ReceiptShareSheet *>());
  }

  // A declined sale on an Olive terminal is tried again through the server, which opens a new attempt;
  // the Flutterwave app is not asked again.
  void aDeclinedOliveSaleAsksTheServerForAnotherAttempt() {
    TerminalOnDesk terminal;
    CounterFixture f;
    f.put(u"posApplications/req1"_s, {{"businessId", f.shola}, {"status", "issued"}, {"terminalSerial", "FW-0042"}});
    f.openCounter();
    f.counter->picker()->grid()->clicked(f.counter->picker()->grid()->model()->index(0, 0));
    QPushButton *card = f.button(u"Card ₦1,500.00"_s);
    QVERIFY(card && card->isEnabled());
    card->click();
    QVERIFY(talvik::test::waitUntil([&] { return f.counter->viewKey().startsWith(u"card-"_s); }));
    const QString saleId = f.counter->state().sale->saleId;
    QVERIFY(talvik::test::waitUntil([&] { return f.stored(u"counterSales/"_s + saleId).contains("terminalReport"); }));
    kit::Map stored = f.stored(u"counterSales/"_s + saleId);
    kit::Map olive = stored.value("card").asMap();
    olive.insert(u"provider"_s, u"olive"_s);
    QCOMPARE(olive.value("attempt").asInt(1), 1);
    f.put(u"counterSales/"_s + saleId, {{"card", olive}, {"cardResult", kit::Map{{"statusCode", "05"}, {"status", "declined"}}}});
    QVERIFY(f.shows(u"Not approved"_s));
    f.button(u"Try the card again"_s)->click();
    QVERIFY(talvik::test::waitUntil([&] { return f.stored(u"counterSales/"_s + saleId).value("card").asMap().value("attempt").asInt() == 2; }));
    QVERIFY(f.shows(u"Card payment not finished"_s));
    QCOMPARE(terminal.app->count(u"pay"_s), 1);
  }

  // On the desktop there is no terminal: no card row, and "Print receipt" opens the receipt, which
  // prints the sale under the counter's file name, and a paid row of today's sales opens it again.
  void onTheDesktopTheReceiptOpensAsAPdf() {
    CounterFixture f;
    QByteArray printed;
    QString job;
    const ReceiptShareSheet::PrintService previous = ReceiptShareSheet::printService();
    ReceiptShareSheet::printService() = [&](QString name, ReceiptPageFormat, QByteArray pdf) -> kit::Task<void> {
      job = name;
      printed = pdf;
      co_return;
    };
    f.openCounter();
    f.counter->picker()->grid()->clicked(f.counter->picker()->grid()->model()->index(0, 0));
    QCOMPARE(f.counter->chargeButton()->text(), u"Charge ₦1,500.00"_s);
    QVERIFY(!talvik::test::buttonWithText(f.nav.get(), u"Card ₦1,500.00"_s));
    kit::detach(f.counter->recordCash(), "test");
    f.button(u"Paid in cash"_s)->click();
    QVERIFY(talvik::test::waitUntil([&] { return f.counter->viewKey().startsWith(u"paid-"_s) && !f.counter->viewKey().contains(u"local_"_s); }));
    QVERIFY(!f.nav->findChild<ReceiptShareSheet *>());  // nothing opens by itself
    f.button(u"Print receipt"_s)->click();
    ReceiptShareSheet *sheet = f.shown<ReceiptShareSheet>();
    QVERIFY(sheet);
    sheet->tiles().at(1)->click();  // print on A4
    QVERIFY(talvik::test::waitUntil([&] { return !printed.isEmpty(); }, 10000));
    ReceiptShareSheet::printService() = previous;
    QCOMPARE(job, u"receipt_CS-000001.pdf"_s);
    const QString text = talvik::test::pdfText(printed);
    QVERIFY2(text.contains(u"Mama's Shop"_s) && text.contains(u"N1,500.00"_s) && text.contains(u"Rice"_s), qPrintable(text));
  }
};

TALVIK_TEST(TestCounterScreen)
#include "tst_counter_screen.moc"
