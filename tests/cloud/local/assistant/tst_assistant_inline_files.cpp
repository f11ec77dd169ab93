// Files sent inside a chat message, as an outside client sends them: read as the reading jobs read
// theirs and answered from what they say, billed for what was read (and not for history the answer did
// not use), and refused in words past the inline bounds.
#include <QTest>

#include "cloud/local/assistant/assistant_model.h"
#include "reading_fixtures.h"
#include "support/cloud_testbed.h"
#include "support/kit_metatypes.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using kit::test::await;
using talvik::test::CloudTestbed;

namespace inline_file_tests {

// The shape the chat route takes for an attached file. `size` counts the raw bytes, not the longer
// base64 text.
kit::Map document(const QString &name, const QString &mimeType, const QByteArray &bytes) {
  return {{"name", name}, {"mimeType", mimeType}, {"base64Data", QString::fromLatin1(bytes.toBase64())}, {"size", qint64(bytes.size())}};
}

// One signed-in person with her own testbed. `bed` must stay above `ada`: members are initialised
// in the order they are declared, and signing in needs the testbed.
struct Asker {
  CloudTestbed bed;
  QString ada = bed.signInAs("ada");
  cloud::ApiReply ask(const QString &prompt, const kit::List &documents, const kit::List &history = {}) {
    cloud::ApiCallOptions patient;
    // Files are read while the call is open, so the wait has to cover the reading as well as the
    // answer.
    patient.timeout = std::chrono::seconds(120);
    return await(bed.api().post("/ai/chat", kit::Map{{"prompt", prompt}, {"history", history}, {"documents", documents},
                                                     {"research", false}, {"location", kit::Map{}}},
                                patient));
  }
};

const QString pdfMime = u"application/pdf"_s;
const QString docxMime = u"application/vnd.openxmlformats-officedocument.wordprocessingml.document"_s;

}  // namespace inline_file_tests

using namespace inline_file_tests;

class AssistantInlineFilesTest : public QObject {
  Q_OBJECT
 private slots:
  // Each row pairs a file with words that stand in its text but in neither the prompt nor the file
  // name, so finding them in the answer means the file was read.
  void aFileSentWithAMessageAnswersIt_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("found");
    QTest::newRow("PDF") << "lease.pdf" << pdfMime
                         << reading_fixtures::pdfOf({"The warehouse lease renews on the first of March at a higher rent.",
                                                     "The landlord wants the warehouse deposit before the lease renews."})
                         << "warehouse deposit";
    QTest::newRow("Word") << "memo.docx" << docxMime
                          << reading_fixtures::docxOf("# Staff memo\n\nEvery driver must log each delivery in the delivery book.\n")
                          << "delivery book";
    // The words exist here as painted pixels, so they have to be recognised from the image.
    QTest::newRow("picture") << "invoice.png" << "image/png" << reading_fixtures::pictureOf({"INVOICE NUMBER 4471", "TOTAL DUE FRIDAY"})
                             << "INVOICE NUMBER";
    // The name carries no extension the readers know: the type the app sent says what it is.
    QTest::newRow("PDF by its type") << "scan from the shop" << pdfMime
                                     << reading_fixtures::pdfOf({"The generator needs new oil every month."}) << "generator";
  }
  void aFileSentWithAMessageAnswersIt() {
    QFETCH(QString, name);
    QFETCH(QString, mimeType);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, found);
    // docxOf returns nothing when pandoc fails. Stopping here keeps a fixture that could not be
    // made apart from a file that could not be read.
    QVERIFY(!bytes.isEmpty());
    Asker k;
    const QString prompt = u"Summarise this"_s;
    const auto reply = k.ask(prompt, {document(name, mimeType, bytes)});
    QCOMPARE(reply.status, 200);
    const QString answer = reply.body["answer"].asString();
    QCOMPARE(reply.body["source"].asString(), u"files"_s);
    // The answer has a heading with the file's name, for example "## lease.pdf".
    QVERIFY2(answer.contains(u"## "_s + name), qPrintable(answer));
    // Both sides are put in upper case, so the letter case of the quoted text does not matter.
    QVERIFY2(answer.toUpper().contains(found.toUpper()), qPrintable(answer));
    QCOMPARE(reply.body["sources"].asList(), kit::List{u"Your file: "_s + name});
    // What was read is what the answer took in, on top of the prompt.
    QVERIFY(reply.body["usage"]["inputTokens"].asInt() > cloud::local::assistant::countTokens(prompt) + 3);
  }

  // The conversation before a prompt shapes none of the local assistant's answers: it is not billed.
  void historyTheAnswerDidNotUseIsNotBilled() {
    Asker k;
    QString longTurn;
    // Two turns of 300 words each dwarf the five-word prompt. If they were billed, the exact token
    // count below would not match.
    for (int i = 0; i < 300; ++i) longTurn += u"word "_s;
    const kit::List history{kit::Map{{"role", "user"}, {"text", longTurn}}, kit::Map{{"role", "model"}, {"text", longTurn}}};
    const QString prompt = u"How do I send money?"_s;
    const auto reply = k.ask(prompt, {}, history);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body["usage"]["inputTokens"].asInt(), cloud::local::assistant::countTokens(prompt));
  }

  // A file that cannot be read is said so by name, and only the prompt is billed.
  void anUnreadableFileIsNamedWithWhy() {
    Asker k;
    // Name and type both say PDF while the bytes do not, so the trouble shows when the file is
    // read, not in its kind.
    const auto reply = k.ask(u"Summarise this"_s, {document(u"broken.pdf"_s, pdfMime, "this is not a PDF at all")});
    // The chat call itself still succeeds: the trouble with the file is told in the answer, not by
    // an error status.
    QCOMPARE(reply.status, 200);
    const QString answer = reply.body["answer"].asString();
    QVERIFY2(answer.startsWith(u"I could not read your file."_s), qPrintable(answer));
    QVERIFY2(answer.contains(u"**broken.pdf**: it is not a PDF that can be read."_s), qPrintable(answer));
    QCOMPARE(reply.body["usage"]["inputTokens"].asInt(), cloud::local::assistant::countTokens(u"Summarise this"_s));
  }

  void filesPastTheInlineBoundsAreRefused_data() {
    QTest::addColumn<kit::Value>("documents");
    QTest::addColumn<int>("status");
    const QByteArray small = reading_fixtures::pdfOf({"A short note."});
    kit::List six;
    // Six small valid files, so it is their number that gets them refused.
    for (int i = 0; i < 6; ++i) six.push_back(document(u"note%1.pdf"_s.arg(i), pdfMime, small));
    QTest::newRow("six files") << kit::Value(six) << 400;
    kit::Map garbled = document(u"note.pdf"_s, pdfMime, small);
    // Swaps the data of a valid document for text that is not base64; name, type and size stay as
    // they were.
    garbled.insert(u"base64Data"_s, u"@@not base64@@"_s);
    QTest::newRow("not base64") << kit::Value(kit::List{garbled}) << 400;
    // 8388609 bytes, one more than 8 MiB. A wrong number of files or a bad encoding gets 400, too
    // many bytes get 413.
    QTest::newRow("one over 8 MB") << kit::Value(kit::List{document(u"big.pdf"_s, pdfMime, QByteArray(8 * 1024 * 1024 + 1, 'x'))})
                                   << 413;
    // Each file is under the bound for one, but three of them make 22020096 bytes and pass the 20
    // MB bound for all together.
    const QByteArray seven(7 * 1024 * 1024, 'x');
    QTest::newRow("over 20 MB in all") << kit::Value(kit::List{document(u"a.pdf"_s, pdfMime, seven), document(u"b.pdf"_s, pdfMime, seven),
                                                               document(u"c.pdf"_s, pdfMime, seven)})
                                       << 413;
  }
  void filesPastTheInlineBoundsAreRefused() {
    QFETCH(kit::Value, documents);
    QFETCH(int, status);
    Asker k;
    const auto reply = k.ask(u"Summarise these"_s, documents.asList());
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.body["status"].optBool(), std::optional<bool>(false));
    // The refusal must be worded as a sentence with its full stop, and no answer may stand beside
    // it.
    QVERIFY(reply.body["message"].asString().endsWith(u'.'));
    QVERIFY(!reply.body["answer"].isString());
  }
};

TALVIK_TEST(AssistantInlineFilesTest)
#include "tst_assistant_inline_files.moc"
