/*
 * Talks to the X server over one display connection, opened in the constructor and closed in the
 * destructor. If opening fails the pointer stays null, and the queries then answer with zero, an
 * empty list or false. Listing walks the root window's children and copies what it reads into
 * plain structs, so nothing allocated by Xlib outlives the call. X errors are swallowed by a
 * handler, so a failed request shows only in its return value or in fields left empty.
 */
#include "x11_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace e2e {

namespace {
Display *dpy(void *d) { return static_cast<Display *>(d); }

// A window can go away between listing and reading it; the default handler would end the test.
int ignoreError(Display *, XErrorEvent *) { return 0; }

// Gives an empty string when the property is missing or has another type or format. The length
// 1024 counts 32-bit units, so a value is cut after 4096 bytes.
std::string textProperty(Display *d, Window w, Atom property, Atom type) {
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char *data = nullptr;
  std::string out;
  if (XGetWindowProperty(d, w, property, 0, 1024, False, type, &actualType, &format, &count, &remaining, &data) ==
          Success &&
      data) {
    if (actualType == type && format == 8) out.assign(reinterpret_cast<const char *>(data), count);
    XFree(data);
  }
  return out;
}
}  // namespace

XConnection::XConnection(const std::string &displayName) : display(XOpenDisplay(displayName.c_str())) {
  // The handler belongs to the whole process, not to this connection, and stays installed after
  // the destructor.
  XSetErrorHandler(ignoreError);
}

XConnection::~XConnection() {
  if (display) XCloseDisplay(dpy(display));
}

int XConnection::screenWidth() const { return display ? DisplayWidth(dpy(display), DefaultScreen(dpy(display))) : 0; }

int XConnection::screenHeight() const {
  return display ? DisplayHeight(dpy(display), DefaultScreen(dpy(display))) : 0;
}

std::vector<TopLevelWindow> XConnection::topLevelWindows() const {
  std::vector<TopLevelWindow> out;
  if (!display) return out;
  Display *d = dpy(display);
  const Window root = DefaultRootWindow(d);
  Window rootReturn = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, root, &rootReturn, &parent, &children, &count)) return out;
  const Atom netWmName = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  for (unsigned int i = 0; i < count; ++i) {
    TopLevelWindow t;
    t.id = children[i];
    XWindowAttributes attributes;
    // A window destroyed since the listing is left out.
    if (!XGetWindowAttributes(d, children[i], &attributes)) continue;
    Window child = 0;
    // Translates the window's own origin, inside its border, to root coordinates; the attributes'
    // x and y would give the border's outer corner.
    XTranslateCoordinates(d, children[i], root, 0, 0, &t.x, &t.y, &child);
    t.width = attributes.width;
    t.height = attributes.height;
    t.viewable = attributes.map_state == IsViewable;
    XClassHint hint{nullptr, nullptr};
    if (XGetClassHint(d, children[i], &hint)) {
      if (hint.res_name) t.instanceName = hint.res_name;
      if (hint.res_class) t.className = hint.res_class;
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
    t.netWmName = textProperty(d, children[i], netWmName, utf8);
    t.wmName = textProperty(d, children[i], XA_WM_NAME, XA_STRING);
    out.push_back(t);
  }
  if (children) XFree(children);
  return out;
}

bool XConnection::sendDeleteWindow(unsigned long window) const {
  if (!display) return false;
  Display *d = dpy(display);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  // Format 32 makes Xlib take the data as longs, hence data.l below.
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window. The result says
  // only that the event could be encoded, not that the window exists or will close.
  const bool sent = XSendEvent(d, window, False, NoEventMask, &event) != 0;
  // Nothing here waits for a reply, so without the flush the event could stay in the output
  // buffer.
  XFlush(d);
  return sent;
}

}  // namespace e2e
