/*
 * Turns a text into speech and tells the caller when the reading has ended. speak() stores the
 * caller's callback and starts the engine, whose state changes drive the rest: the handler
 * connected at creation runs the callback when the engine returns to Ready or reports an error.
 * stop() calls no callback itself and leaves that to the same handler.
 */
#include "app/business/health/report_voice.h"

#include <QTextToSpeech>

#include "kit/errors.h"

using namespace Qt::StringLiterals;

ReportVoice::ReportVoice(QObject *parent) : QObject(parent) {}

ReportVoice::~ReportVoice() {
  if (engine) engine->stop(QTextToSpeech::BoundaryHint::Immediate);
}

void ReportVoice::speak(const QString &text, std::function<void()> onDone) {
  if (!engine) {
    const QString wanted = qEnvironmentVariable("TALVIK_SPEECH_ENGINE");
    if (!wanted.isEmpty() && !QTextToSpeech::availableEngines().contains(wanted))
      throw kit::UserError(u"The speech engine "_s + wanted + u" is not installed."_s);
    if (QTextToSpeech::availableEngines().isEmpty()) throw kit::UserError(u"No speech engine is installed."_s);
    engine = wanted.isEmpty() ? new QTextToSpeech(this) : new QTextToSpeech(wanted, this);
    connect(engine, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
      // Ready counts as the end only after Speaking was seen, so a Ready reported before the voice
      // starts does not end the reading.
      if (state == QTextToSpeech::Speaking) started = true;
      if ((state == QTextToSpeech::Ready && started) || state == QTextToSpeech::Error) {
        started = false;
        // `done` is emptied before the call, so a callback that starts another reading keeps the
        // one it sets.
        if (auto finish = std::exchange(done, {})) finish();
      }
    });
  }
  if (engine->state() == QTextToSpeech::Error) {
    const QString why = engine->errorString();
    throw kit::UserError(why.isEmpty() ? u"The speech engine is not working."_s : why);
  }
  // A slightly slower pace than the engine's normal one, at full volume.
  engine->setRate(-0.1);
  engine->setVolume(1.0);
  done = std::move(onDone);
  started = false;
  engine->say(text);
  if (engine->state() == QTextToSpeech::Error) {
    done = {};
    throw kit::UserError(engine->errorString().isEmpty() ? u"The speech engine is not working."_s : engine->errorString());
  }
}

void ReportVoice::stop() {
  if (engine) engine->stop(QTextToSpeech::BoundaryHint::Immediate);
}
