/*
 * Follows a voice note from the microphone to the player: the recorder's formats and failures, the
 * player's end and source handling, the composer's hold and tap gestures, and finally the
 * microphone inside the conversation screen. Recorder and composer tests run on a fake clock, so a
 * recording counts as started only after the test advances 250 ms and lets queued work run.
 * VoiceFixture stands in for the screen: its hooks store what the composer sends and supply the
 * reply and editing state that the composer asks for. The last two tests use the real ChatScreen
 * with a stored chat instead.
 */
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "app/chat/conversation/chat_screen.h"
#include "app/chat/conversation/chat_screen_voice.h"
#include "app/chat/conversation/composer_text_entry.h"
#include "cloud/firestore/firestore.h"
#include <QPlainTextEdit>
#include "app/chat/media/chat_audio_player_io.h"
#include "app/chat/media/voice_note_recorder.h"
#include "kit/clock.h"
#include "kit/media_fakes.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using talvik::test::AppScreenFixture;

namespace {

// Waits for the task and turns a thrown exception into its text, so a failure can be compared like
// a value. An empty result means the task ended without an error.
QString voiceErrorOf(kit::Task<void> task) {
  try {
    kit::test::await(std::move(task));
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

// Starts a recording on the fake clock: the recorder checks that it runs 250 ms after the start.
QString startRecorderOn(kit::FakeClock &clock, VoiceNoteRecorderImpl &recorder, bool preferSpeech = false) {
  // A start that never finishes leaves this marker in place. Success is the empty string, so the
  // two cannot be confused.
  QString error = u"<pending>"_s;
  // The lambda captures nothing and takes pointers as parameters, because parameters are copied
  // into the coroutine frame while captures would stay in the closure object.
  auto run = [](VoiceNoteRecorderImpl *r, bool speech, QString *out) -> kit::Task<void> {
    try {
      auto started = r->start(speech);
      co_await started;
      *out = QString();
    } catch (const std::exception &e) {
      *out = QString::fromUtf8(e.what());
    }
  };
  // Detached and not awaited: the start waits for the fake clock, which moves only on the next
  // line, so awaiting here would never return.
  kit::detach(run(&recorder, preferSpeech, &error), u"test"_s);
  clock.advance(250ms);
  // Advancing the clock only makes the waiting start ready to go on; the queued work must run
  // before the result is read.
  talvik::test::runQueuedWork();
  return error;
}

// A page holding the composer's voice controls, with hooks that record what the screen would do.
struct VoiceFixture : AppScreenFixture {
  explicit VoiceFixture(bool withMicrophone = true) : AppScreenFixture({.fakeClock = true}) {
    // Takes the recording service away before the composer is built. The composer still appears,
    // and the lack of a microphone shows up only when a recording is tried.
    if (!withMicrophone) bed.platform().audioRecording.reset();
    page = open<QWidget>([this] {
      auto *w = new QWidget;
      auto *column = new QVBoxLayout(w);
      column->addStretch();
      VoiceNoteComposer::Hooks hooks;
      // The note is stored before the error is thrown, so a failing send still counts as
      // attempted. The exception reaches the composer when it awaits the task.
      hooks.send = [this](VoiceNoteRecording note, std::optional<MessageModel> reply) -> kit::Task<void> {
        sent << note;
        // A note without a reply adds an empty id, which keeps this list in step with the list of
        // notes.
        sentReplies << (reply ? reply->id : QString());
        if (!sendError.isEmpty()) throw std::runtime_error(sendError.toStdString());
        co_return;
      };
      hooks.replyTo = [this] { return reply; };
      hooks.clearReply = [this] { reply.reset(); };
      hooks.editing = [this] { return editing; };
      hooks.stopTyping = [this] { ++typingStops; };
      voice = new VoiceNoteComposer(std::move(hooks), w, w);
      // The composer supplies its banner and button as separate widgets; the page that hosts it
      // decides where they go.
      column->addWidget(voice->banner());
      column->addWidget(voice->button());
      return w;
    });
  }

  // The recorder made most recently by the fake. It is null until a recording has been tried, so
  // tests that expect none must check first.
  kit::fakes::FakeAudioRecorder *recorder() { return bed.audioRecording().last; }
  void advance(std::chrono::milliseconds ms) {
    bed.clock()->advance(ms);
    talvik::test::runQueuedWork();
  }
  QPoint center() const { return voice->button()->rect().center(); }
  void press() { QTest::mousePress(voice->button(), Qt::LeftButton, {}, center()); }
  // The offset is measured from the button's centre, not from the previous move, and negative
  // means up. Moving to -90 and then -20 therefore ends 20 pixels above the centre. The event
  // names no button as its cause but the left one as held, which is how Qt describes a drag.
  void moveBy(int dy) {
    QMouseEvent move(QEvent::MouseMove, QPointF(center() + QPoint(0, dy)), voice->button()->mapToGlobal(QPointF(center() + QPoint(0, dy))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(voice->button(), &move);
  }
  // Releases at the centre even after a slide. A slide to -71 still cancels, so the composer goes
  // by the last move and not by the point of release.
  void release() { QTest::mouseRelease(voice->button(), Qt::LeftButton, {}, center()); }
  // No time passes between press and release, so the hold delay cannot run out and the composer
  // sees a tap.
  void click() {
    press();
    release();
  }

  VoiceNoteComposer *voice = nullptr;
  QList<VoiceNoteRecording> sent;
  QStringList sentReplies;
  // Any text here makes the send hook throw it; empty means that sending succeeds.
  QString sendError;
  std::optional<MessageModel> reply;
  // The composer reads this through a hook, so a test that changes it calls refresh() to bring the
  // button up to date.
  bool editing = false;
  int typingStops = 0;
};

}  // namespace

class VoiceNotesTest : public QObject {
  Q_OBJECT
 private slots:
  // ---- the recorder ----

  void recorderChoosesItsFormat_data() {
    QTest::addColumn<bool>("preferSpeech");
    QTest::addColumn<bool>("aac");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("contentType");
    QTest::newRow("default") << false << true << u"m4a"_s << u"audio/mp4"_s;
    // The wish for speech outranks AAC support; the next row reaches WAV the other way, because no
    // AAC encoder is available.
    QTest::newRow("speech prefers wav") << true << true << u"wav"_s << u"audio/wav"_s;
    QTest::newRow("no aac encoder") << false << false << u"wav"_s << u"audio/wav"_s;
  }
  void recorderChoosesItsFormat() {
    QFETCH(bool, preferSpeech);
    QFETCH(bool, aac);
    QFETCH(QString, extension);
    QFETCH(QString, contentType);
    talvik::test::AppTestbed bed(true);
    // The script has to be set before the start, where the format is chosen.
    bed.audioRecording().script.aacSupported = aac;
    VoiceNoteRecorderImpl recorder;
    QCOMPARE(startRecorderOn(*bed.clock(), recorder, preferSpeech), QString());
    const kit::AudioRecordConfig config = bed.audioRecording().last->config;
    QCOMPARE(config.encoder, extension == u"wav"_s ? kit::AudioEncoder::Wav : kit::AudioEncoder::AacLc);
    QCOMPARE(config.bitRate, 64000);
    QCOMPARE(config.sampleRate, 44100);
    QCOMPARE(config.channels, 1);
    QVERIFY(!config.autoGain && !config.echoCancel && !config.noiseSuppress && config.pauseOnInterruption);
    const QString path = bed.audioRecording().last->path;
    QVERIFY2(path.startsWith(QDir::tempPath() + u"/voice-note-"_s) && path.endsWith(u"."_s + extension), qPrintable(path));
    // Stopping returns the recorded bytes, here the fake's default content, along with an
    // extension and content type that must agree with the path.
    VoiceNoteRecording note = kit::test::await(recorder.stop());
    QCOMPARE(note.bytes, QByteArray("fake-audio"));
    QCOMPARE(note.extension, extension);
    QCOMPARE(note.contentType, contentType);
    QVERIFY(QFile::exists(path));  // the file stays in the temporary folder
    // Since stop() leaves the file behind, the test deletes it.
    QFile::remove(path);
  }

  void recorderStartFailures_data() {
    QTest::addColumn<QString>("setUp");
    // This is the raw text thrown by the recorder; the last column is the sentence the composer
    // makes of it for the user. Two different raw texts lead to the same sentence about a missing
    // microphone.
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("no permission") << u"permission"_s << u"Microphone permission is required."_s
                                   << u"Microphone access is blocked. Allow microphone access in the browser and try again."_s;
    QTest::newRow("did not start") << u"silent"_s << u"The microphone recorder did not start."_s
                                   << u"Could not start recording. Check microphone permission and try again."_s;
    QTest::newRow("no recorder on this desktop") << u"none"_s << u"No audio input device was found."_s
                                                 << u"No microphone was found on this device."_s;
    QTest::newRow("platform error passes") << u"platform"_s << u"NotFoundError: Requested device not found"_s
                                           << u"No microphone was found on this device."_s;
  }
  void recorderStartFailures() {
    QFETCH(QString, setUp);
    QFETCH(QString, error);
    QFETCH(QString, sentence);
    talvik::test::AppTestbed bed(true);
    auto &script = bed.audioRecording().script;
    if (setUp == u"permission"_s) script.permission = false;
    // Here the start call itself raises nothing. The failure comes from the check 250 ms later,
    // which finds that no recording is running.
    if (setUp == u"silent"_s) script.recordingAfterStart = false;
    // The column serves as both input and expectation, since the platform's own message must come
    // through unchanged.
    if (setUp == u"platform"_s) script.startError = error;
    if (setUp == u"none"_s) bed.platform().audioRecording.reset();
    VoiceNoteRecorderImpl recorder;
    const QString got = startRecorderOn(*bed.clock(), recorder);
    QCOMPARE(got, error);
    QCOMPARE(VoiceNoteComposer::voiceRecordingErrorMessage(got), sentence);
  }

  void recorderStopFailures() {
    talvik::test::AppTestbed bed(true);
    {
      // Two failures that look alike are kept apart: with no file written there is no voice note
      // at all, while in the second block a file without bytes is an empty one.
      bed.audioRecording().script.writeNothing = true;
      VoiceNoteRecorderImpl recorder;
      QCOMPARE(startRecorderOn(*bed.clock(), recorder), QString());
      // The wrapper drops the recording that stop() yields, giving the Task<void> that
      // voiceErrorOf() takes. It captures by reference, so it must stay alive until the wait is
      // over.
      auto stop = [&]() -> kit::Task<void> { auto s = recorder.stop(); co_await s; };
      const QString error = voiceErrorOf(stop());
      QCOMPARE(error, u"No voice note was recorded."_s);
      QCOMPARE(VoiceNoteComposer::voiceSendErrorMessage(error),
               u"No audio was captured. Record for at least one second, then tap Stop."_s);
    }
    {
      // Both blocks share one script, so the first setting has to be undone before the second case
      // is prepared.
      bed.audioRecording().script.writeNothing = false;
      bed.audioRecording().script.bytes.clear();
      VoiceNoteRecorderImpl recorder;
      QCOMPARE(startRecorderOn(*bed.clock(), recorder), QString());
      auto stop = [&]() -> kit::Task<void> { auto s = recorder.stop(); co_await s; };
      QCOMPARE(voiceErrorOf(stop()), u"The voice note is empty."_s);
      QFile::remove(bed.audioRecording().last->path);
    }
  }

  void formatFromThePathAlone_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("contentType");
    // The extension is lower-cased before it is compared, so M4A and m4a are the same format.
    QTest::newRow("upper case") << u"/tmp/voice-note-1.M4A"_s << u"m4a"_s << u"audio/mp4"_s;
    // A dot with nothing after it counts as no extension and falls back to m4a, like a name
    // without a dot.
    QTest::newRow("ends with a dot") << u"/tmp/voice-note-1."_s << u"m4a"_s << u"audio/mp4"_s;
    QTest::newRow("no dot") << u"/tmp/voice"_s << u"m4a"_s << u"audio/mp4"_s;
    QTest::newRow("wav") << u"/tmp/voice-note-1.wav"_s << u"wav"_s << u"audio/wav"_s;
    // An extension other than m4a or wav is kept, while the content type is still audio/mp4; only
    // the wav row gets audio/wav.
    QTest::newRow("other") << u"/tmp/voice-note-1.ogg"_s << u"ogg"_s << u"audio/mp4"_s;
  }
  void formatFromThePathAlone() {
    QFETCH(QString, path);
    QFETCH(QString, extension);
    QFETCH(QString, contentType);
    const auto [ext, type] = VoiceNoteRecorderImpl::formatOfPath(path);
    QCOMPARE(ext, extension);
    QCOMPARE(type, contentType);
  }

  void cancelDiscardsTheFile() {
    talvik::test::AppTestbed bed(true);
    VoiceNoteRecorderImpl recorder;
    QCOMPARE(startRecorderOn(*bed.clock(), recorder), QString());
    const QString path = bed.audioRecording().last->path;
    // Puts a file at the recorder's path, so the check after cancel() proves a removal and not
    // just that nothing was ever written.
    QFile(path).open(QIODevice::WriteOnly);
    kit::test::await(recorder.cancel());
    QVERIFY(!QFile::exists(path));
    QCOMPARE(bed.audioRecording().last->cancels, 1);
  }

  // ---- the player ----

  void playerRewindsAtTheEnd() {
    talvik::test::AppTestbed bed;
    const QUrl url(u"http://127.0.0.1:1/note.m4a"_s);
    bed.audioPlayback().sources.insert(url, 3000);
    ChatAudioPlayerImpl player;
    QList<bool> flags;
    QList<qint64> positions;
    QList<qint64> durations;
    kit::Subscription a = player.playingStream().listen(&player, [&](bool p) { flags << p; }, nullptr, nullptr);
    kit::Subscription b = player.positionStream().listen(&player, [&](qint64 p) { positions << p; }, nullptr, nullptr);
    kit::Subscription c = player.durationStream().listen(&player, [&](qint64 d) { durations << d; }, nullptr, nullptr);
    // The blanks around the address must be trimmed, because the fake knows only the bare URL.
    kit::test::await(player.setSource(u"  "_s + url.toString() + u" "_s));
    QCOMPARE(player.duration(), std::optional<qint64>(3000));
    QCOMPARE(durations, QList<qint64>{3000});
    player.play();
    QCOMPARE(flags, QList<bool>{true});
    auto *fake = bed.audioPlayback().players.first();
    fake->finish();
    // Stopped while still at the end, then rewound and paused without a manual seek.
    QCOMPARE(flags, (QList<bool>{true, false}));
    // The order matters to listeners: they see the end at 3000 ms first and the rewind to 0 after
    // it. The flag list above shows that the rewind itself reports no further change of playing.
    QCOMPARE(positions.value(positions.size() - 2), qint64(3000));
    QCOMPARE(positions.last(), qint64(0));
    QVERIFY(!fake->playing());
    // Playing again needs no seek, since the player already stands at the start.
    player.play();
    QCOMPARE(flags.last(), true);
  }

  void playerSourceFailures() {
    talvik::test::AppTestbed bed;
    const QUrl unknown(u"http://127.0.0.1:1/unknown.m4a"_s);
    // Registered without a length, so it opens; the address used for the failure below is not
    // registered at all.
    bed.audioPlayback().sources.insert(unknown, std::nullopt);
    ChatAudioPlayerImpl player;
    QList<qint64> durations;
    kit::Subscription c = player.durationStream().listen(&player, [&](qint64 d) { durations << d; }, nullptr, nullptr);
    auto blank = [&]() -> kit::Task<void> { auto s = player.setSource(u"   "_s); co_await s; };
    // Blank text is refused before the platform player is asked to open anything, so its list of
    // attempts stays empty.
    QCOMPARE(voiceErrorOf(blank()), u"Missing audio URL."_s);
    QVERIFY(bed.audioPlayback().players.first()->attempts.isEmpty());  // the player was not touched
    auto missing = [&]() -> kit::Task<void> { auto s = player.setSource(u"http://127.0.0.1:1/gone.m4a"_s); co_await s; };
    QCOMPARE(voiceErrorOf(missing()), u"Could not open the audio source."_s);
    kit::test::await(player.setSource(unknown.toString()));
    QCOMPARE(durations, QList<qint64>{0});  // a length the player cannot tell reads as zero
    // dispose() gives the platform player back while the ChatAudioPlayerImpl object itself still
    // exists.
    player.dispose();
    QCOMPARE(bed.audioPlayback().livePlayers(), 0);
  }

  // ---- the composer ----

  void holdToRecord_data() {
    // Time is counted from the moment the hold takes effect and includes the 250 ms until the
    // recorder confirms. So 2250 leaves two seconds of recording, and 500 leaves a quarter of a
    // second, which is too short to send.
    QTest::addColumn<int>("heldMs");
    QTest::addColumn<QList<int>>("moves");
    QTest::addColumn<bool>("sends");
    QTest::addColumn<QString>("snack");
    QTest::newRow("two seconds") << 2250 << QList<int>{} << true << QString();
    QTest::newRow("half a second") << 500 << QList<int>{} << false << u"Hold the microphone to record."_s;
    QTest::newRow("slid up") << 2250 << QList<int>{-71} << false << QString();
    // The cancel distance must be exceeded: 70 pixels still sends, 71 cancels.
    QTest::newRow("exactly the distance") << 2250 << QList<int>{-70} << true << QString();
    // Cancelling is not final while the button is held. The last position, 20 pixels up, is back
    // within the distance, so the note is sent.
    QTest::newRow("slid up and back") << 2250 << QList<int>{-90, -20} << true << QString();
  }
  void holdToRecord() {
    QFETCH(int, heldMs);
    QFETCH(QList<int>, moves);
    QFETCH(bool, sends);
    QFETCH(QString, snack);
    VoiceFixture f;
    QSignalSpy haptics(f.voice, &VoiceNoteComposer::haptic);
    f.press();
    // The hold takes effect here with its haptic click, but the recorder has not confirmed yet, so
    // holding() is true before recordingVoice() is.
    f.advance(VoiceNoteComposer::holdDelay);
    QVERIFY(f.voice->holding());
    QCOMPARE(haptics.count(), 1);
    f.advance(250ms);  // the recorder confirms its start
    QVERIFY(f.voice->recordingVoice());
    QCOMPARE(f.typingStops, 1);
    QVERIFY(f.voice->banner()->isVisible());
    QCOMPARE(f.voice->bannerTitle(), u"Recording · release to send, slide up to cancel"_s);
    for (int dy : moves) f.moveBy(dy);
    f.advance(std::chrono::milliseconds(heldMs - 250));
    f.release();
    talvik::test::runQueuedWork();
    QCOMPARE(f.sent.size(), sends ? 1 : 0);
    if (sends) QCOMPARE(f.sent.first().extension, u"m4a"_s);
    else QCOMPARE(f.recorder()->cancels, 1);
    // A hold that is too short explains itself with a hint, whereas a slide is a deliberate cancel
    // and stays silent. Both cancel the recorder.
    QCOMPARE(f.snackText(), snack);
    QVERIFY(!f.voice->recordingVoice() && !f.voice->sendingVoice());
    QVERIFY(!f.voice->banner()->isVisible());
    QCOMPARE(f.voice->elapsed(), 0s);
  }

  void bannerFollowsTheCancelLine() {
    VoiceFixture f;
    QSignalSpy haptics(f.voice, &VoiceNoteComposer::haptic);
    f.press();
    // One advance covers two waits in a row: the hold delay, then the 250 ms that begin only once
    // the hold has taken effect. The three seconds after it are what the banner counts.
    f.advance(VoiceNoteComposer::holdDelay + 250ms);
    f.advance(3s);
    QCOMPARE(f.voice->elapsedText(), u"0:03"_s);
    f.moveBy(-40);
    QCOMPARE(f.voice->bannerTitle(), u"Recording · release to send, slide up to cancel"_s);
    // The single click so far came from the start of the hold; 40 pixels do not reach the cancel
    // line.
    QCOMPARE(haptics.count(), 1);
    f.moveBy(-75);
    QCOMPARE(f.voice->bannerTitle(), u"Release to cancel"_s);
    // Checks the label on screen as well as the composer's own title, since the banner has to be
    // repainted when the line is crossed.
    QCOMPARE(f.voice->banner()->findChild<QLabel *>(u"voiceBannerText"_s)->text(), u"Release to cancel"_s);
    QCOMPARE(haptics.count(), 2);
    f.moveBy(-100);
    QCOMPARE(haptics.count(), 2);  // no click without a crossing
    f.moveBy(-10);
    QCOMPARE(f.voice->bannerTitle(), u"Recording · release to send, slide up to cancel"_s);
    // Crossing back clicks too: one for the start, one for passing the line at 75, one for
    // returning to 10.
    QCOMPARE(haptics.count(), 3);
    // The slide has been taken back, so this release sends the note.
    f.release();
    talvik::test::runQueuedWork();
    QCOMPARE(f.sent.size(), 1);
  }

  void tapStartsAndTapStopsWithTheReply() {
    VoiceFixture f;
    f.reply = MessageModel::fromMap(u"r1"_s, {{"text", "hi"}});
    f.click();
    f.advance(250ms);
    QVERIFY(f.voice->recordingVoice());
    QCOMPARE(f.voice->bannerTitle(), u"Recording voice note"_s);
    QCOMPARE(f.voice->button()->toolTip(), u"Stop and send voice note"_s);
    f.advance(4s);  // ticks do not stop a tapped recording
    QCOMPARE(f.voice->elapsedText(), u"0:04"_s);
    // The second tap both stops and sends. The reply goes along with the note and is cleared once
    // the send has succeeded.
    f.click();
    talvik::test::runQueuedWork();
    QCOMPARE(f.sent.size(), 1);
    QCOMPARE(f.sentReplies, QStringList{u"r1"_s});
    QVERIFY(!f.reply);
    QCOMPARE(f.voice->button()->toolTip(), u"Hold to record a voice note"_s);
  }

  void releaseBeforeTheStartMakesATappedRecording() {
    VoiceFixture f;
    f.press();
    f.advance(VoiceNoteComposer::holdDelay);
    f.release();  // the recorder has not confirmed yet
    QVERIFY(!f.voice->recordingVoice());
    // The button is already up when the start is confirmed, so there is no release left to end the
    // recording. It carries on as a tapped one, and its title no longer speaks of releasing;
    // another click is needed to send it.
    f.advance(250ms);
    QVERIFY(f.voice->recordingVoice());
    QCOMPARE(f.voice->bannerTitle(), u"Recording voice note"_s);
    f.click();
    talvik::test::runQueuedWork();
    QCOMPARE(f.sent.size(), 1);
  }

  void editingIgnoresTheButton() {
    VoiceFixture f;
    f.editing = true;
    // Setting the flag does not notify the composer; refresh() makes it ask the hook again and
    // disable the button.
    f.voice->refresh();
    QVERIFY(!f.voice->button()->isEnabled());
    f.click();
    // After the tap a long press is tried as well, as the two gestures start a recording by
    // different routes.
    f.press();
    f.advance(2s);
    f.release();
    // If no recorder was ever created there is nothing to ask, which counts as zero starts.
    QCOMPARE(f.bed.audioRecording().last ? f.recorder()->starts : 0, 0);
    QVERIFY(!f.voice->recordingVoice());
  }

  void startFailuresShowTheirSentence() {
    VoiceFixture f;
    f.bed.audioRecording().script.permission = false;
    f.click();
    f.advance(250ms);
    // The snack shows the readable sentence, not the recorder's raw permission text.
    TRY_VERIFY(f.snackText().contains(u"Microphone access is blocked. Allow microphone access in the browser and try again."_s));
    QVERIFY(!f.voice->recordingVoice() && !f.voice->banner()->isVisible());
  }

  void noMicrophoneOnThisDesktop() {
    VoiceFixture f(false);
    f.click();
    f.advance(250ms);
    // The button stays usable without a microphone, and the tap is what brings up the explanation.
    TRY_VERIFY(f.snackText().contains(u"No microphone was found on this device."_s));
    QVERIFY(!f.voice->recordingVoice());
  }

  void sendFailuresKeepTheReply() {
    VoiceFixture f;
    f.reply = MessageModel::fromMap(u"r1"_s, {{"text", "hi"}});
    // A text about a failed upload gets a sentence of its own, while other errors such as
    // "timeout" get the general one checked at the end.
    f.sendError = u"Upload failed: permission-denied"_s;
    f.click();
    f.advance(2250ms);
    f.click();
    TRY_VERIFY(f.snackText().contains(u"Talvik could not upload the voice note. Check your connection and try again."_s));
    // The reply is cleared only after a successful send, so the user can record again and still
    // answer the same message.
    QVERIFY(f.reply.has_value());
    QVERIFY(!f.voice->sendingVoice());
    QVERIFY(f.voice->button()->isEnabled());
    QCOMPARE(VoiceNoteComposer::voiceSendErrorMessage(u"timeout"_s),
             u"Could not send voice note. Check your connection and try again."_s);
  }

  void closingDuringARecordingDiscardsIt() {
    VoiceFixture f;
    f.click();
    f.advance(250ms);
    kit::fakes::FakeAudioRecorder *rec = f.recorder();
    QVERIFY(rec->isRecording());
    // The path is copied now, because the recorder may be gone once the page has closed.
    const QString path = rec->path;
    QFile(path).open(QIODevice::WriteOnly);
    f.nav->pop();
    // A null page pointer means the page was really destroyed, not just hidden. Discarding runs on
    // afterwards, so queued work gets its turn before the file is checked.
    TRY_VERIFY(f.page.isNull());
    talvik::test::runQueuedWork();
    QVERIFY(!QFile::exists(path));
    QVERIFY(f.sent.isEmpty());
  }

  // ---- in the conversation screen ----

  void theConversationsMicrophone() {
    AppScreenFixture f;
    // The chat service keeps state shared between screens, so it is reset before the test and
    // again at its end to keep tests independent.
    ChatService::resetSharedState();
    const QString ada = f.bed.signInAs("ada");
    const QString bola = f.bed.ensureAccount("bola");
    f.scope();
    // The chat with both participants is stored before the screen opens, so the screen has a
    // conversation to load.
    kit::test::await(f.bed.admin().doc(u"chats/c1"_s).set({{"participants", kit::List{ada, bola}}, {"isGroup", false}}));
    const UserModel other = UserModel::fromMap({{"uid", bola}, {"displayName", "Bola"}});
    QPointer<ChatScreen> screen = f.open<ChatScreen>([other] { return new ChatScreen(u"c1"_s, other, false); });
    VoiceNoteComposer *voice = screen->voiceComposer();
    QVERIFY(voice);
    auto *send = screen->findChild<QToolButton *>(u"sendMessage"_s);
    QCOMPARE(voice->button()->toolTip(), u"Hold to record a voice note"_s);
    QVERIFY(voice->button()->isVisible());
    screen->composerField()->setFocus();
    screen->composerField()->setPlainText(u"hello"_s);
    QVERIFY(send->isEnabled());
    // While recording: the banner shows and the send button is off, even with text to send.
    voice->toggleVoiceRecording();
    // No fake clock is requested for this fixture, so the recorder's start check is waited for
    // here and not stepped over by hand.
    TRY_VERIFY(voice->recordingVoice());
    QVERIFY(voice->banner()->isVisible());
    QVERIFY(!send->isEnabled());
    kit::fakes::FakeAudioRecorder *rec = f.bed.audioRecording().last;
    const QString path = rec->path;
    QFile(path).open(QIODevice::WriteOnly);
    // Closing the screen discards the recording.
    f.nav->pop();
    TRY_VERIFY(screen.isNull());
    // The file is removed asynchronously and may outlast the screen for a moment, hence a wait and
    // not a single check.
    TRY_VERIFY(!QFile::exists(path));
    ChatService::resetSharedState();
  }

  void editingInTheConversationTurnsTheMicrophoneOff() {
    AppScreenFixture f;
    ChatService::resetSharedState();
    const QString ada = f.bed.signInAs("ada");
    const QString bola = f.bed.ensureAccount("bola");
    f.scope();
    kit::test::await(f.bed.admin().doc(u"chats/c1"_s).set({{"participants", kit::List{ada, bola}}, {"isGroup", false}}));
    const UserModel other = UserModel::fromMap({{"uid", bola}, {"displayName", "Bola"}});
    QPointer<ChatScreen> screen = f.open<ChatScreen>([other] { return new ChatScreen(u"c1"_s, other, false); });
    // The message is the signed-in user's own. Unlike the fixture tests, nothing calls refresh()
    // here: startEdit() and cancelEdit() must pass the change on to the composer themselves.
    screen->startEdit(MessageModel::fromMap(u"m1"_s, {{"senderId", ada}, {"text", "typo"}, {"type", "text"}}));
    QVERIFY(!screen->voiceComposer()->button()->isEnabled());
    // The button and the tap handling are checked separately, because toggleVoiceRecording() can
    // also be called without the button.
    QVERIFY(!screen->voiceComposer()->tapEnabled());
    screen->cancelEdit();
    QVERIFY(screen->voiceComposer()->button()->isEnabled());
    ChatService::resetSharedState();
  }
};

TALVIK_TEST(VoiceNotesTest)
#include "tst_voice_notes.moc"
