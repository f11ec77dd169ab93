#pragma once
// The display stays awake while any view that plays a video asks for it: one request to the desktop
// however many ask, let go when the last one stops asking or goes.

class QObject;

class DisplayAwakeHold {
 public:
  static void set(const QObject *owner, bool awake);
  static bool held();
};
