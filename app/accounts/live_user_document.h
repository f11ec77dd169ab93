#pragma once
// A live view of one users/{uid} document for the views that decide on every snapshot. It keeps the
// latest snapshot (with whether it came from the cache) and tells whether the read failed.

#include <QObject>
#include <QString>

#include "cloud/firestore/firestore.h"
#include "kit/value.h"

class LiveUserDocument : public QObject {
  Q_OBJECT
 public:
  enum class State { waiting, ready, failed };

  explicit LiveUserDocument(QObject *parent = nullptr);

  // Starts (again) following users/{uid}; an empty uid follows nothing and stays waiting.
  void watch(const QString &uid);
  // Opens the live read again after a failure.
  void retry() { watch(userId); }

  const QString &uid() const { return userId; }
  State state() const { return current; }
  bool exists() const { return found; }
  bool fromCache() const { return cached; }
  kit::Map data() const { return fields; }

 signals:
  void changed();

 private:
  QString userId;
  State current = State::waiting;
  bool found = false;
  bool cached = false;
  kit::Map fields;
  cloud::ListenerRegistration listener;
};
