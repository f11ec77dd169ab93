#pragma once
// The player of a video status: it fetches a fresh address for the stored file, plays while the page is
// current and not paused and while it holds the app's playback focus, reports its progress, and reports
// completion once per status: when the video ends, or 5 seconds after it could not be loaded.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "app/stories/story_page_content.h"
#include "kit/clock.h"

namespace kit {
class VideoPlayer;
}
class QLabel;

class StoryVideo : public QWidget {
  Q_OBJECT
 public:
  static constexpr int fallbackMs = 5000;

  StoryVideo(StoryPageContent story, std::function<void()> onCompleted, std::function<void(double)> onProgress, bool paused,
             QWidget *parent = nullptr);
  ~StoryVideo() override;

  // New arguments from the page.
  void setPaused(bool paused);
  void setStory(StoryPageContent story);

  bool loading() const { return isLoading; }
  bool failed() const { return hasFailed; }
  bool isPaused() const { return pausedFlag; }
  kit::VideoPlayer *player() const { return controller.get(); }
  QObject *playbackToken() const { return token; }
  // Plays or pauses, as a tap on the video does.
  void toggle();

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  kit::Task<void> load(int generation);
  void claimFocus();
  bool playingAllowed() const;
  void onChanged();
  void notifyCompleted();
  void dropController();
  void fail();

  StoryPageContent record;
  std::function<void()> completed;
  std::function<void(double)> progress;
  bool pausedFlag;
  bool isLoading = true;
  bool hasFailed = false;
  bool completedNotified = false;
  int generation = 0;
  std::unique_ptr<kit::VideoPlayer> controller;
  kit::Timer fallback;
  QObject *token;
};
