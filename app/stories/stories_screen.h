#pragma once
// The full-screen viewer of the visible statuses: one page per status, one person after another from
// the person opened. Text and photo statuses are timed and move on by themselves, videos when they end;
// holding the screen, the reaction picker and the sheets pause it; the background, a call or a page on
// top suspend it. The bottom bar reacts, replies and opens the owner's audience.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <exception>
#include <memory>
#include <optional>

#include "app/shell/screen_context_service.h"
#include "app/stories/story_page_content.h"
#include "app/stories/story_record.h"
#include "app/stories/story_service.h"
#include "kit/clock.h"
#include "kit/notifier.h"
#include "kit/stream.h"
#include "kit/task.h"

class QStackedLayout;
class ReactionPicker;
class StoryAutoAdvance;
class StoryProgressBar;
class StoryRollingPage;
class StoryViewer;
namespace kit {
class PageView;
}

class StoriesScreen : public QWidget, public RouteAware {
  Q_OBJECT
 public:
  static constexpr int holdMs = 500;  // a press held this long pauses the status
  static constexpr int advanceMs = 260;

  StoriesScreen(QList<StoryRecord> stories, int initialIndex, std::optional<QString> authorId = std::nullopt,
                std::optional<QString> storyId = std::nullopt, QWidget *parent = nullptr);
  ~StoriesScreen() override;

  // What the screen was opened with.
  const QList<StoryRecord> &givenStories() const { return initial; }
  int initialIndex() const { return startIndex; }
  const std::optional<QString> &authorId() const { return author; }
  const std::optional<QString> &storyId() const { return openAt; }

  // What the screen shows now.
  enum class State { loading, error, empty, viewing };
  State state() const;
  int index() const { return current; }
  const QList<StoryRecord> &pages() const { return shown; }
  std::optional<StoryRecord> currentStory() const;
  double progress() const;  // of the current status, read at this moment
  bool paused() const { return pausedFlag; }
  bool suspended() const { return suspendedFlag; }
  bool pickerOpen() const { return picker; }
  const std::optional<QString> &myReaction() const { return reaction; }
  StoryViewer *pageAt(int i) const;
  kit::PageView *pager() const { return pageView; }
  QWidget *bottomBar() const { return bar; }
  StoryProgressBar *progressBar() const { return progressView; }
  ReactionPicker *reactionPicker() const { return pickerView; }
  QWidget *statePage() const { return stateView; }

  // The bottom bar's and the pages' actions, as the user triggers them.
  void togglePicker();
  kit::Task<void> react(StoryRecord story, QString typeId);
  kit::Task<void> replyToStory(StoryRecord story);
  kit::Task<void> showAudience(StoryRecord story);
  kit::Task<void> repostStory(StoryRecord story);
  kit::Task<void> deleteStory(StoryRecord story);
  kit::Task<void> openComposer();

  // RouteAware
  void didPushNext() override;
  void didPopNext() override;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void showEvent(QShowEvent *event) override;

 private:
  void onList(const QList<StoryRecord> &raw);
  void onListError(std::exception_ptr error);
  void build();
  void buildViewer();
  void syncPages();
  void fillPages();
  void refreshChrome();  // the bottom bar rebuilt for the current status, then placed
  void placeChrome();
  void refreshPausedFlags();
  void onPageChanged(int i);
  void reached(const StoryRecord &story);
  void restartAutoAdvance(const StoryRecord &story);
  void advanceToNext();
  void setPaused(bool value);
  void setSuspended(bool value);
  void onCallFocusChanged();
  void onApplicationState(Qt::ApplicationState state);
  void markViewed(const StoryRecord &story);
  kit::Task<void> loadMyReaction(StoryRecord story);
  void onVideoProgress(const QString &storyId, double fraction);
  void onVideoCompleted(const QString &storyId);
  void closeViewer();
  bool isMine(const StoryRecord &story) const;
  static StoryPageContent contentOf(const StoryRecord &story);

  StoryService service;
  QList<StoryRecord> initial;
  int startIndex;
  std::optional<QString> author;
  std::optional<QString> openAt;

  kit::ValueNotifier<double> progressValue{0.0};
  std::unique_ptr<StoryAutoAdvance> timer;
  std::optional<QString> timedStoryId;
  int current;
  QList<StoryRecord> shown;
  bool hasList = false;  // a list (the one given, or a live one) is shown
  bool liveArrived = false;
  std::exception_ptr liveError;
  bool positioned = false;
  bool started = false;
  bool syncingPage = false;
  bool pausedFlag = false;
  bool suspendedFlag = false;
  bool picker = false;
  std::optional<QString> reaction;
  std::optional<QString> reactionStoryId;
  QSet<QString> viewedMarked;
  bool routeSubscribed = false;

  kit::Subscription live;
  QStackedLayout *stack = nullptr;
  QPointer<QWidget> stateView;
  QWidget *viewer = nullptr;
  kit::PageView *pageView = nullptr;
  QHash<QString, StoryRollingPage *> pageById;
  QWidget *bar = nullptr;
  StoryProgressBar *progressView = nullptr;
  ReactionPicker *pickerView = nullptr;

  // The press that may become a hold.
  kit::Timer holdTimer;
  bool pressing = false;
  bool holding = false;
  QPoint pressAt;
};
