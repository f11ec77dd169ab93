// The real recorder and players of the host's plug-ins, over generated files. This machine may have no
// sound card or microphone: the recorder then fails with its missing-device error, which is checked.

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cmath>

#include "engine/plugin_registrar.h"
#include "host/plugins/plugins.h"
#include "kit/media.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;

namespace {

// One second of a 440 Hz tone: 16-bit mono PCM at 8 kHz.
QByteArray toneWav(int ms) {
  const int rate = 8000;
  const int samples = rate * ms / 1000;
  QByteArray pcm;
  QDataStream s(&pcm, QIODevice::WriteOnly);
  s.setByteOrder(QDataStream::LittleEndian);
  for (int i = 0; i < samples; ++i) s << qint16(8000 * std::sin(2 * M_PI * 440 * i / rate));
  QByteArray out;
  QDataStream w(&out, QIODevice::WriteOnly);
  w.setByteOrder(QDataStream::LittleEndian);
  w.writeRawData("RIFF", 4);
  w << quint32(36 + pcm.size());
  w.writeRawData("WAVEfmt ", 8);
  w << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
  w.writeRawData("data", 4);
  w << quint32(pcm.size());
  w.writeRawData(pcm.constData(), pcm.size());
  return out;
}

struct Facilities {
  engine::FacilityRegistry registry;
  Facilities() {
    engine::PluginRegistrar registrar(u"media"_s, nullptr, &registry, nullptr);
    host::plugins::RegisterAudioPlayback(registrar);
    host::plugins::RegisterAudioRecording(registrar);
    host::plugins::RegisterVideoPlayback(registrar);
  }
  kit::Platform &platform() { return registry.platform(); }
};

}  // namespace

class MediaFacilitiesTest : public QObject {
  Q_OBJECT
 private slots:
  void playerLoadsAGeneratedFileAndSeeks() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"tone.wav"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(toneWav(1500));
    f.close();
    Facilities media;
    QVERIFY(media.platform().audioPlayback);
    std::unique_ptr<kit::AudioPlayer> player = media.platform().audioPlayback->createPlayer();
    QList<qint64> positions;
    player->onPosition = [&](qint64 ms) { positions << ms; };
    const std::optional<qint64> length = kit::test::await(player->setSource(QUrl::fromLocalFile(path)));
    QVERIFY(length.has_value());
    QVERIFY2(std::abs(*length - 1500) <= 50, qPrintable(QString::number(*length)));
    QCOMPARE(player->duration(), length);
    player->seek(700);
    TRY_VERIFY(player->position() >= 650);
    QVERIFY(!player->playing());
  }

  void playerRejectsWhatItCannotPlay() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"broken.wav"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not audio at all");
    f.close();
    Facilities media;
    std::unique_ptr<kit::AudioPlayer> player = media.platform().audioPlayback->createPlayer();
    bool failed = false;
    try {
      kit::test::await(player->setSource(QUrl::fromLocalFile(path)));
    } catch (const std::exception &) {
      failed = true;
    }
    QVERIFY(failed);
  }

  // A ring tone loops: each pass starts again from the top until it is paused, and a pause at the
  // end of a pass is not undone by the next one. Without a sound device it plays silent, unharmed.
  void aLoopingToneKeepsRingingUntilPaused() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"ring.wav"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(toneWav(300));
    f.close();
    Facilities media;
    std::unique_ptr<kit::AudioPlayer> player = media.platform().audioPlayback->createPlayer();
    kit::AudioPlayer *p = player.get();
    int passes = 0;
    qint64 last = 0;
    p->onPosition = [&](qint64 ms) {
      if (ms + 100 < last) ++passes;
      last = ms;
    };
    kit::test::await(p->setSource(QUrl::fromLocalFile(path)));
    p->setVolume(0);
    p->setLooping(true);
    p->play();
    QTest::qWait(1600);
    if (passes == 0 && last < 100) {
      // Without a sound device the tone is silent (its sound thread once wrote into no output here and
      // crashed): it plays and stops without harm, and the back end keeps no time to loop by. A tone
      // that played once and stopped is no such case: its position moved.
      p->pause();
      player.reset();
      QSKIP("no sound output on this machine");
    }
    QVERIFY2(passes >= 2, qPrintable(QString::number(passes)));
    QVERIFY(p->playing());
    p->pause();
    QTest::qWait(600);
    QVERIFY(!p->playing());
    const qint64 stoppedAt = p->position();
    QTest::qWait(400);
    QCOMPARE(p->position(), stoppedAt);
  }

  void recorderRecordsOrNamesTheMissingDevice() {
    Facilities media;
    QVERIFY(media.platform().audioRecording);
    std::unique_ptr<kit::AudioRecorder> recorder = media.platform().audioRecording->createRecorder();
    QVERIFY(recorder->hasPermission());
    QVERIFY(recorder->isEncoderSupported(kit::AudioEncoder::Wav));
    QTemporaryDir dir;
    const QString path = dir.filePath(u"voice-note-1.wav"_s);
    kit::AudioRecordConfig config;
    config.encoder = kit::AudioEncoder::Wav;
    QString error;
    try {
      recorder->start(config, path);
    } catch (const std::exception &e) {
      error = QString::fromUtf8(e.what());
    }
    if (!error.isEmpty()) {
      // No sound input here: the error names the device, which the composer turns into its sentence.
      QVERIFY2(error.contains(u"device"_s), qPrintable(error));
      QVERIFY(!recorder->isRecording());
      QCOMPARE(kit::test::await(recorder->stop()), std::optional<QString>());
      return;
    }
    TRY_VERIFY(recorder->isRecording());
    QTest::qWait(300);
    const std::optional<QString> written = kit::test::await(recorder->stop());
    QVERIFY(written.has_value());
    QVERIFY(QFileInfo(*written).size() > 44);
    kit::test::await(recorder->cancel());
  }

  void videoPlayerGivesItsSizeAndFrames() {
    QTemporaryDir dir;
    const QString clip = dir.filePath(u"clip.mp4"_s);
    QProcess make;
    make.start(u"ffmpeg"_s, {u"-nostdin"_s, u"-y"_s, u"-v"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                             u"testsrc=size=64x48:rate=10:duration=2"_s, u"-c:v"_s, u"mpeg4"_s, clip});
    if (!make.waitForFinished(60'000) || make.exitCode() != 0) QSKIP("ffmpeg could not make a clip here");
    Facilities media;
    std::unique_ptr<kit::VideoPlayer> player = media.platform().videoPlayback->createPlayer();
    int changes = 0, frames = 0;
    QObject listener;
    QObject::connect(&player->changes(), &kit::ChangeNotifier::changed, &listener, [&] { ++changes; });
    QObject::connect(&player->frames(), &kit::ChangeNotifier::changed, &listener, [&] { ++frames; });
    kit::test::await(player->initialize(QUrl::fromLocalFile(clip)));
    QVERIFY(player->isInitialized());
    player->setVolume(0);
    player->setSpeed(1.5);
    player->play();
    TRY_VERIFY(frames > 0 && !player->frame().isNull());
    QCOMPARE(player->size(), QSize(64, 48));
    QCOMPARE(player->frame().size(), QSize(64, 48));
    QCOMPARE(player->speed(), 1.5);
    QVERIFY(changes > 0);
    QVERIFY(player->errorText().isEmpty());
    QCOMPARE(player->buffered(), player->duration());  // a local file is all there
  }

  // A finished video asked to start over from its own notification, as the Flow screen does with its
  // last video, and a looping one: each plays again, once per pass, instead of ending again at once.
  void aFinishedVideoStartsOver_data() {
    QTest::addColumn<bool>("looping");
    QTest::newRow("restarted by its listener") << false;
    QTest::newRow("looping") << true;
  }
  void aFinishedVideoStartsOver() {
    QFETCH(bool, looping);
    QTemporaryDir dir;
    const QString clip = dir.filePath(u"clip.mp4"_s);
    QProcess make;
    make.start(u"ffmpeg"_s, {u"-nostdin"_s, u"-y"_s, u"-v"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                             u"testsrc=size=64x48:rate=10:duration=0.6"_s, u"-c:v"_s, u"mpeg4"_s, clip});
    if (!make.waitForFinished(60'000) || make.exitCode() != 0) QSKIP("ffmpeg could not make a clip here");
    Facilities media;
    std::unique_ptr<kit::VideoPlayer> player = media.platform().videoPlayback->createPlayer();
    kit::VideoPlayer *p = player.get();
    int ends = 0, frames = 0;
    QObject listener;
    QObject::connect(&p->changes(), &kit::ChangeNotifier::changed, &listener, [&] {
      if (looping || p->playing() || p->duration() <= 0 || p->position() < p->duration()) return;
      ++ends;
      p->seek(0);
      p->play();
    });
    QObject::connect(&p->frames(), &kit::ChangeNotifier::changed, &listener, [&] { ++frames; });
    kit::test::await(p->initialize(QUrl::fromLocalFile(clip)));
    p->setVolume(0);
    p->setLooping(looping);
    QCOMPARE(p->isLooping(), looping);
    p->play();
    QTest::qWait(2200);
    // About three passes of 0.6 s; frames keep coming after the first end.
    if (!looping) QVERIFY2(ends >= 2 && ends <= 5, qPrintable(QString::number(ends)));
    QVERIFY2(frames >= 12, qPrintable(QString::number(frames)));
    QVERIFY(p->playing());
    QVERIFY(p->position() < p->duration());
  }

  void videoPlayerRejectsAMissingFile() {
    Facilities media;
    std::unique_ptr<kit::VideoPlayer> player = media.platform().videoPlayback->createPlayer();
    QVERIFY(player->size().isEmpty() && player->frame().isNull());
    bool failed = false;
    try {
      kit::test::await(player->initialize(QUrl::fromLocalFile(u"/nonexistent/clip.mp4"_s)));
    } catch (const std::exception &) {
      failed = true;
    }
    QVERIFY(failed);
    QVERIFY(!player->isInitialized());
  }
};

TALVIK_TEST(MediaFacilitiesTest)
#include "tst_media_facilities.moc"
