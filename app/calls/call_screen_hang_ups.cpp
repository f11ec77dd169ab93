/*
 * Keeps one hang-up per call id together with its owner, so a call can be ended by id; an entry
 * whose owner is gone counts as absent.
 */
#include "app/calls/call_screen_hang_ups.h"

CallScreenHangUps &CallScreenHangUps::instance() {
  static CallScreenHangUps hangUps;
  return hangUps;
}

void CallScreenHangUps::registerHangUp(const QString &callId, QObject *owner, HangUp hangUp) {
  entries.insert(callId, Entry{owner, std::move(hangUp)});
}

void CallScreenHangUps::unregisterHangUp(const QString &callId, QObject *owner) {
  auto it = entries.find(callId);
  if (it != entries.end() && it->owner == owner) entries.erase(it);
}

kit::Task<bool> CallScreenHangUps::hangUp(QString callId) {
  auto it = entries.find(callId);
  if (it == entries.end()) co_return false;
  if (!it->owner) {
    entries.erase(it);
    co_return false;
  }
  // The copy keeps the callable alive during the wait, even if the entry is replaced or removed
  // meanwhile.
  HangUp run = it->run;
  auto task = run();
  co_await task;
  co_return true;
}
