#pragma once
// The front door of the learning centre: how far the learner has come over all tracks, the one module
// to carry on with, the learning path of every track with its card, and the certificates earned.
// Opened through the learnHome destination.

#include <QHash>
#include <QList>
#include <QWidget>

#include <any>
#include <optional>

#include "app/learning/learn_records.h"
#include "app/learning/learn_service.h"
#include "app/learning/learn_ui.h"
#include "kit/task.h"

class QLabel;
class QVBoxLayout;

class LearnHomeScreen : public QWidget {
  Q_OBJECT
 public:
  struct HomeData {
    QList<LearnTrack> tracks;
    QHash<QString, QList<LearnModule>> modulesByTrack;
    LearnProgress progress;

    int plannedModules() const;
    int passedModules() const;
  };
  struct NextStep {
    LearnTrack track;
    LearnModule module;
    int lessonsDone = 0;
  };

  explicit LearnHomeScreen(QWidget *parent = nullptr);

  // Loads again; the page keeps what it shows until the new load completes.
  kit::Task<void> load();

  // The pure parts of the page.
  static std::optional<NextStep> nextStep(const HomeData &data);
  static QString percentText(int passed, int planned);
  static LearnStepState trackState(const LearnTrack &track, const QList<LearnModule> &modules, const LearnProgress &progress);

  enum class State { loading, failed, shown };
  State state() const { return shownState; }
  const std::optional<HomeData> &data() const { return loaded; }
  int loads() const { return finishedLoads; }
  // What the page shows, for tests.
  QString ringText() const;
  QWidget *nextStepCard() const { return nextCard; }
  QStringList nextStepTexts() const;  // caption, module title, the lessons line
  QString noNextLine() const;
  QList<LearnPathStep *> pathSteps() const;
  QList<LearnStepCard *> trackCards() const;
  QStringList trackCardTexts(int index) const;  // every text of the card, top to bottom
  QList<LearnStepCard *> certificateTiles() const;
  QStringList certificateTexts(int index) const;
  QString certificatesSubtitle() const;

 private:
  void present();
  QWidget *buildHero(QWidget *parent);
  QWidget *buildTrackCard(const LearnTrack &track, const QList<LearnModule> &modules, QWidget *parent);
  QWidget *buildCertificateTile(const LearnCertificate &certificate, QWidget *parent);
  void replaceBody(QWidget *content);
  // Opens a page of the learning centre when that page is there, and loads again when it closes.
  void openPage(const QString &destination, std::any arguments);

  LearnService service;
  std::optional<HomeData> loaded;
  State shownState = State::loading;
  quint64 generation = 0;
  int finishedLoads = 0;
  QVBoxLayout *body;
  QWidget *current = nullptr;
  QWidget *nextCard = nullptr;
};
