#pragma once
// Reads a report aloud through Qt Speech. The engine is made at the first reading and kept; the
// setting TALVIK_SPEECH_ENGINE names one engine among those installed (the system's default
// otherwise).

#include <QObject>
#include <QString>

#include <functional>

class QTextToSpeech;

class ReportVoice : public QObject {
  Q_OBJECT
 public:
  explicit ReportVoice(QObject *parent = nullptr);
  ~ReportVoice() override;

  // Starts reading `text`; `onDone` runs when the engine has finished (or stopped). Throws
  // kit::UserError when no engine can speak.
  void speak(const QString &text, std::function<void()> onDone);
  void stop();
  bool created() const { return engine != nullptr; }

 private:
  QTextToSpeech *engine = nullptr;
  std::function<void()> done;
  bool started = false;
};
