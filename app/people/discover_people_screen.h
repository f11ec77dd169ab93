#pragma once
// The page where a user finds people to follow: this week's suggestions, then on request everyone
// with a profile, gathered a batch at a time; a search by name or user name above them.

#include <QSet>
#include <QWidget>

#include <exception>
#include <optional>

#include "app/people/user_model.h"
#include "app/people/discover_service.h"
#include "kit/stream.h"
#include "kit/clock.h"

class PageHeader;
class PeopleList;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;

class DiscoverPeopleScreen : public QWidget {
  Q_OBJECT
 public:
  explicit DiscoverPeopleScreen(QWidget *parent = nullptr);
  ~DiscoverPeopleScreen() override;
  QString title() const;

  static constexpr int searchDebounceMs = 300;
  static constexpr int batchTarget = 8;

  QLineEdit *searchField() const { return search; }
  PeopleList *list() const { return people; }
  PeopleList *resultsList() const { return results; }
  QPushButton *browseButton() const { return browse; }
  QString noMatchText() const;
  bool inSearchMode() const;
  // Gathers a directory batch, as the list's last button does.
  void gatherBatch();
  bool isGathering() const { return loading; }

 private:
  void onQueryChanged(const QString &text);
  kit::Task<void> runSearch();
  void showLocal(const QList<UserModel> &local);
  kit::Task<void> loadMore(QSet<QString> suggestedIds);
  void render();

  DiscoverService discover;
  kit::Subscription suggestionsSub;
  std::optional<QList<SuggestedUser>> suggestions;
  QList<SuggestedUser> directory;
  QSet<QString> directoryIds;
  std::optional<cloud::DocumentSnapshot> cursor;
  bool directoryStarted = false;
  bool loading = false;
  bool moreAvailable = true;
  QString directoryError;
  kit::Timer debounce;
  int generation = 0;
  QString query;
  bool searching = false;
  QList<SuggestedUser> found;

  PageHeader *header;
  QLineEdit *search;
  QStackedLayout *stack;
  QWidget *spinner;
  QWidget *nobody;
  QPushButton *browse;
  PeopleList *people;
  PeopleList *results;
  QLabel *noMatch;
  QWidget *resultsPage;
};
