/*
 * Measures a status's running time with two timers, one reporting progress and one ending the run,
 * while the position itself comes from the clock, so late frames add no drift.
 */
#include "app/stories/story_auto_advance.h"

#include <algorithm>
#include <cmath>

using namespace std::chrono;

StoryAutoAdvance::StoryAutoAdvance(int durationMs, QObject *parent)
    : QObject(parent), duration(std::max(1, durationMs)), frames(this), end(this) {
  connect(&frames, &kit::Timer::timeout, this, &StoryAutoAdvance::tick);
  connect(&end, &kit::Timer::timeout, this, &StoryAutoAdvance::finish);
}

void StoryAutoAdvance::forward() {
  if (running || done) return;
  // Stopped at 0.4 of 5000 ms, the next run lasts 3000 ms.
  runMs = std::llround(duration * (1.0 - from));
  if (runMs <= 0) {
    finish();
    return;
  }
  running = true;
  startedAtMs = kit::Clock::nowMs();
  frames.start(milliseconds(frameMs), true);
  end.start(milliseconds(runMs));
}

void StoryAutoAdvance::stop() {
  if (!running) return;
  // Read before running is cleared, as value() would otherwise return the old start.
  from = value();
  running = false;
  frames.stop();
  end.stop();
}

double StoryAutoAdvance::value() const {
  if (!running) return from;
  const qint64 elapsed = std::clamp<qint64>(kit::Clock::nowMs() - startedAtMs, 0, runMs);
  return std::min(1.0, from + double(elapsed) / duration);
}

void StoryAutoAdvance::tick() {
  if (running) emit valueChanged(value());
}

void StoryAutoAdvance::finish() {
  if (done) return;
  running = false;
  done = true;
  from = 1;
  frames.stop();
  end.stop();
  emit valueChanged(1);
  emit completed();
}
