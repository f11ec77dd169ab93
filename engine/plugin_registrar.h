#pragma once
// What a plug-in gets when it registers: the engine's messenger, the view, and the facility registry
// through which it provides its platform facility to the app.

#include "engine/binary_messenger.h"
#include "kit/platform.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>

class QEvent;
class QWidget;

namespace engine {

// Plug-ins that need the top-level window's events see each one before the host handles it; a
// delegate that returns true has handled the event and the host does nothing more with it.
using TopLevelEventDelegate = std::function<bool(QWidget *window, QEvent *event)>;

class TopLevelEventDelegates {
 public:
  int add(TopLevelEventDelegate delegate) {
    delegates.emplace(++last, std::move(delegate));
    return last;
  }
  void remove(int id) { delegates.erase(id); }
  // Offers the event to every delegate in the order they were added, until one handles it.
  bool offer(QWidget *window, QEvent *event) const {
    for (const auto &[id, delegate] : delegates)
      if (delegate(window, event)) return true;
    return false;
  }

 private:
  std::map<int, TopLevelEventDelegate> delegates;
  int last = 0;
};

class FacilityRegistry {
 public:
  kit::Platform &platform() { return facilities; }
  const kit::Platform &platform() const { return facilities; }

 private:
  kit::Platform facilities;
};

class PluginRegistrar {
 public:
  PluginRegistrar(QString name, BinaryMessenger *messenger, FacilityRegistry *registry, QWidget *view,
                  TopLevelEventDelegates *windowEvents = nullptr)
      : pluginName(std::move(name)), channels(messenger), registry(registry), viewWidget(view), windowEvents(windowEvents) {}

  const QString &name() const { return pluginName; }
  BinaryMessenger *messenger() const { return channels; }
  FacilityRegistry &facilities() const { return *registry; }
  QWidget *view() const { return viewWidget; }
  // Returns an id for unregistering; -1 when the engine takes no window events.
  int registerTopLevelEventDelegate(TopLevelEventDelegate delegate) {
    return windowEvents ? windowEvents->add(std::move(delegate)) : -1;
  }
  void unregisterTopLevelEventDelegate(int id) {
    if (windowEvents) windowEvents->remove(id);
  }

 private:
  QString pluginName;
  BinaryMessenger *channels;
  FacilityRegistry *registry;
  QWidget *viewWidget;
  TopLevelEventDelegates *windowEvents;
};

}  // namespace engine
