#pragma once
// The frame every console page is built in: the top bar with the page's title and the tool menu, and
// under it a body that shows one state at a time: loading, failed, nothing there yet, or the content,
// which is usually one scrolling column centred at the page's maximum width.

#include <QMargins>
#include <QStackedWidget>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

#include "app/admin/admin_tool_menu.h"
#include "app/common/app_loading_states.h"
#include "app/common/page_header.h"

class QScrollArea;
class QVBoxLayout;

// The body's states. The loading state shows first; each state is made once, the error anew on each
// failure (the one before is dropped).
class AdminConsoleStates : public QStackedWidget {
  Q_OBJECT
 public:
  explicit AdminConsoleStates(QWidget *parent = nullptr);

  void setLoadingText(const QString &text);
  // Or a loading state of the page's own (a bare progress ring, say).
  void setLoading(QWidget *page);
  void setEmpty(const AppEmptyStateOptions &options, const QString &objectName = {});
  // The content as a vertically scrolling page holding one column, centred and at most `maxWidth` wide,
  // whose children stretch to its width; `padding` lies round the column inside the scrolling page.
  QVBoxLayout *useColumn(int maxWidth, const QMargins &padding = {16, 16, 16, 16}, int spacing = 16,
                         const QString &scrollName = {});
  // Or a content page of the page's own (a list view that scrolls by itself, say).
  void setContent(QWidget *page);

  // The column's widget (what goes into the column is made with it as parent), its scroll area, and the
  // layout of the scrolling page, whose first item is the centred column (for a full-width line above it).
  QWidget *column() const { return columnWidget; }
  QScrollArea *scrollArea() const { return scroll; }
  QVBoxLayout *scrollingPage() const { return pageLayout; }

  void showLoading();
  void showEmpty();
  void showContent();
  // `AppErrorState::fromError` with the page's title; "Try again" only with `onRetry`.
  void showError(const std::exception_ptr &error, const QString &title, std::function<void()> onRetry = {},
                 const QString &objectName = {});
  // Or a failure state of the page's own, made for this failure.
  void showError(QWidget *state);

  // "loading", "error", "empty" or "list".
  QString shownState() const;
  QWidget *content() const { return contentPage; }
  QWidget *errorState() const { return errorPage; }

 private:
  void place(QWidget *&slot, QWidget *page);

  QWidget *loadingPage = nullptr;
  QWidget *emptyPage = nullptr;
  QWidget *errorPage = nullptr;
  QWidget *contentPage = nullptr;
  QScrollArea *scroll = nullptr;
  QWidget *columnWidget = nullptr;
  QVBoxLayout *pageLayout = nullptr;
};

class AdminConsolePage : public QWidget {
  Q_OBJECT
 public:
  // With a tool, the bar carries the tool menu with that tool marked; the devices list carries none.
  AdminConsolePage(const QString &title, std::optional<AdminTool> tool, QWidget *parent = nullptr);

  QString title() const;
  PageHeader *header() const { return topBar; }
  AdminConsoleStates *states() const { return body; }
  // "loading", "error", "empty" or "list".
  QString shownState() const { return body->shownState(); }

  // An action of the page's own in the top bar, before the tool menu.
  void addBarAction(QWidget *action);
  // A full-width strip between the top bar and the body (tabs, say).
  void addStrip(QWidget *strip);

  // `inner` centred in a row of its own, at most `maxWidth` wide, with `margins` round it.
  static QWidget *centred(QWidget *inner, int maxWidth, QWidget *parent, const QMargins &margins = {});

 private:
  PageHeader *topBar;
  AdminToolMenu *menu = nullptr;
  AdminConsoleStates *body;
  QVBoxLayout *outer;
};
