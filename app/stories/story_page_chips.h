#pragma once
// The small controls over a status: the chips of the bottom bar (views, reply, reaction) and the
// segmented progress bar at the top.

#include <QAbstractButton>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

#include "kit/notifier.h"

// A rounded chip over media, drawn from a row of icons and texts.
class StoryChip : public QAbstractButton {
  Q_OBJECT
 public:
  struct Part {
    QString icon;  // an icon name, or empty for `text`
    QString text;
    int size = 13;  // icon size, or the pixel size of an emoji text
    qreal gapBefore = 0;
  };
  explicit StoryChip(QWidget *parent = nullptr);

  void setParts(QList<Part> parts);
  const QList<Part> &parts() const { return content; }
  // The texts shown, joined by spaces: what a test reads.
  QString shownText() const;
  // The chip is tappable only with a tap action; otherwise it takes no clicks.
  void setTappable(bool on);
  bool tappable() const { return canTap; }
  // The blue gradient look of a chosen reaction instead of the dark glass.
  void setHighlighted(bool on);
  bool highlighted() const { return lit; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  void draw(QPainter &p) const;

  QList<Part> content;
  QList<qreal> widths;  // of each part, measured once
  bool canTap = true;
  bool lit = false;
  // Chips sit over pages that repaint every frame while they move; their text is shaped once.
  QPixmap drawn;
  bool drawnPressed = false;
};

// "{n} views" with the eye, the reposts, and the chevron when the owner may open the audience.
class StoryViewCount : public StoryChip {
  Q_OBJECT
 public:
  StoryViewCount(qint64 viewCount, qint64 repostCount, bool tappable, QWidget *parent = nullptr);
};

class StoryReplyButton : public StoryChip {
  Q_OBJECT
 public:
  explicit StoryReplyButton(QWidget *parent = nullptr);
};

// The user's reaction on the status, or "React" ("Pick one" while the picker is open).
class StoryReactionButton : public StoryChip {
  Q_OBJECT
 public:
  StoryReactionButton(std::optional<QString> reactionType, bool pickerOpen, QWidget *parent = nullptr);
  void setState(std::optional<QString> reactionType, bool pickerOpen);
};

// `count` equal segments: the ones before `activeIndex` full, the active one filled to the progress.
class StoryProgressBar : public QWidget {
  Q_OBJECT
 public:
  StoryProgressBar(int count, int activeIndex, kit::ValueNotifier<double> *progress, QWidget *parent = nullptr);
  void setSegments(int count, int activeIndex);
  int count() const { return segments; }
  int activeIndex() const { return active; }
  double fillOf(int segment) const;

  QSize sizeHint() const override { return {200, 4}; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  int segments;
  int active;
  QPointer<kit::ValueNotifier<double>> value;
};
