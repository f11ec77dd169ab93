// A spoken prompt from the microphone button to the sent text, through the cloud's transcription of a
// prompt spoken by espeak-ng; its refusals and guards; and AiService's media calls.
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QToolButton>

#include "app/assistant/ai_service.h"
#include "app/assistant/voice/kesu_voice_prompt.h"
#include "cloud/local/store/store.h"
#include "kit/clock.h"
#include "kit/json.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using kit::test::await;
using talvik::test::ScriptedReply;
using namespace Qt::StringLiterals;

namespace kesu_voice_tests {

// A prompt as espeak-ng speaks it, as the WAV file the recorder would have written.
QByteArray spoken(const QString &words) {
  QProcess espeak;
  espeak.start(u"espeak-ng"_s, {u"--stdout"_s, words});
  // An empty result stands for both an espeak-ng that cannot start and one still running after 30
  // seconds, so a caller that needs real speech has to check for empty bytes itself.
  if (!espeak.waitForFinished(30000)) return {};
  return espeak.readAllStandardOutput();
}

// Runs the task to its end and turns the outcome into text a case can compare. A task that
// succeeds gives "none", so a call that was expected to fail cannot pass unnoticed.
template <class T>
QString failureOf(kit::Task<T> task) {
  // The type error has its own handler ahead of the general one, so it reads as "type error"
  // whatever its message says.
  try {
    await(std::move(task));
  } catch (const KesuTypeError &) {
    return u"type error"_s;
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  }
  return u"none"_s;
}

}  // namespace kesu_voice_tests

using namespace kesu_voice_tests;

// Each case builds its own fixture and signs in again, so recorder scripts, snacks and the chosen
// language do not carry over from one case to the next.
class KesuVoicePromptTest : public QObject {
  Q_OBJECT
 private slots:
  // Press, speak, press again: the cloud writes the prompt down and it is sent as a typed one.
  void aSpokenPromptIsWrittenDownAndSent() {
    talvik::test::AppScreenFixture screen;
    screen.bed.signInAs(u"ada"_s);
    // The script is filled before the first press, because these bytes are what the recording will
    // hand over.
    screen.bed.audioRecording().script.bytes = spoken(u"how do i send money"_s);
    QVERIFY(!screen.bed.audioRecording().script.bytes.isEmpty());
    auto *page = screen.open<QWidget>();
    auto *voice = new KesuVoicePrompt(page);
    auto *control = new KesuVoicePromptControl(voice, page);
    auto *status = new KesuVoicePromptStatus(voice, page);
    control->show();
    QString sentText;
    TalvikAiResponse answer;
    // The transcript is taken by value, so the coroutine keeps its own copy across the co_await.
    // sentText and answer are captured by reference and have to outlive the wait further down.
    voice->setSender([&](QString transcript) -> kit::Task<void> {
      sentText = transcript;
      auto asking = AiService().ask(transcript);
      answer = co_await asking;
    });
    QCOMPARE(control->button()->toolTip(), u"Start your language voice prompt"_s);

    QTest::mouseClick(control->button(), Qt::LeftButton);
    TRY_VERIFY(voice->recording());
    QCOMPARE(status->text(), u"Listening in your language"_s);
    QVERIFY(!control->languageButton()->isEnabled());
    QCOMPARE(screen.bed.audioRecording().last->config.encoder, kit::AudioEncoder::Wav);
    QTest::mouseClick(control->button(), Qt::LeftButton);
    // There is no wait between the click and this check: the second press has to enter the writing
    // state before the click returns.
    QVERIFY(voice->transcribing());
    QCOMPARE(status->text(), u"Kesu is writing your voice prompt"_s);
    QTest::mouseClick(control->button(), Qt::LeftButton);  // ignored while writing
    // The answer is checked straight after this wait, so the writing state has to last until the
    // sender's task has finished, not just until the transcript arrives.
    QTRY_VERIFY_WITH_TIMEOUT(!voice->transcribing(), 60000);
    // Only the opening words are compared, so a transcription that differs later in the sentence
    // still passes.
    QVERIFY2(sentText.startsWith(u"how do"_s), qPrintable(sentText));
    QVERIFY(!answer.answer.isEmpty());
    // Three presses, one start: the press made during writing did not begin a second recording.
    QCOMPARE(screen.bed.audioRecording().last->starts, 1);
    QVERIFY(!status->isVisible());
  }

  // A failed transcription is told in Hausa for a Hausa prompt, in English otherwise; the state comes
  // back to idle and nothing is sent.
  void failuresAreToldInTheChosenLanguage() {
    talvik::test::AppScreenFixture screen;
    screen.bed.signInAs(u"ada"_s);
    screen.bed.audioRecording().script.bytes = spoken(u"sannu"_s);
    auto *page = screen.open<QWidget>();
    auto *voice = new KesuVoicePrompt(page);
    bool sent = false;
    voice->setSender([&sent](QString) -> kit::Task<void> {
      sent = true;
      co_return;
    });
    voice->setLanguage(u"ha-NG"_s);
    // Awaiting the toggle instead of clicking runs each press to its end. The first starts the
    // recording; the second stops it and carries the transcription through, so the state can be
    // checked without polling.
    await(voice->toggleVoicePrompt());
    voice->setLanguage(u"yo-NG"_s);  // the menu is closed while recording
    QCOMPARE(voice->language(), u"ha-NG"_s);
    await(voice->toggleVoicePrompt());
    QVERIFY(!sent);
    QVERIFY(!voice->transcribing() && !voice->recording());
    TRY_VERIFY(screen.snackText().contains(u"Ba a iya rubuta muryarka yanzu ba. A sake gwadawa."_s));

    screen.clearSnacks();
    voice->setLanguage(u"en-NG"_s);
    // This time the recorder leaves no audio behind, so the failure does not depend on what was
    // spoken.
    screen.bed.audioRecording().script.writeNothing = true;
    await(voice->toggleVoicePrompt());
    await(voice->toggleVoicePrompt());
    TRY_VERIFY(screen.snackText().contains(u"Kesu could not write down that voice prompt. Please try again."_s));
  }

  void pressesThatDoNothing() {
    talvik::test::AppScreenFixture screen;
    screen.bed.signInAs(u"ada"_s);
    auto *page = screen.open<QWidget>();
    auto *voice = new KesuVoicePrompt(page);
    voice->setSending(true);
    await(voice->toggleVoicePrompt());
    QVERIFY(!voice->recording());
    // No recorder was even made: the sending guard stops the press before the microphone is
    // touched.
    QCOMPARE(screen.bed.audioRecording().made, 0);
    // The guard has to be lifted first, or the next press would stop there and never reach the
    // refused permission.
    voice->setSending(false);
    screen.bed.audioRecording().script.permission = false;
    await(voice->toggleVoicePrompt());
    QVERIFY(!voice->recording());
    TRY_VERIFY(screen.snackText().contains(u"Kesu could not start the microphone."_s));
    QCOMPARE(KesuVoicePrompt::languageOf(u"xx"_s).label, u"EN"_s);
  }
};

// One case runs against the local cloud's own behaviour; the other scripts exact replies, to pin
// down how AiService reads odd or broken ones.
class AiServiceMediaTest : public QObject {
  Q_OBJECT

  struct Scripted {
    // Members are initialised in the order they are declared, so bed has to stay above server,
    // which points into it.
    talvik::test::AppTestbed bed;
    talvik::test::ScriptedHttpServer *server = &bed.scripted();
    Scripted() {
      bed.signInAs(u"ada"_s);
      bed.api().setBaseUrl(server->baseUrl() + u"/api"_s);
    }
  };

 private slots:
  // Against the local cloud: a picture within the allowance, a video that moves from rendering to ready.
  void picturesAndVideosFromTheLocalCloud() {
    talvik::test::AppTestbed bed;
    const QString ada = bed.signInAs(u"ada"_s);
    // The plan is written with server rights before the allowance is read, under Ada's own id,
    // which is also the business id in the calls below.
    bed.cloud().store().commit({cloud::local::Write::set(u"businessPlans/"_s + ada,
                                                         {{"plan", "silver"}, {"expiresAt", kit::isoUtc(kit::Clock::nowUtc().addDays(9))}})},
                               cloud::local::Caller::serverRights());
    const AiService kesu;
    const KesuMediaAllowance before = await(kesu.fetchMediaAllowance(ada));
    QVERIFY(before.imagesAllowed);
    QVERIFY(before.imagesMonthlyLimit > 0);
    const KesuGeneratedImage image = await(kesu.generateImage(ada, u"A poster for fresh tomatoes"_s, u"marketing"_s));
    QVERIFY(QImage::fromData(image.bytes).width() > 0);
    QCOMPARE(image.remaining, before.imagesRemaining - 1);
    QCOMPARE(failureOf(kesu.generateImage(u"someone-else"_s, u"x"_s, {})), u"Only the owner and managers of this business can make its pictures and videos."_s);
    const QString job = await(kesu.startVideo(ada, u"Tomatoes are in season"_s, {}));
    QVERIFY(!job.isEmpty());
    KesuVideoJob state = await(kesu.pollVideo(job));
    QVERIFY(state.isRendering() || state.isReady());
    // Polls for at most 120 rounds of 500 ms, about a minute. A job that fails never becomes
    // ready, so it uses up the rounds and is caught by the check after the loop.
    for (int i = 0; i < 120 && !state.isReady(); ++i) {
      QTest::qWait(500);
      state = await(kesu.pollVideo(job));
    }
    QVERIFY(state.isReady());
    QVERIFY(!state.videoUrl.isEmpty());
  }

  // The same paths are scripted again and again, so each reply has to be set just before the call
  // it is meant for.
  void repliesAreReadByTheirRules() {
    Scripted s;
    const AiService kesu;
    s.server->reply("POST", u"/api/ai/image/generate"_s, ScriptedReply::ofBytes("<html>busy</html>", "text/html", 502));
    QCOMPARE(failureOf(kesu.generateImage({}, u"A flyer"_s, {})), AiService::couldNotCreateImage);
    // The empty business id and the empty last argument are left out of the body, not sent as
    // empty strings.
    QCOMPARE(s.server->last().json().asMap(), (kit::Map{{"prompt", "A flyer"}}));

    // The picture's address answers 404, so the bytes must come from the base64 field: "aGk="
    // decodes to "hi". The remaining count 4.9 is cut to 4, not rounded to 5.
    s.server->reply("GET", u"/files/gone.png"_s, ScriptedReply::ofBytes({}, "image/png", 404));
    s.server->reply("POST", u"/api/ai/image/generate"_s,
                    ScriptedReply::ofJson(kit::Map{{"status", true}, {"data", kit::Map{{"downloadUrl", s.server->baseUrl() + u"/files/gone.png"_s},
                                                                                       {"base64", "aGk="}, {"remaining", 4.9}}}}));
    const KesuGeneratedImage fallback = await(kesu.generateImage({}, u"A flyer"_s, {}));
    QCOMPARE(fallback.bytes, QByteArray("hi"));
    QCOMPARE(fallback.filename, u"kesu-image.jpg"_s);
    QCOMPARE(fallback.remaining, 4);
    // A successful reply with neither an address nor base64 gets its own message, different from
    // the one for a failed request.
    s.server->reply("POST", u"/api/ai/image/generate"_s, ScriptedReply::ofJson(kit::Map{{"status", true}, {"data", kit::Map{}}}));
    QCOMPARE(failureOf(kesu.generateImage({}, u"A flyer"_s, {})), AiService::noImage);

    // The job id arrives as the number 42 and is handed on as the text "42".
    s.server->reply("POST", u"/api/ai/video/generate"_s, ScriptedReply::ofJson(kit::Map{{"status", true}, {"data", kit::Map{{"jobId", 42}}}}));
    QCOMPARE(await(kesu.startVideo({}, u"An advert"_s, {})), u"42"_s);
    // A server error while polling counts as still rendering, so one bad answer does not end a
    // job; only a reported state such as "failed" does.
    s.server->reply("GET", u"/api/ai/video/j1"_s, ScriptedReply::ofJson(kit::Map{}, 500));
    QVERIFY(await(kesu.pollVideo(u"j1"_s)).isRendering());
    s.server->reply("GET", u"/api/ai/video/j1"_s, ScriptedReply::ofJson(kit::Map{{"data", kit::Map{{"state", "failed"}, {"message", "No room"}}}}));
    const KesuVideoJob failed = await(kesu.pollVideo(u"j1"_s));
    QVERIFY(!failed.isReady() && !failed.isRendering());
    QCOMPARE(failed.message, u"No room"_s);
    // An id is one path segment: "a/b" never reaches another route.
    (void)await(kesu.pollVideo(u"a/b"_s));
    // The raw path is compared because the escaped slash, %2F, is the very thing being checked.
    QCOMPARE(s.server->last().rawPath, QByteArray("/api/ai/video/a%2Fb"));

    // The reply has no images part, and that must read as images not allowed.
    s.server->reply("GET", u"/api/ai/media/allowance"_s,
                    ScriptedReply::ofJson(kit::Map{{"data", kit::Map{{"plan", "pro"}, {"videos", kit::Map{{"allowed", true}, {"remaining", 2}}}}}}));
    const KesuMediaAllowance allowance = await(kesu.fetchMediaAllowance(u"b1"_s));
    QCOMPARE(s.server->last().queryValue(u"businessId"_s), u"b1"_s);
    QCOMPARE(allowance.plan, u"pro"_s);
    QVERIFY(allowance.videosAvailable && allowance.videosAllowed && !allowance.imagesAllowed);
    QCOMPARE(allowance.videosRemaining, 2);
    s.server->reply("GET", u"/api/ai/media/allowance"_s, ScriptedReply::ofJson(kit::Map{{"data", kit::Map{{"images", kit::Map{{"remaining", "3"}}}}}}));
    QCOMPARE(await(kesu.fetchMediaAllowance({})).plan, u"free"_s);  // a count as text: the default allowance

    // The transcript itself is usable, but a confidence sent as text still fails the whole call
    // with the type error.
    s.server->reply("POST", u"/api/voice/transcribe"_s, ScriptedReply::ofJson(kit::Map{{"status", true}, {"transcript", "hello"}, {"confidence", "high"}}));
    QCOMPARE(failureOf(kesu.transcribeVoice("RIFF", u"wav"_s, u"auto"_s)), u"type error"_s);
    s.server->reply("POST", u"/api/voice/transcribe"_s, ScriptedReply::ofJson(kit::Map{{"status", false}}, 422));
    QCOMPARE(failureOf(kesu.transcribeVoice("RIFF", u"wav"_s, u"auto"_s)), AiService::couldNotTranscribe);
    QCOMPARE(s.server->last().json().asMap().keys(), (QStringList{"audioBase64", "format", "languageCode"}));
  }
};

TALVIK_TEST(KesuVoicePromptTest)
TALVIK_TEST(AiServiceMediaTest)
#include "tst_kesu_voice.moc"
