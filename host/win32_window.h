#pragma once
// The top-level window base: creates a hidden, scaled window with the program's window class, routes
// the window's events to HandleMessage and keeps the content view filling and focused.

#include <QDBusVariant>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <optional>

namespace host {

// The fixed window class (X11 WM_CLASS) of the main window; a second launch finds the first by it.
inline constexpr const char *HostWindowClassName = "TalvikHostWindow";

class Win32Window : public QObject {
  Q_OBJECT
 public:
  Win32Window();
  ~Win32Window() override;

  // Origin and size in logical pixels. False when the window cannot be created or OnCreate fails.
  bool OpenWindow(const QString &title, QPoint origin, QSize size);
  void CloseWindow();
  void SetContent(QWidget *content);
  QWidget *WindowHandle() const { return window.data(); }
  QRect GetClientArea() const;
  void SetQuitWhenClosed(bool quit) { quitOnClose = quit; }
  // Shows the window in its normal state; true when it was visible before.
  bool Reveal();

  static int ActiveWindowCount();

 protected:
  // Every event of the window comes here first; true means handled (the window does not see it).
  virtual bool HandleMessage(QWidget *window, QEvent *event);
  virtual bool OnCreate() { return true; }
  virtual void OnWindowDestroyed() {}
  // The window moved to a screen with another scale.
  virtual void OnDpiChanged() {}

  bool eventFilter(QObject *watched, QEvent *event) override;

 private slots:
  void portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

 private:
  bool quitOnClose = false;
  QPointer<QWidget> window;
  QPointer<QWidget> content;

  void fillWithContent();
  void destroyed();
};

// Follows the desktop's dark preference with the window's title bar; an unknown preference leaves it as it is.
void ApplySystemTheme(QWidget *window);

// The title bar for the desktop's colour-scheme setting (0 no preference, 1 dark, 2 light): dark only for
// an explicit dark preference; none when the setting could not be read.
std::optional<bool> DarkTitleBarFor(std::optional<unsigned> colorScheme);

// The DPI of the screen a widget is on, in physical pixels per inch.
double ScreenDpi(const QScreen *screen);

}  // namespace host
