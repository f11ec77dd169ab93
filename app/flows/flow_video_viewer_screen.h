#pragma once
// The Flow videos of one person or business, full screen, one per page, paging vertically through the
// list it was opened with from the tapped one. It plays the current page's video, counts one view per
// viewer, shows the viewer's own reaction and lets the owner take a video down. It shows the records it
// was given: nothing here listens to the store. A player a feed card parked for a video goes on playing
// here without loading again.

#include <QList>
#include <QObject>
#include <QWidget>

#include <memory>
#include <optional>

#include "app/flows/explore_video_record.h"
#include "app/flows/explore_service.h"
#include "kit/media.h"
#include "kit/task.h"

class QLabel;
class QToolButton;
class FlowViewerPage;
class FlowAuthorBar;
class FlowReactionSideAction;
class SideAction;
namespace kit {
class PageView;
}

class FlowVideoViewerScreen : public QWidget {
  Q_OBJECT
 public:
  FlowVideoViewerScreen(QList<ExploreVideoRecord> videos, int initialIndex, QWidget *parent = nullptr);
  ~FlowVideoViewerScreen() override;

  int currentIndex() const { return index; }
  const ExploreVideoRecord &currentRecord() const { return records.at(index); }
  kit::VideoPlayer *currentController() const { return controller.get(); }
  std::optional<QString> myReaction() const { return reaction; }
  bool isMuted() const { return muted; }
  kit::PageView *pager() const { return pages; }
  QToolButton *soundButton() const { return sound; }
  FlowReactionSideAction *reactionButton() const { return react; }
  SideAction *deleteButton() const { return remove; }
  SideAction *commentsButton() const { return comments; }
  QString commentCountText() const;
  FlowAuthorBar *authorBar() const { return author; }
  QString reactionCountText() const;

  // On closing, park the current player for the card that opened the viewer (FlowHandoff).
  void setHandsPlayerBack(bool on) { handsBack = on; }

  // What the page view does on a settled change of page.
  void goToPage(int i);
  void toggleMute();
  void openComments();
  void togglePlay();
  kit::Task<void> pickReaction();
  kit::Task<void> confirmDelete();

 protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  kit::Task<void> load(int i);
  void claimFocus();
  void dropController();
  // Makes `player` (loaded) the one of page i and plays it unless the screen is covered.
  void playOnPage(std::unique_ptr<kit::VideoPlayer> player, int i);
  void refresh();

  QList<ExploreVideoRecord> records;
  int index = 0;
  bool muted = false;
  bool covered = false;
  bool handsBack = false;
  int loadNumber = 0;
  ExploreService service;
  QObject focusOwner;
  std::unique_ptr<kit::VideoPlayer> controller;
  std::optional<QString> reaction;

  kit::PageView *pages = nullptr;
  QList<FlowViewerPage *> pageWidgets;
  QToolButton *back = nullptr;
  QToolButton *sound = nullptr;
  FlowReactionSideAction *react = nullptr;
  SideAction *comments = nullptr;
  FlowAuthorBar *author = nullptr;
  SideAction *remove = nullptr;
  QWidget *sideColumn = nullptr;
  QPoint pressAt;
  bool pressed = false;
};
