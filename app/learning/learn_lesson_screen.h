#pragma once
// One lesson of a module: its video, pictures of the app's own screens, the written article, and "your
// turn": the part of the app where the learner does it for real, then the server's check of that work.
// The reading is credited after 20 seconds or on the learner's next step; the page moves between the
// module's lessons in place and, after the last one, into the module quiz. Opened through the
// learnLesson destination.

#include <QWidget>

#include <optional>

#include "app/learning/learn_records.h"
#include "app/learning/learn_service.h"
#include "app/shell/navigation/destinations.h"
#include "kit/task.h"

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kit {
class Timer;
}

class LearnLessonScreen : public QWidget {
  Q_OBJECT
 public:
  explicit LearnLessonScreen(destination::LearnLessonPage page, QWidget *parent = nullptr);

  const LearnLesson &lesson() const { return page.lessons.at(page.position); }
  bool isRead() const { return read; }
  bool isPractised() const { return lastCheck && lastCheck->passed; }
  bool isDone() const { return read || isPractised(); }
  bool hasNext() const { return page.position + 1 < page.lessons.size(); }
  const std::optional<LessonCheckResult> &checkResult() const { return lastCheck; }

  // The parts a learner reads and presses, for tests.
  QPushButton *mainButton() const { return mainAction; }
  QPushButton *previousButton() const { return previousAction; }
  QPushButton *doItButton() const { return doIt; }
  QPushButton *checkButton() const { return checkWork; }
  QString turnHeading() const;
  QStringList turnTexts() const;

  // The actions behind the buttons.
  void markRead();
  void doItNow();
  void check();
  void next();
  void go(int position);

 private:
  void buildTurn();
  void refreshLook();
  kit::Task<void> runCheck();
  kit::Task<void> runAction();
  kit::Task<void> finishModule();

  destination::LearnLessonPage page;
  LearnService service;
  QColor colour;
  bool read = false;
  bool opening = false;
  bool checking = false;
  std::optional<LessonCheckResult> lastCheck;
  kit::Timer *readTimer;
  QScrollArea *scroll = nullptr;
  QFrame *turn = nullptr;
  QVBoxLayout *turnColumn = nullptr;
  QPushButton *doIt = nullptr;
  QPushButton *checkWork = nullptr;
  QPushButton *mainAction = nullptr;
  QPushButton *previousAction = nullptr;
};
