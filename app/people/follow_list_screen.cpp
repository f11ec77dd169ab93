/*
 * Shows a person's followers and followed accounts on two tabs and fills each list page by page. A
 * tab starts its first read while it is being constructed; later pages are appended when the list
 * signals that its end is near, using the cursor kept from the page before. The loading coroutines
 * change only fields and then call render, which picks the spinner, the empty or error state, or
 * the rows. The screen around them builds the header and keeps the tab bar and the page stack on
 * the same index.
 */
#include "app/people/follow_list_screen.h"

#include <QStackedLayout>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/common/app_cloud.h"
#include "app/common/app_loading_states.h"
#include "app/common/page_header.h"
#include "app/people/people_list.h"
#include "kit/completer.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

struct EmptyWords {
  QString icon, title, text;
};

EmptyWords emptyWordsFor(bool followingList, bool own) {
  if (!followingList)
    return {u"group"_s, u"No followers yet"_s,
            own ? u"People who follow you will appear here. Posting to Flow and Status is how most people find each other."_s
                : u"Nobody follows this account yet."_s};
  return {u"person_search"_s, u"Not following anyone yet"_s,
          own ? u"Follow someone and they will appear here, along with their Status and Flow posts in your feed."_s
              : u"This account is not following anyone yet."_s};
}

kit::ThemedIcon followListIcon(const QString &name) { return {name, &kit::ColorScheme::primary}; }

}  // namespace

// The parameter uid has been moved from by the time ownList is set, so the comparison reads
// this->uid. That works because the member uid is declared, and so initialised, before ownList.
FollowListTab::FollowListTab(QString uid, bool followingList, QWidget *parent)
    : QWidget(parent), uid(std::move(uid)), followingList(followingList), ownList(this->uid == AppCloud::currentUid()) {
  stack = new QStackedLayout(this);
  spinner = new AppLoadingState(QString(), this);
  stack->addWidget(spinner);
  emptyHolder = new QWidget(this);
  new QVBoxLayout(emptyHolder);
  stack->addWidget(emptyHolder);
  people = new PeopleList(PeopleList::FailureWords::followOrUnfollow, this);
  stack->addWidget(people);
  connect(people, &PeopleList::nearEnd, this, [this] { loadMore(); });
  loadFirstPage();
}

void FollowListTab::loadFirstPage() { kit::detach(firstPage(), u"FollowListScreen.loadFirstPage"_s); }

// Stops without a first page, after the final page, or while a page is still on its way, since
// nearEnd can fire many times during one scroll.
void FollowListTab::loadMore() {
  if (!last || !last->hasMore || loadingMore) return;
  kit::detach(nextPage(), u"FollowListScreen.loadMore"_s);
}

// The tab may be destroyed while the read is pending, so alive is tested after the await, on
// success and on failure, before a member is touched.
kit::Task<void> FollowListTab::firstPage() {
  kit::Alive alive(this);
  loading = true;
  error = nullptr;
  render();
  try {
    auto reading = followingList ? follows.following(uid) : follows.followers(uid);
    FollowPage page = co_await reading;
    if (!alive) co_return;
    // Copies the entries before page is moved into last, which would leave page.entries empty.
    entries = page.entries;
    last = std::move(page);
  } catch (...) {
    if (!alive) co_return;
    error = std::current_exception();
  }
  loading = false;
  render();
}

// Continues after last->last. A failure leaves entries, last and error as they were, so the rows
// stay and the same cursor is used again.
kit::Task<void> FollowListTab::nextPage() {
  kit::Alive alive(this);
  loadingMore = true;
  try {
    auto reading = followingList ? follows.following(uid, last->last) : follows.followers(uid, last->last);
    FollowPage page = co_await reading;
    if (!alive) co_return;
    entries += page.entries;
    last = std::move(page);
  } catch (...) {
    // Quiet: the next scroll tries again.
  }
  if (!alive) co_return;
  // Cleared before render, because setting the rows can raise nearEnd, and loadMore would drop
  // that request while the flag was still set.
  loadingMore = false;
  render();
}

void FollowListTab::render() {
  if (loading) {
    stack->setCurrentWidget(spinner);
    return;
  }
  // A failed first page takes precedence over entries. Failures of later pages are not stored in
  // error and so do not replace the list.
  if (error || entries.isEmpty()) {
    // Deleting the old widget also takes it out of the holder's layout, so the holder shows one
    // state at a time; on the first pass empty is null and the delete does nothing.
    delete empty;
    AppEmptyStateOptions o;
    if (error) {
      o.icon = followListIcon(u"error"_s);
      o.title = u"Could not load this list"_s;
      try {
        std::rethrow_exception(error);
      } catch (const std::exception &e) {
        o.message = QString::fromUtf8(e.what());
      } catch (...) {
      }
      o.actionLabel = u"Try again"_s;
      o.onAction = [this] { loadFirstPage(); };
    } else {
      const EmptyWords w = emptyWordsFor(followingList, ownList);
      o.icon = followListIcon(w.icon);
      o.title = w.title;
      o.message = w.text;
    }
    empty = new AppEmptyState(o, emptyHolder);
    emptyHolder->layout()->addWidget(empty);
    stack->setCurrentWidget(emptyHolder);
    return;
  }
  QList<PeopleRow> rows;
  for (const FollowEntry &e : entries) {
    PeopleRow r;
    r.uid = e.uid;
    r.name = e.displayName;
    r.photoURL = e.photoURL;
    r.subtitle = e.about;
    rows << r;
  }
  // The ring row stays at the bottom for as long as another page is expected, not just during a
  // read.
  if (last && last->hasMore) {
    PeopleRow more;
    more.kind = PeopleRow::Kind::footer;
    more.busy = true;
    rows << more;
  }
  people->setRows(rows);
  stack->setCurrentWidget(people);
}

FollowListScreen::FollowListScreen(QString uid, QString title, bool openFollowing, QWidget *parent) : QWidget(parent) {
  setObjectName(u"FollowListScreen"_s);
  header = new PageHeader(uid == AppCloud::currentUid() ? u"Your network"_s : title, this);
  tabs = new QTabBar(this);
  tabs->addTab(u"Followers"_s);
  tabs->addTab(u"Following"_s);
  tabs->setExpanding(true);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(header);
  layout->addWidget(tabs);
  pages = new QStackedLayout;
  followersTab = new FollowListTab(uid, false, this);
  followingTab = new FollowListTab(uid, true, this);
  pages->addWidget(followersTab);
  pages->addWidget(followingTab);
  layout->addLayout(pages, 1);
  connect(tabs, &QTabBar::currentChanged, pages, &QStackedLayout::setCurrentIndex);
  setCurrentTab(openFollowing ? 1 : 0);
}

QString FollowListScreen::title() const { return header->title(); }
int FollowListScreen::currentTab() const { return tabs->currentIndex(); }
// Sets both because the tab bar emits nothing when the index is already current, as with 0 at
// construction. Index 0 is followers and 1 following, in the order the tabs and pages were added.
void FollowListScreen::setCurrentTab(int index) {
  tabs->setCurrentIndex(index);
  pages->setCurrentIndex(index);
}
