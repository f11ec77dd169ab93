#pragma once
// A signed-in user inside a navigator page, with Adlam on or off in their user document.

#include <QCoreApplication>
#include <QLabel>
#include <QWidget>

#include <memory>

#include "app/common/adlam/adlam_preference.h"
#include "kit/task.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bars.h"
#include "support/app_screen.h"
#include "support/wait.h"
#include "support/wait.h"

namespace adlamtest {

struct Bed {
  std::unique_ptr<talvik::test::AppTestbed> cloud = std::make_unique<talvik::test::AppTestbed>();
  QWidget window;
  kit::Navigator *nav = new kit::Navigator(&window);
  QWidget *page = nullptr;

  Bed() {
    kit::Motion::setEnabled(false);
    AdlamPreference::instance().reset();
    window.resize(480, 700);
    nav->resize(480, 700);
    kit::Navigator::setRoot(nav);
  }
  ~Bed() { AdlamPreference::instance().reset(); }

  QString signIn(const QString &name, std::optional<bool> adlam) {
    const QString uid = cloud->signInAs(name);
    setAdlam(uid, adlam);
    talvik::test::runQueuedWork();
    return uid;
  }
  void setAdlam(const QString &uid, std::optional<bool> adlam) {
    kit::Map doc;
    doc.insert(QStringLiteral("username"), uid);
    if (adlam) doc.insert(QStringLiteral("adlamEnabled"), *adlam);
    // The user name is the backend's field, so the document is seeded with server rights.
    kit::test::await(cloud->admin().collection(QStringLiteral("users")).doc(uid).set(doc));
    talvik::test::runQueuedWork();
  }
  // Pushes a page holding what `build` makes and shows the window.
  template <class F>
  void open(F build) {
    auto pushed = nav->push(std::make_unique<kit::PageRoute>([this, build] {
      page = new QWidget;
      build(page);
      return page;
    }));
    window.show();
    talvik::test::runQueuedWork();
  }
  QString snackText() const { return talvik::test::snackText(*nav, QLatin1Char('\n')); }
};

}  // namespace adlamtest
