#pragma once
// One timed attempt at a module quiz or a track exam: the questions one at a time against the clock,
// the answers sent for marking when the learner finishes or the time runs out, then the marked result
// with a review of every question and the next step. The server draws, times and marks.

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <optional>

#include "app/learning/learn_records.h"
#include "app/learning/learn_service.h"
#include "app/shell/navigation/destinations.h"
#include "kit/clock.h"
#include "kit/task.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

class LearnQuizScreen : public QWidget {
  Q_OBJECT
 public:
  explicit LearnQuizScreen(destination::LearnQuizPage page, QWidget *parent = nullptr);

  // "29:59", "4:05", "0:07", "75:00"; "0:00" once past.
  static QString clockText(qint64 msLeft);
  // The result's headline and the line under it.
  static QString headline(const QuizResult &r, bool exam);
  static QString subline(const QuizResult &r, bool exam);

  enum class State { loading, failed, empty, answering, marked };
  State state() const { return shown; }
  int position() const { return current; }
  int answeredCount() const { return int(answers.size()); }
  QPushButton *mainButton() const { return mainAction; }
  QString timerText() const;
  const std::optional<QuizResult> &result() const { return marked; }
  const std::optional<QuizAttempt> &started() const { return attempt; }

  void choose(int option);
  void goTo(int index);
  void finish();

 private:
  bool isExam() const { return page.track.has_value(); }
  kit::Task<void> start();
  kit::Task<void> submit();
  kit::Task<void> askToFinish(int open, int firstOpen);
  void tick();
  void showQuestion();
  void showResult();
  void replaceBody(QWidget *content);
  void openInstead(const QString &destination, std::any arguments);
  void closePage();
  QWidget *nextStepButton(QWidget *parent);

  destination::LearnQuizPage page;
  LearnService service;
  QColor colour;
  std::optional<QuizAttempt> attempt;
  kit::Map answers;
  int current = 0;
  int drawnQuestion = -1;  // the question the page shows; a change of it slides in
  bool submitting = false;
  std::optional<QuizResult> marked;
  std::optional<QDateTime> deadline;
  kit::Timer *ticker;
  State shown = State::loading;
  QLabel *timer;
  QVBoxLayout *body;
  QWidget *content = nullptr;
  QPushButton *mainAction = nullptr;
};
