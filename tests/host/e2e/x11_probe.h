#pragma once
// What the end-to-end tests read from the X server, through libX11 alone. Kept out of the test file:
// the X11 headers' macros clash with Qt's.

#include <string>
#include <vector>

namespace e2e {

struct TopLevelWindow {
  unsigned long id = 0;
  std::string className;     // WM_CLASS, second part
  std::string instanceName;  // WM_CLASS, first part
  std::string netWmName;     // _NET_WM_NAME (UTF-8)
  std::string wmName;        // WM_NAME
  int x = 0, y = 0, width = 0, height = 0;  // in root coordinates
  bool viewable = false;
};

class XConnection {
 public:
  explicit XConnection(const std::string &displayName);
  ~XConnection();
  XConnection(const XConnection &) = delete;
  XConnection &operator=(const XConnection &) = delete;

  bool isOpen() const { return display != nullptr; }
  int screenWidth() const;
  int screenHeight() const;
  // The root window's children with their properties, as the server has them now.
  std::vector<TopLevelWindow> topLevelWindows() const;
  // The window manager's close request (WM_PROTOCOLS / WM_DELETE_WINDOW).
  bool sendDeleteWindow(unsigned long window) const;

 private:
  void *display = nullptr;
};

}  // namespace e2e
