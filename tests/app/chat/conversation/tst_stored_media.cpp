/*
 * Runs the chat's stored voice notes, videos, pictures and the pending-send label against the
 * testbed's fake playback and clock. A test usually creates its AppTestbed first, registers the
 * addresses the fake can open with a length in milliseconds, builds the widgets, waits for loading
 * to end and then drives them. The fake keeps its players in order of creation, which is how a
 * test reaches the player behind a given row. Voice note rows also share static state, the order
 * map and the play-next value, and this outlives both rows and testbed.
 */
#include <QBuffer>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "app/chat/media/stored_media.h"
#include "app/chat/media/chat_audio_player_io.h"
#include "app/common/media/video_playback_controls.h"
#include "app/common/media/video_playback_focus.h"
#include "kit/clock.h"
#include "kit/media_fakes.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using talvik::test::AppTestbed;

namespace {
// These only act as keys into the fake's source table: a test decides whether an address opens,
// and how long it is, by inserting it.
const QString noteA = u"http://127.0.0.1:9/a.m4a"_s;
const QString noteB = u"http://127.0.0.1:9/b.m4a"_s;

// Encodes a small real image in memory, so the preview passed to the picture row is one that
// decodes. The base64 text is the form the row takes as its third argument.
QString storedJpegBase64() {
  QImage img(8, 6, QImage::Format_RGB32);
  img.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "JPEG");
  return QString::fromLatin1(bytes.toBase64());
}
}  // namespace

class StoredMediaTest : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test calls this after each test function and each data row. Without it a leftover m1 to m2
  // link, such as the one aPausedNoteStartsNothing() inserts, would still be there for later tests
  // that reuse those ids.
  void cleanup() {
    StorageChatAudio::nextVoiceNoteAfter().clear();
    StorageChatAudio::voiceNotePlayNext().setValue(QString());
  }

  void durations_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("audio");
    QTest::addColumn<QString>("video");
    QTest::newRow("75 s") << qint64(75000) << u"1:15"_s << u"1:15"_s;
    QTest::newRow("9 s") << qint64(9000) << u"0:09"_s << u"0:09"_s;
    // Minutes do not roll over into hours: 3725 s is 62 × 60 + 5, so the label reads 62:05.
    QTest::newRow("over an hour") << qint64(3725000) << u"62:05"_s << u"62:05"_s;
    QTest::newRow("65 s") << qint64(65000) << u"1:05"_s << u"1:05"_s;
    // The two formatters differ here: audio drops the fraction of a second, video rounds to the
    // nearest one. At 400 ms both give 0:00.
    QTest::newRow("1.5 s rounds up") << qint64(1500) << u"0:01"_s << u"0:02"_s;
    QTest::newRow("400 ms") << qint64(400) << u"0:00"_s << u"0:00"_s;
    // A zero length still gives audio a label, while video gets an empty one, the same as for an
    // unknown length.
    QTest::newRow("zero") << qint64(0) << u"0:00"_s << QString();
  }
  void durations() {
    QFETCH(qint64, ms);
    QFETCH(QString, audio);
    QFETCH(QString, video);
    QCOMPARE(formatAudioDuration(ms), audio);
    QCOMPARE(videoDurationLabel(ms), video);
    QCOMPARE(videoDurationLabel(std::nullopt), QString());
  }

  void voiceNoteWithoutASourceFails() {
    AppTestbed bed;
    // The URL is blanks only, which counts as no source. Loading still has to finish before the
    // failure can be read, hence the wait.
    StorageChatAudio row(QString(), u"  "_s, false, QString(), u"m1"_s);
    TRY_VERIFY(!row.loading());
    QVERIFY(row.failed());
    QCOMPARE(row.title(), u"Tap to retry"_s);
    QCOMPARE(row.buttonTooltip(), u"Retry loading voice note"_s);
    QCOMPARE(row.accessibleName(), u"Voice note unavailable. Tap to retry."_s);
    // Retry with a source that now plays.
    bed.audioPlayback().sources.insert(QUrl(noteA), 5000);
    // Giving the row new media is enough to start another load; no tap is needed to leave the
    // failed state.
    row.setMedia(QString(), noteA);
    TRY_VERIFY(!row.loading());
    QVERIFY(!row.failed());
    QCOMPARE(row.title(), u"Voice note"_s);
  }

  void voiceNotePlaysSeeksAndShowsItsTime() {
    AppTestbed bed;
    bed.audioPlayback().sources.insert(QUrl(noteA), 75000);
    // A storage path that cannot be resolved falls back to the URL.
    StorageChatAudio row(u"chat_media/c1/u1/missing.m4a"_s, noteA, true, u"  Memo  "_s, u"m1"_s);
    TRY_VERIFY(!row.loading());
    QVERIFY(!row.failed());
    QCOMPARE(row.title(), u"Memo"_s);
    QCOMPARE(row.duration(), qint64(75000));
    // Before playback the text is the length alone; once there is a position it becomes position /
    // length.
    QCOMPARE(row.timeText(), u"1:15"_s);
    QVERIFY(row.slider()->isEnabled());
    row.pressButton();
    QVERIFY(row.playing());
    QCOMPARE(row.buttonTooltip(), u"Pause voice note"_s);
    row.seekFraction(1.4);  // clamped
    QCOMPARE(bed.audioPlayback().players.first()->seeks.last(), qint64(75000));
    // 0.2 of 75000 ms is 15000 ms, shown as 0:15.
    row.seekFraction(0.2);
    QCOMPARE(row.position(), qint64(15000));
    QCOMPARE(row.timeText(), u"0:15 / 1:15"_s);
    row.pressButton();
    QVERIFY(!row.playing());
    QCOMPARE(row.accessibleName(), u"Play voice note"_s);
  }

  void unknownLengthShowsZeroAndADisabledSlider() {
    AppTestbed bed;
    // An address registered without a length opens normally but cannot say how long it is, unlike
    // an unregistered one, which fails to open. With no length a slider fraction has nothing to
    // refer to.
    bed.audioPlayback().sources.insert(QUrl(noteA), std::nullopt);
    StorageChatAudio row(QString(), noteA, false, QString(), u"m1"_s);
    TRY_VERIFY(!row.loading());
    QCOMPARE(row.timeText(), u"0:00"_s);
    QVERIFY(!row.slider()->isEnabled());
  }

  void aFinishedNoteStartsTheNextVoiceNote() {
    AppTestbed bed;
    bed.audioPlayback().sources.insert(QUrl(noteA), 3000);
    bed.audioPlayback().sources.insert(QUrl(noteB), 4000);
    // The list runs from newest to oldest, so the message that follows m1 in time stands just
    // before it. Only direct neighbours are linked: m1 leads to m2, but t1 comes between m2 and
    // whatever is sent later.
    const QList<MessageModel> newestFirst{
        MessageModel::fromMap(u"t1"_s, {{"type", "text"}, {"text", "after"}}),
        MessageModel::fromMap(u"m2"_s, {{"type", "audio"}}),
        MessageModel::fromMap(u"m1"_s, {{"type", "audio"}}),
    };
    StorageChatAudio::rememberVoiceNoteOrder(newestFirst);
    QCOMPARE(StorageChatAudio::nextVoiceNoteAfter().value(u"m1"_s), u"m2"_s);
    QVERIFY(!StorageChatAudio::nextVoiceNoteAfter().contains(u"m2"_s));  // a text message follows it
    StorageChatAudio first(QString(), noteA, false, QString(), u"m1"_s);
    StorageChatAudio second(QString(), noteB, false, QString(), u"m2"_s);
    // Both rows must be loaded before the first one ends, so that the second is ready to take
    // over.
    TRY_VERIFY(!first.loading() && !second.loading());
    first.pressButton();
    bed.audioPlayback().players.at(0)->finish();
    QVERIFY(!first.playing());
    QCOMPARE(first.position(), qint64(0));  // rewound, ready to play again
    QCOMPARE(first.buttonTooltip(), u"Play voice note"_s);
    QVERIFY(second.playing());
    // The hand-over value is empty again once the second note plays, so no request is left behind
    // for another row.
    QCOMPARE(StorageChatAudio::voiceNotePlayNext().value(), QString());
    // The second is followed by a text message: its end starts nothing.
    bed.audioPlayback().players.at(1)->finish();
    QVERIFY(!first.playing() && !second.playing());
  }

  void aPausedNoteStartsNothing() {
    AppTestbed bed;
    bed.audioPlayback().sources.insert(QUrl(noteA), 3000);
    bed.audioPlayback().sources.insert(QUrl(noteB), 4000);
    // The link is in place, so the second note stays silent because of the pause and not for want
    // of a successor.
    StorageChatAudio::nextVoiceNoteAfter().insert(u"m1"_s, u"m2"_s);
    StorageChatAudio first(QString(), noteA, false, QString(), u"m1"_s);
    StorageChatAudio second(QString(), noteB, false, QString(), u"m2"_s);
    TRY_VERIFY(!first.loading() && !second.loading());
    first.pressButton();
    bed.audioPlayback().players.at(0)->setPosition(1000);
    // Pausing at 1000 of 3000 ms also turns playing off, just as an end does; the row has to tell
    // the two apart.
    first.pressButton();
    QVERIFY(!second.playing());
  }

  void playbackErrorsMarkTheRowFailed() {
    AppTestbed bed;
    bed.audioPlayback().sources.insert(QUrl(noteA), 3000);
    StorageChatAudio row(QString(), noteA, false, QString(), u"m1"_s);
    TRY_VERIFY(!row.loading());
    // Set after loading has succeeded, so the error strikes only when playback is requested.
    bed.audioPlayback().players.first()->playError = u"output lost"_s;
    row.pressButton();
    QVERIFY(row.failed());
    QCOMPARE(row.title(), u"Tap to retry"_s);
  }

  void rowsReleaseTheirPlayers() {
    AppTestbed bed;
    {
      // The player exists as soon as the row is built, before its load ends, and leaves with the
      // row at the end of this scope.
      StorageChatAudio row(QString(), noteA, false, QString(), u"m1"_s);
      QCOMPARE(bed.audioPlayback().livePlayers(), 1);
    }
    QCOMPARE(bed.audioPlayback().livePlayers(), 0);
  }

  void pendingNoteTurnsIntoWaiting() {
    AppTestbed bed(true);
    PendingNote recent(kit::Clock::now().addSecs(-3), Qt::gray);
    QVERIFY(recent.text().contains(u"Sending…"_s));
    PendingNote old(kit::Clock::now().addSecs(-10), Qt::gray);
    QVERIFY(old.text().contains(u"Waiting for connection"_s));
    PendingNote unknown(std::nullopt, Qt::gray);
    // The limit is an age of 10 s. The recent note starts at 3 s, so 6999 ms more makes 9999 and
    // it still reads as sending; the next millisecond tips it over. A note without a time has no
    // age and keeps its text even after 67 s.
    bed.clock()->advance(6999ms);
    QVERIFY(recent.text().contains(u"Sending…"_s));
    bed.clock()->advance(1ms);
    QVERIFY(recent.text().contains(u"Waiting for connection"_s));
    bed.clock()->advance(60s);
    QVERIFY(unknown.text().contains(u"Sending…"_s));
  }

  void videoDownloadsNothingUntilTapped() {
    AppTestbed bed;
    const QUrl clip(u"http://127.0.0.1:9/clip.mp4"_s);
    const QUrl other(u"http://127.0.0.1:9/other.mp4"_s);
    bed.videoPlayback().sources.insert(clip, 65000);
    bed.videoPlayback().sources.insert(other, 3000);
    // Held by pointer so the test can destroy this row while the other lives on.
    auto first = std::make_unique<StorageChatVideo>(QString(), clip.toString(), QString(), 65000);
    StorageChatVideo second(QString(), other.toString(), QString(), std::nullopt);
    QCOMPARE(first->tapLabel(), u"1:05"_s);
    QCOMPARE(second.tapLabel(), u"Play"_s);
    QVERIFY(bed.videoPlayback().players.isEmpty());
    first->tap();
    // The first tap creates the player and loads the clip, which takes a wait. Later taps act on
    // the existing player at once, so plain checks follow them.
    TRY_VERIFY(first->player() && first->player()->playing());
    QVERIFY(!bed.videoPlayback().players.first()->looping);
    QCOMPARE(first->accessibleName(), u"Pause video"_s);
    second.tap();
    TRY_VERIFY(second.player() && second.player()->playing());
    QVERIFY(!first->player()->playing());  // one video plays at a time
    first->tap();
    QVERIFY(first->player()->playing());
    QVERIFY(!second.player()->playing());
    // The bubble's compact controls: no jumps, no speed; a paused video shows its play layer.
    QVERIFY(first->playbackControls()->isCompact() && !first->playbackControls()->speedButton());
    QCOMPARE(first->playbackControls()->controller(), first->player());
    QVERIFY(!first->showsPausedLayer());
    first->tap();
    QVERIFY(first->showsPausedLayer());
    QCOMPARE(first->accessibleName(), u"Play video"_s);
    // Their play button takes the focus too, so the other video stops.
    second.tap();
    QVERIFY(second.player()->playing());
    first->playbackControls()->playButton()->click();
    QVERIFY(first->player()->playing() && !second.player()->playing());
    // The second video was stopped by the click above, so the focus belongs to this row when it is
    // destroyed.
    first.reset();
    QVERIFY(VideoPlaybackFocus::isHeld() == false);  // the row gave its focus up
  }

  void videoWithoutASourceIsBrokenAndRetries() {
    AppTestbed bed;
    StorageChatVideo row(QString(), QString(), QString(), 400);
    QCOMPARE(row.tapLabel(), u"0:00"_s);
    row.tap();
    TRY_VERIFY(row.failed());
    QCOMPARE(row.accessibleName(), u"Video could not be loaded"_s);
    QCOMPARE(row.statusText(), u"Video unavailable"_s);
    const QUrl clip(u"http://127.0.0.1:9/clip.mp4"_s);
    bed.videoPlayback().sources.insert(clip, 400);
    row.setMedia(QString(), clip.toString());  // a requested video loads again without a tap
    TRY_VERIFY(row.player() && row.player()->playing());
    QVERIFY(!row.failed());
  }

  void pictureThatCannotBeResolved() {
    AppTestbed bed;
    bed.signInAs("ada");
    StorageChatImage bare(u"chat_media/c1/u1/missing.jpg"_s, QString(), QString(), u"m1"_s);
    TRY_COMPARE(bare.shown(), StorageChatImage::Shown::failed);
    QVERIFY(bare.findChild<QLabel *>(u"storedImageStatus"_s)->text().contains(u"Photo unavailable"_s));
    // The key joins the storage path and the attempt number. Each retry raises the number, so the
    // key changes although the path does not.
    QCOMPARE(bare.imageKey(), u"chat-image-chat_media/c1/u1/missing.jpg-0"_s);
    QTest::mouseClick(&bare, Qt::LeftButton);
    QCOMPARE(bare.attempt(), 1);
    QCOMPARE(bare.imageKey(), u"chat-image-chat_media/c1/u1/missing.jpg-1"_s);
    TRY_COMPARE(bare.shown(), StorageChatImage::Shown::failed);

    StorageChatImage withPreview(u"chat_media/c1/u1/missing.jpg"_s, QString(), storedJpegBase64(), u"m2"_s);
    TRY_COMPARE(withPreview.shown(), StorageChatImage::Shown::failedWithPreview);
    // The picture is never shown on screen, so isVisible() would be false; isVisibleTo() asks
    // whether the chip would appear along with its parent.
    QVERIFY(withPreview.findChild<QToolButton *>(u"retryChip"_s)->isVisibleTo(&withPreview));
    // A broken preview is no preview.
    StorageChatImage badPreview(QString(), QString(), u"%%%"_s, u"m3"_s);
    TRY_COMPARE(badPreview.shown(), StorageChatImage::Shown::failed);
    // With no storage path the key falls back to the message id.
    QCOMPARE(badPreview.imageKey(), u"chat-image-m3-0"_s);
  }
};

// The moc output has to be included below, after the class, because a Q_OBJECT class is defined in
// this .cpp.
TALVIK_TEST(StoredMediaTest)
#include "tst_stored_media.moc"
