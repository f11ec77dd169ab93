/*
 * Sets the stage for a screen test and finds things on it. The fixture makes a navigator of the
 * given size the root one, pushPage() puts pages on it from a detached task that reports through a
 * shared PushedPage, and the look-ups search the widget tree for what a person could see.
 */
#include "support/app_screen.h"

#include <QLabel>
#include <QTest>

#include "kit/ui/motion.h"
#include "kit/ui/snack_bars.h"
#include "support/wait.h"

namespace talvik::test {

std::shared_ptr<PushedPage> pushPage(kit::Navigator &nav, std::function<QWidget *()> make) {
  auto page = std::make_shared<PushedPage>();
  // The lambda takes its values as parameters, not captures: parameters are copied into the
  // coroutine's frame, while captures would be gone with the temporary lambda once the task first
  // suspends.
  kit::detach(
      [](kit::Navigator *nav, std::function<QWidget *()> make, std::shared_ptr<PushedPage> page) -> kit::Task<void> {
        auto pushed = nav->push(std::make_unique<kit::PageRoute>([make, page] {
          QWidget *w = make();
          page->screen = w;
          return w;
        }));
        page->result = co_await pushed;
      }(&nav, std::move(make), page),
      "test.push");
  return page;
}

QString snackText(kit::Navigator &nav, QChar separator) {
  QStringList texts;
  if (QWidget *bar = nav.snackBars()->currentWidget())
    for (auto *label : bar->findChildren<QLabel *>())
      if (!label->text().isEmpty()) texts << label->text();
  return texts.join(separator);
}

void deliverPostedShows() { QCoreApplication::sendPostedEvents(); }

QPushButton *visibleButton(QWidget *root, const QString &objectName) {
  if (!root) return nullptr;
  deliverPostedShows();
  // Visibility is judged relative to `root`, so a button counts even while `root` itself is not
  // shown.
  for (auto *b : root->findChildren<QPushButton *>(objectName))
    if (b->isVisibleTo(root)) return b;
  return nullptr;
}

QPushButton *buttonWithText(QWidget *root, const QString &text) {
  if (!root) return nullptr;
  deliverPostedShows();
  for (auto *b : root->findChildren<QPushButton *>())
    if (b->text() == text && b->isVisibleTo(root)) return b;
  return nullptr;
}

AppScreenFixture::AppScreenFixture(CloudTestbedOptions options, QSize size) : bed(options) {
  kit::Motion::setEnabled(false);
  nav = std::make_unique<kit::Navigator>();
  nav->resize(size);
  kit::Navigator::setRoot(nav.get());
}

AppScreenFixture::~AppScreenFixture() {
  // Screens go first, while the scope they may use still exists; `bed` is a member and so outlives
  // this whole body.
  nav.reset();
  appScope.reset();
  runQueuedWork();  // work the screens left queued ends against this bed
}

AppScope &AppScreenFixture::scope() {
  if (!appScope) {
    appScope = std::make_unique<AppScope>();
    appScope->attach(nav.get());
  }
  return *appScope;
}

void AppScreenFixture::clearSnacks() { nav->snackBars()->removeAll(); }

}  // namespace talvik::test
