#pragma once
// One page of the status viewer: the background colour or gradient, the photo or video, a shade, the
// top bar (back, owner, time, repost, add, the owner's delete menu) and the status's words.

#include <QPointer>
#include <QWidget>

#include <functional>

#include "app/stories/story_page_content.h"

class QLabel;
class QToolButton;
class StoryText;
class StoryVideo;

class StoryViewer : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> onAdd;
    std::function<void()> onVideoCompleted;
    std::function<void(double)> onVideoProgress;
    std::function<void()> onDelete;
    std::function<void()> onRepost;  // empty: no repost button
  };
  StoryViewer(StoryPageContent story, Actions actions, bool paused, QWidget *parent = nullptr);

  const StoryPageContent &story() const { return record; }
  void setPaused(bool paused);
  bool isPaused() const { return pausedFlag; }

  // What the page shows, for the viewer and for tests.
  StoryVideo *video() const { return videoView; }
  StoryText *textView() const { return words; }
  QWidget *textBox() const { return wordsBox; }
  QWidget *media() const { return mediaView; }
  QToolButton *repostButton() const { return repost; }
  QToolButton *menuButton() const { return menu; }
  QString ownerLine() const;
  QString repostLine() const;  // empty when it is no repost
  bool showsGradient() const;
  QColor backgroundColor() const;
  // Chooses "Delete status" in the menu, as the user would.
  void chooseDelete();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void buildTopBar();
  void buildMedia();
  void placeText();

  StoryPageContent record;
  Actions act;
  bool pausedFlag;
  QWidget *mediaView = nullptr;
  StoryVideo *videoView = nullptr;
  QWidget *shade;
  QWidget *topBar = nullptr;
  QLabel *name = nullptr;
  QLabel *reposted = nullptr;
  QToolButton *repost = nullptr;
  QToolButton *menu = nullptr;
  QWidget *wordsBox = nullptr;
  StoryText *words = nullptr;
  QSize builtFor;
};
