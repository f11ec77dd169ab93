/*
 * Each tab has its own service, entries and paging state, so one can fail or run out while the
 * other goes on loading. The screen owns the two tabs and only switches between them.
 */
#pragma once
// A person's followers and the people they follow, on two tabs, each a paged list with a follow
// control per row.

#include <QWidget>

#include <exception>
#include <optional>

#include "app/people/follow_service.h"

class AppEmptyState;
class PageHeader;
class PeopleList;
class QStackedLayout;
class QTabBar;

class FollowListTab : public QWidget {
  Q_OBJECT
 public:
  FollowListTab(QString uid, bool followingList, QWidget *parent = nullptr);
  void loadFirstPage();
  void loadMore();
  PeopleList *list() const { return people; }
  AppEmptyState *emptyState() const { return empty; }
  bool isLoading() const { return loading; }
  const std::optional<FollowPage> &lastPage() const { return last; }

 private:
  kit::Task<void> firstPage();
  kit::Task<void> nextPage();
  void render();

  QString uid;
  bool followingList;
  bool ownList;
  FollowService follows;
  QList<FollowEntry> entries;
  // The page read most recently, kept for its cursor and hasMore; empty until a first page
  // arrives. The rows of earlier pages are in entries.
  std::optional<FollowPage> last;
  bool loading = true;
  bool loadingMore = false;
  // Set only by a failed first page and cleared when that read starts again.
  std::exception_ptr error;
  QStackedLayout *stack;
  PeopleList *people;
  // Null until a load first ends empty or failed.
  AppEmptyState *empty = nullptr;
  QWidget *emptyHolder;
  QWidget *spinner;
};

class FollowListScreen : public QWidget {
  Q_OBJECT
 public:
  FollowListScreen(QString uid, QString title, bool openFollowing, QWidget *parent = nullptr);
  QString title() const;
  int currentTab() const;
  void setCurrentTab(int index);
  FollowListTab *tab(int index) const { return index == 0 ? followersTab : followingTab; }

 private:
  PageHeader *header;
  QTabBar *tabs;
  QStackedLayout *pages;
  FollowListTab *followersTab;
  FollowListTab *followingTab;
};
