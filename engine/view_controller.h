#pragma once
// The engine and its view: the view is an ordinary widget that the host puts in its window; the engine
// loads the application module and runs its entry point with the view, the messenger and the
// facilities the plug-ins registered.

#include "engine/app_module.h"
#include "engine/binary_messenger.h"
#include "engine/plugin_registrar.h"
#include "engine/project.h"

#include <QLibrary>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

namespace engine {

// The engine's drawing surface. It tells the controller whenever it painted a frame.
class ViewWidget : public QWidget {
  Q_OBJECT
 public:
  explicit ViewWidget(QWidget *parent = nullptr);

 signals:
  void framePainted();

 protected:
  void paintEvent(QPaintEvent *event) override;
};

class Engine {
 public:
  Engine(ViewWidget *view) : viewWidget(view) {}
  Engine(const Engine &) = delete;
  Engine &operator=(const Engine &) = delete;

  BinaryMessenger &messenger() { return channels; }
  FacilityRegistry &facilities() { return registry; }
  // The registrar for a plug-in name, created on first request; plug-ins are remembered in that order.
  PluginRegistrar &registrarForPlugin(const QString &name);
  QStringList registeredPlugins() const { return order; }
  ViewWidget *view() const { return viewWidget; }
  // Offers a top-level window event to the plug-ins' delegates; true when one handled it.
  bool handleTopLevelWindowEvent(QWidget *window, QEvent *event) { return windowEvents.offer(window, event); }

 private:
  ViewWidget *viewWidget;
  TopLevelEventDelegates windowEvents;
  BinaryMessenger channels;
  FacilityRegistry registry;
  std::map<QString, std::unique_ptr<PluginRegistrar>> registrars;
  QStringList order;
};

class ViewController : public QObject {
  Q_OBJECT
 public:
  // Creates the view at the given size in device-independent pixels and starts the engine. When the
  // application module or its entry point cannot be loaded, engine() and view() are null (a line on
  // standard error says why).
  ViewController(int width, int height, const Project &project);
  ~ViewController() override;  // shuts the engine down: the view and the app's widgets go first

  Engine *engine() const { return engineInstance.get(); }
  ViewWidget *view() const { return viewWidget.data(); }

  // Runs once, on the UI thread, after the view has painted its next frame.
  void setNextFrameCallback(std::function<void()> callback);
  // Draws a frame now, also while the view is not on screen yet.
  void forceRedraw();
  // The system fonts changed: let every widget of the view lay out its text again.
  void reloadSystemFonts();

  bool entryRan() const { return ran; }
  int entryResult() const { return result; }

 signals:
  void entryFinished(int result);

 private:
  Project project;
  QPointer<ViewWidget> viewWidget;
  std::unique_ptr<Engine> engineInstance;
  QLibrary module;
  TalvikAppMain entry = nullptr;
  std::function<void()> nextFrame;
  bool ran = false;
  int result = -1;

  void runEntry();
  void framePainted();
};

}  // namespace engine
