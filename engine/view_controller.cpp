#include "engine/view_controller.h"

#include "engine/app_module.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <cstdio>

namespace engine {

ViewWidget::ViewWidget(QWidget *parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(false);
}

void ViewWidget::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  emit framePainted();
}

PluginRegistrar &Engine::registrarForPlugin(const QString &name) {
  auto &slot = registrars[name];
  if (!slot) {
    slot = std::make_unique<PluginRegistrar>(name, &channels, &registry, viewWidget, &windowEvents);
    order << name;
  }
  return *slot;
}

ViewController::ViewController(int width, int height, const Project &projectIn) : project(projectIn) {
  const QString path = Project::resolve(project.appModulePath);
  module.setFileName(path);
  if (!module.load()) {
    std::fprintf(stderr, "engine: cannot load the application module %s: %s\n", path.toUtf8().constData(),
                 module.errorString().toUtf8().constData());
    return;
  }
  const QByteArray name = project.entrypoint.isEmpty() ? QByteArray(kDefaultEntrypoint) : project.entrypoint.toUtf8();
  entry = reinterpret_cast<decltype(entry)>(module.resolve(name.constData()));
  if (!entry) {
    std::fprintf(stderr, "engine: the application module %s has no entry point %s\n", path.toUtf8().constData(),
                 name.constData());
    return;
  }
  viewWidget = new ViewWidget;
  viewWidget->resize(qMax(width, 1), qMax(height, 1));
  connect(viewWidget, &ViewWidget::framePainted, this, &ViewController::framePainted);
  engineInstance = std::make_unique<Engine>(viewWidget);
  // The entry runs from the event loop, so whoever created the controller can register plug-ins and
  // channels first.
  QTimer::singleShot(0, this, &ViewController::runEntry);
}

ViewController::~ViewController() {
  delete viewWidget.data();  // the app's widgets hold on to facilities and channels
  engineInstance.reset();
  // The module stays mapped: objects it created (queued events, static destructors) may still refer to it.
}

void ViewController::runEntry() {
  if (!entry || ran || !viewWidget) return;
  ran = true;
  std::vector<const char *> argv;
  for (const auto &a : project.entrypointArguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  TalvikAppContext context{TALVIK_APP_ABI_VERSION, int(project.entrypointArguments.size()), argv.data(),
                           viewWidget.data(), &engineInstance->messenger(), &engineInstance->facilities().platform()};
  try {
    result = entry(&context);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "engine: the application entry point failed: %s\n", e.what());
    result = -1;
  }
  if (result != 0) std::fprintf(stderr, "engine: the application entry point returned %d\n", result);
  emit entryFinished(result);
}

void ViewController::setNextFrameCallback(std::function<void()> callback) { nextFrame = std::move(callback); }

void ViewController::framePainted() {
  if (!nextFrame) return;
  // Not from inside the paint event: the callback usually shows or resizes the window.
  QTimer::singleShot(0, this, [this] {
    if (auto callback = std::move(nextFrame)) {
      nextFrame = nullptr;
      callback();
    }
  });
}

void ViewController::forceRedraw() {
  QTimer::singleShot(0, this, [this] {
    if (!viewWidget) return;
    if (viewWidget->isVisible()) {
      viewWidget->repaint();
      return;
    }
    // Off screen, the frame is drawn into an image, as the engine would render it before the window shows.
    QImage frame(viewWidget->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    viewWidget->render(&frame);
  });
}

void ViewController::reloadSystemFonts() {
  if (!viewWidget) return;
  QEvent change(QEvent::FontChange);
  QApplication::sendEvent(viewWidget, &change);
  for (auto *child : viewWidget->findChildren<QWidget *>()) {
    child->updateGeometry();
    child->update();
  }
  viewWidget->update();
}

}  // namespace engine
