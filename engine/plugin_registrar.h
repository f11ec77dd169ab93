#pragma once
// What a plug-in gets when it registers: the engine's messenger, the view, and the facility registry
// through which it provides its platform facility to the app.

#include "engine/binary_messenger.h"
#include "kit/platform.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace engine {

class FacilityRegistry {
 public:
  kit::Platform &platform() { return facilities; }
  const kit::Platform &platform() const { return facilities; }

 private:
  kit::Platform facilities;
};

class PluginRegistrar {
 public:
  PluginRegistrar(QString name, BinaryMessenger *messenger, FacilityRegistry *registry, QWidget *view)
      : pluginName(std::move(name)), channels(messenger), registry(registry), viewWidget(view) {}

  const QString &name() const { return pluginName; }
  BinaryMessenger *messenger() const { return channels; }
  FacilityRegistry &facilities() const { return *registry; }
  QWidget *view() const { return viewWidget; }

 private:
  QString pluginName;
  BinaryMessenger *channels;
  FacilityRegistry *registry;
  QWidget *viewWidget;
};

}  // namespace engine
