#pragma once
// The running time of one text or photo status: a value from 0 to 1 that moves linearly over the
// status's duration on the kit clock, stops where it is when paused and, resumed, takes only the time
// that was left. It completes once, exactly when its time is up.

#include <QObject>

#include "kit/clock.h"

class StoryAutoAdvance : public QObject {
  Q_OBJECT
 public:
  static constexpr int frameMs = 16;

  explicit StoryAutoAdvance(int durationMs, QObject *parent = nullptr);

  // Runs from where it stands to 1, over the duration times what is left; nothing when it is running
  // or has completed.
  void forward();
  void stop();  // where it is

  double value() const;
  bool isRunning() const { return running; }
  int durationMs() const { return duration; }

 signals:
  void valueChanged(double value);
  void completed();

 private:
  void tick();
  void finish();

  int duration;
  double from = 0;  // the value when it last started
  qint64 startedAtMs = 0;
  qint64 runMs = 0;  // how long the current run lasts
  bool running = false;
  bool done = false;
  kit::Timer frames;
  kit::Timer end;
};
