#include "host/x11_desktop.h"

#include <QGuiApplication>
#include <QWidget>
#include <cstring>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace host::x11 {
namespace {

Display *qtDisplay() {
  if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->display() : nullptr;
}

Window windowOf(QWidget *w) { return w ? Window(w->winId()) : 0; }

bool titleMatches(Display *d, Window w, const char *title) {
  Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char *data = nullptr;
  bool match = false;
  if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
      data) {
    match = std::strlen(title) == count && std::memcmp(data, title, count) == 0;
    XFree(data);
    return match;
  }
  char *name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    match = std::strcmp(name, title) == 0;
    XFree(name);
  }
  return match;
}

bool classMatches(Display *d, Window w, const char *wmClass) {
  XClassHint hint{nullptr, nullptr};
  if (!XGetClassHint(d, w, &hint)) return false;
  const bool match = hint.res_class && std::strcmp(hint.res_class, wmClass) == 0;
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return match;
}

Window findWindow(Display *d, Window parent, const char *wmClass, const char *title, int depth) {
  Window root, parentOut, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, parent, &root, &parentOut, &children, &n)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < n && !found; ++i) {
    if (classMatches(d, children[i], wmClass) && titleMatches(d, children[i], title))
      found = children[i];
    else if (depth < 2)  // window managers reparent clients into one or two frame windows
      found = findWindow(d, children[i], wmClass, title, depth + 1);
  }
  if (children) XFree(children);
  return found;
}

void sendActivate(Display *d, Window w) {
  XEvent ev;
  std::memset(&ev, 0, sizeof ev);
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = 2;  // from a pager: honoured without focus-stealing checks
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

}  // namespace

bool ActivateWindowByClassAndTitle(const char *wmClass, const char *title) {
  Display *d = XOpenDisplay(nullptr);
  if (!d) return false;
  const Window w = findWindow(d, DefaultRootWindow(d), wmClass, title, 0);
  if (w) {
    // Mapping an iconic window restores it; then raise and activate.
    XMapRaised(d, w);
    sendActivate(d, w);
    XFlush(d);
  }
  XCloseDisplay(d);
  return w != 0;
}

bool SetWindowClass(QWidget *window, const char *wmClass) {
  Display *d = qtDisplay();
  if (!d) return false;
  XClassHint hint{const_cast<char *>(wmClass), const_cast<char *>(wmClass)};
  XSetClassHint(d, windowOf(window), &hint);
  XFlush(d);
  return true;
}

bool SetUrgent(QWidget *window, bool urgent) {
  Display *d = qtDisplay();
  if (!d) return false;
  const Window w = windowOf(window);
  XWMHints *hints = XGetWMHints(d, w);
  XWMHints fresh{};
  XWMHints *h = hints ? hints : &fresh;
  if (urgent)
    h->flags |= XUrgencyHint;
  else
    h->flags &= ~XUrgencyHint;
  XSetWMHints(d, w, h);
  if (hints) XFree(hints);
  XFlush(d);
  return true;
}

bool SetDarkTitleBar(QWidget *window, bool dark) {
  Display *d = qtDisplay();
  if (!d) return false;
  const char *variant = dark ? "dark" : "light";
  XChangeProperty(d, windowOf(window), XInternAtom(d, "_GTK_THEME_VARIANT", False),
                  XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(variant), int(std::strlen(variant)));
  XFlush(d);
  return true;
}

bool RequestActivation(QWidget *window) {
  Display *d = qtDisplay();
  if (!d) return false;
  sendActivate(d, windowOf(window));
  XFlush(d);
  return true;
}

}  // namespace host::x11
