#pragma once
// How a Flow video page shows reactions and views: the reaction side action, the strip of the latest
// people who reacted, the sheet of everyone who reacted, the reaction that flies from the button to the
// strip, and the view count (a repost's is its source's, live). They show and forward taps; the screen
// writes.

#include <QAbstractButton>
#include <QLabel>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/flows/explore_service.h"
#include "app/flows/explore_video_record.h"
#include "kit/stream.h"
#include "kit/task.h"

class QVariantAnimation;
class QVBoxLayout;
class FlowFace;

// The round side action that reacts: the viewer's reaction's emoji and label, else an add-reaction icon
// and "React".
class FlowReactionSideAction : public QAbstractButton {
  Q_OBJECT
 public:
  explicit FlowReactionSideAction(std::optional<QString> myReaction = std::nullopt, QWidget *parent = nullptr);
  void setMyReaction(std::optional<QString> typeId);
  QString label() const;
  QString emoji() const;  // empty while the icon is drawn
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  std::optional<QString> mine;
};

// The pill under a video's info naming the latest people who reacted.
class FlowReactorStrip : public QWidget {
  Q_OBJECT
 public:
  // `tappable`: the owner's strip, which opens the list of everyone who reacted.
  FlowReactorStrip(ExploreVideoRecord record, std::optional<QString> myReaction, bool tappable = false,
                   QWidget *parent = nullptr);

  // The people it names: the viewer first while they have a reaction, then the loaded ones but the viewer.
  static QList<FlowReactor> entriesFor(const std::optional<QString> &myReaction, const QList<FlowReactor> &recent,
                                       const QString &uid, const QString &myName, const QString &myPhoto);
  // "  and 1 other", "  and 4 others", or "" for the total and the number of people named.
  static QString othersText(qint64 totalReactions, int named);
  // The emoji a strip or flight shows for a type: the red heart for one outside the table.
  static QString emojiFor(const QString &typeId);

  void setRecord(ExploreVideoRecord record);
  void setMyReaction(std::optional<QString> typeId);
  QList<FlowReactor> entries() const;
  QString leadText() const;
  QString tailText() const;
  bool loaded() const { return hasLoaded; }
  QList<FlowFace *> faces() const { return shownFaces; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  void tapped();

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  void rebuild();

  ExploreVideoRecord record;
  std::optional<QString> mine;
  bool tappable;
  bool hasLoaded = false;
  QList<FlowReactor> recent;
  QWidget *facesBox = nullptr;
  QList<FlowFace *> shownFaces;
  QLabel *lead = nullptr;
  QLabel *tail = nullptr;
};

// Everyone who reacted, the latest first, in a bottom sheet.
class FlowReactorsSheet : public QWidget {
  Q_OBJECT
 public:
  FlowReactorsSheet(ExploreService service, ExploreVideoRecord record, QWidget *parent = nullptr);

  static kit::Task<void> show(QWidget *context, ExploreService service, ExploreVideoRecord record);

  QString headerText() const;
  // The spinner, "Couldn't load …" or "No reactions yet.": none once rows are listed.
  QString stateText() const;
  bool isLoading() const { return loading; }
  // One row per person: their name, the reaction's label and emoji.
  struct Row {
    QString uid, name, label, emoji;
    FlowFace *face = nullptr;
    QWidget *widget = nullptr;
  };
  QList<Row> rows() const { return listed; }

 private:
  kit::Task<void> load();

  ExploreService service;
  ExploreVideoRecord record;
  bool loading = true;
  QLabel *header = nullptr;
  QLabel *state = nullptr;
  QVBoxLayout *listBox = nullptr;
  QList<Row> listed;
};

// A reaction flying from the reaction button to the strip over the screen, for 700 ms; it takes no
// pointer events and removes itself at the end.
class FlowReactionFlight : public QWidget {
  Q_OBJECT
 public:
  static constexpr int durationMs = 700;

  FlowReactionFlight(QPointF from, QPointF to, QString photoUrl, QString name, QString emoji,
                     std::function<void()> onDone, QWidget *parent = nullptr);
  ~FlowReactionFlight() override;

  // Where the 44 by 30 box stands at `v` (0..1 of the flight), its scale about its centre and its opacity.
  struct Frame {
    QPointF topLeft;
    double scale = 1;
    double opacity = 1;
  };
  static Frame frameAt(QPointF from, QPointF to, double v);

  // Starts a flight on the overlay above `page` from the centre of `reactionButton` to 14 px into
  // `strip` at half its height, with the signed-in user's face and the type's emoji. Nothing when either
  // is not on screen or there is no overlay. Returns the flight, or null.
  static FlowReactionFlight *fly(QWidget *page, QWidget *reactionButton, QWidget *strip, const QString &typeId);
  // The centre of `w` in global coordinates (or its point 14 px in from the left at half height with
  // `leading`); none when it is not shown or not laid out.
  static std::optional<QPointF> centerOf(QWidget *w, bool leading = false);

  double progress() const { return value; }
  QString emoji() const { return glyph; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QPointF from, to;
  QString photo, name, glyph;
  std::function<void()> onDone;
  QVariantAnimation *clock = nullptr;
  FlowFace *face = nullptr;
  double value = 0;
};

// The number of views, in full digits; a repost shows its source's, live.
class FlowViewCount : public QLabel {
  Q_OBJECT
 public:
  explicit FlowViewCount(ExploreVideoRecord record, QWidget *parent = nullptr);
  qint64 shownCount() const { return shown; }

 private:
  void showCount(qint64 n);
  ExploreVideoRecord record;
  qint64 shown = 0;
  kit::Subscription original;
};
