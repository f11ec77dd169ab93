#pragma once
// Hang-ups registered by open call screens, so code without the screen can end a call the way the
// screen itself would.

#include <QHash>
#include <QPointer>
#include <QString>

#include <functional>

#include "kit/task.h"

class CallScreenHangUps {
 public:
  using HangUp = std::function<kit::Task<void>()>;
  static CallScreenHangUps &instance();

  // `owner` unregisters itself by going away.
  void registerHangUp(const QString &callId, QObject *owner, HangUp hangUp);
  void unregisterHangUp(const QString &callId, QObject *owner);
  // Runs the registered hang-up of the call and answers true; false when no screen registered one.
  kit::Task<bool> hangUp(QString callId);

 private:
  struct Entry {
    QPointer<QObject> owner;
    HangUp run;
  };
  QHash<QString, Entry> entries;
};
