#pragma once
// Work handed to an object's thread ahead of the ordinary events still waiting there (Qt's high event
// priority; a turn of the loop that has begun ends its own first), and in the order given among
// itself: for the hops of an answer that somebody waits for.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <functional>
#include <utility>

namespace kit {

namespace detail {
inline QEvent::Type urgentType() {
  static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
  return type;
}
struct UrgentWork : QEvent {
  explicit UrgentWork(std::function<void()> w) : QEvent(urgentType()), work(std::move(w)) {}
  std::function<void()> work;
};
}  // namespace detail

// Runs `work` on `target`'s thread once the event that thread may be in now is done. The target's
// event() hands such events to runUrgent().
inline void postUrgent(QObject *target, std::function<void()> work) {
  QCoreApplication::postEvent(target, new detail::UrgentWork(std::move(work)), Qt::HighEventPriority);
}

// True when `e` was urgent work, which has now run.
inline bool runUrgent(QEvent *e) {
  if (e->type() != detail::urgentType()) return false;
  static_cast<detail::UrgentWork *>(e)->work();
  return true;
}

// A plain object that runs the urgent work posted to it.
class UrgentRunner : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool event(QEvent *e) override { return runUrgent(e) || QObject::event(e); }
};

}  // namespace kit
