// The counter as a cashier uses it: a cart charged by transfer that turns Paid when the bank credits
// the one-time account, a cash sale kept on the device while offline, a sale booked on credit and
// settled from the customer book, a cancel the server does not confirm, a card sale on the terminal
// that the card processor decides, and receipts printed on the terminal or opened as a PDF.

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

  CounterFixture() { product(u"rice"_s, {{"name", "Rice"}, {"priceKobo", qint64(150000)}, {"available", true}}); }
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
    const QString number = f.counter->state().sale->accountNumber;
    QCOMPARE(number.size(), 10);
    wallettest::Driver bank(f.bed.cloud());
    QCOMPARE(bank.bankSend(number, 3000.0, u"Ada Obi"_s).status, 200);
    QVERIFY(talvik::test::waitUntil([&] { return f.counter->viewKey().startsWith(u"paid-"_s); }, 1000));
    QVERIFY(f.shows(u"Paid"_s));
    f.button(u"New sale"_s)->click();
    QCOMPARE(f.counter->viewKey(), u"cart"_s);
    QVERIFY(f.counter->cart().isEmpty());
    QVERIFY(talvik::test::waitUntil([&] { return f.counter->todayStripText().startsWith(u"Sales today: 1"_s); }));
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
