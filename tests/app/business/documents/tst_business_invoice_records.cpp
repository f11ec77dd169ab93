// The workspace's business documents: records read from stored documents, their totals, the money text,
// creation through the service (what is written, what is refused) and the server calls' outcomes.
#include <QTest>

#include "app/business/documents/business_documents_service.h"
#include "app/business/documents/kesu_business_invoice.h"
#include "app/business/documents/kesu_business_invoice_service.h"
#include "support/app_testbed.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using kit::test::await;

namespace invoice_record_tests {

// Runs f and gives the message of what it throws, or "no error". Calls that return a task must be
// awaited inside f, or a later failure would not be caught here.
QString failureOf(const std::function<void()> &f) {
  try {
    f();
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  }
  return u"no error"_s;
}

}  // namespace invoice_record_tests

using invoice_record_tests::failureOf;

// The tests move outward: reading stored maps without a cloud, then creating documents on the
// local cloud, then calls answered by scripted replies.
class BusinessInvoiceRecordsTest : public QObject {
  Q_OBJECT

 private slots:
  // Rates are in tenths of a percent, so tax is subtotal × rate / 1000, cut to whole kobo: 5000 ×
  // 75 / 1000 = 375.
  void totalsCutTheTaxFraction_data() {
    QTest::addColumn<kit::Map>("data");
    QTest::addColumn<qint64>("subtotal");
    QTest::addColumn<qint64>("tax");
    QTest::addColumn<qint64>("total");
    QTest::newRow("simple invoice with tax") << kit::Map{{"amountKobo", 5000}, {"taxTenthPercent", 75}} << qint64(5000)
                                             << qint64(375) << qint64(5375);
    // 1000001 × 75 / 1000 is 75000.075, and the fraction is dropped, giving 75000 and a total of
    // 1075001.
    QTest::newRow("fraction cut off") << kit::Map{{"amountKobo", 1000001}, {"taxTenthPercent", 75}} << qint64(1000001)
                                      << qint64(75000) << qint64(1075001);
    // With lines present the stored amount of 1 is ignored: 3 × 250000 = 750000, tax 56250, total
    // 806250.
    QTest::newRow("lines win over the amount")
        << kit::Map{{"amountKobo", 1}, {"taxTenthPercent", 75},
                    {"lineItems", kit::List{kit::Value(kit::Map{{"description", "Cake"}, {"quantity", 3}, {"unitPriceKobo", 250000}})}}}
        << qint64(750000) << qint64(56250) << qint64(806250);
    // The price 1500.9 is cut to 1500 and counted once, and the list entry that is not a map is
    // skipped instead of failing the reading. A missing tax rate counts as 0.
    QTest::newRow("missing quantity counts once, fractions cut")
        << kit::Map{{"lineItems", kit::List{kit::Value(kit::Map{{"description", "Tea"}, {"unitPriceKobo", 1500.9}}),
                                            kit::Value("not a line")}}}
        << qint64(1500) << qint64(0) << qint64(1500);
  }
  void totalsCutTheTaxFraction() {
    QFETCH(kit::Map, data);
    QFETCH(qint64, subtotal);
    QFETCH(qint64, tax);
    QFETCH(qint64, total);
    const KesuBusinessInvoice d = KesuBusinessInvoice::fromSnapshot(u"doc1"_s, data);
    QCOMPARE(d.subtotalKobo(), subtotal);
    QCOMPARE(d.taxKobo(), tax);
    QCOMPARE(d.totalKobo(), total);
  }

  void storedDocumentsReadWithDefaults() {
    // An empty map must still give a usable record: the id stands in for the number, and the date
    // is valid even though none is stored.
    const KesuBusinessInvoice bare = KesuBusinessInvoice::fromSnapshot(u"Ab12cdEF"_s, {});
    QCOMPARE(bare.number, u"Ab12cdEF"_s);
    QCOMPARE(bare.customerName, u"Walk-in customer"_s);
    QCOMPARE(bare.status, u"open"_s);
    QVERIFY(bare.kind == BusinessDocumentKind::invoice);
    QVERIFY(bare.createdAt.isValid());
    // An unknown kind reads as an invoice, while a kind that is not text fails, as the wrong-type
    // cases below show.
    QVERIFY(KesuBusinessInvoice::fromSnapshot(u"x"_s, {{"kind", "memo"}}).kind == BusinessDocumentKind::invoice);
    QVERIFY(KesuBusinessInvoice::fromSnapshot(u"x"_s, {{"kind", "quotation"}}).kind == BusinessDocumentKind::quotation);
    const KesuBusinessInvoice dated =
        KesuBusinessInvoice::fromSnapshot(u"x"_s, {{"createdAt", "2026-03-05T10:00:00Z"}, {"number", "INV-2026-ABCDEF"}});
    QCOMPARE(dated.createdAt, QDateTime(QDate(2026, 3, 5), QTime(10, 0), Qt::UTC).toLocalTime());
    QCOMPARE(dated.number, u"INV-2026-ABCDEF"_s);
    // Wrong types make the reading fail rather than guess.
    for (const kit::Map &bad : {kit::Map{{"amountKobo", "5000"}}, kit::Map{{"kind", 3}}, kit::Map{{"lineItems", "none"}},
                                kit::Map{{"lineItems", kit::List{kit::Value(kit::Map{{"quantity", "2"}})}}}})
      QVERIFY(failureOf([&] { KesuBusinessInvoice::fromSnapshot(u"x"_s, bad); }) != u"no error"_s);
  }

  void nairaText_data() {
    QTest::addColumn<qint64>("kobo");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << u"₦0.00"_s;
    QTest::newRow("thousands") << qint64(123456) << u"₦1,234.56"_s;
    QTest::newRow("millions") << qint64(100000000) << u"₦1,000,000.00"_s;
    // The minus sign goes in front of the currency sign, not between it and the digits.
    QTest::newRow("negative") << qint64(-500) << u"-₦5.00"_s;
  }
  void nairaText() {
    QFETCH(qint64, kobo);
    QFETCH(QString, text);
    QCOMPARE(formatNaira(kobo), text);
  }

  void createsDocumentsWithTheirNumbersAndTotals() {
    talvik::test::AppTestbed bed;
    const QString uid = bed.signInAs(u"ada"_s);
    KesuBusinessInvoiceService service;
    QCOMPARE(service.merchantId(), uid);
    // The name is trimmed, and the lines with a blank description or a quantity of zero are
    // dropped. What remains is 3 × 250000 = 750000 plus 7.5 % (56250), which gives 806250 and one
    // line.
    const KesuBusinessInvoice quote =
        await(service.createDocument(u"  Kemi  "_s,
                                     {{u"Cake"_s, 3, 250000}, {u"   "_s, 2, 100}, {u"Free sample"_s, 0, 900}},
                                     BusinessDocumentKind::quotation, 75));
    QCOMPARE(quote.amountKobo, qint64(806250));
    QCOMPARE(quote.lineItems.size(), 1);
    QCOMPARE(quote.number, u"QUO-%1-%2"_s.arg(QDate::currentDate().year()).arg(quote.id.left(6).toUpper()));
    // Read back through the admin client, so these checks look at what was stored and not at the
    // record the service returned.
    const kit::Map stored =
        await(bed.admin().collection(KesuBusinessInvoiceService::invoicesPath(uid)).doc(quote.id).get()).data();
    QCOMPARE(stored.value(u"customerName"_s).asString(), u"Kemi"_s);
    QCOMPARE(stored.value(u"kind"_s).asString(), u"quotation"_s);
    QCOMPARE(stored.value(u"amountKobo"_s).asInt(), qint64(806250));
    QCOMPARE(stored.value(u"lineItems"_s).asList().size(), size_t(1));
    QVERIFY(stored.value(u"createdAt"_s).isTimestamp());

    // One kobo is the smallest amount accepted; zero is refused in refusesBeforeWriting(). A blank
    // customer name is replaced by the walk-in text when stored.
    const KesuBusinessInvoice simple = await(service.createInvoice(1, u"   "_s, u" Hair braiding "_s));
    const kit::Map plain =
        await(bed.admin().collection(KesuBusinessInvoiceService::invoicesPath(uid)).doc(simple.id).get()).data();
    QCOMPARE(plain.value(u"customerName"_s).asString(), u"Walk-in customer"_s);
    QCOMPARE(plain.value(u"description"_s).asString(), u"Hair braiding"_s);
    // A simple invoice leaves these fields out altogether. Reading copes with that: a missing kind
    // means invoice and a missing rate means no tax.
    QVERIFY(!plain.contains(u"kind"_s) && !plain.contains(u"lineItems"_s) && !plain.contains(u"taxTenthPercent"_s));
    QVERIFY(simple.number.startsWith(u"INV-"_s));

    // The first value of the watch already holds both documents, the quotation as well as the
    // invoice, since they share one collection.
    const QList<KesuBusinessInvoice> listed = await(service.watchInvoices().first());
    QCOMPARE(listed.size(), 2);
  }

  void refusesBeforeWriting() {
    talvik::test::AppTestbed bed;
    const QString uid = bed.signInAs(u"ada"_s);
    KesuBusinessInvoiceService service;
    QCOMPARE(failureOf([&] { await(service.createInvoice(0, {}, {})); }), u"Enter an amount greater than zero."_s);
    // One line has no description and the other a quantity of zero, so both are dropped and
    // nothing is left to sell.
    QCOMPARE(failureOf([&] {
               await(service.createDocument({}, {{u""_s, 1, 500}, {u"Cake"_s, 0, 500}}, BusinessDocumentKind::invoice, 0));
             }),
             u"Add at least one item with a price."_s);
    // Both refusals must come before any write, so the collection is still empty.
    QVERIFY(await(bed.admin().collection(KesuBusinessInvoiceService::invoicesPath(uid)).get()).docs().empty());
    // merchantId() throws by itself, without a task to await, so the bare call is enough here.
    QCOMPARE(failureOf([&] { KesuBusinessInvoiceService(QString()).merchantId(); }),
             u"Sign in again to use Business Workspace."_s);
  }

  void serverCallsReadTheirReplies() {
    talvik::test::AppTestbed bed;
    const QString uid = bed.signInAs(u"ada"_s);
    // From here the app's calls go to the scripted server, so each reply has to be set up before
    // the call that reads it. The "/api" here is why base begins with it too.
    bed.api().setBaseUrl(bed.scripted().baseUrl() + u"/api"_s);
    KesuBusinessInvoiceService service;
    const QString base = u"/api/business/documents/%1/q1/"_s.arg(uid);
    // This reply answers one request, which lets the same address give a different answer to the
    // next conversion. It names no invoice number, and the service then returns an empty string
    // instead of failing.
    bed.scripted().replyOnce("POST", base + u"convert"_s, talvik::test::ScriptedReply::ofJson(kit::Map{{"status", true}}));
    QCOMPARE(await(service.convertQuotation(u"q1"_s)), QString());
    // A status of false in the body is a failure, and the message beside it becomes the text of
    // the exception.
    bed.scripted().replyOnce("POST", base + u"convert"_s,
                             talvik::test::ScriptedReply::ofJson(kit::Map{{"status", false}, {"message", "Already converted."}}));
    QCOMPARE(failureOf([&] { await(service.convertQuotation(u"q1"_s)); }), u"Already converted."_s);
    // A gateway's HTML page holds no message to pass on, so the service falls back to wording of
    // its own for this action.
    bed.scripted().replyOnce("POST", base + u"mark-paid"_s,
                             talvik::test::ScriptedReply::ofBytes("<html>bad gateway</html>", "text/html", 502));
    QCOMPARE(failureOf([&] { await(service.markPaid(u"q1"_s, u"cash"_s, {})); }), u"Could not mark this invoice paid."_s);
    // The note was not passed to markPaid(), yet it is sent as an empty string, as is the empty
    // reference, so the server gets the same three keys.
    const kit::Map sent = bed.scripted().last().json().asMap();
    QCOMPARE(sent, (kit::Map{{"method", "cash"}, {"reference", ""}, {"note", ""}}));
    QVERIFY(bed.scripted().last().header("authorization").startsWith("Bearer "));
  }

  // The documents client: its bodies, its refusals and the public addresses, against dictated replies.
  void documentsClientSendsAndReads() {
    talvik::test::AppTestbed bed;
    const QString uid = bed.signInAs(u"ada"_s);
    bed.api().setBaseUrl(bed.scripted().baseUrl() + u"/api"_s);
    BusinessDocumentsService docs;
    const QString base = u"/api/business/documents/%1/"_s.arg(uid);
    using talvik::test::ScriptedReply;
    bed.scripted().reply("POST", base + u"letter"_s,
                         ScriptedReply::ofJson(kit::Map{{"status", true}, {"card", kit::Map{{"docId", "d1"}}}}));
    // The text comes second and the title last: "Hello" is sent as markdown and "Notice" as title.
    // The arguments are mostly plain strings, so a swapped pair would still compile; the body
    // check below catches it.
    const kit::Map made = await(docs.createLetter(u"letter"_s, u"Hello"_s, uid, {}, u"Notice"_s));
    QCOMPARE(made.value(u"card"_s).asMap().value(u"docId"_s).asString(), u"d1"_s);
    QCOMPARE(bed.scripted().last().json().asMap(),
             (kit::Map{{"kind", "letter"}, {"title", "Notice"}, {"markdown", "Hello"}, {"customerName", ""}, {"signatories", kit::List{}}}));
    bed.scripted().reply("POST", base + u"d1/link"_s, ScriptedReply::ofJson(kit::Map{{"status", true}}));
    // Linking without a chat sends an empty body, and a reply without card or public id reads as
    // empty fields, not as an error.
    const BusinessDocumentLink link = await(docs.link(u"d1"_s, uid));
    QVERIFY(link.card.isEmpty() && link.publicId.isEmpty());
    QCOMPARE(bed.scripted().last().json().asMap(), kit::Map{});
    bed.scripted().reply("POST", base + u"d1/pdf"_s, ScriptedReply::ofJson(kit::Map{{"status", true}}));
    QCOMPARE(await(docs.uploadPdf("%PDF-1.4", u"d1"_s, uid)), QString());
    bed.scripted().reply("POST", base + u"d1/respond"_s, ScriptedReply::ofJson(kit::Map{{"message", "Not yours."}}, 403));
    QCOMPARE(failureOf([&] { await(docs.respond(u"accept"_s, u"d1"_s, uid)); }), u"Not yours."_s);
    QCOMPARE(bed.scripted().last().json().asMap(), (kit::Map{{"action", "accept"}, {"note", ""}}));
    // A 200 status is not enough: a body that is not JSON counts as a failure, with a general
    // message because the page offers none.
    bed.scripted().reply("POST", base + u"d1/cancel"_s, ScriptedReply::ofBytes("<html>ok</html>", "text/html", 200));
    QCOMPARE(failureOf([&] { await(docs.cancel(u"d1"_s, uid, {})); }), u"Something went wrong."_s);
    // On the local cloud the pages are the cloud's own.
    const QString site = bed.scripted().baseUrl();
    // Pages hang off the site's root, so the "/api" of the base address must not appear in them.
    QCOMPARE(BusinessDocumentsService::pageUrl(u"p1"_s), site + u"/d/p1"_s);
    QCOMPARE(BusinessDocumentsService::pdfUrl(u"p1"_s, false), site + u"/d/p1/pdf"_s);
    QCOMPARE(BusinessDocumentsService::pdfUrl(u"p1"_s, true), site + u"/d/p1/pdf?download=1"_s);
    // Signing out comes last because the calls above need the session. The cancel address still
    // has its HTML reply, so the different message shows that the missing sign-in is what stops
    // this call.
    bed.signOut();
    QCOMPARE(failureOf([&] { await(docs.cancel(u"d1"_s, uid, {})); }), u"Sign in again to continue."_s);
  }
};

TALVIK_TEST(BusinessInvoiceRecordsTest)
#include "tst_business_invoice_records.moc"
