#pragma once
// A page of the Flow pager for one video. It draws the player the screen owns (never creating,
// starting or disposing one), the title, the owner's line, the counters and the side rail, and raises
// one callback per action. Its own behaviour: a tap plays or pauses (or only brings the hidden rail
// back near the right edge), a double tap pops a heart, and the rail hides while the video plays.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/flows/explore_video_record.h"

class FittedVideo;
class FlowAuthorBar;
class FlowReactionSideAction;
class FlowReactorStrip;
class FlowRailVisibility;
class QLabel;
class QVariantAnimation;
class SideAction;
namespace kit {
class ProgressRing;
class VideoPlayer;
}

struct ExploreVideoPageActions {
  std::function<void()> onRetry;
  std::function<void()> onRepost;
  std::function<void()> onReact;
  std::function<void()> onComment;
  std::function<void()> onShowReactors;
  std::function<void()> onDoubleTap;
  std::function<void()> onBuy;
  std::function<void()> onMore;
};

// What the screen knows of the video's page at each rebuild.
struct ExploreVideoPageState {
  kit::VideoPlayer *controller = nullptr;
  bool failed = false;   // it could not set up a player
  bool blocked = false;  // the player reported an error: a tap retries
  bool isOwner = false;
  bool busy = false;  // its file is being prepared for a download or a share
  std::optional<double> progress{};
  std::optional<QString> myReaction{};
};

class ExploreVideoPage : public QWidget {
  Q_OBJECT
 public:
  enum class Media { video, retryButton, errorMark, spinner, previewOnly };

  ExploreVideoPage(ExploreVideoRecord record, ExploreVideoPageActions actions, QWidget *parent = nullptr);
  ~ExploreVideoPage() override;

  void setRecord(ExploreVideoRecord record);
  void setState(const ExploreVideoPageState &state);
  const ExploreVideoRecord &record() const { return shown; }
  const ExploreVideoPageState &state() const { return inputs; }

  // The gestures, as the pager hands them on: the horizontal position of a tap-down, a single tap,
  // and a double tap at a page position.
  void tapDown(qreal x);
  void tap();
  void doubleTap(QPointF at);

  // What the page draws now.
  Media media() const;
  bool hasPreview() const;
  int titleTop() const;  // -1 without a title
  double progressValue() const;
  bool railVisible() const;
  std::optional<QPointF> heartAt() const { return heart; }
  int flights() const { return flown; }
  QWidget *authorSlot() const { return author; }
  QWidget *reactorSlot() const { return reactors; }
  FlowAuthorBar *authorBarView() const { return authorBar; }
  FlowReactorStrip *reactorStrip() const { return strip; }  // none while nobody reacted
  FlowReactionSideAction *reactionAction() const { return react; }

  // Where the title's box starts on a page `height` tall.
  static int titleTopFor(double titleY, int height, bool processing);
  // The heart's scale and opacity at v (0..1 of its 600 ms).
  static double heartScale(double v);
  static double heartOpacity(double v);
  // The progress line's value.
  static double progressOf(qint64 positionMs, qint64 durationMs);

 signals:
  // A reaction was set where there was none: the flying reaction starts from here.
  void reactionFlown(const QString &typeId);

 protected:
  void resizeEvent(QResizeEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void enterEvent(QEnterEvent *event) override;

 private:
  void build();
  void bindController();
  void onControllerTick();
  void refreshMedia();
  void refreshInfo();
  void refreshRail();
  void layoutAll();
  void togglePlayback();
  FlowRailVisibility &rail();
  void onRailChanged();
  void applyRailOpacity();

  ExploreVideoRecord shown;
  ExploreVideoPageActions actions;
  ExploreVideoPageState inputs;
  QImage preview;
  QPointer<QObject> bound;  // the change notifier of the controller listened to
  kit::VideoPlayer *boundController = nullptr;
  FlowRailVisibility *railState = nullptr;
  QVariantAnimation *heartMotion = nullptr;
  double heartValue = 1.0;
  std::optional<QPointF> heart;
  qreal lastTapX = 0;
  int flown = 0;

  FittedVideo *video = nullptr;
  QLabel *retry = nullptr;
  QLabel *errorMark = nullptr;
  kit::ProgressRing *spinner = nullptr;
  QWidget *processing = nullptr;
  QWidget *title = nullptr;
  QLabel *titleText = nullptr;
  QWidget *info = nullptr;
  QWidget *author = nullptr;
  FlowAuthorBar *authorBar = nullptr;
  QWidget *buy = nullptr;
  QWidget *viewsBox = nullptr;
  QLabel *views = nullptr;
  QWidget *when = nullptr;
  QWidget *reactors = nullptr;
  FlowReactorStrip *strip = nullptr;
  bool stripTappable = false;
  QWidget *railBox = nullptr;
  QVariantAnimation *railMotion = nullptr;
  double railShown = 1.0;
  FlowReactionSideAction *react = nullptr;
  SideAction *comment = nullptr;
  SideAction *repost = nullptr;
  SideAction *more = nullptr;
  QWidget *progressLine = nullptr;
  QWidget *heartView = nullptr;
};
