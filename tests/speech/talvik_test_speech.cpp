// A speech engine for tests, loaded by Qt Speech like any other: it speaks nothing, takes a tenth of a
// second per reading, and appends each text it was given, one a line, to the file that
// TALVIK_TEST_SPEECH_LOG names.
#include <QFile>
#include <QLocale>
#include <QTextToSpeechEngine>
#include <QTextToSpeechPlugin>
#include <QTimer>
#include <QVoice>

// Stands in for a voice: say() logs the text and reports Speaking, and a timer brings the state
// back to Ready, so code that follows the engine's state sees a reading start and end. State
// changes go through setState(), which emits the signal. Rate and volume are kept and read back,
// while the setters for pitch, locale and voice accept a value and drop it. The plugin class hands
// Qt Speech a new engine on request.
class TalvikTestSpeechEngine : public QTextToSpeechEngine {
  Q_OBJECT
 public:
  explicit TalvikTestSpeechEngine(QObject *parent) : QTextToSpeechEngine(parent) {
    finish.setSingleShot(true);
    finish.setInterval(100);
    connect(&finish, &QTimer::timeout, this, [this] { setState(QTextToSpeech::Ready); });
  }
  QList<QLocale> availableLocales() const override { return {QLocale(QLocale::English, QLocale::UnitedStates)}; }
  QList<QVoice> availableVoices() const override { return {}; }
  // A second text during a reading is logged too, but restarts the timer and emits no new
  // Speaking: texts at 0 and 60 ms give one Ready at about 160 ms.
  void say(const QString &text) override {
    QFile log(qEnvironmentVariable("TALVIK_TEST_SPEECH_LOG"));
    // Without a log name, or when the file does not open, the reading still runs its course. The
    // file closes as say() returns, which flushes the line.
    if (!log.fileName().isEmpty() && log.open(QIODevice::Append)) log.write(text.toUtf8() + '\n');
    setState(QTextToSpeech::Speaking);
    finish.start();
  }
  void stop(QTextToSpeech::BoundaryHint) override {
    finish.stop();
    setState(QTextToSpeech::Ready);
  }
  // A reading goes on through a pause and ends on its timer; Paused is never reported.
  void pause(QTextToSpeech::BoundaryHint) override {}
  void resume() override {}
  double rate() const override { return speed; }
  bool setRate(double rate) override {
    speed = rate;
    return true;
  }
  double pitch() const override { return 0; }
  bool setPitch(double) override { return true; }
  QLocale locale() const override { return QLocale(QLocale::English, QLocale::UnitedStates); }
  bool setLocale(const QLocale &) override { return true; }
  double volume() const override { return loudness; }
  bool setVolume(double volume) override {
    loudness = volume;
    return true;
  }
  QVoice voice() const override { return {}; }
  bool setVoice(const QVoice &) override { return true; }
  QTextToSpeech::State state() const override { return current; }
  QTextToSpeech::ErrorReason errorReason() const override { return QTextToSpeech::ErrorReason::NoError; }
  QString errorString() const override { return {}; }

 private:
  void setState(QTextToSpeech::State state) {
    // Listeners hear of real changes only, so stop() on an idle engine emits nothing.
    if (state == current) return;
    current = state;
    emit stateChanged(state);
  }

  QTimer finish;
  QTextToSpeech::State current = QTextToSpeech::Ready;
  double speed = 0, loudness = 1;
};

class TalvikTestSpeechPlugin : public QObject, public QTextToSpeechPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.qt-project.qt.speech.tts.plugin/6.0" FILE "talvik_test_speech.json")
  Q_INTERFACES(QTextToSpeechPlugin)

 public:
  QTextToSpeechEngine *createTextToSpeechEngine(const QVariantMap &, QObject *parent, QString *) const override {
    // The engine becomes a child of `parent`, which deletes it.
    return new TalvikTestSpeechEngine(parent);
  }
};

#include "talvik_test_speech.moc"
