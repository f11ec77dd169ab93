/*
 * Pushes a page from a detached coroutine that shares one record with the caller: the widget goes
 * in when it is built, the result when the push ends. The other helpers search a widget tree for
 * snack bar text and for buttons that are not hidden.
 */
#pragma once
// Helpers of the sign-in screen tests: a navigator with a first page, pushing a screen and reading what
// the snack bar shows.

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "kit/task.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bars.h"

namespace talvik::test {

struct PushedPage {
  std::optional<kit::Value> result;
  QPointer<QWidget> screen;
};

inline std::shared_ptr<PushedPage> pushPage(kit::Navigator &nav, std::function<QWidget *()> make) {
  auto page = std::make_shared<PushedPage>();
  // The lambda captures nothing: parameters are copied into the coroutine's frame, while captures
  // would die with the temporary closure. The navigator goes in as a pointer, so it must outlive
  // the page.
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

inline QString snackText(kit::Navigator &nav) {
  QStringList texts;
  if (QWidget *bar = nav.snackBars()->currentWidget())
    for (auto *label : bar->findChildren<QLabel *>())
      if (!label->text().isEmpty()) texts << label->text();
  return texts.join(QLatin1Char('|'));
}

inline QPushButton *visibleButton(QWidget *root, const QString &name) {
  // isVisibleTo(root) also holds while root itself is not shown.
  for (auto *b : root->findChildren<QPushButton *>(name))
    if (b->isVisibleTo(root)) return b;
  return nullptr;
}

inline QPushButton *buttonWithText(QWidget *root, const QString &text) {
  for (auto *b : root->findChildren<QPushButton *>())
    if (b->text() == text && b->isVisibleTo(root)) return b;
  return nullptr;
}

}  // namespace talvik::test
