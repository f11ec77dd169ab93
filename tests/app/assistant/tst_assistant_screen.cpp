// The assistant's screen: the words built around a prompt, the composer, the answer bubble with its
// exports, the export calls, and the send pipeline inline and through reading jobs.
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/assistant/ai_bubble.h"
#include "app/assistant/ai_service.h"
#include "app/assistant/history/kesu_conversation_store.h"
#include "app/assistant/history/kesu_history_sidebar.h"
#include "app/assistant/location/kesu_location.h"
#include "app/assistant/location/kesu_location_panel.h"
#include "app/assistant/buy_tokens_sheet.h"
#include "app/assistant/document_preview_screen.h"
#include "app/assistant/kesu_account_preference.h"
#include "app/assistant/kesu_composer.h"
#include "app/assistant/kesu_files_service.h"
#include "app/assistant/kesu_pending_job.h"
#include "app/assistant/kesu_prompt_text.h"
#include "app/assistant/kesu_welcome_panel.h"
#include "app/assistant/talvik_ai_screen.h"
#include "app/business/kesu_business_context_screen.h"
#include "app/business/planner/kesu_planner_screen.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/common/text/text_field_controller.h"
#include "kit/preferences.h"
#include "support/app_screen.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using kit::test::await;
using talvik::test::ScriptedReply;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace assistant_screen_tests {

// The size is given apart from the bytes, so a 600 MB file can be tested without holding its
// content. The extension is taken from the name.
PickedDocument file(const QString &name, qint64 size, QByteArray bytes = {}) {
  return PickedDocument{name, documentExtension(name), bytes, size, {}};
}

// Builds only what the tests vary; token counts, source and the top-up mark keep their defaults
// until a test sets them.
AiMessage said(const QString &text, bool fromUser, bool failed = false) {
  AiMessage m;
  m.text = text;
  m.fromUser = fromUser;
  m.failed = failed;
  return m;
}

// The exception's sentence, "none" when the task succeeds; balance refusals are marked.
template <class T>
QString failureOf(kit::Task<T> task) {
  // Handlers are tried in order, so the balance refusal is caught before the general one; the
  // other way round, a refusal derived from std::exception would lose its mark.
  try {
    await(std::move(task));
  } catch (const KesuInsufficientBalanceException &e) {
    return u"balance: "_s + e.message;
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  }
  return u"none"_s;
}

// A successful chat reply in the server's shape. Only the counts a test checks are parameters; the
// monthly totals stay at 50,000. With 80 output tokens a matching remainder is 49,920, but the
// helper does not work it out, so the caller keeps the numbers consistent.
kit::Map answerReply(const QString &answer, qint64 total, qint64 output, qint64 freeOutputRemaining) {
  return {{"status", true},
          {"answer", answer},
          {"source", "help"},
          {"usage", kit::Map{{"totalTokens", total}, {"outputTokens", output}, {"freeInputRemaining", 40'000},
                             {"freeOutputRemaining", freeOutputRemaining}, {"freeInputTotal", 50'000},
                             {"freeOutputTotal", 50'000}}}};
}

// A job's state as one poll returns it. A running job carries a progress line, a finished one its
// answer, and what is not given stays empty.
kit::Map jobReply(const QString &state, const QString &progress = {}, const QString &answer = {}) {
  return {{"status", true}, {"job", kit::Map{{"state", state}, {"progress", progress}, {"answer", answer}}}};
}

// What a screen left on the device (conversations, draft, location, pending job), so that the next
// test, in this process or a peer's, starts from nothing.
void forgetAssistantPreferences() {
    // Writes still on their way land first.
    talvik::test::runQueuedWork();
    // The first run starts what is already queued; this pause lets its replies and timers come in,
    // and the second run finishes the writes they caused.
    QTest::qWait(200);
    talvik::test::runQueuedWork();
  // Removed both through the account preference and as the plain key, since a value left in either
  // form could be picked up by the next screen.
  for (const QString &key : {u"talvik_ai_conversations"_s, u"talvik_ai_draft_prompt"_s, u"talvik_ai_saved_location"_s,
                             KesuPendingJob::key}) {
    (void)await(KesuAccountPreference(key).remove());
    (void)await(kit::Preferences::instance().remove(key));
  }
}

// The assistant screen open on a signed-in person, the API on a scripted server.
struct OpenScreen : talvik::test::AppScreenFixture {
  // The signed-in account's id, under which a pending reading job is stored and looked up.
  QString uid;
  TalvikAiScreen *screen = nullptr;
  // Signs in and points the API at the scripted server before any screen exists, so the screen's
  // first requests already go there. Tests then script replies before the action that asks for
  // them.
  explicit OpenScreen(bool fakeClock = false, bool scripted = true)
      : AppScreenFixture(talvik::test::CloudTestbedOptions{.fakeClock = fakeClock}) {
    uid = bed.signInAs(u"ada"_s);
    if (scripted) {
      bed.api().setBaseUrl(bed.scripted().baseUrl() + u"/api"_s);
      // A lasting reply, unlike replyOnce: the allowance request fails each time, so usage() stays
      // empty until a chat answer brings the numbers along.
      bed.scripted().reply("GET", u"/api/ai/usage"_s, ScriptedReply::ofJson(kit::Map{{"status", false}}, 500));
    }
  }
  // Opens a new screen each time and points the member at it, so a test can call it again to see
  // what a later opening picks up. The queued work is run so that the screen's start is over on
  // return.
  void open() {
    screen = AppScreenFixture::open<TalvikAiScreen>([] { return new TalvikAiScreen; });
    talvik::test::runQueuedWork();
  }
  // Sets the text through the controller, with no key events.
  void type(const QString &text) { screen->composer()->prompt()->setText(text); }
  // The conversation as the person sees it, without the greeting; an untouched chat gives an empty
  // list.
  QStringList texts() const {
    QStringList out;
    for (const AiMessage &m : screen->messages())
      if (!m.isWelcome()) out << m.text;
    return out;
  }
};

}  // namespace assistant_screen_tests

using namespace assistant_screen_tests;

// Plain functions from values to words and decisions, so these tests need no testbed, account or
// server.
class KesuPromptTextTest : public QObject {
  Q_OBJECT
 private slots:
  // Units step at 1024 and a tenth is shown only below a hundred: 150,000 / 1024 is 146.5, written
  // as 146 KB, while 5,000,000 / 1,048,576 is 4.77, written as 4.8 MB.
  void sizesAreWrittenShort_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("bytes") << qint64(1023) << u"1023 B"_s;
    QTest::newRow("kilobytes") << qint64(2048) << u"2.0 KB"_s;
    QTest::newRow("a hundred kilobytes and more") << qint64(150'000) << u"146 KB"_s;
    QTest::newRow("megabytes") << qint64(5'000'000) << u"4.8 MB"_s;
  }
  void sizesAreWrittenShort() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(kesu_prompt::formatBytes(bytes), text);
  }

  void theUsersMessageListsTheFiles() {
    QCOMPARE(kesu_prompt::userMessageText(u"Hi"_s, {}), u"Hi"_s);
    // With no words from the person the files come first and a standing request follows them, so
    // the message is never empty.
    QCOMPARE(kesu_prompt::userMessageText({}, {file(u"a.pdf"_s, 2048)}), u"a.pdf (2.0 KB)\n\nAnalyze and advise."_s);
    QList<PickedDocument> five;
    // Five files of 1024 bytes: three are named, the other two are only counted, and the total is
    // 5120 bytes, 5.0 KB, over all five.
    for (int i = 0; i < 5; ++i) five << file(u"f%1.png"_s.arg(i), 1024);
    QCOMPARE(kesu_prompt::userMessageText(u"Look"_s, five),
             u"Look\n\nf0.png (1.0 KB)\nf1.png (1.0 KB)\nf2.png (1.0 KB)\n+ 2 more files (5 files, 5.0 KB in all)"_s);
    // These are the words used when files are sent without a prompt; one file and several are
    // addressed differently.
    QVERIFY(kesu_prompt::filesOnlyPrompt(1).startsWith(u"Analyze this document and advise me"_s));
    QVERIFY(kesu_prompt::filesOnlyPrompt(2).startsWith(u"Analyze these 2 files together."_s));
  }

  void theHistoryLeavesOutTheGreetingAndFailures() {
    // Five messages go in and two come out: the greeting, the failed answer and the prompt of
    // blanks are dropped. Kesu's own messages go under the role "model".
    const QList<AiMessage> messages{AiMessage::welcome(), said(u"How do I add a product?"_s, true),
                                    said(u"Kesu could not respond."_s, false, true), said(u"Open Business."_s, false),
                                    said(u"   "_s, true)};
    QCOMPARE(kesu_prompt::historyPayload(messages),
             (kit::List{kit::Map{{"role", "user"}, {"text", "How do I add a product?"}},
                        kit::Map{{"role", "model"}, {"text", "Open Business."}}}));
  }

  void picksAreRefusedForTheirReason_data() {
    QTest::addColumn<int>("alreadyAttached");
    QTest::addColumn<QList<qint64>>("sizes");
    QTest::addColumn<int>("accepted");
    QTest::addColumn<QStringList>("refused");
    // The sizes pass or break the limit whichever way a megabyte is counted: 600,000,000 bytes is
    // also more than 500 times 1,048,576.
    constexpr qint64 mb = 1000 * 1000;
    // 98 attached and three picked: p0 and p1 fill the hundred and p2 is refused, so a batch is
    // cut at the limit and not turned away whole.
    QTest::newRow("past a hundred files") << 98 << QList<qint64>{1, 2, 3} << 2 << QStringList{u"p2.pdf (over 100 files)"_s};
    QTest::newRow("one file over 500 MB") << 0 << QList<qint64>{600 * mb} << 0 << QStringList{u"p0.pdf (over 500 MB)"_s};
    // Each file alone is under the limit. The first is taken, and the second would bring the total
    // to 600 MB, so the reason names the total and not the file.
    QTest::newRow("two that pass the total") << 0 << QList<qint64>{300 * mb, 300 * mb} << 1
                                             << QStringList{u"p1.pdf (would pass the 500 MB total)"_s};
  }
  void picksAreRefusedForTheirReason() {
    QFETCH(int, alreadyAttached);
    QFETCH(QList<qint64>, sizes);
    QFETCH(int, accepted);
    QFETCH(QStringList, refused);
    // Names follow the index, so a refusal such as "p2.pdf" tells which pick it was. The attached
    // files have another prefix and cannot count as duplicates of the picks.
    QList<PickedDocument> attached, picked;
    for (int i = 0; i < alreadyAttached; ++i) attached << file(u"a%1.pdf"_s.arg(i), 10);
    for (int i = 0; i < sizes.size(); ++i) picked << file(u"p%1.pdf"_s.arg(i), sizes[i]);
    const kesu_prompt::AttachOutcome out = kesu_prompt::attach(attached, picked);
    QCOMPARE(out.accepted.size(), accepted);
    QCOMPARE(out.refused, refused);
  }

  // A file is the same when name and size both match. The 10 byte pick repeats the attached one;
  // the first 11 byte pick is new and accepted; the second repeats a pick from its own batch. That
  // makes one accepted and two refused.
  void theSameFileIsNotAttachedTwice() {
    const kesu_prompt::AttachOutcome out =
        kesu_prompt::attach({file(u"a.pdf"_s, 10)}, {file(u"a.pdf"_s, 10), file(u"a.pdf"_s, 11), file(u"a.pdf"_s, 11)});
    QCOMPARE(out.accepted.size(), 1);
    QCOMPARE(out.refused, (QStringList{u"a.pdf (already attached)"_s, u"a.pdf (already attached)"_s}));
  }

  void mimeTypesFollowTheExtension() {
    QCOMPARE(kesu_prompt::mimeForAttachment(u"A.JPEG"_s), u"image/jpeg"_s);
    QCOMPARE(kesu_prompt::mimeForAttachment(u"letter.doc"_s), u"application/msword"_s);
    // A name without an extension falls back to PDF.
    QCOMPARE(kesu_prompt::mimeForAttachment(u"scan"_s), u"application/pdf"_s);
  }
};

// Asked in words for an export of the last answer: which one, or none for other prompts.
class KesuExportInWordsTest : public QObject {
  Q_OBJECT
 private slots:
  // An export needs a verb and a format and has to be about the answer already there. "PDF please"
  // lacks the verb, "Export that" the format, a question only asks how, and a new letter or
  // invoice has to be written first.
  void exportsAskedInWords_data() {
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<int>("kind");  // -1: not an export of the last answer
    QTest::newRow("export that as a PDF") << u"Export that as a PDF"_s << int(kesu_prompt::AskedExport::pdf);
    QTest::newRow("make it a word document") << u"can you make it a word document please"_s << int(kesu_prompt::AskedExport::word);
    QTest::newRow("turn the answer into slides") << u"Turn the answer above into slides"_s << int(kesu_prompt::AskedExport::slides);
    QTest::newRow("just the format") << u"PDF please"_s << -1;
    QTest::newRow("short, no verb") << u"a pdf"_s << -1;
    QTest::newRow("save as docx") << u"save as docx"_s << int(kesu_prompt::AskedExport::word);
    QTest::newRow("a question about exports") << u"How do I export this as a PDF?"_s << -1;
    QTest::newRow("a new letter") << u"Write a letter to Bola about the rent and make it a PDF"_s << -1;
    QTest::newRow("a new invoice") << u"Create an invoice for Chidi as a PDF"_s << -1;
    QTest::newRow("no format") << u"Export that"_s << -1;
  }
  void exportsAskedInWords() {
    QFETCH(QString, prompt);
    QFETCH(int, kind);
    const auto asked = kesu_prompt::exportAskedFor(prompt);
    // An empty result is turned into -1 so that one integer column covers both outcomes.
    QCOMPARE(asked ? int(*asked) : -1, kind);
  }
};

// Calls the service directly, with no screen, first against scripted replies and then against the
// local cloud.
class KesuExportCallsTest : public QObject {
  Q_OBJECT
 private slots:
  // The reply's shapes and what the person reads for each.
  void exportRepliesAreRead() {
    talvik::test::AppTestbed bed;
    bed.signInAs(u"ada"_s);
    bed.api().setBaseUrl(bed.scripted().baseUrl() + u"/api"_s);
    QStringList recorded;
    ErrorHandler::setFrameworkErrorHook([&recorded](const FrameworkErrorDetails &d) { recorded << d.context; });
    auto &server = bed.scripted();
    const AiService kesu;

    // A success that carries neither a download address nor inline bytes counts as a failure.
    server.replyOnce("POST", u"/api/ai/export/pdf"_s, ScriptedReply::ofJson(kit::Map{{"status", true}, {"data", kit::Map{}}}));
    QCOMPARE(failureOf(kesu.exportPdf(u"# A"_s)), u"Kesu did not return a PDF."_s);
    // A reply that claims success without a file is also recorded as an error, under the name of
    // the call that met it.
    QCOMPARE(recorded, QStringList{u"AiService.exportPdf"_s});

    // A download address that fails gives way to the inline copy; no name gives the family's own.
    server.reply("GET", u"/files/gone.pdf"_s, ScriptedReply::ofBytes("missing", "text/plain", 404));
    server.replyOnce("POST", u"/api/ai/export/slides"_s,
                     ScriptedReply::ofJson(kit::Map{{"status", true},
                                                    {"data", kit::Map{{"downloadUrl", server.baseUrl() + u"/files/gone.pdf"_s},
                                                                      {"base64", QString::fromLatin1(QByteArray("PPTX").toBase64())},
                                                                      {"slideCount", "4"}}}}));
    const KesuSlideDeckResult deck = await(kesu.exportSlideDeck(u"# A"_s));
    QCOMPARE(deck.bytes, QByteArray("PPTX"));
    // The server sent the count as the text "4"; it is still read as a number.
    QCOMPARE(deck.slideCount, 4);
    // The reply gave no file name, so one is made from the kind of export, a number and the
    // extension. Only its form can be checked, since the number is not known beforehand.
    QVERIFY2(QRegularExpression(u"^kesu-slides-\\d+\\.pptx$"_s).match(deck.filename).hasMatch(), qPrintable(deck.filename));
    // The download itself goes without the person's token.
    QVERIFY(server.requests().back().header("authorization").isEmpty());

    // The words of a 500 are replaced by the app's own sentence, so "Renderer error 12" is not
    // shown. The 400 that follows is about the person's own answer, and its message is passed on.
    server.replyOnce("POST", u"/api/ai/export/pdf"_s,
                     ScriptedReply::ofJson(kit::Map{{"status", false}, {"message", "Renderer error 12"}}, 500));
    QCOMPARE(failureOf(kesu.exportPdf(u"# A"_s)), u"Talvik could not build the PDF just now. Try again in a moment."_s);
    server.replyOnce("POST", u"/api/ai/export/pdf"_s,
                     ScriptedReply::ofJson(kit::Map{{"status", false}, {"message", "That answer is too long to export."}}, 400));
    QCOMPARE(failureOf(kesu.exportPdf(u"# A"_s)), u"That answer is too long to export."_s);
    // A gateway's HTML page is not the JSON the call expects; the person reads a sentence about
    // it, not the page.
    server.replyOnce("POST", u"/api/ai/export/word"_s, ScriptedReply::ofBytes("<html>Bad gateway</html>", "text/html", 502));
    QCOMPARE(failureOf(kesu.exportWordDocument(u"# A"_s)),
             u"Talvik answered in a way this version did not expect while building the Word document. Try again in a moment."_s);
    // The envelope is right but the content is not base64. It is treated like an unreadable reply
    // and not saved as a broken file.
    server.replyOnce("POST", u"/api/ai/export/word"_s,
                     ScriptedReply::ofJson(kit::Map{{"status", true}, {"data", kit::Map{{"base64", "%%%"}}}}));
    QCOMPARE(failureOf(kesu.exportWordDocument(u"# A"_s)),
             u"Talvik answered in a way this version did not expect while building the Word document. Try again in a moment."_s);
    // The code alone makes this a balance refusal. The server sent no message, so the exception
    // carries the sentence for the Word export.
    server.replyOnce("POST", u"/api/ai/export/word"_s,
                     ScriptedReply::ofJson(kit::Map{{"status", false}, {"code", "AI_INSUFFICIENT_BALANCE"}}, 402));
    QCOMPARE(failureOf(kesu.exportWordDocument(u"# A"_s)), u"balance: Kesu could not build the Word document right now."_s);
    ErrorHandler::setFrameworkErrorHook({});
  }

  // The local cloud builds a real PDF and a real Word file from the answer.
  void theLocalCloudBuildsTheFiles() {
    // The base address is left as the testbed sets it, so these calls reach the local cloud and
    // not the scripted server.
    talvik::test::AppTestbed bed;
    bed.signInAs(u"ada"_s);
    const AiService kesu;
    const KesuPdfResult pdf = await(kesu.exportPdf(u"# Stock report\n\nRice is up.\n\n| Item | Qty |\n|---|---|\n| Rice | 3 |"_s));
    // Real files are told by their first bytes: "%PDF" here, and "PK" for the Word file, which is
    // a ZIP archive.
    QVERIFY(pdf.bytes.startsWith("%PDF"));
    QCOMPARE(pdf.pageCount, 1);
    QVERIFY(pdf.filename.endsWith(u".pdf"_s));
    const KesuWordDocumentResult word = await(kesu.exportWordDocument(u"# Stock report\n\nRice is up."_s));
    QVERIFY(word.bytes.startsWith("PK"));
  }

  // Documents are kept from the web over https and from the configured cloud whatever its scheme.
  void documentsComeFromKnownPlaces() {
    talvik::test::AppTestbed bed;
    const QString cloudFile = QUrl(bed.api().baseUrl()).resolved(QUrl(u"/files/letter.pdf"_s)).toString();
    const kit::List documents{kit::Map{{"url", "https://cdn.example/a.pdf"}}, kit::Map{{"url", "http://cdn.example/b.pdf"}},
                              kit::Map{{"url", cloudFile}},
                              kit::Map{{"url", "talvik-storage://bucket/o/kesu%2Fc.pdf?alt=media&token=t"}},
                              kit::Map{{"url", "file:///etc/passwd"}}};
    QStringList kept;
    for (const KesuDocument &d : KesuDocument::listFrom(documents)) kept << d.url;
    // Three of five stay, in the order they came. Plain http from another host is dropped, though
    // the same scheme is accepted from the configured cloud.
    QCOMPARE(kept, (QStringList{u"https://cdn.example/a.pdf"_s, cloudFile, u"talvik-storage://bucket/o/kesu%2Fc.pdf?alt=media&token=t"_s}));
  }
};

// The composer is tested without the assistant's screen: it is told what to show and reports
// clicks through callbacks.
class KesuComposerTest : public QObject {
  Q_OBJECT
 private slots:
  void showsTheAttachmentsAndLocksWhileSending() {
    int cleared = 0;
    QList<PickedDocument> removed;
    // The callbacks left empty belong to actions this test does not press. The others write to
    // locals declared before the composer, which therefore outlive it.
    TalvikComposer composer({.attach = {},
                             .removeAttachment = [&](const PickedDocument &f) { removed << f; },
                             .clearAttachments = [&] { ++cleared; },
                             .send = {},
                             .toggleResearch = {}});
    // Named through QWidget because the composer's own show, which takes the sending state, the
    // files and the research state, hides the inherited one. Without a shown window the isVisible
    // checks would all be false.
    composer.QWidget::show();
    composer.show(false, {}, false);
    QVERIFY(!composer.countLabel()->isVisible());
    QVERIFY(composer.chips().isEmpty());
    QCOMPARE(composer.attachAction()->badge(), QString());

    composer.show(false, {file(u"report.PDF"_s, 2048)}, false);
    QCOMPARE(composer.chips().size(), 1);
    QCOMPARE(composer.attachAction()->badge(), u"1"_s);
    // For a single file the chip's own button is enough; the button to clear all is for several.
    QVERIFY(!composer.clearAllButton()->isVisible());
    QCOMPARE(composer.chips()[0]->text(), u"report.PDF · 2.0 KB"_s);

    const QList<PickedDocument> two{file(u"a.pdf"_s, 1), file(u"b.png"_s, 2)};
    composer.show(false, two, false);
    QCOMPARE(composer.countLabel()->text(), u"2 files attached"_s);
    // The second chip must report the second file. The list belongs to the caller, which passes
    // the new one through the next show.
    composer.chips()[1]->removeButton()->click();
    QCOMPARE(removed, QList<PickedDocument>{two[1]});
    composer.clearAllButton()->click();
    QCOMPARE(cleared, 1);

    // Sending locks whatever would change the message on its way, the chips' own buttons included,
    // but the prompt stays writable so the person can already type the next question.
    composer.show(true, two, true);
    QVERIFY(!composer.sendButton()->isEnabled());
    QVERIFY(!composer.clearAllButton()->isEnabled());
    QVERIFY(!composer.attachAction()->isEnabled());
    QVERIFY(!composer.researchAction()->isEnabled());
    for (KesuAttachedFileChip *chip : composer.chips()) QVERIFY(!chip->removeButton()->isEnabled());
    QVERIFY(!composer.promptField()->isReadOnly());
    QCOMPARE(composer.researchAction()->toolTip(), u"Research is on - Kesu will search the web and cite sources"_s);
    // The same files with sending over: the lock has to lift again, not only set once.
    composer.show(false, two, false);
    QCOMPARE(composer.researchAction()->toolTip(), u"Search the web and cite public sources"_s);
    QVERIFY(composer.sendButton()->isEnabled());
  }

  void aFileKindIsItsLastExtension_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("icon");
    QTest::newRow("pdf in capitals") << u"SCAN.PDF"_s << u"picture_as_pdf"_s;
    QTest::newRow("picture") << u"shop.heic"_s << u"image"_s;
    QTest::newRow("table") << u"stock.csv"_s << u"table_chart"_s;
    QTest::newRow("text") << u"notes.md"_s << u"description"_s;
    // The extension is "gz" and not "tar.gz"; it has no icon of its own, so the general file icon
    // is used, as for a name without a dot.
    QTest::newRow("only the last piece counts") << u"backup.tar.gz"_s << u"insert_drive_file"_s;
    QTest::newRow("no dot") << u"README"_s << u"insert_drive_file"_s;
  }
  void aFileKindIsItsLastExtension() {
    QFETCH(QString, name);
    QFETCH(QString, icon);
    QCOMPARE(KesuAttachedFileChip::kindOf(name).icon, icon);
  }
};

// Checks the bubble's labels and menu on messages built by hand, then its copy, export and preview
// on a bubble opened in the app's frame.
class KesuAnswerBubbleTest : public QObject {
  Q_OBJECT
 private slots:
  // The counts are set one after the other: with none there is no line, with output tokens alone
  // they are named as such, and once the total is known it takes their place.
  void theUsageLineCountsWhatTheAnswerUsed() {
    AiMessage m = said(u"Done"_s, false);
    QCOMPARE(AiBubble::usageLabel(m), QString());
    m.outputTokens = 250;
    QCOMPARE(AiBubble::usageLabel(m), u"250 output tokens · Exports are free"_s);
    m.totalTokens = 1200;
    QCOMPARE(AiBubble::usageLabel(m), u"1200 tokens used · Exports are free"_s);
  }

  // Words are matched whole and in any case: "INVOICE" and "quote" count as money documents, while
  // "quotes" does not. The result decides whether slides are offered.
  void moneyDocumentsHaveNoSlides_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("financial");
    QTest::newRow("invoice") << u"# INVOICE for Bola"_s << true;
    QTest::newRow("proforma") << u"A Proforma, please"_s << true;
    QTest::newRow("quote") << u"Here is your quote."_s << true;
    QTest::newRow("quotes go on after quote") << u"Famous quotes about trade"_s << false;
    QTest::newRow("plain") << u"Market prices this week"_s << false;
  }
  void moneyDocumentsHaveNoSlides() {
    QFETCH(QString, text);
    QFETCH(bool, financial);
    QCOMPARE(AiBubble::isFinancialDocument(text), financial);
  }

  void whatEachKindOfMessageShows() {
    talvik::test::AppTestbed bed;
    AiBubble question(said(u"How do I sell?"_s, true));
    // The person's own message offers no export and has no usage line; both belong to answers.
    QVERIFY(!question.exportButton());
    QVERIFY(!question.findChild<QLabel *>(u"kesuUsageLine"_s));

    AiMessage failed = said(u"You have used this month's tokens."_s, false, true);
    // A refusal has nothing worth exporting, so only the top-up button is offered.
    failed.needsTopUp = true;
    AiBubble refusal(failed);
    QVERIFY(!refusal.exportButton());
    QVERIFY(refusal.topUpButton());

    AiMessage invoice = said(u"# Invoice\n\nTotal NGN 75,000"_s, false);
    // An answer about a place shows the location pin in place of the source tag, never both.
    invoice.source = u"location"_s;
    AiBubble answer(invoice);
    QVERIFY(answer.exportButton());
    QVERIFY(answer.findChild<QLabel *>(u"kesuLocationPin"_s));
    QVERIFY(!answer.findChild<QLabel *>(u"kesuSourceTag"_s));
    // Entries are read by their data, in menu order, without the separators. Slides are missing
    // because the text is an invoice.
    QStringList entries;
    for (QAction *a : answer.exportMenu()->actions())
      if (!a->isSeparator()) entries << a->data().toString();
    QCOMPARE(entries, (QStringList{u"preview"_s, u"pdf"_s, u"word"_s, u"copy"_s}));
  }

  // Only web addresses open, in the browser; anything else is shown as it is.
  void researchSourcesOpenOnlyAsWebLinks() {
    talvik::test::AppTestbed bed;
    KesuResearchSources sources({u"https://www.cbn.gov.ng/rates"_s, u"Talvik help: Sending money"_s, u"file:///etc/passwd"_s,
                                 u"javascript:alert(1)"_s});
    const QList<QPushButton *> links = sources.buttons();
    // A web address is shortened to its host on the button; any other source keeps its full text.
    QCOMPARE(links[0]->text(), u"www.cbn.gov.ng"_s);
    QCOMPARE(links[1]->text(), u"Talvik help: Sending money"_s);
    links[0]->click();
    // Starts at the second source, since the first is the real link. A click on a disabled button
    // does nothing in Qt, so the list of opened addresses must still hold one entry.
    for (int i = 1; i < links.size(); ++i) {
      QVERIFY(!links[i]->isEnabled());
      links[i]->click();
    }
    QCOMPARE(bed.urls().opened, QList<QUrl>{QUrl(u"https://www.cbn.gov.ng/rates"_s)});
  }

  void copyingLeavesOutTheChatOnlyTail() {
    talvik::test::AppScreenFixture f;
    auto *bubble = f.open<AiBubble>([] { return new AiBubble(said(u"Rice is up.\n\nAsk me if you need more information."_s, false)); });
    bubble->copyText();
    QCOMPARE(f.bed.clipboard().text(), u"Rice is up."_s);
    QVERIFY(f.snackText().contains(u"Copied to clipboard"_s));
    f.clearSnacks();
    // Snacks and clipboard are emptied first, so the checks below cannot pass or fail on what the
    // first copy left.
    f.bed.clipboard().setText({});
    // Once the closing offer is removed nothing remains to copy: the clipboard stays as it was and
    // no snack claims a copy.
    AiBubble onlyTheTail(said(u"Ask me if you need more information."_s, false));
    onlyTheTail.copyText();
    QCOMPARE(f.bed.clipboard().text(), QString());
    QCOMPARE(f.snackText(), QString());
  }

  // An export from the bubble is built by the local cloud and offered to save, with its ready line.
  void anExportIsSharedWithItsReadyLine() {
    talvik::test::AppScreenFixture f;
    f.bed.signInAs(u"ada"_s);
    const QString target = QDir::temp().filePath(u"kesu-bubble-export.pdf"_s);
    // A file left by an earlier run would satisfy the last check even if nothing was saved now.
    QFile::remove(target);
    f.bed.fileDialogs().nextSave = target;
    auto *bubble = f.open<AiBubble>([] { return new AiBubble(said(u"# Stock\n\nRice 3 bags."_s, false)); });
    // The task is already running when it is returned, so the busy state and the button's
    // "Preparing..." can be seen before it is awaited.
    auto exporting = bubble->exportAs(AiBubble::Export::pdf);
    QVERIFY(bubble->busy());
    QCOMPARE(bubble->exportButton()->text(), u"Preparing..."_s);
    await(std::move(exporting));
    QVERIFY(!bubble->busy());
    QVERIFY2(f.snackText().startsWith(u"PDF ready - 1 page, "_s), qPrintable(f.snackText()));
    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().startsWith("%PDF"));
  }

  // The preview is the answer built as a PDF by the local cloud, shown in the app's own viewer.
  void thePreviewShowsTheBuiltPdf() {
    talvik::test::AppScreenFixture f;
    f.bed.signInAs(u"ada"_s);
    auto *bubble = f.open<AiBubble>([] { return new AiBubble(said(u"# Stock\n\nRice 3 bags."_s, false)); });
    auto previewing = bubble->preview();
    QVERIFY(talvik::test::waitUntil([&] { return f.nav->findChild<DocumentPreviewScreen *>() != nullptr; }));
    QVERIFY(bubble->busy());
    // The bubble stays busy while the viewer is open, so the page is popped first and the task
    // awaited after; awaiting it first would wait on a viewer that nothing closes.
    kit::test::await(f.nav->maybePop());
    await(std::move(previewing));
    QVERIFY(!bubble->busy());
  }

  void aFailedExportSaysWhyAndOffersToTryAgain() {
    talvik::test::AppScreenFixture f;
    f.bed.signInAs(u"ada"_s);
    f.bed.api().setBaseUrl(f.bed.scripted().baseUrl() + u"/api"_s);
    // A lasting reply, so a second try would meet the same refusal. The message of a 503 is shown
    // to the person in brackets, unlike that of a 500.
    f.bed.scripted().reply("POST", u"/api/ai/export/slides"_s,
                           ScriptedReply::ofJson(kit::Map{{"status", false}, {"message", "Slides are busy."}}, 503));
    auto *bubble = f.open<AiBubble>([] { return new AiBubble(said(u"# Plan"_s, false)); });
    await(bubble->exportAs(AiBubble::Export::slides));
    QVERIFY2(f.snackText().contains(u"Could not create the slide deck (Slides are busy.)."_s), qPrintable(f.snackText()));
    QVERIFY(talvik::test::buttonWithText(f.nav.get(), u"Try again"_s));
    QVERIFY(!bubble->busy());
  }

  // The first dot is faintest, 0.35, at phase 0 and full at 0.5. Each next dot runs 0.22 later, so
  // the second is full at 0.72. For the third, 0.05 - 0.44 is -0.39, which wraps round to 0.61.
  // That subtraction rounds, hence the fuzzy comparison.
  void theThinkingDotsPulseInTurn() {
    QCOMPARE(KesuThinkingBubble::dotOpacity(0.5, 0), 1.0);
    QCOMPARE(KesuThinkingBubble::dotOpacity(0.0, 0), 0.35);
    QCOMPARE(KesuThinkingBubble::dotOpacity(0.72, 1), 1.0);
    QVERIFY(qFuzzyCompare(KesuThinkingBubble::dotOpacity(0.05, 2), KesuThinkingBubble::dotOpacity(0.61, 0)));
  }
};

// Each test opens the whole screen in its own fixture. Preferences outlast the fixture, so they
// are cleared after every test.
class TalvikAiScreenTest : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() { forgetAssistantPreferences(); }

  // Blanks count as empty. The one message is the greeting, and the typed blanks stay in the field
  // because nothing was sent.
  void anEmptyPromptSendsNothing() {
    OpenScreen s;
    s.open();
    s.type(u"   "_s);
    s.screen->composer()->sendButton()->click();
    talvik::test::runQueuedWork();
    QVERIFY(!s.screen->sending());
    QCOMPARE(s.screen->messages().size(), 1);
    QCOMPARE(s.screen->composer()->prompt()->text(), u"   "_s);
    QVERIFY(s.screen->welcomePanel()->isVisible());
  }

  // The question goes with its history; the answer and the allowance come back; after 30 s the
  // thinking line says Kesu is still working.
  void aPromptIsAnsweredInline() {
    OpenScreen s(true);
    // The delay is in real time, while the 30 seconds below pass on the fake clock, so the waiting
    // state can be looked at before the answer arrives.
    s.bed.scripted().replyOnce("POST", u"/api/ai/chat"_s,
                               ScriptedReply::ofJson(answerReply(u"Open **Business**, then Products."_s, 120, 80, 49'920)).after(1500ms));
    s.open();
    s.type(u"How do I add a product?"_s);
    // Runs up to its first wait before returning, so the checks that follow see the question sent,
    // the field emptied and the thinking bubble up.
    auto sending = s.screen->send();
    QVERIFY(s.screen->sending());
    QVERIFY(!s.screen->welcomePanel()->isVisible());
    QVERIFY(s.screen->thinkingBubble()->isVisible());
    QCOMPARE(s.screen->thinkingBubble()->label(), u"Kesu is thinking"_s);
    QCOMPARE(s.screen->composer()->prompt()->text(), QString());
    s.bed.clock()->advance(30'000);
    QCOMPARE(s.screen->thinkingBubble()->label(), u"Kesu is still working on this"_s);
    await(std::move(sending));
    QVERIFY(!s.screen->sending());
    QVERIFY(!s.screen->thinkingBubble()->isVisible());
    QCOMPARE(s.texts(), (QStringList{u"How do I add a product?"_s, u"Open **Business**, then Products."_s}));
    QCOMPARE(s.screen->messages().last().totalTokens, 120);
    QCOMPARE(s.screen->usage()->freeOutputRemaining, 49'920);
    QVERIFY(s.screen->usageBar());
    const kit::Map sent = s.bed.scripted().last().json().toMap();
    QCOMPARE(sent.value(u"prompt"_s).toString(), u"How do I add a product?"_s);
    QCOMPARE(sent.value(u"screenContext"_s).toString(), u"unknown"_s);
    // The greeting is not history and the prompt travels in its own field, so a first question has
    // nothing to list and the key is left out.
    QVERIFY(!sent.contains(u"history"_s));

    s.bed.scripted().replyOnce("POST", u"/api/ai/chat"_s, ScriptedReply::ofJson(answerReply(u"Yes."_s, 10, 5, 49'915)));
    s.type(u"And a price?"_s);
    await(s.screen->send());
    const kit::Value history = s.bed.scripted().last().json().toMap().value(u"history"_s);
    // The first question and its answer; the prompt being sent is not repeated in its own history.
    QCOMPARE(history.toList().size(), 2);
    // Two questions and two answers; the greeting has no bubble.
    QCOMPARE(s.screen->bubbles().size(), 4);
    QCOMPARE(s.screen->bubbles().last()->usageLine()->text(), u"10 tokens used · Exports are free"_s);
  }

  // "Export that as a PDF" exports the last answer, as its own Export menu would; nothing is asked of Kesu.
  void anExportAskedInWordsExportsTheLastAnswer() {
    OpenScreen s;
    s.bed.scripted().replyOnce("POST", u"/api/ai/chat"_s, ScriptedReply::ofJson(answerReply(u"# Stock\n\nRice 3 bags."_s, 10, 5, 49'995)));
    s.bed.scripted().replyOnce("POST", u"/api/ai/export/pdf"_s,
                               ScriptedReply::ofJson(kit::Map{{"status", true},
                                                              {"data", kit::Map{{"base64", QString::fromLatin1(QByteArray("%PDF-1.4 x").toBase64())},
                                                                                {"filename", "kesu-document-1.pdf"},
                                                                                {"pageCount", 1}}}}));
    const QString target = QDir::temp().filePath(u"kesu-asked-export.pdf"_s);
    QFile::remove(target);
    s.bed.fileDialogs().nextSave = target;
    s.open();
    s.type(u"List my stock"_s);
    await(s.screen->send());
    // Counts the chat requests seen so far; the comparison adds 0 or 1 for each. Counting before
    // and after the second prompt shows that it never went out as a question.
    const auto chats = [&] {
      int n = 0;
      for (const auto &r : s.bed.scripted().requests()) n += r.path == u"/api/ai/chat"_s;
      return n;
    };
    QCOMPARE(chats(), 1);
    s.type(u"Export that as a PDF"_s);
    await(s.screen->send());
    QCOMPARE(chats(), 1);
    QCOMPARE(s.bed.scripted().last().path, u"/api/ai/export/pdf"_s);
    // The request carries the last answer's text as it was written, not the words that asked for
    // the export.
    QCOMPARE(s.bed.scripted().last().json().toMap().value(u"markdown"_s).toString(), u"# Stock\n\nRice 3 bags."_s);
    // The request stays in the conversation as the person's message, with no answer after it.
    QCOMPARE(s.texts(), (QStringList{u"List my stock"_s, u"# Stock\n\nRice 3 bags."_s, u"Export that as a PDF"_s}));
    // The file may be written after send has finished, so the check keeps the event loop turning
    // until it appears.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target), 10000);
  }

  void refusalsBecomeFailedMessages() {
    OpenScreen s;
    s.open();
    s.bed.scripted().replyOnce("POST", u"/api/ai/chat"_s,
                               ScriptedReply::ofJson(kit::Map{{"status", false}, {"code", "AI_INSUFFICIENT_BALANCE"},
                                                              {"message", "You have used this month's free Kesu tokens."}}, 402));
    s.type(u"Write a letter"_s);
    await(s.screen->send());
    QCOMPARE(s.screen->messages().last().text, u"You have used this month's free Kesu tokens."_s);
    QVERIFY(s.screen->messages().last().failed && s.screen->messages().last().needsTopUp);
    // A balance refusal speaks through its bubble, which has the top-up button, so no snack
    // repeats it. Any other failure, as with the 503 below, shows a snack as well as the failed
    // message.
    QCOMPARE(s.snackText(), QString());
    QVERIFY(s.screen->bubbles().last()->topUpButton());

    s.bed.scripted().replyOnce("POST", u"/api/ai/chat"_s, ScriptedReply::ofJson(kit::Map{{"status", false}, {"message", "Kesu is resting."}}, 503));
    s.type(u"Again"_s);
    await(s.screen->send());
    QVERIFY(s.snackText().contains(u"Kesu could not respond."_s));
    QCOMPARE(s.screen->messages().last().text, u"Kesu is resting."_s);
    QVERIFY(s.screen->messages().last().failed && !s.screen->messages().last().needsTopUp);
    // Failed answers never go back as history.
    s.bed.scripted().replyOnce("POST", u"/api/ai/chat"_s, ScriptedReply::ofJson(answerReply(u"Here."_s, 1, 1, 1)));
    s.type(u"Third"_s);
    await(s.screen->send());
    // Two questions came before this one and both answers failed, so the history holds the two
    // questions alone.
    QCOMPARE(s.bed.scripted().last().json().toMap().value(u"history"_s).toList().size(), 2);
  }

  void anAnswerForAClosedScreenIsDropped() {
    OpenScreen s;
    s.bed.scripted().replyOnce("POST", u"/api/ai/chat"_s, ScriptedReply::ofJson(answerReply(u"Late"_s, 1, 1, 1)).after(300ms));
    s.open();
    s.type(u"Hello"_s);
    auto sending = s.screen->send();
    // Closes the screen while the answer is still 300 ms away. The task outlives it and has to
    // finish without touching it; the pointer is not used again.
    delete s.screen;
    await(std::move(sending));
    QCOMPARE(s.bed.scripted().last().path, u"/api/ai/chat"_s);
  }

  // Files the backend reads in a job: the upload and the job's own lines show while it runs, the job
  // is kept for the account, and the answer lands in the conversation that asked, though another
  // conversation is open by then.
  void aReadingJobAnswersTheConversationThatAsked() {
    OpenScreen s(true);
    s.bed.scripted().replyOnce("POST", u"/api/ai/files/jobs"_s, ScriptedReply::ofJson(kit::Map{{"status", true}, {"jobId", "J7"}}));
    // Two single replies for the same address are used in order: the first poll finds the job
    // running, the next finds it done.
    s.bed.scripted().replyOnce("GET", u"/api/ai/files/jobs/J7"_s, ScriptedReply::ofJson(jobReply(u"running"_s, u"Reading stock.csv"_s)));
    s.bed.scripted().replyOnce("GET", u"/api/ai/files/jobs/J7"_s, ScriptedReply::ofJson(jobReply(u"done"_s, {}, u"Rice: 16 bags."_s)));
    s.open();
    // Kept now because the new chat started later changes the current id, and the answer is looked
    // up under this one.
    const QString asking = s.screen->conversationId();
    // A CSV always goes through a job; attached through the picker as the person does.
    const QString path = QDir::temp().filePath(u"stock.csv"_s);
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("item,qty\nrice,10\nrice,6\n");
    }
    s.bed.fileDialogs().nextOpen = {path};
    await(s.screen->pickAttachment());
    QCOMPARE(s.screen->attachments().size(), 1);
    s.type(u"How much stock?"_s);
    auto running = s.screen->send();
    // The job is stored only once the server has given its id, after the upload, so the test has
    // to wait for it.
    QVERIFY(talvik::test::waitUntil([&] { return KesuPendingJob::readFor(s.uid).has_value(); }));
    QCOMPARE(KesuPendingJob::readFor(s.uid)->conversationId, asking);
    // Another account on the same device must not see this job.
    QVERIFY(!KesuPendingJob::readFor(u"someoneElse"_s));
    QVERIFY(talvik::test::waitUntil([&] { return s.screen->thinkingStatus() == u"Reading stock.csv"_s; }));
    // The fake clock moves only when told, so it is stepped once here and the new chat does not
    // begin at the very moment the first one did.
    s.bed.clock()->advance(1);
    s.screen->startNewChat();
    QVERIFY(s.screen->conversationId() != asking);
    // Brings on the second poll, which fetches the answer while the other conversation is on
    // screen.
    s.bed.clock()->advance(4000);
    await(std::move(running));
    QVERIFY(!s.screen->sending());
    // The conversation now open has nothing but its greeting: the answer did not land there.
    QCOMPARE(s.texts(), QStringList{});
    std::optional<AiConversation> asked;
    for (const AiConversation &c : s.screen->conversations().conversations())
      if (c.id == asking) asked = c;
    QVERIFY(asked);
    QCOMPARE(asked->messages.size(), 2);
    QCOMPARE(asked->messages.last().text, u"Rice: 16 bags."_s);
    QCOMPARE(asked->messages.last().source, u"ai"_s);
    // The record goes once the answer is delivered; left behind, it would be followed again at the
    // next opening.
    QVERIFY(!KesuPendingJob::readFor(s.uid));
  }

  // A job left pending by an earlier run is followed again for its own account only.
  void aPendingJobIsResumedForItsAccount() {
    OpenScreen s(true);
    // Stored before the screen opens, since pending jobs are picked up at opening. The fields are
    // the account, the job and the conversation that asked.
    await(KesuPendingJob{u"another"_s, u"J9"_s, u"ai_1"_s}.store());
    s.open();
    QVERIFY(!s.screen->sending());

    await(KesuPendingJob{s.uid, u"J8"_s, u"ai_2"_s}.store());
    s.bed.scripted().replyOnce("GET", u"/api/ai/files/jobs/J8"_s,
                               ScriptedReply::ofJson(kit::Map{{"status", true},
                                                              {"job", kit::Map{{"state", "failed"}, {"error", ""}, {"code", "AI_INSUFFICIENT_BALANCE"}}}})
                                   .after(500ms));
    s.open();
    QVERIFY(s.screen->sending());
    QCOMPARE(s.screen->thinkingStatus(), u"Kesu is still reading your files"_s);
    QVERIFY(talvik::test::waitUntil([&] { return !s.screen->sending(); }));
    // The conversation that asked gets the outcome, not the one open now.
    QCOMPARE(s.screen->messages().size(), 1);
    std::optional<AiConversation> asked;
    for (const AiConversation &c : s.screen->conversations().conversations())
      if (c.id == u"ai_2"_s) asked = c;
    QVERIFY(asked);
    // The server's error is empty, so the screen uses its own sentence; the code beside it still
    // marks the message for a top-up.
    QCOMPARE(asked->messages.last().text, u"Kesu could not finish reading these files. Please try again."_s);
    QVERIFY(asked->messages.last().needsTopUp);
    QVERIFY(!KesuPendingJob::readFor(s.uid));
    // Records are kept per account: finishing this job leaves the other account's in place for
    // when it signs in.
    QVERIFY(KesuPendingJob::readFor(u"another"_s));
  }

  void attachmentsFollowThePicker() {
    OpenScreen s;
    s.open();
    const QString path = QDir::temp().filePath(u"note.pdf"_s);
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("%PDF-1.4");
    }
    // The same path twice in one pick: the first is attached and the second refused by name,
    // without losing the whole pick.
    s.bed.fileDialogs().nextOpen = {path, path};
    await(s.screen->pickAttachment());
    QCOMPARE(s.screen->attachments().size(), 1);
    QVERIFY2(s.snackText().contains(u"Not attached: note.pdf (already attached)."_s), qPrintable(s.snackText()));
    QCOMPARE(s.screen->composer()->chips().size(), 1);
    s.screen->removeAttachment(s.screen->attachments().first());
    QVERIFY(s.screen->attachments().isEmpty());
    QVERIFY(s.screen->composer()->chips().isEmpty());
  }

  // More files than a reading job takes are refused in words when they are sent, before anything is
  // uploaded; the prompt and the files stay for the person to trim.
  void moreFilesThanAJobReadsAreRefusedBeforeUploading() {
    OpenScreen s;
    s.open();
    QStringList paths;
    // One more than a job takes, 21 files. Attaching allows up to 100, so all of them are accepted
    // here and the limit of 20 only speaks when they are sent.
    for (int i = 0; i < KesuFileLimits::maxJobFiles + 1; ++i) {
      paths << QDir::temp().filePath(u"note%1.txt"_s.arg(i));
      QFile f(paths.last());
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("rice " + QByteArray::number(i));
    }
    s.bed.fileDialogs().nextOpen = paths;
    await(s.screen->pickAttachment());
    QCOMPARE(s.screen->attachments().size(), 21);
    s.type(u"Compare these"_s);
    await(s.screen->send());
    QVERIFY2(s.snackText().contains(u"Kesu reads up to 20 files at a time. Remove 1 of these, then send again."_s), qPrintable(s.snackText()));
    QVERIFY(!s.screen->sending());
    QCOMPARE(s.texts(), QStringList{});
    QCOMPARE(s.screen->attachments().size(), 21);
    QCOMPARE(s.screen->composer()->prompt()->text(), u"Compare these"_s);
    // Looks in the cloud's own storage, since a refusal that came after the upload would show the
    // same snack.
    QVERIFY(s.bed.cloud().files().list(u"kesu_uploads/"_s).empty());
  }

  // Opened for a purchase, the sheet comes once the allowance request is over, also when it failed.
  void openedToBuyTokensShowsTheSheet() {
    OpenScreen s;
    // Calls the fixture's own open by name, because the struct's open hides it and always builds
    // the screen without the purchase flag.
    s.screen = s.AppScreenFixture::open<TalvikAiScreen>([] { return new TalvikAiScreen(true); });
    QVERIFY(talvik::test::waitUntil([&] { return s.nav->findChild<BuyTokensSheet *>() != nullptr; }));
    // The fixture's allowance request answers 500, so the sheet has come although no allowance is
    // known.
    QVERIFY(!s.screen->usage());
  }

  // The screen the person came from goes with each prompt; the assistant's own context never does.
  void theScreenItWasOpenedFromGoesWithThePrompt() {
    OpenScreen s;
    // Set before opening, because the screen keeps the context that was active when it was opened.
    // Without one the prompt goes out with "unknown".
    s.scope().screenContext().setActive(ScreenContext::wallet());
    s.open();
    QCOMPARE(s.screen->openedFrom().id, ScreenContext::wallet().id);
    s.bed.scripted().replyOnce("POST", u"/api/ai/chat"_s, ScriptedReply::ofJson(answerReply(u"Your balance."_s, 1, 1, 1)));
    s.type(u"What is my balance?"_s);
    await(s.screen->send());
    QCOMPARE(s.bed.scripted().last().json().toMap().value(u"screenContext"_s).toString(), ScreenContext::wallet().id);
  }

  // From 880 pixels the history stands beside the chat; below, it opens from the bar as a sheet.
  void theHistoryStandsBesideTheChatFrom880Pixels() {
    // The two widths on either side of the limit, so a slip from "at least" to "more than" would
    // show.
    for (const int width : {880, 879}) {
      talvik::test::AppScreenFixture f({}, QSize(width, 800));
      f.bed.signInAs(u"ada"_s);
      auto *screen = f.open<TalvikAiScreen>([] { return new TalvikAiScreen; });
      talvik::test::runQueuedWork();
      QCOMPARE(screen->wideLayout(), width >= 880);
      QCOMPARE(screen->historySidebar()->isVisible(), width >= 880);
      QCOMPARE(screen->historyButton()->isVisible(), width < 880);
      if (width < 880) {
        screen->historyButton()->click();
        QVERIFY(talvik::test::waitUntil([&] {
          // The screen keeps its own sidebar, hidden when narrow, and the sheet brings a second
          // one. Only a visible sidebar other than the screen's own proves that the sheet opened.
          for (KesuHistorySidebar *side : f.nav->findChildren<KesuHistorySidebar *>())
            if (side != screen->historySidebar() && side->isVisible()) return true;
          return false;
        }));
      }
      // The cleanup slot runs after the whole test, not between the widths, so the second screen
      // would otherwise start from what the first one saved.
      forgetAssistantPreferences();
    }
  }

  // The welcome panel's planner peek opens the person's planner.
  void thePlannerPeekOpensThePlanner() {
    talvik::test::AppScreenFixture f;
    f.bed.signInAs(u"ada"_s);
    auto *screen = f.open<TalvikAiScreen>([] { return new TalvikAiScreen; });
    talvik::test::runQueuedWork();
    auto *panel = qobject_cast<KesuWelcomePanel *>(screen->welcomePanel());
    QVERIFY(panel && panel->plannerPeek());
    QTest::mouseClick(panel->plannerPeek(), Qt::LeftButton);
    QVERIFY(talvik::test::waitUntil([&] { return f.nav->findChild<KesuPlannerScreen *>() != nullptr; }));
    // And from the app bar's own action, once back on the assistant.
    f.nav->pop();
    // The first planner has to be gone before the bar's action is pressed; otherwise the last wait
    // would find it and pass at once.
    QVERIFY(talvik::test::waitUntil([&] { return f.nav->findChild<KesuPlannerScreen *>() == nullptr; }));
    auto *barAction = screen->findChild<QToolButton *>(u"kesuPlanner"_s);
    QVERIFY(barAction && barAction->toolTip() == u"Planner"_s);
    barAction->click();
    QVERIFY(talvik::test::waitUntil([&] { return f.nav->findChild<KesuPlannerScreen *>() != nullptr; }));
  }

  // Kesu opened again over the workspace (the floating helper does that) goes back to that workspace
  // instead of stacking a second one.
  void theWorkspaceIsOpenedOnce() {
    talvik::test::AppScreenFixture f;
    f.bed.signInAs(u"ada"_s);
    auto *screen = f.open<TalvikAiScreen>([] { return new TalvikAiScreen; });
    talvik::test::runQueuedWork();
    auto *pill = screen->findChild<QPushButton *>(u"kesuBusinessWorkspace"_s);
    QVERIFY(pill);
    pill->click();
    // Must not open a second workspace; the wait below asks for exactly one.
    pill->click();  // a second press while it opens
    QVERIFY(talvik::test::waitUntil([&] { return f.nav->findChildren<KesuBusinessContextScreen *>().size() == 1; }));
    // Taken with the workspace on top. The second assistant adds one route, and going back to the
    // open workspace brings the count to this number again; stacking another would make it two
    // more.
    const qsizetype withWorkspace = f.nav->routes().size();
    auto again = talvik::test::pushPage(*f.nav, [] { return new TalvikAiScreen; });
    talvik::test::runQueuedWork();
    auto *second = qobject_cast<TalvikAiScreen *>(again->screen.data());
    QVERIFY(second);
    second->findChild<QPushButton *>(u"kesuBusinessWorkspace"_s)->click();
    QVERIFY(talvik::test::waitUntil([&] { return f.nav->routes().size() == withWorkspace; }));
    talvik::test::runQueuedWork();
    QCOMPARE(f.nav->findChildren<KesuBusinessContextScreen *>().size(), 1);
    QCOMPARE(f.nav->current()->name(), u"KesuBusinessWorkspace"_s);
  }

  // "Use my location" in the opened panel: the place is announced in the conversation and the panel
  // closes; a detection that fails leaves it open with its sentence.
  void aDetectionClosesTheLocationPanel() {
    OpenScreen s;
    s.open();
    s.screen->toggleLocationPanel();
    auto *panel = s.screen->findChild<KesuLocationPanel *>();
    QVERIFY(panel && panel->isVisibleTo(s.screen));
    // The failure comes first, while the panel is open, so the same panel can be tried again with
    // a good fix.
    s.bed.geolocation().failWith = u"timeout"_s;
    panel->detectButton()->click();
    QVERIFY(talvik::test::waitUntil([&] { return !s.screen->locationContext().detecting(); }));
    // Asked relative to the screen, so the answer is about the panel's own state and not about
    // whether the window is showing.
    QVERIFY(panel->isVisibleTo(s.screen));
    QVERIFY(!panel->statusLine()->text().isEmpty());
    s.bed.geolocation().failWith.clear();
    // The failure is cleared before the fix is set. These coordinates have to be announced as
    // Kano, which the last check looks for.
    s.bed.geolocation().nextFix = kit::GeoFix{12.01, 8.50, 20, 0, 0, QDateTime::currentDateTimeUtc()};
    panel->detectButton()->click();
    QVERIFY(talvik::test::waitUntil([&] { return s.screen->locationContext().location().has_value(); }));
    // Waited for apart from the location, since the panel may close a little after the place is
    // known.
    QVERIFY(talvik::test::waitUntil([&] { return !panel->isVisibleTo(s.screen); }));
    QVERIFY(s.texts().last().contains(u"Kano"_s));
  }

  // What the person typed as their place goes with the prompt.
  void theTypedPlaceGoesWithThePrompt() {
    OpenScreen s;
    s.open();
    s.screen->locationContext().setTypedFields(u"Lagos"_s, u"Ikeja"_s, u" Allen "_s);
    s.bed.scripted().replyOnce("POST", u"/api/ai/chat"_s, ScriptedReply::ofJson(answerReply(u"Near you."_s, 1, 1, 1)));
    s.type(u"Where can I buy rice?"_s);
    await(s.screen->send());
    const kit::Map location = s.bed.scripted().last().json().toMap().value(u"location"_s).toMap();
    QCOMPARE(location.value(u"state"_s).toString(), u"Lagos"_s);
    // The third field wins over the second as the city, with its blanks trimmed: "Allen" is sent,
    // not "Ikeja".
    QCOMPARE(location.value(u"city"_s).toString(), u"Allen"_s);
  }

  void aSuggestionIsNeverSent() {
    OpenScreen s;
    s.open();
    s.screen->useSuggestion(u"Summarise my week"_s);
    QCOMPARE(s.screen->composer()->prompt()->text(), u"Summarise my week"_s);
    // 17 is the length of the suggestion, so the cursor stands at its end, ready for the person to
    // go on typing.
    QCOMPARE(s.screen->composer()->promptField()->textCursor().position(), 17);
    QVERIFY(!s.screen->sending());
    s.screen->startNewChat();  // only the welcome message: nothing to start
    QCOMPARE(s.screen->composer()->prompt()->text(), u"Summarise my week"_s);
  }
};

// Each class is registered by name, so a new one needs its own line here. The moc file is included
// at the end because the Q_OBJECT classes are defined in this source and not in a header.
TALVIK_TEST(KesuPromptTextTest)
TALVIK_TEST(KesuExportInWordsTest)
TALVIK_TEST(KesuExportCallsTest)
TALVIK_TEST(KesuComposerTest)
TALVIK_TEST(KesuAnswerBubbleTest)
TALVIK_TEST(TalvikAiScreenTest)
#include "tst_assistant_screen.moc"
