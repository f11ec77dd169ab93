// The terminal's card app bridge and the built-in printers: what this desktop answers (no terminal, no
// printer, in words), how the terminal app's irregular replies are read and redacted before logging, and
// the receipts each device is handed.
#include <QTest>

#include "app/business/counter/counter_printer.h"
#include "app/business/counter/device_channel.h"
#include "app/business/counter/flutterwave_pos.h"
#include "kit/json.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

namespace counter_device_tests {

// Each line is a name with its quantity and its price in kobo, so {Rice, {2, 150000}} is two at
// N1,500.00. The total is passed separately and never added up here, so a caller has to give one
// that fits its lines (300000 for that Rice). The fixed createdAt is what lets tests compare "5
// Mar 2025, 14:07" word for word.
CounterSale deviceSaleOf(std::initializer_list<std::pair<QString, std::pair<qint64, qint64>>> lines, qint64 amount) {
  CounterSale s;
  s.saleId = u"s1"_s;
  for (const auto &[name, qp] : lines) {
    CounterLine l;
    l.name = name;
    l.quantity = qp.first;
    l.priceKobo = qp.second;
    s.lines << l;
  }
  s.amountKobo = amount;
  s.createdAt = QDateTime(QDate(2025, 3, 5), QTime(14, 7));
  return s;
}

// The terminal's side of a channel: answers each method with what the test set, and keeps the calls.
struct ScriptedChannel : DeviceChannel {
  // A method with no entry gets a default kit::Value. A test may replace an entry between two
  // calls, since the lookup happens on each call.
  QHash<QString, kit::Value> replies;
  QList<std::pair<QString, kit::Map>> calls;
  kit::Task<kit::Value> invoke(QString method, kit::Map arguments) override {
    // Recorded before the reply is looked up, so a call nobody scripted still leaves its trace.
    calls.append({method, arguments});
    co_return replies.value(method);
  }
};

// Writes every plugin call down as one short text, in order, so a whole print job can be compared
// as a list. Two fields steer the outcome: empty answers the paper check, and startAnswer is what
// the printer says when the job is started.
struct PaxRecorder : PaxPrinterPlugin {
  bool empty = false;
  QString startAnswer;
  QStringList ops;
  kit::Task<void> init() override { ops << u"init"_s; co_return; }
  kit::Task<bool> outOfPaper() override { ops << u"status"_s; co_return empty; }
  kit::Task<void> fonts(QString a, QString e) override { ops << u"fonts "_s + a + u' ' + e; co_return; }
  kit::Task<void> spacing(int w, int l) override { ops << u"spacing %1 %2"_s.arg(w).arg(l); co_return; }
  kit::Task<void> grey(int level) override { ops << u"grey %1"_s.arg(level); co_return; }
  // The flags print as digits: two true values are recorded as "double 1 1".
  kit::Task<void> doubleHeight(bool a, bool l) override { ops << u"double %1 %2"_s.arg(a).arg(l); co_return; }
  kit::Task<void> printText(QString text) override { ops << u"text "_s + text; co_return; }
  kit::Task<void> step(int dots) override { ops << u"step %1"_s.arg(dots); co_return; }
  kit::Task<QString> start() override { ops << u"start"_s; co_return startAnswer; }
};

// Runs the task to its end and turns the expected failure into its message. Only an E is caught,
// so a failure of an unrelated type leaves this function and fails the test. A task that succeeds
// gives "no failure", which then shows up in the comparison.
template <typename E>
QString deviceFailureOf(kit::Task<void> task) {
  try {
    kit::test::await(std::move(task));
  } catch (const E &e) {
    return e.message;
  }
  return u"no failure"_s;
}

// Shapes a reply as the channel delivers it. The payload key is present even when its value is
// null, while extras is left out altogether when empty, so readers are tested against replies
// without that key.
kit::Value deviceReply(const kit::Value &payload, const kit::Map &extras = {}) {
  kit::Map m{{"payload", payload}};
  if (!extras.isEmpty()) m.insert(u"extras"_s, extras);
  return m;
}

}  // namespace counter_device_tests

using counter_device_tests::deviceFailureOf;
using counter_device_tests::deviceReply;
using counter_device_tests::deviceSaleOf;
using counter_device_tests::PaxRecorder;
using counter_device_tests::ScriptedChannel;

class CounterDevicesTest : public QObject {
  Q_OBJECT
 private slots:
  // QtTest runs this before each test function and each data row. Channels, printer plugins and
  // the remembered answers outlive a single test, so a terminal or printer installed by one would
  // otherwise still be found by the next. FlutterwavePos::lastError is not reset here; the test
  // that needs it blank clears it itself.
  void init() {
    DeviceChannel::install(FlutterwavePos::channelName, nullptr);
    DeviceChannel::install(UrovoSlipPrinter::channelName, nullptr);
    CounterPrinter::installPax(nullptr);
    CounterPrinter::installSunmi(nullptr);
    FlutterwavePos::forgetAvailability();
    CounterPrinter::instance().forgetKind();
  }

  // With nothing installed, each entry point still has to answer: the queries with false, no value
  // or none, the built-in printer by throwing a state error with a sentence, and the Urovo printer
  // by returning a result that is not ok.
  void theDesktopHasNoTerminalAndNoPrinter() {
    QVERIFY(!kit::test::await(FlutterwavePos::isAvailable()));
    QVERIFY(!kit::test::await(FlutterwavePos::terminal()).has_value());
    QVERIFY(!kit::test::await(CounterPrinter::instance().isAvailable()));
    QCOMPARE(kit::test::await(CounterPrinter::instance().kind()), CounterPrinterKind::none);
    const CounterSale sale = deviceSaleOf({{u"Bread"_s, {1, 50000}}}, 50000);
    QCOMPARE(deviceFailureOf<CounterPrinterStateError>(CounterPrinter::instance().printSale(sale)),
             u"No built-in printer on this device."_s);
    // A product with a code gets past the label check, so the missing printer is what is reported.
    // The blank product further down fails earlier, with a different sentence.
    ProductItem coded;
    coded.name = u"Malt"_s;
    coded.sku = u"5449000000996"_s;
    QCOMPARE(deviceFailureOf<CounterPrinterStateError>(CounterPrinter::instance().printLabels({coded})),
             u"No built-in printer on this device."_s);
    // Nothing to label is said before the printer is asked, even with none.
    QCOMPARE(deviceFailureOf<CounterPrinterStateError>(CounterPrinter::instance().printLabels({ProductItem{}})), u"Nothing to label."_s);
    const SlipPrintResult urovo = kit::test::await(UrovoSlipPrinter::instance().printSale(sale));
    QVERIFY(!urovo.ok);
    QCOMPARE(urovo.message, u"No printer on this device."_s);
  }

  void theTerminalIdentityIsReadTolerantly_data() {
    QTest::addColumn<kit::Value>("reply");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("terminalId");
    QTest::addColumn<QString>("merchantId");
    QTest::addColumn<QString>("lastError");
    // The payload is JSON held in a string, with the identity one level down under "data". Upper
    // case in keys does not matter, and the spaces around the serial are trimmed.
    QTest::newRow("nested keys in any form")
        << deviceReply(R"({"data":{"TerminalSerial":"  98211405  ","TID":"2057ABCD"}})") << "98211405" << "2057ABCD" << "" << "";
    // The payload's blank serial does not count, so the search goes on to the extras and finds P-1
    // inside the JSON text under "info". The merchant id is in both places and the payload's M1
    // wins over M2.
    QTest::newRow("payload before extras; blank skipped")
        << deviceReply(R"({"serial":"  ","mid":"M1"})", {{"info", R"({"serialNumber":"P-1","mid":"M2"})"}, {"tid", "T9"}})
        << "P-1" << "T9" << "M1" << "";
    QTest::newRow("digits vanish from keys: sn1") << deviceReply(kit::Value(), {{"sn1", "SN-77"}}) << "SN-77" << "" << "" << "";
    // When no identity is found, the app's own sentence is kept as the last error so that it can
    // be shown.
    QTest::newRow("no identity, a sentence") << deviceReply(R"({"responseMessage":"Terminal not activated"})") << "" << ""
                                             << "" << "Terminal not activated";
    // Text that starts like JSON but does not parse is not taken for a sentence either, so the
    // last error stays empty.
    QTest::newRow("plain text, broken JSON") << deviceReply("{not json") << "" << "" << "" << "";
  }
  void theTerminalIdentityIsReadTolerantly() {
    QFETCH(kit::Value, reply);
    QFETCH(QString, serial);
    QFETCH(QString, terminalId);
    QFETCH(QString, merchantId);
    QFETCH(QString, lastError);
    // The last error is static and would carry over from the previous row, which matters for the
    // rows that expect it empty.
    FlutterwavePos::lastError.clear();
    const auto t = FlutterwavePos::readParameters(reply);
    // Either a serial or a terminal id is enough for a terminal. When both are empty, no value is
    // expected and only the last error is left to compare.
    QCOMPARE(t.has_value(), !serial.isEmpty() || !terminalId.isEmpty());
    if (t) {
      QCOMPARE(t->serial, serial);
      QCOMPARE(t->terminalId, terminalId);
      QCOMPARE(t->merchantId, merchantId);
    }
    QCOMPARE(FlutterwavePos::lastError, lastError);
  }

  // Follows one terminal app through a refusal, a later success and a payment on the same channel.
  // The test keeps its own pointer to the channel, so it can change the replies while the app side
  // is using it.
  void aTerminalAppOnTheChannelIsAskedAndItsLastErrorReset() {
    auto channel = std::make_shared<ScriptedChannel>();
    channel->replies.insert(u"parameters"_s, deviceReply(R"({"message":"Log in on the terminal app first"})"));
    channel->replies.insert(u"pay"_s, deviceReply(R"({"statusCode":" 00 ","message":"  Approved "})"));
    DeviceChannel::install(FlutterwavePos::channelName, channel);
    QVERIFY(kit::test::await(FlutterwavePos::isAvailable()));
    QVERIFY(!kit::test::await(FlutterwavePos::terminal()).has_value());
    QCOMPARE(FlutterwavePos::lastError, u"Log in on the terminal app first"_s);
    QCOMPARE(channel->calls.at(0).second, (kit::Map{{"merchantName", "Talvik"}}));
    // Replaces the refusal with a reply that has just a terminal id. That must count as a terminal
    // with an empty serial, and the refusal's sentence must be gone afterwards.
    channel->replies.insert(u"parameters"_s, deviceReply(kit::Value(), {{"tid", "T1"}}));
    const auto only = kit::test::await(FlutterwavePos::terminal());
    QVERIFY(only && only->serial.isEmpty() && only->terminalId == u"T1"_s);
    QCOMPARE(FlutterwavePos::lastError, QString());

    // The app side counts in kobo but the terminal is sent naira as text: 150050 becomes
    // "1500.50".
    const FlutterwaveCardResult paid = kit::test::await(FlutterwavePos::payByCard(150050));
    QCOMPARE(channel->calls.last().second, (kit::Map{{"amount", "1500.50"}, {"shouldPrint", true}}));
    QCOMPARE(paid.statusCode, u"00"_s);
    QCOMPARE(paid.message, u"Approved"_s);
    // The status code and message are trimmed for use, but the payload is kept exactly as it came,
    // spaces included.
    QCOMPARE(paid.payload, uR"({"statusCode":" 00 ","message":"  Approved "})"_s);
    // Two decimals are written in every case: 1 kobo is "0.01", and a round 150000 is "1500.00",
    // not "1500".
    QCOMPARE(FlutterwavePos::amountText(1), u"0.01"_s);
    QCOMPARE(FlutterwavePos::amountText(150000), u"1500.00"_s);
  }

  void aCardResultIsReadFromThePayloadOrTheExtras() {
    // A payload that is a bare sentence is kept, trimmed, as the payload alone. It is not promoted
    // to a message, and there is no status code to read from it.
    const FlutterwaveCardResult sentence = FlutterwavePos::readTransaction(deviceReply(u"  Card declined by issuer "_s));
    QCOMPARE(sentence.payload, u"Card declined by issuer"_s);
    QVERIFY(sentence.statusCode.isEmpty() && sentence.message.isEmpty());
    // An empty payload sends the reader to the extras. The plain "thank you" is passed over in
    // favour of the entry whose text holds a status code.
    const FlutterwaveCardResult fromExtras = FlutterwavePos::readTransaction(
        deviceReply(u""_s, {{"note", "thank you"}, {"result", R"({"statusCode":"51","message":"Insufficient funds"})"}}));
    QCOMPARE(fromExtras.statusCode, u"51"_s);
    QCOMPARE(fromExtras.message, u"Insufficient funds"_s);
    QVERIFY(FlutterwavePos::readTransaction(kit::Value()).isEmpty());
  }

  void aReplyIsRedactedBeforeItIsLogged() {
    // Values are hidden on two grounds. The key alone is enough for ksnData, whose value is just
    // "x", while blob and the dashed number in the list have harmless names and are caught by
    // their content. The 12-digit rrn must stay readable, and JSON inside a string is opened so
    // that the pinBlock within it is hidden too.
    const kit::Value redacted = FlutterwavePos::redact(kit::Map{
        {"maskedPAN", "539983******1234"},
        {"cardNo", "5399 8312 3456 7890"},
        {"rrn", "123456789012"},
        {"ksnData", "x"},
        {"blob", "0123456789abcdef0123456789ABCDEF"},
        {"inner", R"({"pinBlock":"abc","amount":"100.00"})"},
        {"list", kit::List{"4111-1111-1111-1111", 7}}});
    // Comparing the encoded text also fixes the key order and shows that "inner" comes back as an
    // object, not as a string.
    QCOMPARE(kit::json::encodeToString(redacted),
             uR"({"maskedPAN":"<hidden>","cardNo":"<hidden>","rrn":"123456789012","ksnData":"<hidden>","blob":"<hidden>","inner":{"pinBlock":"<hidden>","amount":"100.00"},"list":["<hidden>",7]})"_s);
    QCOMPARE(FlutterwavePos::reportParts(kit::Value()), QStringList{uR"({"reply":null})"_s});

    // Parts of 580 characters, at most six: the tail of a longer text is lost.
    const auto partsOfLength = [](qsizetype length) {
      // The empty wrapper {"m":""} takes 8 characters, so filling with length minus 8 makes the
      // encoded text exactly the wanted length.
      const qsizetype wrapper = kit::json::encodeToString(kit::Map{{"m", ""}}).size();
      return FlutterwavePos::reportParts(kit::Map{{"m", QString(length - wrapper, u'x')}});
    };
    // Six parts hold 6 x 580 = 3480 characters, so 3481 is one too many. The character lost is the
    // closing brace, which is why the joined parts must not end with it.
    const QStringList six = partsOfLength(3481);
    QCOMPARE(six.size(), 6);
    QCOMPARE(six.last().size(), 580);
    QVERIFY(!six.join(QString()).endsWith(u"}"_s));
    // One character over a single part: the second part holds only the closing brace.
    const QStringList two = partsOfLength(581);
    QCOMPARE(two.size(), 2);
    QCOMPARE(two.at(1), u"}"_s);
  }

  void theTerminalReceiptDocument() {
    // A cash-out has no product lines, and without a receipt number, a staff name or a payment
    // method the document shrinks to six fields.
    CounterSale cashOut = deviceSaleOf({}, 500000);
    cashOut.kind = u"cash_out"_s;
    const kit::Map doc = FlutterwavePos::receiptFor(cashOut);
    QCOMPARE(doc.keys(), (QStringList{u"textFields"_s, u"logo"_s, u"withBarCode"_s}));
    QStringList headers;
    for (const kit::Value &f : doc.value(u"textFields"_s).asList()) headers << f.asMap().value(u"header"_s).asString();
    QCOMPARE(headers, (QStringList{u"Talvik"_s, u"CASH-OUT RECEIPT"_s, u"TRANSFERRED"_s, u"Paid by bank transfer"_s,
                                   u"5 Mar 2025, 14:07"_s, u"Thank you. Recorded on Talvik."_s}));
    // The amount field is compared whole, style included, because the terminal app lays the
    // receipt out from these keys.
    const kit::Map total = doc.value(u"textFields"_s).asList().at(2).asMap();
    QCOMPARE(total, (kit::Map{{"header", "TRANSFERRED"}, {"body", "N5,000.00"}, {"alignment", "LEFT"}, {"textSize", 24},
                              {"bold", true}, {"isMultiLine", false}}));
    CounterSale booked = deviceSaleOf({{u"Rice"_s, {2, 150000}}}, 300000);
    booked.paymentMethod = u"credit"_s;
    booked.status = u"booked"_s;
    booked.receiptNumber = u"R-12"_s;
    booked.actorName = u"Bola"_s;
    // The Rice line pushes the later fields down by one compared with the cash-out above, so the
    // payment wording moves from position 3 to 4. Position 2 is now the line's own sum, 2 x 150000
    // kobo = N3,000.00.
    const kit::List fields = FlutterwavePos::receiptFor(booked).value(u"textFields"_s).asList();
    QCOMPARE(fields.at(2).asMap().value(u"body"_s).asString(), u"N3,000.00"_s);
    QCOMPARE(fields.at(4).asMap().value(u"header"_s).asString(), u"Booked - to be paid"_s);
    QCOMPARE(fields.at(6).asMap().value(u"body"_s).asString(), u"R-12"_s);
    QCOMPARE(fields.at(7).asMap().value(u"body"_s).asString(), u"Bola"_s);
  }

  void theThirtyTwoColumnReceipt() {
    CounterSale sale = deviceSaleOf({{u"Bread"_s, {2, 50000}}, {u"A very long product name that cannot fit"_s, {1, 1234500}}}, 1334500);
    sale.paymentMethod = u"credit"_s;
    sale.status = u"paid"_s;
    const QStringList lines = CounterPrinter::receiptLines(sale);
    const QString rule(32, u'-');
    // An item line is the text, cut or padded, then one space, then the price, 32 columns in all.
    // N1,000.00 takes 9 and leaves 22 for the text. N12,345.00 takes 10 and leaves 21, so the long
    // name is cut after "produ". Centred lines get half the spare columns, rounded down: RECEIPT
    // has 25 spare and 12 spaces in front.
    QCOMPARE(lines, (QStringList{u"            RECEIPT"_s, rule, u"2 x Bread"_s.leftJustified(22) + u" N1,000.00"_s,
                                 u"1 x A very long produ N12,345.00"_s, rule,
                                 u"TOTAL"_s.leftJustified(21) + u" N13,345.00"_s, u"Booked sale, now paid"_s,
                                 u"5 Mar 2025, 14:07"_s, rule, u" Thank you. Recorded on Talvik."_s}));
    for (const QString &l : lines.mid(2, 2)) QCOMPARE(l.size(), 32);
    CounterSale cashOut = deviceSaleOf({}, 500000);
    cashOut.kind = u"cash_out"_s;
    // The cash handed over is less than the amount transferred, so each figure needs its own line.
    cashOut.cashKobo = 490000;
    const QStringList out = CounterPrinter::receiptLines(cashOut);
    QCOMPARE(out.at(0), u"        CASH-OUT RECEIPT"_s);
    QCOMPARE(out.at(3), u"TRANSFERRED"_s.leftJustified(22) + u" N5,000.00"_s);
    QCOMPARE(out.at(4), u"CASH GIVEN"_s.leftJustified(22) + u" N4,900.00"_s);
  }

  void aPaxPrinterStopsWhenOutOfPaperAndReadsItsStart() {
    auto pax = std::make_shared<PaxRecorder>();
    CounterPrinter::installPax(pax);
    const CounterSale sale = deviceSaleOf({{u"Bread"_s, {1, 50000}}}, 50000);
    // The paper check comes straight after init, so an empty printer must stop the job before any
    // font, text or start call.
    pax->empty = true;
    QCOMPARE(deviceFailureOf<CounterPrinterError>(CounterPrinter::instance().printSale(sale)), u"The printer is out of paper."_s);
    QCOMPARE(pax->ops, (QStringList{u"init"_s, u"status"_s}));
    pax->empty = false;
    pax->ops.clear();
    pax->startAnswer = u"Success"_s;
    kit::test::await(CounterPrinter::instance().printSale(sale));
    QCOMPARE(pax->ops.mid(0, 6), (QStringList{u"init"_s, u"status"_s, u"fonts 12x24 16x16"_s, u"spacing 0 12"_s, u"grey 1"_s,
                                              u"double 1 1"_s}));
    // "Talvik" is centred over 32 columns: (32 - 6) / 2 = 13 spaces.
    QCOMPARE(pax->ops.at(6), u"text "_s + QString(13, u' ') + u"Talvik\n"_s);
    QCOMPARE(pax->ops.mid(8), (QStringList{u"text "_s + CounterPrinter::receiptLines(sale).join(u'\n') + u'\n',
                                           u"step 120"_s, u"start"_s}));
    // An answer from start other than the accepted "Success" becomes the error text. The recorded
    // calls are not cleared here because only the message is compared.
    pax->startAnswer = u"Paper jam"_s;
    QCOMPARE(deviceFailureOf<CounterPrinterError>(CounterPrinter::instance().printSale(sale)), u"The printer said: Paper jam"_s);
  }

  void theUrovoSlipOperations() {
    CounterSale sale = deviceSaleOf({{u"Bread"_s, {1, 50000}}, {u"Malt"_s, {3, 40000}}}, 170000);
    sale.paymentMethod = u"cash"_s;
    // A name of blanks counts as no name: after the total there are rows only for the payment and
    // the customer. The customer's name is trimmed before it is printed.
    sale.actorName = u"  "_s;
    sale.customerName = u" Chidi "_s;
    const kit::List ops = UrovoSlipPrinter::operationsFor(sale, "PNG", u"talvik.example"_s);
    QStringList kinds;
    for (const kit::Value &op : ops) kinds << op.asMap().value(u"type"_s).asString();
    QCOMPARE(kinds, (QStringList{u"image"_s, u"text"_s, u"line"_s, u"text"_s, u"text"_s, u"line"_s, u"row"_s, u"row"_s,
                                 u"line"_s, u"row"_s, u"row"_s, u"row"_s, u"line"_s, u"text"_s, u"text"_s, u"feed"_s}));
    // A single item is printed by name alone, with the quantity in front only from two upwards.
    // The 32-column receipt differs, as it writes "1 x" as well.
    QCOMPARE(ops.at(6).asMap().value(u"left"_s).asString(), u"Bread"_s);
    QCOMPARE(ops.at(7).asMap().value(u"left"_s).asString(), u"3 x Malt"_s);
    QCOMPARE(ops.at(9).asMap(), (kit::Map{{"type", "row"}, {"left", "TOTAL"}, {"right", "N1,700.00"}, {"size", 24}, {"bold", true}}));
    QCOMPARE(ops.at(10).asMap().value(u"right"_s).asString(), u"Cash"_s);
    QCOMPARE(ops.at(11).asMap().value(u"right"_s).asString(), u"Chidi"_s);
    QCOMPARE(ops.at(14).asMap().value(u"text"_s).asString(), u"Powered by Talvik - talvik.example"_s);

    // Only a real boolean true counts as success. The text "true" does not, and a missing answer
    // gets a sentence of its own.
    QVERIFY(!UrovoSlipPrinter::resultOf(kit::Map{{"ok", "true"}}).ok);
    QVERIFY(UrovoSlipPrinter::resultOf(kit::Map{{"ok", true}, {"status", 0}}).ok);
    QCOMPARE(UrovoSlipPrinter::resultOf(kit::Value()).message, u"The printer gave no answer."_s);
  }
};

TALVIK_TEST(CounterDevicesTest)
#include "tst_counter_devices.moc"
