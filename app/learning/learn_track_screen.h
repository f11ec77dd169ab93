#pragma once
// The learning path below the home page: a track as the path of its modules ending in the exam and its
// certificate, and a module as the path of its lessons ending in its quiz. These screens only decide
// which step is done, current or still ahead, and when an exam or quiz may start; every mark is the
// server's. Opened through the learnTrack and learnModule destinations.

#include <QList>
#include <QWidget>

#include <any>
#include <optional>

#include "app/learning/learn_records.h"
#include "app/learning/learn_service.h"
#include "app/learning/learn_ui.h"
#include "kit/task.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

// What the track and module screens share: the body that is replaced as loads finish, and pages they
// open that bring a reload when they close.
class LearnPathScreen : public QWidget {
  Q_OBJECT
 public:
  enum class State { loading, failed, shown };
  State state() const { return shownState; }
  int loads() const { return finishedLoads; }
  QList<LearnPathStep *> pathSteps() const;
  // Every text of a step's card, top to bottom.
  QStringList stepTexts(int index) const;
  QPushButton *button(const QString &objectName) const;

  virtual kit::Task<void> reload() = 0;

 protected:
  LearnPathScreen(const QString &title, QWidget *parent);
  void replaceBody(QWidget *content);
  void showFailure(std::exception_ptr error, const QString &title);
  // Pushes the page and reloads once it is closed or replaced, if this screen is still shown.
  void open(const QString &destination, std::any arguments);
  // Opens the page in this screen's place.
  void openInstead(const QString &destination, std::any arguments);

  QWidget *shownBody() const { return current; }

  LearnService service;
  State shownState = State::loading;
  int finishedLoads = 0;
  quint64 generation = 0;

 private:
  QVBoxLayout *body;
  QWidget *current = nullptr;
};

class LearnTrackScreen : public LearnPathScreen {
  Q_OBJECT
 public:
  struct Loaded {
    QList<LearnModule> modules;
    LearnProgress progress;
    QList<LearnTrack> tracks;
  };
  struct Figures {
    int passed = 0;
    int total = 0;
    bool allPassed = false;
    QStringList missing;
    std::optional<LearnCertificate> certificate;
  };

  explicit LearnTrackScreen(LearnTrack track, QWidget *parent = nullptr);

  kit::Task<void> reload() override;

  static Figures figuresOf(const LearnTrack &track, const Loaded &loaded);
  static LearnStepState examState(const LearnTrack &track, const Figures &f);
  static QString examSentence(const LearnTrack &track, const Figures &f);
  static bool examCanStart(const LearnTrack &track, const Figures &f);
  // The module steps' states, in order: done when passed, current for the first that is not.
  static QList<LearnStepState> moduleStates(const QList<LearnModule> &modules, const LearnProgress &progress);

  const std::optional<Loaded> &loaded() const { return data; }
  QString bandLine() const;
  // Asks for the name on the certificate and starts the exam with it.
  void startExam();

 private:
  void present();
  QWidget *moduleCard(const LearnModule &module, bool isCurrent);
  QWidget *examCard(const Figures &f);

  LearnTrack track;
  std::optional<Loaded> data;
};

class LearnModuleScreen : public LearnPathScreen {
  Q_OBJECT
 public:
  struct Loaded {
    QList<LearnLesson> lessons;
    LearnProgress progress;
  };

  LearnModuleScreen(LearnTrack track, LearnModule module, QWidget *parent = nullptr);

  kit::Task<void> reload() override;

  // The sentence of the quiz step for these figures.
  static QString quizSentence(bool passed, bool allDone, int lessons, int done, std::optional<qint64> best);

  const std::optional<Loaded> &loaded() const { return data; }
  QString bandLine() const;
  QPushButton *bandButton() const { return bandAction; }
  void continueToNextModule();

 private:
  void present();
  void openLesson(int position);
  void openQuiz();

  LearnTrack track;
  LearnModule module;
  std::optional<Loaded> data;
  QPushButton *bandAction = nullptr;
};
