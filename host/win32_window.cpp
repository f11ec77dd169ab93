#include "host/win32_window.h"

#include "host/geometry.h"
#include "host/x11_desktop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace host {
namespace {
int activeWindows = 0;

std::optional<unsigned> readColorScheme() {
  auto bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::nullopt;
  auto msg = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                            "org.freedesktop.portal.Settings", "Read");
  msg << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
  const QDBusMessage reply = bus.call(msg, QDBus::Block, 1000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  QVariant v = reply.arguments().first();
  // The value comes wrapped in one or two variants.
  while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
  bool ok = false;
  const unsigned scheme = v.toUInt(&ok);
  return ok ? std::optional<unsigned>(scheme) : std::nullopt;
}
}  // namespace

std::optional<bool> DarkTitleBarFor(std::optional<unsigned> colorScheme) {
  if (!colorScheme) return std::nullopt;
  return *colorScheme == 1;
}

void ApplySystemTheme(QWidget *window) {
  if (!window) return;
  if (const auto dark = DarkTitleBarFor(readColorScheme())) x11::SetDarkTitleBar(window, *dark);
}

double ScreenDpi(const QScreen *screen) {
  if (!screen) return 96.0;
  return screen->logicalDotsPerInchX() * screen->devicePixelRatio();
}

Win32Window::Win32Window() { ++activeWindows; }

Win32Window::~Win32Window() {
  --activeWindows;
  CloseWindow();
}

int Win32Window::ActiveWindowCount() { return activeWindows; }

bool Win32Window::OpenWindow(const QString &title, QPoint origin, QSize size) {
  CloseWindow();
  QScreen *screen = QGuiApplication::screenAt(origin);
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return false;
  const double scale = ScaleForDpi(ScreenDpi(screen));
  const QRect physical = ScaleToPhysical(origin, size, scale);
  // Qt places windows in device-independent pixels.
  const double ratio = screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
  auto *w = new QWidget(nullptr, Qt::Window);
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  w->setWindowTitle(title);
  w->setGeometry(int(physical.x() / ratio), int(physical.y() / ratio), int(physical.width() / ratio),
                 int(physical.height() / ratio));
  w->winId();  // create the native window now, hidden
  if (!w->windowHandle()) {
    delete w;
    return false;
  }
  x11::SetWindowClass(w, HostWindowClassName);
  window = w;
  w->installEventFilter(this);
  connect(w->windowHandle(), &QWindow::screenChanged, this, [this] { OnDpiChanged(); });
  ApplySystemTheme(w);
  // The desktop's colour-scheme changes arrive as portal signals.
  QDBusConnection::sessionBus().connect("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                        "org.freedesktop.portal.Settings", "SettingChanged", this,
                                        SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
  return OnCreate();
}

void Win32Window::CloseWindow() {
  OnWindowDestroyed();
  if (window) {
    QWidget *w = window.data();
    window = nullptr;
    w->removeEventFilter(this);
    delete w;
  }
}

void Win32Window::SetContent(QWidget *child) {
  content = child;
  if (!window || !child) return;
  child->setParent(window);
  fillWithContent();
  child->show();
  child->setFocus();
}

QRect Win32Window::GetClientArea() const { return window ? window->rect() : QRect(); }

bool Win32Window::Reveal() {
  if (!window) return false;
  const bool wasVisible = window->isVisible();
  window->showNormal();
  return wasVisible;
}

void Win32Window::portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &) {
  if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
    ApplySystemTheme(window.data());
}

void Win32Window::fillWithContent() {
  if (window && content) {
    content->setGeometry(window->rect());
    content->update();
  }
}

void Win32Window::destroyed() {
  CloseWindow();
  if (quitOnClose) QCoreApplication::exit(0);
}

bool Win32Window::eventFilter(QObject *watched, QEvent *event) {
  if (window && watched == window.data()) return HandleMessage(window.data(), event);
  return QObject::eventFilter(watched, event);
}

bool Win32Window::HandleMessage(QWidget *w, QEvent *event) {
  switch (event->type()) {
    case QEvent::Close:
      // The window goes away once the close has been processed, as a destroyed native window would.
      QTimer::singleShot(0, this, [this] { destroyed(); });
      return false;
    case QEvent::Resize:
      fillWithContent();
      return false;
    case QEvent::WindowActivate:
      x11::SetUrgent(w, false);
      if (content) content->setFocus();
      return false;
    case QEvent::ThemeChange:
      ApplySystemTheme(w);
      return false;
    default:
      return false;
  }
}

}  // namespace host
