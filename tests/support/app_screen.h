#pragma once
// Screens under test as the app shows them: the cloud test bed installed as the app's clients, a shown
// root navigator, and the app scope attached to it (made on first use), with motion off. Also the
// look-ups screen tests share: pushing a page, the snack bar's text, buttons by name or text.

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "app/app_scope.h"
#include "kit/task.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bars.h"
#include "support/app_testbed.h"

namespace talvik::test {

struct PushedPage {
  std::optional<kit::Value> result;  // set when the page is popped
  QPointer<QWidget> screen;
};

// Pushes a page made by `make`; the page's pop value lands in the result.
std::shared_ptr<PushedPage> pushPage(kit::Navigator &nav, std::function<QWidget *()> make);
// The texts of the snack bar on show, joined by `separator`; empty without one.
QString snackText(kit::Navigator &nav, QChar separator = QLatin1Char('|'));
// A layout shows a widget added to a shown parent through a queued call, which one processEvents() pass
// may leave waiting on a busy machine; visibility checks deliver those first.
void deliverPostedShows();
QPushButton *visibleButton(QWidget *root, const QString &objectName);
QPushButton *buttonWithText(QWidget *root, const QString &text);  // visible ones only

class AppScreenFixture {
 public:
  explicit AppScreenFixture(CloudTestbedOptions options = {}, QSize size = QSize(520, 900));
  virtual ~AppScreenFixture();
  AppScreenFixture(const AppScreenFixture &) = delete;
  AppScreenFixture &operator=(const AppScreenFixture &) = delete;

  AppTestbed bed;
  std::unique_ptr<kit::Navigator> nav;

  AppScope &scope();

  // Pushes the screen `build` makes as a page, shows the navigator and returns the screen.
  template <class W>
  W *open(std::function<W *()> build) {
    W *made = nullptr;
    pushPage(*nav, [&made, build] {
      made = build();
      return made;
    });
    nav->show();
    QCoreApplication::processEvents();
    page = made;
    return made;
  }
  template <class W>
  W *open() {
    return open<W>([] { return new W; });
  }
  QPointer<QWidget> page;  // the screen open() made last

  QString snackText(QChar separator = QLatin1Char('\n')) const { return test::snackText(*nav, separator); }
  void clearSnacks();

 private:
  std::unique_ptr<AppScope> appScope;
};

}  // namespace talvik::test
