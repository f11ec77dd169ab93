// The translation line under a message: what it offers whom, the request it makes, its states.

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/common/adlam/adlam_fixture.h"
#include "app/common/adlam/translation_service.h"
#include "app/common/adlam/translation_line.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using talvik::test::ScriptedReply;
using State = TranslationLine::State;

namespace translation_line_tests {

// Checks when the line under a message offers a translation, what it requests and how it moves
// between idle, loading, shown, hidden and failed. Most of the request tests point the API at a
// scripted server whose replies can be delayed, refused or blank, and then tap the link and wait
// for the state. The replies have to be set before the tap or the opening that triggers a request.
// Automatic translation is a setting of a shared service, so it is switched off around every test.
const QString lineAdlamHello = QStringLiteral("\U0001E900\U0001E923\U0001E924\U0001E922\U0001E925");

ScriptedReply lineAnswer(const QString &translated) {
  return ScriptedReply::ofJson(kit::Map{{"status", true}, {"translated", translated}});
}

}  // namespace translation_line_tests

using namespace translation_line_tests;

class TranslationLineTest : public QObject {
  Q_OBJECT

  std::unique_ptr<adlamtest::Bed> bed;
  TranslationLine *line = nullptr;

  // Calling this is what redirects the API to the scripted server; a test that never calls it
  // stays with the bed's own backend.
  talvik::test::ScriptedHttpServer &server() {
    auto &s = bed->cloud->scripted();
    bed->cloud->api().setBaseUrl(s.baseUrl() + "/api");
    return s;
  }
  TranslationLine *open(const QString &text, std::optional<QColor> colour = std::nullopt) {
    bed->open([&](QWidget *page) {
      line = new TranslationLine(text, TranslateKind::chat, colour, page);
      line->resize(360, 120);
    });
    return line;
  }
  bool linkShown() const { return line->link()->isVisibleTo(line); }
  // Goes through server(), so it also redirects the API. It counts whatever the scripted server
  // received, not just translations.
  int requests() { return int(server().requests().size()); }

 private slots:
  void init() {
    bed = std::make_unique<adlamtest::Bed>();
    // The service is a single instance that outlives the bed, so a setting left on by one test
    // would start requests in the next.
    TranslationService::instance().setAutoTranslate(false);
  }
  void cleanup() {
    TranslationService::instance().setAutoTranslate(false);
    bed.reset();
  }

  // Adlam text gets the link to English whether the setting is on or off. Latin text needs the
  // setting and at least two words, and a link or a mention does not count as a word: the last row
  // has two parts but offers nothing.
  void offersWhatTheTextAndTheSettingAllow_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("adlamOn");
    QTest::addColumn<QString>("link");
    QTest::newRow("adlam, setting off") << "hi " + lineAdlamHello << false << "Translate to English";
    QTest::newRow("adlam, setting on") << lineAdlamHello << true << "Translate to English";
    QTest::newRow("two latin words, on") << "Hello there" << true << "Translate to AdLaM \U0001E900";
    QTest::newRow("two latin words, off") << "Hello there" << false << "";
    QTest::newRow("one word") << "Hello" << true << "";
    QTest::newRow("link and mention") << "https://talvik.app/x @bola_1" << true << "";
  }
  void offersWhatTheTextAndTheSettingAllow() {
    QFETCH(QString, text);
    QFETCH(bool, adlamOn);
    QFETCH(QString, link);
    bed->signIn("ada", adlamOn);
    open(text);
    QCOMPARE(linkShown(), !link.isEmpty());
    // With nothing to offer, the line must take almost no height, or every such message would have
    // a gap beneath it.
    if (!link.isEmpty()) QCOMPARE(line->link()->text(), link);
    else QCOMPARE(line->sizeHint().height() <= 2, true);
  }

  void aTapTranslatesHideAndShowAgainWithoutARequest() {
    bed->signIn("ada", false);
    auto &s = server();
    // The delay keeps the answer away long enough for the loading state to be seen right after the
    // tap.
    s.reply("POST", "/api/translate", lineAnswer("Hello").after(std::chrono::milliseconds(80)));
    open(lineAdlamHello + " a");
    QTest::mouseClick(line->link(), Qt::LeftButton);
    QCOMPARE(line->state(), State::loading);
    QVERIFY(line->statusLabel()->isVisibleTo(line));
    QCOMPARE(line->statusLabel()->text(), QString("Translating\u2026"));
    TRY_COMPARE(line->state(), State::shown);
    QCOMPARE(line->translationLabel()->text(), QString("Hello"));
    QCOMPARE(line->sourceNote()->text(), QString("Translated from Fulfulde \u00B7 "));
    QCOMPARE(requests(), 1);
    const kit::Value sent = s.last().json();
    QCOMPARE(sent["text"].asString(), lineAdlamHello + " a");
    QCOMPARE(sent["to"].asString(), QString("en"));
    QCOMPARE(sent["kind"].asString(), QString("chat"));
    QVERIFY(s.last().header("authorization").startsWith("Bearer "));

    QTest::mouseClick(line->hideLink(), Qt::LeftButton);
    QCOMPARE(line->state(), State::hidden);
    QVERIFY(linkShown());
    // Hiding keeps the translation, so this tap shows it at once and the request count stays at 1.
    QTest::mouseClick(line->link(), Qt::LeftButton);
    QCOMPARE(line->state(), State::shown);
    QCOMPARE(requests(), 1);
  }

  // The backend of this machine refuses; a refusal shows the line's own sentence and asks again on a tap.
  void aRefusalOrAnEmptyAnswerShowsTheFailureLink() {
    bed->signIn("ada", true);
    auto &s = server();
    // The two replies are used up in order: first a refusal with status 503, then a success whose
    // text is only spaces. Both end in the same failure link, but only the refusal is asked again.
    s.replyOnce("POST", "/api/translate",
                ScriptedReply::ofJson(kit::Map{{"status", false}, {"message", "Could not translate this right now."}}, 503));
    s.replyOnce("POST", "/api/translate", lineAnswer("   "));
    open("Refused twice then empty");
    QTest::mouseClick(line->link(), Qt::LeftButton);
    TRY_COMPARE(line->state(), State::failed);
    QCOMPARE(line->link()->text(), QString("Could not translate. Try again"));
    QVERIFY(linkShown());
    QTest::mouseClick(line->link(), Qt::LeftButton);  // a failure is not kept: a new request
    TRY_COMPARE(requests(), 2);
    TRY_COMPARE(line->state(), State::failed);
    // An empty answer is a finished request: asked again, the same result without a request.
    QTest::mouseClick(line->link(), Qt::LeftButton);
    // Gives a request that the tap might have started time to go out, so that the unchanged count
    // means something.
    talvik::test::runQueuedWork();
    QCOMPARE(line->state(), State::failed);
    QCOMPARE(requests(), 2);
  }

  // server() is not called here, so the request goes to the bed's backend, and its refusal has to
  // end in the same sentence as the scripted one.
  void theRealBackendsRefusalEndsInTheFailureLink() {
    bed->signIn("ada", true);
    open("Nothing translates here");
    QTest::mouseClick(line->link(), Qt::LeftButton);
    TRY_COMPARE(line->state(), State::failed);
    QCOMPARE(line->link()->text(), QString("Could not translate. Try again"));
  }

  void automaticTranslationRunsOnceAndStaysHidden() {
    bed->signIn("ada", true);
    auto &s = server();
    s.reply("POST", "/api/translate", lineAnswer(lineAdlamHello));
    // Switched on before the line is opened, so the translation starts without a tap.
    TranslationService::instance().setAutoTranslate(true);
    open("Good morning friend", QColor(Qt::white));
    TRY_COMPARE(line->state(), State::shown);
    QCOMPARE(line->sourceNote()->text(), QString("Translated to AdLaM \u00B7 "));
    // Adlam is written from right to left, so its translation is aligned to the right.
    QCOMPARE(line->translationLabel()->alignment() & Qt::AlignRight, Qt::AlignRight);
    QTest::mouseClick(line->hideLink(), Qt::LeftButton);
    // Turning the setting off and on again must neither bring back a translation the reader has
    // hidden nor send a second request.
    TranslationService::instance().setAutoTranslate(false);
    TranslationService::instance().setAutoTranslate(true);
    talvik::test::runQueuedWork();
    QCOMPARE(line->state(), State::hidden);
    QCOMPARE(requests(), 1);
  }

  void anEditWhileTranslatingDropsTheLateAnswer() {
    bed->signIn("ada", true);
    auto &s = server();
    // The answer has to arrive after the edit; 150 milliseconds leave room for the tap, the
    // loading check and setText.
    s.replyOnce("POST", "/api/translate", lineAnswer("late").after(std::chrono::milliseconds(150)));
    open("First words here");
    QTest::mouseClick(line->link(), Qt::LeftButton);
    QCOMPARE(line->state(), State::loading);
    line->setText("Edited words here");
    QCOMPARE(line->state(), State::idle);
    // Waits until the server has really answered and then runs the queued work. Without both steps
    // the idle state could be checked before the late answer had a chance to overwrite it.
    TRY_COMPARE(s.answered(), 1);
    talvik::test::runQueuedWork();
    QCOMPARE(line->state(), State::idle);
    QCOMPARE(line->translated(), QString());
  }
};

TALVIK_TEST(TranslationLineTest)
#include "tst_translation_line.moc"
