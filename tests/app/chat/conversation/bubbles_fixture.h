#pragma once
// A window with a navigator over the app's fake desktop facilities, for the conversation's small views.

#include <QWidget>
#include <memory>

#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "support/app_screen.h"
#include "support/app_testbed.h"
#include "support/wait.h"

namespace bubblestest {

struct Bed {
  std::unique_ptr<talvik::test::AppTestbed> cloud = std::make_unique<talvik::test::AppTestbed>(true);
  QWidget window;
  kit::Navigator *nav = new kit::Navigator(&window);
  QWidget *page = nullptr;

  Bed() {
    kit::Motion::setEnabled(false);
    window.resize(600, 800);
    nav->resize(600, 800);
    kit::Navigator::setRoot(nav);
  }
  ~Bed() { kit::Navigator::setRoot(nullptr); }

  // Pushes a page holding what `build` makes and shows the window.
  template <class F>
  void open(F build) {
    auto pushed = nav->push(std::make_unique<kit::PageRoute>([this, build] {
      page = new QWidget;
      build(page);
      return page;
    }));
    window.show();
    window.activateWindow();
    talvik::test::runQueuedWork();
  }
  QString snackText() const { return talvik::test::snackText(*nav, QLatin1Char('\n')); }
};

}  // namespace bubblestest
