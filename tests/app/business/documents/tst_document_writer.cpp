// The business document writer: its names, hints and prompt; what it refuses before asking Kesu; one
// charged request at a time, also when a dictation ends while a document is being written; the written
// document logged and reopened from the library; and the three exports read back as files: the PDF with
// pdftotext, the Word and slide packages unzipped and their XML read.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include "app/business/documents/business_document_writer.h"
#include "app/business/documents/documents_library_screen.h"
#include "app/business/kesu_business_context_screen.h"
#include "app/business/workspace/kesu_business_context_service.h"
#include "app/common/business_card.h"
#include "cloud/firestore/field_value.h"
#include "kit/platform_fakes.h"
#include "support/app_screen.h"
#include "support/pdf_reading.h"
#include "support/scripted_http_server.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using kit::test::await;
using talvik::test::ScriptedReply;

namespace document_writer_tests {

// Builds the JSON body of a successful chat reply. The tests compare the writer's text with
// `answer` character for character, trailing spaces included, so pass exactly what the document
// should read.
kit::Map answerReply(const QString &answer) {
  return kit::Map{{"status", true}, {"answer", answer}, {"source", "kesu"}, {"totalTokens", 40}, {"outputTokens", 20}};
}

// Goes through a temporary file because pdftotext is a separate program, and takes the text back
// from its standard output. A file that can't be opened or a run over 20 seconds gives an empty
// string, which fails any check for expected words. A check that words are absent would pass on
// it, so pair such a check with one for words that must be there.
QString textOfPdf(const QByteArray &pdf) {
  QTemporaryDir dir;
  QFile f(dir.filePath(u"doc.pdf"_s));
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write(pdf);
  // Closing flushes what QFile still buffers; without it the other process could read a short
  // file.
  f.close();
  QProcess p;
  p.start(u"pdftotext"_s, {u"-layout"_s, f.fileName(), u"-"_s});
  if (!p.waitForFinished(20000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// One member of an Office package, read with unzip; empty when it is not there.
QString packagePart(const QByteArray &package, const QString &part) {
  QTemporaryDir dir;
  QFile f(dir.filePath(u"package.zip"_s));
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write(package);
  f.close();
  QProcess p;
  p.start(u"unzip"_s, {u"-p"_s, f.fileName(), part});
  // The exit code is looked at as well as the timeout because unzip reports a member it can't find
  // that way.
  if (!p.waitForFinished(20000) || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The base fixture is built first, so `bed` exists when `ada` signs in, and the user is signed in
// before the constructor body runs. The writer's callbacks keep a pointer to this struct, so it
// has to stay in place as long as the writer is used.
struct OpenWriter : talvik::test::AppScreenFixture {
  QString ada = bed.signInAs(u"ada"_s);
  // Stands in for the workspace form. The writer gets a function that copies it at each call, not
  // a copy made once, so a test can change a field after open() and the next generation sees the
  // new value.
  BusinessWriterDetails form;
  int nameAsked = 0;
  BusinessDocumentWriter *writer = nullptr;
  // Holds the exported files, each named by the number given to saveAs(), and is deleted with the
  // fixture.
  QTemporaryDir saved;

  explicit OpenWriter(bool scripted) {
    form.businessName = u"Blue Lake Foods"_s;
    form.industry = u"Catering"_s;
    form.contactPhone = u"0803 111 2222"_s;
    form.address = u"4 Marina Road, Lagos"_s;
    form.accountNumber = u"0123456789"_s;
    form.bankName = u"Wema Bank"_s;
    // Has to happen before the writer sends anything. With `scripted` false the address stays as
    // the fixture set it, and the replies queued by a test play no part.
    if (scripted) bed.api().setBaseUrl(bed.scripted().baseUrl() + u"/api"_s);
  }
  void open() {
    // Named with its base class because this struct's own open() hides the inherited template.
    writer = AppScreenFixture::open<BusinessDocumentWriter>([this] {
      auto *w = new BusinessDocumentWriter(std::nullopt, [this] { return form; }, &bed.audioRecording());
      w->setOnNeedsBusinessName([this] { ++nameAsked; });
      return w;
    });
  }
  // The desktop offers an exported file through a save dialog: the next one saves as `n`.
  void saveAs(int n) { bed.fileDialogs().nextSave = saved.filePath(QString::number(n)); }
  int saves() { return int(bed.fileDialogs().saveRequests.size()); }
  // Here `n` is the position in the list of save requests, while in saveAs() it is a file name.
  // The two agree only as long as a test numbers its saves 0, 1, 2 in the order it makes them.
  QString savedName(int n) { return bed.fileDialogs().saveRequests.value(n).suggestedName; }
  // A file that was never saved reads as empty bytes, so a check on its first bytes or its parts
  // fails instead of crashing.
  QByteArray savedBytes(int n) {
    QFile f(saved.filePath(QString::number(n)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Counts over the whole life of the fixture and is never reset, so a later check in the same
  // test expects the earlier requests in the number too.
  int asked(const QString &path) {
    int n = 0;
    for (const auto &r : bed.scripted().requests())
      if (r.path == path) ++n;
    return n;
  }
  // A written document as the log keeps it, reopened through the library.
  void reopen(const kit::Map &record, int tab) {
    // Written with admin rights straight into the signed-in user's log, so no generation is needed
    // to have something to reopen.
    await(bed.admin().collection(u"aiBusinessOperations/%1/records"_s.arg(ada)).add(record));
    // Started without waiting for it, since the test itself must go on to click inside the library
    // this opens.
    kit::detach(writer->openDocumentsLibrary(tab), "test.library");
    QVERIFY(talvik::test::waitUntil([this] { return nav->findChild<DocumentsLibraryScreen *>() != nullptr; }));
    // The screen can be found before its records have loaded, so the tile is waited for
    // separately. Tiles that exist but are hidden don't count.
    QVERIFY(talvik::test::waitUntil([this] {
      for (auto *tile : nav->findChildren<BusinessTile *>(u"recordTile"_s))
        if (tile->isVisible()) return true;
      return false;
    }));
    for (auto *tile : nav->findChildren<BusinessTile *>(u"recordTile"_s))
      if (tile->isVisible()) {
        // Clicks the first visible tile and stops there. `tab` must therefore be the one that
        // shows the record just added, as earlier records of the same user are still in the log.
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
        break;
      }
    QVERIFY(talvik::test::waitUntil([this] { return nav->findChild<DocumentsLibraryScreen *>() == nullptr; }));
  }
};

}  // namespace document_writer_tests

using document_writer_tests::OpenWriter;
using document_writer_tests::answerReply;

// Each test builds its own fixture, so no writer, log or reply passes from one to the next. The
// tests that read files with outside programs skip themselves when those are not installed.
class DocumentWriterTest : public QObject {
  Q_OBJECT

 private slots:
  void fileNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("pdf");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("slides");
    // Without a business name the PDF and slides begin with "business", while Word takes over the
    // file name the server gave.
    QTest::newRow("no name") << QString() << u"Invoice"_s << u"business-invoice-42.pdf"_s << u"server.docx"_s
                             << u"business-invoice-42.pptx"_s;
    // The PDF name only lowercases the kind and keeps its space, "formal letter", where Word and
    // slides turn it into "formal-letter". The difference is pinned here, so sharing one helper
    // between the three would break this row.
    QTest::newRow("a letter") << u"Blue Lake Foods"_s << u"Formal Letter"_s << u"blue-lake-foods-formal letter-42.pdf"_s
                              << u"blue-lake-foods-formal-letter-42.docx"_s << u"blue-lake-foods-formal-letter-42.pptx"_s;
    // Each run of spaces and punctuation in the business name becomes one hyphen and none is left
    // at the ends: "Lake's" gives "lake-s", and "Kitchen & Co. " gives "kitchen-co".
    QTest::newRow("punctuation") << u" Blue Lake's Kitchen & Co. "_s << u"Memo"_s << u"blue-lake-s-kitchen-co-memo-42.pdf"_s
                                 << u"blue-lake-s-kitchen-co-memo-42.docx"_s << u"blue-lake-s-kitchen-co-memo-42.pptx"_s;
  }
  void fileNames() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, pdf);
    QFETCH(QString, word);
    QFETCH(QString, slides);
    // The 42 is passed in and printed as it is, which keeps the expected names fixed from run to
    // run.
    QCOMPARE(document_writer::pdfFileName(name, kind, 42), pdf);
    QCOMPARE(document_writer::wordFileName(name, kind, 42, u"server.docx"_s), word);
    QCOMPARE(document_writer::slidesFileName(name, kind, 42), slides);
  }

  void hintsAndThePrompt() {
    // Three cases: "auto" names no language, a known code is spelled out by name, and an unknown
    // code falls back to English, as its short label below does too.
    QCOMPARE(document_writer::dictationIdleHint(u"auto"_s), u"Describe the invoice or quotation details out loud, in any language you speak."_s);
    QCOMPARE(document_writer::dictationIdleHint(u"yo-NG"_s), u"Describe the invoice or quotation details out loud in Yoruba."_s);
    QCOMPARE(document_writer::dictationIdleHint(u"xx"_s), u"Describe the invoice or quotation details out loud in English."_s);
    QCOMPARE(document_writer::dictationLanguageLabel(u"xx"_s), u"EN"_s);
    QCOMPARE(document_writer::dictationWritingHint(u"ha-NG"_s), u"Ana rubuta muryarka da Hausa."_s);
    BusinessWriterDetails d;
    d.businessName = u"  Blue Lake Foods "_s;
    d.description = u"Party trays"_s;
    // The checks below go by line number, so the prompt's order counts: kind first, then the
    // business details, the request at index 10 and the instructions last, 13 lines in all.
    const QStringList lines = document_writer::promptFor(u"Formal Letter"_s, d, u"Thank Chidi"_s).split(u'\n');
    QCOMPARE(lines.first(), u"Create a professional Formal Letter for this business."_s);
    QCOMPARE(lines.value(1), u"Business name: Blue Lake Foods"_s);
    // A detail left empty keeps its line with nothing after the colon. Dropping the line would
    // move the request away from index 10.
    QCOMPARE(lines.value(7), u"Website: "_s);
    QCOMPARE(lines.value(10), u"Customer request: Thank Chidi"_s);
    QVERIFY(lines.last().startsWith(u"Return a polished, ready-to-send Formal Letter at top-tier"_s));
    QVERIFY(lines.last().endsWith(u"dates, customer details, or legal conclusions."_s));
    QCOMPARE(lines.size(), 13);
    // Capitals make no difference: this heading counts, and so does "Payment details" in the PDF
    // test further down. The answer decides whether a document's PDF shows the bank account.
    QVERIFY(document_writer::asksForPayment(u"## PAYMENT DETAILS\nBank"_s));
    QVERIFY(document_writer::asksForPayment(u"Here is how to pay:"_s));
    QVERIFY(!document_writer::asksForPayment(u"Thank you for your order."_s));
  }

  // Refusals before anything is asked; then the form's unsaved values in the prompt, the answer shown
  // and logged; a new kind clears the writer.
  void writingNeedsARequestAndANameThenLogsWhatWasWritten() {
    OpenWriter w(true);
    w.open();
    QCOMPARE(w.writer->requestHint(), document_writer::firstHint);
    w.writer->startDocument(u"Invoice"_s);
    QCOMPARE(w.writer->requestHint(), u"Describe the customer, items or services, quantities, prices, due date, and any notes."_s);
    // The request field is still empty, and that is refused first, while the business name is
    // still set.
    await(w.writer->generateDocument());
    QTRY_VERIFY_WITH_TIMEOUT(w.snackText().contains(u"Describe what you need first."_s), 10000);
    w.writer->requestField()->setPlainText(u"  2 trays of jollof for Chidi at 15000  "_s);
    // A name of spaces alone counts as no name. This refusal also calls the callback given in
    // open(), and the count of exactly 1 shows that the earlier refusal for an empty request did
    // not.
    w.form.businessName = u"   "_s;
    await(w.writer->generateDocument());
    QCOMPARE(w.nameAsked, 1);
    QTRY_VERIFY_WITH_TIMEOUT(w.snackText().contains(u"Save your business name before creating a document."_s), 10000);
    QCOMPARE(w.asked(u"/api/ai/chat"_s), 0);

    w.form.businessName = u"Typed But Unsaved Ltd"_s;
    // The two spaces at the end of the answer are there on purpose: both the shown text and the
    // logged result must keep them, whereas the request is logged without its outer spaces.
    w.bed.scripted().replyOnce("POST", u"/api/ai/chat"_s, ScriptedReply::ofJson(answerReply(u"# Invoice\n\nTwo trays.  "_s)));
    await(w.writer->generateDocument());
    QCOMPARE(w.asked(u"/api/ai/chat"_s), 1);
    const kit::Map sent = w.bed.scripted().last().json().toMap();
    QVERIFY(sent.value(u"prompt"_s).toString().contains(u"Business name: Typed But Unsaved Ltd\n"_s));
    // Each document is asked for on its own, so no earlier conversation goes along with the
    // prompt.
    QVERIFY(!sent.contains(u"history"_s));
    QCOMPARE(w.writer->documentText(), u"# Invoice\n\nTwo trays.  "_s);
    QVERIFY(!w.writer->generating());
    QTRY_VERIFY_WITH_TIMEOUT(w.writer->findChild<QLabel *>(u"readyHeading"_s)->isVisible(), 10000);
    QCOMPARE(w.writer->findChild<QLabel *>(u"readyHeading"_s)->text(), u"Your Invoice is ready"_s);
    const auto records = await(w.bed.admin().collection(u"aiBusinessOperations/%1/records"_s.arg(w.ada)).get());
    // Exactly one record also shows that the two refused attempts logged nothing.
    QCOMPARE(records.size(), 1);
    const kit::Map record = records.docs().front().data();
    QCOMPARE(record.value(u"type"_s).asString(), u"Invoice"_s);
    QCOMPARE(record.value(u"request"_s).asString(), u"2 trays of jollof for Chidi at 15000"_s);
    QCOMPARE(record.value(u"result"_s).asString(), u"# Invoice\n\nTwo trays.  "_s);

    w.writer->startDocument(u"Memo"_s);
    QCOMPARE(w.writer->documentText(), QString());
    QCOMPARE(w.writer->requestField()->toPlainText(), QString());
    QCOMPARE(w.writer->requestHint(), document_writer::requestHintOf(u"Memo"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!w.writer->findChild<QLabel *>(u"readyHeading"_s)->isVisible(), 10000);
  }

  // The first document is still being written when the dictation ends: the transcript waits in the
  // field and no second, charged request goes out. A dictated silence empties the field and asks nothing.
  void aDictationEndingDuringAGenerationStartsNoSecondRequest() {
    OpenWriter w(true);
    w.open();
    // The delay keeps the first document unfinished for 2.5 seconds, long enough for the recording
    // and its transcription to come and go in between.
    w.bed.scripted().reply("POST", u"/api/ai/chat"_s, ScriptedReply::ofJson(answerReply(u"First invoice"_s)).after(std::chrono::milliseconds(2500)));
    w.bed.scripted().replyOnce("POST", u"/api/voice/transcribe"_s, ScriptedReply::ofJson(kit::Map{{"status", true}, {"transcript", " three cakes for Bola "}}));
    w.writer->requestField()->setPlainText(u"Two trays for Chidi"_s);
    // Kept and not awaited yet. The call runs up to its first wait at once, which is why
    // generating() is already true on the next line.
    auto writing = w.writer->generateDocument();
    QVERIFY(w.writer->generating());
    // The same call starts and stops: the first toggle begins recording, the second ends it and
    // returns once the transcript is in the field.
    await(w.writer->toggleVoicePrompt());
    QVERIFY(w.writer->recording());
    QCOMPARE(w.writer->statusLine(), u"Listening. Describe the invoice or quotation details."_s);
    await(w.writer->toggleVoicePrompt());
    QVERIFY(!w.writer->transcribing());
    // The transcript loses its outer spaces and replaces the typed "Two trays for Chidi" instead
    // of being added to it.
    QCOMPARE(w.writer->requestField()->toPlainText(), u"three cakes for Bola"_s);
    await(std::move(writing));
    QCOMPARE(w.writer->documentText(), u"First invoice"_s);
    // A request put off until the first document was done would still be in the queue here.
    // Running the queue before counting makes sure it would be seen.
    talvik::test::runQueuedWork();
    QCOMPARE(w.asked(u"/api/ai/chat"_s), 1);

    w.bed.scripted().replyOnce("POST", u"/api/voice/transcribe"_s, ScriptedReply::ofJson(kit::Map{{"status", true}, {"transcript", "  "}}));
    // The transcript of two spaces trims to nothing, so the field ends up empty, the count of chat
    // requests stays at 1 and the finished document is left as it was.
    await(w.writer->toggleVoicePrompt());
    await(w.writer->toggleVoicePrompt());
    QCOMPARE(w.writer->requestField()->toPlainText(), QString());
    QCOMPARE(w.asked(u"/api/ai/chat"_s), 1);
    QCOMPARE(w.writer->documentText(), u"First invoice"_s);
  }

  // A reopened record: its kind, request and text (a record without a kind reads as Document). The
  // PDF carries the brand, and the wallet QR's account block only when the text asks for payment.
  void theBrandedPdfPrintsThePaymentBlockOnlyWhenAsked() {
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty()) QSKIP("pdftotext is not installed");
    // The record has no type and its request is a number: the type reads as "Document" and 42
    // becomes the text "42", so neither stops the library from showing it.
    QCOMPARE(KesuBusinessOperation::fromMap(u"r1"_s, kit::Map{{"request", 42}}).type, u"Document"_s);
    QCOMPARE(KesuBusinessOperation::fromMap(u"r1"_s, kit::Map{{"request", 42}}).request, u"42"_s);
    OpenWriter w(false);
    w.open();
    w.reopen(kit::Map{{"type", "Invoice"}, {"request", "Bill Chidi"},
                      {"result", "# Invoice for Chidi\n\nTwo trays of jollof.\n\n## Payment details\n\nPay below."},
                      {"createdAt", cloud::FieldValue::serverTimestamp()}}, 0);
    QCOMPARE(w.writer->documentKind(), u"Invoice"_s);
    QCOMPARE(w.writer->requestField()->toPlainText(), u"Bill Chidi"_s);
    QCOMPARE(w.writer->findChild<QLabel *>(u"requestLabel"_s)->text(), u"Invoice details"_s);
    const QString asking = document_writer_tests::textOfPdf(await(w.writer->renderPdf()));
    QVERIFY2(asking.contains(u"Blue Lake Foods"_s) && asking.contains(u"Two trays of jollof"_s), qPrintable(asking));
    QVERIFY2(asking.contains(u"Wema Bank"_s), qPrintable(asking));

    // Clears the invoice first, so the text printed below can only come from the letter reopened
    // next.
    w.writer->startDocument(u"Formal Letter"_s);
    w.reopen(kit::Map{{"type", "Formal Letter"}, {"request", "Thank Chidi"}, {"result", "Dear Chidi,\n\nThank you for your order."},
                      {"createdAt", cloud::FieldValue::serverTimestamp()}}, 3);
    QCOMPARE(w.writer->documentKind(), u"Formal Letter"_s);
    const QString letter = document_writer_tests::textOfPdf(await(w.writer->renderPdf()));
    QVERIFY2(letter.contains(u"Thank you for your order."_s) && letter.contains(u"Catering"_s), qPrintable(letter));
    // The form still holds the bank name and account number; they stay off the page because the
    // letter says nothing about paying. The check above for the letter's own words rules out an
    // empty text passing here.
    QVERIFY2(!letter.contains(u"Wema Bank"_s) && !letter.contains(u"0123456789"_s), qPrintable(letter));
    w.saveAs(0);
    await(w.writer->exportDocumentPdf());
    QVERIFY2(w.saves() == 1, qPrintable(w.snackText()));
    const QString file = w.savedName(0);
    QVERIFY2(file.startsWith(u"blue-lake-foods-formal letter-"_s) && file.endsWith(u".pdf"_s), qPrintable(file));
    QVERIFY(w.savedBytes(0).startsWith("%PDF"));
  }

  // In the workspace the writer brands with the form's logo, the one the business saved; once the form
  // drops the logo its PDFs carry none.
  void inTheWorkspaceTheWriterPrintsTheFormsLogo() {
    if (QStandardPaths::findExecutable(u"pdftoppm"_s).isEmpty()) QSKIP("pdftoppm is not installed");
    talvik::test::AppScreenFixture f;
    const QString ada = f.bed.signInAs(u"ada"_s);
    // Magenta is a colour the rest of the page doesn't use, so counting its pixels tells whether
    // the logo was printed.
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(QColor(255, 0, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(picture.save(&buffer, "PNG"));
    const QString url = await(KesuBusinessContextService().uploadLogo({u"logo.png"_s, png}));
    // Saved before the screen is opened, because the screen loads the profile and its logo as it
    // starts.
    await(f.bed.admin().doc(u"aiBusinessProfiles/"_s + ada).set({{"businessName", "Blue Lake Foods"}, {"logoUrl", url}}));
    auto *workspace = f.open<KesuBusinessContextScreen>([] { return new KesuBusinessContextScreen(); });
    QTRY_VERIFY(!workspace->isLoading());
    BusinessDocumentWriter *writer = workspace->documentWriter();
    QCOMPARE(writer->detailsNow().logoBytes, png);
    const auto logoPixels = [](const QByteArray &pdf) {
      const QList<QImage> pages = talvik::test::renderPdfPages(pdf, 72, true);
      int n = 0;
      // A page that couldn't be drawn gives -1, not 0, so it fails both the check for a logo and
      // the later check for none.
      if (pages.isEmpty()) return -1;
      const QImage page = pages.first().convertToFormat(QImage::Format_RGB32);
      for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
          const QColor c = page.pixelColor(x, y);
          // The limits leave room for slight colour shifts from scaling and drawing; pure magenta
          // is 255, 0, 255.
          if (c.red() > 225 && c.green() < 30 && c.blue() > 225) ++n;
        }
      return n;
    };
    QVERIFY2(logoPixels(await(writer->renderPdf())) > 1000, "no logo on the page");

    // The logo is only dropped from the form and nothing is saved, yet the next PDF is already
    // without it, as the writer reads the form each time. The other details stay.
    workspace->removeLogo();
    QVERIFY(writer->detailsNow().logoBytes.isEmpty());
    QCOMPARE(logoPixels(await(writer->renderPdf())), 0);
    QCOMPARE(writer->detailsNow().businessName, u"Blue Lake Foods"_s);
  }

  // Word and slides built by the cloud's export route from what Kesu wrote here: real Office packages.
  void wordAndSlidesAreOfficePackagesOfTheText() {
    if (QStandardPaths::findExecutable(u"pandoc"_s).isEmpty() || QStandardPaths::findExecutable(u"unzip"_s).isEmpty())
      QSKIP("pandoc or unzip is not installed");
    OpenWriter w(false);
    w.open();
    w.writer->startDocument(u"Formal Letter"_s);
    w.writer->requestField()->setPlainText(u"A letter to Chidi Okafor thanking him for his catering order"_s);
    await(w.writer->generateDocument());
    QVERIFY2(!w.writer->documentText().isEmpty(), qPrintable(w.snackText()));
    w.saveAs(0);
    await(w.writer->exportDocumentWord());
    QVERIFY2(w.saves() == 1, qPrintable(w.snackText()));
    const QString wordName = w.savedName(0);
    QVERIFY2(wordName.startsWith(u"blue-lake-foods-formal-letter-"_s) && wordName.endsWith(u".docx"_s), qPrintable(wordName));
    const QString body = document_writer_tests::packagePart(w.savedBytes(0), u"word/document.xml"_s);
    QVERIFY2(body.contains(u"<w:body>"_s) && body.contains(u"Chidi"_s), qPrintable(body.left(400)));
    // The brackets are escaped because unzip would otherwise read them as a set of characters to
    // match.
    QVERIFY(!document_writer_tests::packagePart(w.savedBytes(0), u"\\[Content_Types].xml"_s).isEmpty());

    w.saveAs(1);
    await(w.writer->exportDocumentSlides());
    // Counts the Word export too, so the slides are the second save and sit at index 1.
    QVERIFY2(w.saves() == 2, qPrintable(w.snackText()));
    QVERIFY(w.savedName(1).endsWith(u".pptx"_s));
    const QString slide = document_writer_tests::packagePart(w.savedBytes(1), u"ppt/slides/slide1.xml"_s);
    QVERIFY2(slide.contains(u"<p:sld"_s), qPrintable(slide.left(400)));
  }
};

TALVIK_TEST(DocumentWriterTest)
#include "tst_document_writer.moc"
