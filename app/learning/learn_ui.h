#pragma once
// The one small kit every learning screen draws from, so that a track looks the same wherever it
// shows: its colour and icon, the coloured band, the progress ring and bar, chips, cards and the steps
// of a learning path. Pure presentation and computation: nothing here reads the cloud.

#include <QColor>
#include <QFrame>
#include <QList>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "app/learning/learn_records.h"
#include "kit/task.h"

class LearnService;

class QLabel;
class QVariantAnimation;
class QVBoxLayout;

enum class LearnStepState { done, current, upcoming, locked };

QString learnStepStateName(LearnStepState state);  // "LearnStepState.done", ...

class LearnLook {
 public:
  LearnLook() = delete;
  static inline const QColor centreColour{0xFF006D9C};  // the learning centre's own colour
  static inline const QColor doneGreen{0xFF1F9D55};

  static QString trackIcon(const QString &trackId);  // a Material Icons name
  static QColor trackColor(const QString &trackId);
  static QString moduleIcon(const QString &iconKey);
  // The style of a coloured band: rounded by 26, a diagonal gradient from the colour 10 % toward white
  // to the colour 28 % toward black.
  static QString band(const QColor &colour);
};

// The scrolling body of a learning screen: one column at most 760 wide, centred, padded 16 (32 below).
// With a refresh action, a pull past the top runs it.
class LearnColumn : public QScrollArea {
  Q_OBJECT
 public:
  LearnColumn(const QList<QWidget *> &children, std::function<void()> refresh = {}, QWidget *parent = nullptr);

 protected:
  void wheelEvent(QWheelEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  QVBoxLayout *column;
  std::function<void()> refresh;
  int pull = 0;
};

// A tappable rounded card in a colour, highlighted or plain.
class LearnStepCard : public QFrame {
  Q_OBJECT
 public:
  LearnStepCard(QWidget *content, std::function<void()> onTap, bool highlighted, const QColor &colour,
                QWidget *parent = nullptr);
  bool highlighted() const { return lit; }
  bool tappable() const { return bool(tap); }

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  std::function<void()> tap;
  bool lit;
};

// One step of a vertical path: a round marker showing its state at the left, the content beside it,
// and the connector line joining it to the steps above and below.
class LearnPathStep : public QWidget {
  Q_OBJECT
 public:
  LearnPathStep(LearnStepState state, const QColor &colour, const QString &label, const QString &icon, bool first,
                bool last, QWidget *content, QWidget *parent = nullptr);
  LearnStepState state() const { return step; }
  bool connectsAbove() const { return !first; }
  bool connectsBelow() const { return !last; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  LearnStepState step;
  QColor colour;
  QString label;
  QString icon;
  bool first;
  bool last;
};

// Progress that grows from empty to its value when first shown; a value outside 0..1 is clamped.
class LearnProgressPaint : public QWidget {
  Q_OBJECT
 public:
  explicit LearnProgressPaint(double value, QWidget *parent = nullptr);
  double value() const { return target; }
  double shown() const { return drawn; }

 protected:
  void showEvent(QShowEvent *event) override;
  double target;
  double drawn = 0;

 private:
  QVariantAnimation *grow = nullptr;
};

// A round progress ring in white over a full circle of the background colour, the centre content
// laid over its middle.
class LearnRing : public LearnProgressPaint {
  Q_OBJECT
 public:
  LearnRing(double value, int size, qreal stroke, const QColor &background, QWidget *centre, QWidget *parent = nullptr);

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  qreal stroke;
  QColor background;
};

// A horizontal bar with round ends: the filled part in the colour, the rest in the colour at 14 %.
class LearnBar : public LearnProgressPaint {
  Q_OBJECT
 public:
  LearnBar(double value, const QColor &colour, int height, QWidget *parent = nullptr);

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QColor colour;
};

// A small pill holding an optional icon and a label, filled with its colour or tinted by it.
class LearnChip : public QFrame {
  Q_OBJECT
 public:
  LearnChip(const QString &label, const QString &icon, const QColor &colour, bool filled, QWidget *parent = nullptr);
  QString text() const;
  // For a label that can run wider than the card (a list of names): it still asks for one line, and wraps
  // over more lines, the chip growing taller, only when its layout gives it less room than that.
  void setWordWrap(bool on);

 private:
  QLabel *glyph = nullptr;
  QLabel *textLabel;
};

// The titles of the tracks whose certificate the learner still needs before this track's exam: the
// tracks of a smaller order above 0 (then the prerequisite when it is not among them), without a valid
// certificate. A standalone track needs none.
QStringList learnMissingCertificates(const LearnTrack &track, const QList<LearnTrack> &allTracks,
                                     const LearnProgress &progress);

// A lesson's length: "1 min" for one minute or less, else "{n} min".
QString learnMinutes(qint64 minutes);

// The position of the first lesson the progress does not count as done; -1 when all are, or none is listed.
int learnNextLesson(const QStringList &lessonIds, const LearnProgress &progress);

// Opens the part of the app where a lesson is done for real, and completes once that page closes
// ("feed" closes every page above the home shell at once). False for a code it does not know, which
// opens nothing. The codes that work on a business first find the learner's business; without one
// the learner is told so and nothing opens.
kit::Task<bool> openLessonAction(QWidget *context, QString action, const LearnService &service);
void showNeedsBusiness(QWidget *context);
