/*
 * Finds people through one page of four stacked views: a spinner, an empty notice, the browsing
 * list and the search results. The suggestion stream, the directory gathering and the search each
 * change member state and then call render(), which chooses the view and rebuilds its rows from
 * that state. Text edits pass through a debounce timer to runSearch(), where a generation number
 * decides whose answer counts. Directory pages are read one after another from a shared cursor,
 * and people already listed are left out.
 */
#include "app/people/discover_people_screen.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/chat/chat_service.h"
#include "app/shell/navigation/destinations.h"
#include "app/common/app_loading_states.h"
#include "app/common/page_header.h"
#include "app/people/people_list.h"
#include "kit/completer.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The subtitle stays unset when there are neither posts nor a reason, so directory and search rows
// don't read "0 posts this week".
PeopleRow discoverRowOf(const SuggestedUser &u) {
  PeopleRow r;
  r.uid = u.uid;
  r.name = u.displayName;
  r.photoURL = u.photoURL.trimmed();
  if (u.posts > 0 || !u.reason.trimmed().isEmpty()) r.subtitle = u.reasonText();
  return r;
}

// Lets search matches share the row builder with suggestions. Zero posts and an empty reason mean
// the row gets no subtitle.
SuggestedUser suggestedFromModel(const UserModel &m) {
  return SuggestedUser{m.uid, m.displayName, m.photoURL.value_or(QString()), 0, false, {}};
}

// An exception_ptr can't be inspected directly, so it is thrown again to reach what(). Anything
// not derived from std::exception gets the general sentence.
QString firstErrorText(const std::exception_ptr &e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception &x) {
    return QString::fromUtf8(x.what());
  } catch (...) {
  }
  return u"Something went wrong."_s;
}

}  // namespace

DiscoverPeopleScreen::DiscoverPeopleScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(u"DiscoverPeopleScreen"_s);
  header = new PageHeader(u"Find people"_s, this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(header);
  search = new QLineEdit(this);
  search->setObjectName(u"discoverSearch"_s);
  search->setPlaceholderText(u"Search by name or username"_s);
  search->setClearButtonEnabled(true);
  search->setStyleSheet(u"QLineEdit { border: none; border-radius: 18px; padding: 8px 14px; }"_s);
  auto *searchRow = new QVBoxLayout;
  searchRow->setContentsMargins(16, 8, 16, 8);
  searchRow->addWidget(search);
  layout->addLayout(searchRow);
  stack = new QStackedLayout;
  layout->addLayout(stack, 1);

  spinner = new AppLoadingState(QString(), this);
  stack->addWidget(spinner);
  nobody = new QWidget(this);
  auto *nobodyBox = new QVBoxLayout(nobody);
  nobodyBox->addStretch(1);
  auto *quiet = new QLabel(u"Nobody has posted recently."_s, nobody);
  quiet->setAlignment(Qt::AlignCenter);
  nobodyBox->addWidget(quiet);
  browse = new QPushButton(u"Browse everyone"_s, nobody);
  browse->setObjectName(u"browseEveryone"_s);
  nobodyBox->addWidget(browse, 0, Qt::AlignHCenter);
  nobodyBox->addStretch(1);
  stack->addWidget(nobody);
  people = new PeopleList(PeopleList::FailureWords::errorAlone, this);
  stack->addWidget(people);
  resultsPage = new QWidget(this);
  auto *resultsBox = new QVBoxLayout(resultsPage);
  resultsBox->setContentsMargins(0, 0, 0, 0);
  results = new PeopleList(PeopleList::FailureWords::errorAlone, resultsPage);
  results->setObjectName(u"searchResults"_s);
  noMatch = new QLabel(resultsPage);
  noMatch->setObjectName(u"noMatch"_s);
  noMatch->setAlignment(Qt::AlignCenter);
  resultsBox->addWidget(results, 1);
  resultsBox->addWidget(noMatch, 1);
  stack->addWidget(resultsPage);

  connect(browse, &QPushButton::clicked, this, [this] { gatherBatch(); });
  connect(people, &PeopleList::footerActivated, this, [this] { gatherBatch(); });
  connect(search, &QLineEdit::textChanged, this, [this](const QString &t) { onQueryChanged(t); });
  connect(&debounce, &kit::Timer::timeout, this, [this] { kit::detach(runSearch(), u"DiscoverPeopleScreen.runSearch"_s); });

  // watchSuggestedUsers() throws straight away when there is no database. Catching it lets the
  // constructor finish.
  try {
    suggestionsSub = discover.watchSuggestedUsers().listen(
        this,
        [this](const QList<SuggestedUser> &list) {
          suggestions = list;
          render();
        },
        [](std::exception_ptr) {});
  } catch (...) {
  }
  render();
}

DiscoverPeopleScreen::~DiscoverPeopleScreen() { debounce.stop(); }

QString DiscoverPeopleScreen::title() const { return header->title(); }

// Counts trimmed characters: " a " is 1 and keeps the suggestions on view, while "al" is 2 and
// switches to the results.
bool DiscoverPeopleScreen::inSearchMode() const { return query.trimmed().size() >= 2; }

QString DiscoverPeopleScreen::noMatchText() const { return noMatch->isVisible() ? noMatch->text() : QString(); }

// Each edit restarts the wait, so three letters typed within 300 ms of one another cause one
// search. Setting searching before the timer fires keeps the no-match text hidden during the wait.
// Text that is too short raises generation instead, which discards a search still under way.
void DiscoverPeopleScreen::onQueryChanged(const QString &text) {
  query = text;
  debounce.stop();
  if (query.trimmed().size() >= 2) {
    searching = true;
    debounce.start(std::chrono::milliseconds(searchDebounceMs));
  } else {
    ++generation;
    found.clear();
    searching = false;
  }
  render();
}

// Takes a new generation number, then may fill found twice: early through showLocal(), and finally
// with the full answer, which replaces the local matches.
kit::Task<void> DiscoverPeopleScreen::runSearch() {
  kit::Alive alive(this);
  const int mine = ++generation;
  const QString asked = query;
  try {
    ChatService chats;
    QPointer<DiscoverPeopleScreen> self(this);
    // The callback holds a QPointer because it may run when the page is gone. An empty local list
    // is ignored, so it doesn't wipe rows while the full answer is still due.
    auto finding = chats.searchUsers(asked, [self, mine](const QList<UserModel> &local) {
      if (!self || mine != self->generation || local.isEmpty()) return;
      self->showLocal(local);
    });
    const QList<UserModel> answer = co_await finding;
    // The page can be destroyed during the wait, so alive must be tested before generation, which
    // is a member.
    if (!alive || mine != generation) co_return;
    found.clear();
    for (const UserModel &m : answer)
      if (!m.displayName.trimmed().isEmpty()) found << suggestedFromModel(m);
    searching = false;
  } catch (...) {
    // A failed search leaves found as it is, so local matches already shown stay on the page.
    if (!alive || mine != generation) co_return;
    searching = false;
  }
  render();
}

// Leaves searching untouched, because the answer that ends the search has yet to come.
void DiscoverPeopleScreen::showLocal(const QList<UserModel> &local) {
  found.clear();
  for (const UserModel &m : local) found << suggestedFromModel(m);
  render();
}

// Does nothing until the first suggestions arrive: their ids are what keeps the same person from
// appearing again below the heading.
void DiscoverPeopleScreen::gatherBatch() {
  if (!suggestions) return;
  QSet<QString> ids;
  for (const SuggestedUser &u : *suggestions) ids.insert(u.uid);
  kit::detach(loadMore(ids), u"DiscoverPeopleScreen.loadMore"_s);
}

// Reads pages until at least batchTarget new people are added, the directory ends or a read fails.
// The target is a minimum, as pages are taken whole: if 25 of the first 30 are already suggested,
// 5 are added, and a second page of 30 new people brings the total to 35.
kit::Task<void> DiscoverPeopleScreen::loadMore(QSet<QString> suggestedIds) {
  // Only one gathering runs at a time, since two would read from the same cursor and repeat pages.
  if (loading || !moreAvailable) co_return;
  kit::Alive alive(this);
  loading = true;
  directoryStarted = true;
  // render() tests the error before loading, so an old message must go first or the busy footer
  // would not show after "Try again".
  directoryError.clear();
  render();
  int added = 0;
  while (added < batchTarget && moreAvailable) {
    try {
      auto reading = discover.fetchDirectoryPage(cursor);
      DirectoryPage page = co_await reading;
      if (!alive) co_return;
      // Both move only after a successful read. An empty page clears the cursor but also reports
      // no more, so the guard at the top stops a restart from the beginning.
      cursor = page.last;
      moreAvailable = page.hasMore;
      for (const SuggestedUser &u : page.users) {
        if (suggestedIds.contains(u.uid) || directoryIds.contains(u.uid)) continue;
        directoryIds.insert(u.uid);
        directory << u;
        ++added;
      }
    } catch (...) {
      if (!alive) co_return;
      // People added before the failure stay, and the cursor still marks the last page read, so a
      // retry goes on from there.
      directoryError = firstErrorText(std::current_exception());
      break;
    }
  }
  loading = false;
  render();
}

// The order of the tests is the priority: search hides everything else, then comes waiting for
// suggestions, then the empty notice, then the list.
void DiscoverPeopleScreen::render() {
  if (inSearchMode()) {
    stack->setCurrentWidget(resultsPage);
    QList<PeopleRow> rows;
    for (const SuggestedUser &u : found) rows << discoverRowOf(u);
    results->setRows(rows);
    results->setVisible(!rows.isEmpty());
    // With no rows and a search pending, both widgets are hidden and the page is blank.
    noMatch->setVisible(rows.isEmpty() && !searching);
    noMatch->setText(u"Nobody on Talvik matches \"%1\"."_s.arg(query.trimmed()));
    return;
  }
  // No value means the suggestions haven't arrived; an empty list means they have and name nobody.
  if (!suggestions) {
    stack->setCurrentWidget(spinner);
    return;
  }
  // Once the directory has been asked for, the list is shown even without suggestions, because its
  // footer carries the progress, the error and the retry.
  if (suggestions->isEmpty() && !directoryStarted) {
    stack->setCurrentWidget(nobody);
    return;
  }
  QList<PeopleRow> rows;
  for (const SuggestedUser &u : *suggestions) rows << discoverRowOf(u);
  PeopleRow heading;
  heading.kind = PeopleRow::Kind::heading;
  if (directoryStarted) {
    heading.name = u"Everyone else"_s;
    heading.subtitle = u"Not ranked - just everyone with a profile."_s;
  } else {
    heading.name = u"More people"_s;
    heading.subtitle = u"The %1 above posted this week. There are plenty more people on Talvik."_s.arg(suggestions->size());
  }
  rows << heading;
  for (const SuggestedUser &u : directory) rows << discoverRowOf(u);
  PeopleRow last;
  last.kind = PeopleRow::Kind::footer;
  // An error comes first so that it can be retried. The closing sentence needs directoryStarted
  // and no more pages; otherwise the footer offers a button.
  if (!directoryError.isEmpty()) {
    last.name = directoryError;
    last.action = u"Try again"_s;
    last.error = true;
  } else if (loading) {
    last.busy = true;
  } else if (directoryStarted && !moreAvailable) {
    last.name = u"That is everyone on Talvik."_s;
  } else {
    last.action = directoryStarted ? u"Show more"_s : u"Show everyone"_s;
  }
  rows << last;
  people->setRows(rows);
  stack->setCurrentWidget(people);
}

namespace {
// The constant exists for its initializer, which registers the page during static initialization;
// nothing reads its value.
[[maybe_unused]] const bool discoverPeopleScreenDestination =
    Destinations::add(destination::discoverPeople, [] { return new DiscoverPeopleScreen; });
}  // namespace
