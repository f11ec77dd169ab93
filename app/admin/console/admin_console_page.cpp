/*
 * Builds the frame of a console page and switches its body between states. Each state has one slot
 * in a stacked widget, and `place` is the one way into a slot: it retires the old page and keeps
 * the replacement visible if the old one was. A page sets up its loading, empty and content states
 * first and then calls the show methods as its data arrives or fails. Columns are centred by a
 * small row widget that recomputes its margins on resize.
 */
#include "app/admin/console/admin_console_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "app/common/page_header.h"

using namespace Qt::StringLiterals;

namespace {

// A row that gives its one widget the whole width up to the widget's maximum and centres it beyond that.
class CentringRow : public QWidget {
 public:
  CentringRow(QWidget *inner, const QMargins &margins, QWidget *parent) : QWidget(parent), inner(inner), margins(margins) {
    row = new QHBoxLayout(this);
    row->setSpacing(0);
    row->setContentsMargins(margins);
    inner->setParent(this);
    row->addWidget(inner);
  }

 // What the widget needs, with the margins it was given rather than the centring ones of the moment: the row
  // must not hold its parent wide.
  QSize minimumSizeHint() const override {
    // An explicitly set minimum size counts too, since `minimumSizeHint` of the inner widget does
    // not include it.
    const QSize least = inner->minimumSizeHint().expandedTo(inner->minimumSize());
    return {least.width() + margins.left() + margins.right(), QWidget::minimumSizeHint().height()};
  }

 protected:
  void resizeEvent(QResizeEvent *event) override {
    QWidget::resizeEvent(event);
    // With a width of 1000, side margins of 16 and a maximum of 720, room is 968 and spare 248, so
    // both margins become 140. An odd spare gives its extra pixel to the right. Without a maximum
    // set, spare is 0 and the widget fills the row.
    const int room = width() - margins.left() - margins.right();
    const int spare = std::max(0, room - inner->maximumWidth());
    row->setContentsMargins(margins.left() + spare / 2, margins.top(), margins.right() + spare - spare / 2, margins.bottom());
  }

 private:
  QWidget *inner;
  QMargins margins;
  QHBoxLayout *row;
};

}  // namespace

AdminConsoleStates::AdminConsoleStates(QWidget *parent) : QStackedWidget(parent) {}

// `slot` is a reference to the member, so the member itself is updated. `page` must be a new
// widget: passing the one already in the slot would schedule it for deletion.
void AdminConsoleStates::place(QWidget *&slot, QWidget *page) {
  // This has to be read before `removeWidget`, which makes the stack choose another current page.
  const bool wasShown = slot && currentWidget() == slot;
  if (slot) {
    removeWidget(slot);
    // Deletion is deferred because the call may come from the old page itself, such as from a
    // button on it.
    slot->deleteLater();
  }
  slot = page;
  addWidget(page);
  if (wasShown || count() == 1) setCurrentWidget(page);
}

void AdminConsoleStates::setLoadingText(const QString &text) {
  auto *page = new AppLoadingState(text, this);
  place(loadingPage, page);
  // The loading state is what a page shows before anything else.
  if (!contentPage && !errorPage) setCurrentWidget(loadingPage);
}

// The loading page comes to the front only while neither content nor error has been placed. If the
// content is set first, it is the stack's first page and stays shown, so set the loading state
// before it.
void AdminConsoleStates::setLoading(QWidget *page) {
  page->setParent(this);
  place(loadingPage, page);
  if (!contentPage && !errorPage) setCurrentWidget(loadingPage);
}

void AdminConsoleStates::setEmpty(const AppEmptyStateOptions &options, const QString &objectName) {
  auto *page = new AppEmptyState(options, this);
  if (!objectName.isEmpty()) page->setObjectName(objectName);
  place(emptyPage, page);
}

// Nests scroll area, page, centring row and column, and returns the column's layout for the caller
// to fill. Earlier content is replaced, so pointers kept from a former call go stale.
QVBoxLayout *AdminConsoleStates::useColumn(int maxWidth, const QMargins &padding, int spacing, const QString &scrollName) {
  auto *area = new QScrollArea(this);
  if (!scrollName.isEmpty()) area->setObjectName(scrollName);
  // The page must follow the viewport's width, otherwise the centring row would get no resize to
  // react to.
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  auto *page = new QWidget(area);
  pageLayout = new QVBoxLayout(page);
  pageLayout->setContentsMargins(padding);
  pageLayout->setSpacing(0);
  columnWidget = new QWidget(page);
  columnWidget->setObjectName(u"consoleColumn"_s);
  columnWidget->setMaximumWidth(maxWidth);
  auto *column = new QVBoxLayout(columnWidget);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  pageLayout->addWidget(new CentringRow(columnWidget, {}, page));
  // Takes up the spare height, so a short column stays at the top.
  pageLayout->addStretch(1);
  area->setWidget(page);
  scroll = area;
  place(contentPage, area);
  return column;
}

void AdminConsoleStates::setContent(QWidget *page) {
  page->setParent(this);
  // These three point into a page made by `useColumn`, which is about to be deleted, so they must
  // not outlive it.
  scroll = nullptr;
  columnWidget = nullptr;
  pageLayout = nullptr;
  place(contentPage, page);
}

void AdminConsoleStates::showLoading() {
  if (loadingPage) setCurrentWidget(loadingPage);
}

void AdminConsoleStates::showEmpty() {
  if (emptyPage) setCurrentWidget(emptyPage);
}

void AdminConsoleStates::showContent() {
  if (contentPage) setCurrentWidget(contentPage);
  // A failure is no longer shown once the content is.
  if (errorPage) {
    removeWidget(errorPage);
    errorPage->deleteLater();
    errorPage = nullptr;
  }
}

void AdminConsoleStates::showError(const std::exception_ptr &error, const QString &title, std::function<void()> onRetry,
                                   const QString &objectName) {
  QWidget *state = AppErrorState::fromError(error, {title, std::move(onRetry)}, this);
  if (!objectName.isEmpty()) state->setObjectName(objectName);
  showError(state);
}

// The stack takes ownership of `state`. The explicit switch is needed because `place` shows a page
// by itself only when it replaces the shown one or is the first.
void AdminConsoleStates::showError(QWidget *state) {
  state->setParent(this);
  place(errorPage, state);
  setCurrentWidget(errorPage);
}

QString AdminConsoleStates::shownState() const {
  QWidget *now = currentWidget();
  // The test of `now` keeps an empty stack from matching a slot that is still null; such a stack
  // reports "loading".
  if (now && now == errorPage) return u"error"_s;
  if (now && now == emptyPage) return u"empty"_s;
  if (now && now == contentPage) return u"list"_s;
  return u"loading"_s;
}

AdminConsolePage::AdminConsolePage(const QString &title, std::optional<AdminTool> tool, QWidget *parent) : QWidget(parent) {
  outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  topBar = new PageHeader(title, this);
  if (tool) {
    menu = new AdminToolMenu(*tool, topBar);
    topBar->addAction(menu);
  }
  outer->addWidget(topBar);
  body = new AdminConsoleStates(this);
  outer->addWidget(body, 1);
}

QString AdminConsolePage::title() const { return topBar->title(); }

// Looks up the menu's position in the header's row and inserts there, so several actions stand in
// the order they were added. Without a menu, or if the row can't be found, the action is handed to
// the header's own `addAction`.
void AdminConsolePage::addBarAction(QWidget *action) {
  auto *row = qobject_cast<QHBoxLayout *>(topBar->layout());
  const int at = row && menu ? row->indexOf(menu) : -1;
  if (at < 0) {
    topBar->addAction(action);
    return;
  }
  action->setParent(topBar);
  row->insertWidget(at, action);
}

void AdminConsolePage::addStrip(QWidget *strip) {
  strip->setParent(this);
  // Inserting at the body's index pushes the body down: the first strip goes in at 1 and the
  // second at 2, so strips stack in call order.
  outer->insertWidget(outer->indexOf(body), strip);
}

QWidget *AdminConsolePage::centred(QWidget *inner, int maxWidth, QWidget *parent, const QMargins &margins) {
  inner->setMaximumWidth(maxWidth);
  return new CentringRow(inner, margins, parent);
}
