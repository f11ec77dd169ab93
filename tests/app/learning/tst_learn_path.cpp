// The learning path below the home page: the track and module pages over the shipped catalogue, the
// lesson page with its reading mark and check, and the lesson actions.
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <memory>

#include "app/business/team/business_team_screen.h"
#include "app/common/app_cloud.h"
#include "app/common/media/app_network_image.h"
#include "app/learning/learn_lesson_screen.h"
#include "app/learning/learn_quiz_screen.h"
#include "app/learning/learn_service.h"
#include "app/learning/learn_track_screen.h"
#include "app/learning/learn_ui.h"
#include "app/shell/navigation/destinations.h"
#include "cloud/local/learning/learning_catalog.h"
#include "kit/clock.h"
#include "kit/media_fakes.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using kit::test::await;
using talvik::test::waitUntil;

namespace learn_path_tests {

// Bola learning the shipped "Selling on Talvik" track.
struct Path : talvik::test::AppScreenFixture {
  // The signed-in learner's id. It keys the learnProgress, users and businessProfiles documents
  // the tests write.
  QString uid;
  // A copy of the track read once at construction. A later write to the stored track does not
  // reach it, so a test that changes the document must change this copy as well.
  LearnTrack selling;
  // The catalogue has to be seeded before the track is read, or there would be no document to
  // build `selling` from. With fakeClock true the time moves only when the test advances it, which
  // the reading tests rely on.
  explicit Path(bool fakeClock = false) : AppScreenFixture({.fakeClock = fakeClock}) {
    cloud::local::learning::seedCatalog(bed.cloud().store());
    uid = bed.signInAs(u"bola"_s);
    selling = LearnTrack::fromMap(u"selling"_s, await(bed.admin().doc(u"learnTracks/selling"_s).get()).data());
  }
  LearnModule module(const QString &id) { return LearnModule::fromMap(id, await(bed.admin().doc(u"learnModules/"_s + id).get()).data()); }
  QList<LearnLesson> lessons(const QString &moduleId) { return await(LearnService().lessons(moduleId)); }
  // Replaces the whole progress document instead of merging into it, so each call must name every
  // lesson and module the learner should still have. A second call that left out an earlier lesson
  // would undo it.
  void progress(kit::Map lessons, kit::Map modules) {
    await(bed.admin().doc(u"learnProgress/"_s + uid).set({{"lessons", lessons}, {"modules", modules}}));
  }
  // Reads the stored marks past the app's own classes, so a test sees what really reached the
  // cloud and not what a screen believes.
  kit::Map lessonsSeen() { return await(bed.admin().doc(u"learnProgress/"_s + uid).get()).data().value(u"lessons"_s).asMap(); }
  template <class S>
  S *shown(S *screen) {
    // QVERIFY leaves its function with a bare return, which a function returning a pointer cannot
    // have, so it sits in a void lambda. A timeout is therefore recorded as a failure, but shown()
    // still returns the screen and the test runs on.
    [&] { QVERIFY(waitUntil([screen] { return screen->state() == LearnPathScreen::State::shown; }, 20000)); }();
    return screen;
  }
  // The position counts from zero within the module's lessons, so 0 is the first lesson.
  LearnLessonScreen *lesson(const QString &moduleId, int position) {
    // The page data is gathered before the screen is built and captured by value, so the screen
    // shows the catalogue as it stood at this call. Changes to a lesson document must be made
    // earlier.
    destination::LearnLessonPage page{lessons(moduleId), position, selling, module(moduleId)};
    return open<LearnLessonScreen>([page] { return new LearnLessonScreen(page); });
  }
};

// Makes loaded track data without a store: modules m1, m2 and so on up to `published`. The ids in
// `passed` must follow the same pattern to count, as the ones built in the exam test do.
LearnTrackScreen::Loaded trackWith(int published, const QSet<QString> &passed) {
  LearnTrackScreen::Loaded l;
  for (int i = 0; i < published; ++i) {
    LearnModule m;
    m.id = u"m%1"_s.arg(i + 1);
    l.modules << m;
  }
  l.progress.passedModules = passed;
  return l;
}

}  // namespace learn_path_tests

using learn_path_tests::Path;

// Qt Test runs each private slot as a test of its own. The class has no fields: a test that needs
// the app builds its own Path on the stack, so no test depends on another having run first.
class LearnPathTest : public QObject {
  Q_OBJECT

 private slots:
  void smallRoutines() {
    // Zero minutes still reads as one, so a very short lesson never claims to take no time.
    QCOMPARE(learnMinutes(0), u"1 min"_s);
    QCOMPARE(learnMinutes(1), u"1 min"_s);
    QCOMPARE(learnMinutes(12), u"12 min"_s);
    LearnProgress p;
    // No lessons at all gives -1, the same answer as all lessons done. A caller cannot tell the
    // two apart by the result alone.
    QCOMPARE(learnNextLesson({}, p), -1);
    p.doneLessons = {u"a"_s, u"c"_s};
    // With a and c done, the answer is the index of the first gap, b at 1, and not the place after
    // the last finished lesson.
    QCOMPARE(learnNextLesson({u"a"_s, u"b"_s, u"c"_s}, p), 1);
    p.doneLessons << u"b"_s;
    QCOMPARE(learnNextLesson({u"a"_s, u"b"_s, u"c"_s}, p), -1);
    // Passing the second module before the first makes the first the current step.
    LearnModule a, b, c;
    a.id = u"a"_s, b.id = u"b"_s, c.id = u"c"_s;
    LearnProgress second;
    second.passedModules = {u"b"_s};
    QCOMPARE(LearnTrackScreen::moduleStates({a, b, c}, second),
             (QList<LearnStepState>{LearnStepState::current, LearnStepState::done, LearnStepState::upcoming}));
  }

  // Qt Test pairs this with the slot of the same name without _data. The values in each row are
  // streamed in the order the columns are declared, and their types must match the columns
  // exactly.
  void theExamStepSaysWhatStandsInTheWay_data() {
    QTest::addColumn<bool>("examOpen");
    QTest::addColumn<int>("published");
    QTest::addColumn<int>("passed");
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<bool>("canStart");
    // Both modules are passed here, yet the sentence speaks of publishing: an exam that is not
    // open outranks every other reason.
    QTest::newRow("not open") << false << 2 << 2 << QStringList{} << u"The exam opens once every module of this track is published. Your progress is kept."_s << false;
    // Again 2 of 2 modules are passed, so only the missing certificate keeps the exam shut.
    QTest::newRow("missing") << true << 2 << 2 << QStringList{u"Talvik User"_s} << u"Earn these certificates first: Talvik User. You can learn these modules now."_s << false;
    QTest::newRow("not all passed") << true << 2 << 1 << QStringList{} << u"Pass every module above to unlock the exam."_s << false;
    // Zero passed out of zero published would satisfy a plain equality test. This row keeps an
    // empty track from offering its exam.
    QTest::newRow("nothing published") << true << 0 << 0 << QStringList{} << u"Pass every module above to unlock the exam."_s << false;
    QTest::newRow("ready") << true << 2 << 2 << QStringList{} << u"Every module passed. 40 questions, 45 minutes, 80% to pass."_s << true;
  }
  void theExamStepSaysWhatStandsInTheWay() {
    QFETCH(bool, examOpen);
    QFETCH(int, published);
    QFETCH(int, passed);
    QFETCH(QStringList, missing);
    QFETCH(QString, sentence);
    QFETCH(bool, canStart);
    LearnTrack t;
    t.id = u"x"_s;
    t.examOpen = examOpen;
    QSet<QString> done;
    // Produces m1 up to m<passed>, matching trackWith's ids. With published 2 and passed 1, m1 is
    // passed and m2 is left over.
    for (int i = 0; i < passed; ++i) done << u"m%1"_s.arg(i + 1);
    LearnTrackScreen::Figures f = LearnTrackScreen::figuresOf(t, learn_path_tests::trackWith(published, done));
    // The missing certificates are set by hand over whatever figuresOf worked out, so each row
    // controls them directly.
    f.missing = missing;
    QCOMPARE(LearnTrackScreen::examSentence(t, f), sentence);
    QCOMPARE(LearnTrackScreen::examCanStart(t, f), canStart);
    // The step's state must agree with whether the exam can start: current when it can, upcoming
    // otherwise.
    QCOMPARE(LearnTrackScreen::examState(t, f), canStart ? LearnStepState::current : LearnStepState::upcoming);
  }

  void theQuizStepSaysWhatIsLeft() {
    // Two lessons with one ready leave 2 - 1 = 1 to go, the number inside the sentence.
    QCOMPARE(LearnModuleScreen::quizSentence(false, false, 2, 1, std::nullopt),
             u"The quiz opens when every lesson above is done and checked: 1 still to go. Then 10 questions, 80% to pass."_s);
    QCOMPARE(LearnModuleScreen::quizSentence(false, true, 2, 2, 50), u"10 questions, 30 minutes, 80% to pass. Best so far: 50%."_s);
    QCOMPARE(LearnModuleScreen::quizSentence(true, true, 2, 2, 100), u"Module passed with 100%. You can take the quiz again to practise."_s);
    // A passed module wins over the quiz being shut and over having zero lessons. With no best
    // score the percentage is dropped from the sentence and not shown as 0%.
    QCOMPARE(LearnModuleScreen::quizSentence(true, false, 0, 0, std::nullopt), u"Module passed. You can take the quiz again to practise."_s);
  }

  // Planned modules beyond the published ones show as one locked step.
  void modulesOnTheWayAndTheExamOpening() {
    Path p;
    await(p.bed.admin().doc(u"learnTracks/selling"_s).update({{"plannedModules", 5}}));
    // The screen is built from the fixture's copy, which was read before the update above, so the
    // planned count has to be set here too.
    p.selling.plannedModules = 5;
    const LearnTrack t = p.selling;
    auto *screen = p.shown(p.open<LearnTrackScreen>([t] { return new LearnTrackScreen(t); }));
    QCOMPARE(screen->bandLine(), u"0 of 5 modules passed"_s);
    QCOMPARE(screen->pathSteps().size(), 5);  // three modules, the two on the way, the exam
    // Five planned less three published leaves the two in this sentence. They share step index 3,
    // which puts the exam at index 4.
    QVERIFY(screen->stepTexts(3).contains(u"2 more modules on the way."_s));
    QCOMPARE(screen->pathSteps().at(0)->state(), LearnStepState::current);
    QVERIFY(!screen->button(u"takeExam"_s)->isEnabled());
    QVERIFY(screen->stepTexts(4).contains(u"Pass every module above to unlock the exam."_s));

    // Every module passed, and a withdrawn certificate of the track does not count as held.
    const kit::Map passedAt{{"passedAt", "2026-12-01T10:00:00Z"}};
    p.progress({}, {{"selling-shelf", passedAt}, {"selling-team", passedAt}, {"selling-money", passedAt}});
    // Merged so that the rest of the learner's account document survives. A plain set would leave
    // only the certificates.
    await(p.bed.admin().doc(u"users/"_s + p.uid).set(
        {{"certificates", kit::List{kit::Map{{"number", "TLV-S-2026-000009"}, {"trackId", "selling"}, {"status", "revoked"}}}}},
        cloud::SetOptions::mergeAll()));
    await(screen->reload());
    QCOMPARE(screen->bandLine(), u"3 of 5 modules passed"_s);
    // The band counts against the 5 planned modules, but the exam needs only the 3 published ones
    // passed, so it opens at "3 of 5".
    QCOMPARE(screen->pathSteps().at(4)->state(), LearnStepState::current);
    QVERIFY(screen->button(u"takeExam"_s)->isEnabled());
    QVERIFY(screen->stepTexts(4).contains(u"Every module passed. 40 questions, 45 minutes, 80% to pass."_s));
  }

  // A name under three letters starts nothing; a full one opens the exam with it.
  void theExamAsksForTheNameToPrint() {
    Path p;
    const kit::Map passedAt{{"passedAt", "2026-12-01T10:00:00Z"}};
    p.progress({}, {{"selling-shelf", passedAt}, {"selling-team", passedAt}, {"selling-money", passedAt}});
    const LearnTrack t = p.selling;
    auto *screen = p.shown(p.open<LearnTrackScreen>([t] { return new LearnTrackScreen(t); }));
    // The first name has two letters and must be turned away. The second is accepted, and its
    // small letters let the stored name show the capitals being put in.
    for (const QString &typed : {u"Bo"_s, u"bola ade"_s}) {
      screen->button(u"takeExam"_s)->click();
      QLineEdit *field = nullptr;
      // The lookup is repeated inside the wait because the dialog appears some time after the
      // click. The assignment leaves `field` pointing at the visible input once the wait succeeds.
      QVERIFY(waitUntil([&] { return (field = p.nav->findChild<QLineEdit *>(u"learnExamName"_s)) && field->isVisible(); }));
      // Empties whatever the field already holds, so that the typed text is the whole name.
      field->clear();
      QTest::keyClicks(field, typed);
      p.nav->findChild<QPushButton *>(u"learnExamStart"_s)->click();
      // Both names close the dialog. The next round must not begin before the old field is gone,
      // or findChild could return it in place of the new one.
      QVERIFY(waitUntil([&] { return !p.nav->findChild<QLineEdit *>(u"learnExamName"_s); }));
    }
    LearnQuizScreen *quiz = nullptr;
    QVERIFY(waitUntil([&] { return (quiz = p.nav->findChild<LearnQuizScreen *>()) != nullptr; }, 20000));
    // Exactly one quiz page and, below, one stored attempt show that the short name started
    // neither.
    QCOMPARE(p.nav->findChildren<LearnQuizScreen *>().size(), 1);
    QVERIFY(waitUntil([&] { return quiz->started().has_value(); }, 20000));
    const auto attempts = await(p.bed.admin().collection(u"learnAttempts"_s).get());
    QCOMPARE(int(attempts.docs().size()), 1);
    QCOMPARE(attempts.docs().front().data().value(u"name"_s).asString(), u"Bola Ade"_s);
    // The exam's 40 question numbers wrap: none overlaps another or leaves the page, at any width.
    QVERIFY(waitUntil([&] { return quiz->state() == LearnQuizScreen::State::answering; }, 20000));
    for (const int width : {320, 520, 900, 1600}) {
      p.nav->resize(width, 700);
      QVERIFY(waitUntil([&] { return p.nav->width() == width; }));
      const QList<QPushButton *> dots = quiz->findChildren<QPushButton *>(u"questionDot"_s);
      QCOMPARE(dots.size(), 40);
      QWidget *strip = quiz->findChild<QWidget *>(u"questionStrip"_s);
      // Nested layouts settle over a few turns of the event loop after a resize; then they must hold.
      (void)waitUntil([&] {
        // This wait only gives the layout time, so its result is dropped. The checks after it
        // repeat the conditions and name the dot and width that failed.
        for (QPushButton *dot : dots)
          if (!strip->rect().contains(dot->geometry()) || dot->mapTo(p.nav.get(), QPoint(34, 0)).x() > width) return false;
        return true;
      }, 5000);
      for (int i = 0; i < dots.size(); ++i) {
        QVERIFY2(strip->rect().contains(dots.at(i)->geometry()), qPrintable(u"%1 at %2"_s.arg(i + 1).arg(width)));
        // The check above works in the strip's own coordinates and would pass if the strip itself
        // ran off the page. Mapping to the navigator catches that case.
        QVERIFY2(dots.at(i)->mapTo(p.nav.get(), QPoint(34, 0)).x() <= width,
                 qPrintable(u"%1 ends at %2 of %3; the strip is %4 wide, the page %5"_s.arg(i + 1)
                                .arg(dots.at(i)->mapTo(p.nav.get(), QPoint(34, 0)).x())
                                .arg(width)
                                .arg(strip->width())
                                .arg(quiz->width())));
        // Starting at i + 1 compares each pair once and never a dot with itself: 40 dots give 40 *
        // 39 / 2 = 780 pairs.
        for (int j = i + 1; j < dots.size(); ++j)
          QVERIFY2(!dots.at(i)->geometry().intersects(dots.at(j)->geometry()), qPrintable(u"%1 and %2 at %3"_s.arg(i + 1).arg(j + 1).arg(width)));
      }
    }
    // Every drawn question fits a narrow window: a long option wraps rather than widening the page.
    p.nav->resize(320, 700);
    for (int q = 0; q < 40; ++q) {
      quiz->goTo(q);
      const auto fits = [&] {
        const QList<QPushButton *> options = quiz->findChildren<QPushButton *>(u"option"_s);
        // No options yet means the question is not drawn. Returning false keeps the wait going,
        // where an empty loop would have counted as fitting.
        if (options.isEmpty()) return false;
        for (QPushButton *o : options)
          if (o->isVisible() && o->mapTo(p.nav.get(), QPoint(o->width(), 0)).x() > 320) return false;
        return true;
      };
      QVERIFY2(waitUntil(fits, 5000), qPrintable(u"question %1: %2"_s.arg(q + 1).arg(quiz->started()->questions.at(q).question)));
    }
  }

  void aModuleLeadsThroughItsLessonsToTheQuiz() {
    Path p;
    const LearnTrack t = p.selling;
    const LearnModule m = p.module(u"selling-shelf"_s);
    auto *screen = p.shown(p.open<LearnModuleScreen>([t, m] { return new LearnModuleScreen(t, m); }));
    QCOMPARE(screen->bandButton()->text(), u"Start the first lesson"_s);
    // The last step is the quiz. With two lessons in this module it has index 2, which the text
    // check below uses.
    QCOMPARE(screen->pathSteps().last()->state(), LearnStepState::locked);
    QVERIFY(!screen->button(u"takeQuiz"_s)->isEnabled());
    QVERIFY(screen->stepTexts(2).contains(
        u"The quiz opens when every lesson above is done and checked: 2 still to go. Then 10 questions, 80% to pass."_s));
    p.progress({{"selling-shelf-first", kit::Map{{"doneAt", "t"}}}}, {});
    await(screen->reload());
    QCOMPARE(screen->bandButton()->text(), u"Continue: lesson 2"_s);
    QCOMPARE(screen->pathSteps().at(1)->state(), LearnStepState::current);
    // The first lesson is repeated because progress() replaces the document. The second has only
    // practiceAt and no doneAt, and must still count as done, which opens the quiz.
    p.progress({{"selling-shelf-first", kit::Map{{"doneAt", "t"}}}, {"selling-shelf-prices", kit::Map{{"practiceAt", "t"}}}},
               {{"selling-shelf", kit::Map{{"quizBest", 50}}}});
    await(screen->reload());
    QCOMPARE(screen->bandButton()->text(), u"Take the quiz again"_s);
    // A best score without passedAt means the quiz was tried but not passed, so the step stays
    // current and does not turn done.
    QCOMPARE(screen->pathSteps().last()->state(), LearnStepState::current);
    QVERIFY(screen->button(u"takeQuiz"_s)->isEnabled());
    QVERIFY(screen->bandLine().startsWith(u"2 of 2 lessons done \u00B7 about 11 min"_s));
    // Opening a lesson from the path, then coming back, loads the module again.
    const int before = screen->loads();
    QTest::mouseClick(screen->pathSteps().at(0)->findChild<LearnStepCard *>(), Qt::LeftButton);
    LearnLessonScreen *lesson = nullptr;
    QVERIFY(waitUntil([&] { return (lesson = p.nav->findChild<LearnLessonScreen *>()) != nullptr; }));
    QCOMPARE(lesson->lesson().id, u"selling-shelf-first"_s);
    p.nav->pop();
    QVERIFY(waitUntil([&] { return screen->loads() == before + 1; }, 20000));
  }

  // A lesson shows the pictures of its screens, read from the cloud the app talks to, with their captions;
  // a picture opens whole in the viewer.
  void aLessonShowsPicturesOfItsScreens() {
    // A path that starts at the root takes only the scheme, host and port of the cloud's address.
    // Appending it to the full base would give /api/api/learn.
    QCOMPARE(LearnService::pictureAddress(u"/api/learn/screens/shelf.png"_s, u"https://cloud.example:8443/api"_s),
             u"https://cloud.example:8443/api/learn/screens/shelf.png"_s);
    QCOMPARE(LearnService::pictureAddress(u"https://cdn.example/a.png"_s, u"http://127.0.0.1:9/api"_s), u"https://cdn.example/a.png"_s);
    // Two leading slashes name another host, so this is not a path on the cloud and stays as it
    // is, although it also begins with a slash.
    QCOMPARE(LearnService::pictureAddress(u"//other.example/a.png"_s, u"http://127.0.0.1:9/api"_s), u"//other.example/a.png"_s);
    Path p;
    auto *screen = p.lesson(u"selling-shelf"_s, 0);
    QList<AppNetworkImage *> pictures;
    QVERIFY(waitUntil([&] {
      pictures = screen->findChildren<AppNetworkImage *>();
      // std::all_of is true for an empty list, so the list must be checked first, or the wait
      // would end before a single picture exists.
      return !pictures.isEmpty() && std::all_of(pictures.begin(), pictures.end(),
                                                [](AppNetworkImage *i) { return i->state() != AppNetworkImage::State::loading; });
    }, 20000));
    QCOMPARE(pictures.size(), 2);
    for (AppNetworkImage *picture : pictures) {
      QVERIFY2(picture->state() == AppNetworkImage::State::loaded, qPrintable(picture->url()));
      // Builds the expected start from the live base address with its path removed, the same rule
      // as the first pictureAddress check.
      QVERIFY(picture->url().startsWith(QUrl(AppCloud::api()->baseUrl()).adjusted(QUrl::RemovePath).toString() + u"/api/learn/screens/"_s));
    }
    QStringList captions;
    for (QLabel *l : screen->findChildren<QLabel *>())
      if (l->text().startsWith(u"1. "_s) || l->text().startsWith(u"2. "_s)) captions << l->text();
    QCOMPARE(captions, (QStringList{u"1. My products: your shelf under its headings"_s, u"2. Adding a product: name, price and heading"_s}));
    QTest::mouseClick(pictures.last(), Qt::LeftButton);
    QWidget *viewer = nullptr;
    QVERIFY(waitUntil([&] { return (viewer = p.nav->findChild<QWidget *>(u"learnScreenViewer"_s)) != nullptr; }));
    const QList<QLabel *> viewerLabels = viewer->findChildren<QLabel *>();
    // The last picture was clicked, so the viewer must open on that one and not at the start of
    // the set.
    QVERIFY(std::any_of(viewerLabels.begin(), viewerLabels.end(), [](QLabel *l) { return l->text() == u"2 of 2"_s; }));
  }

  // The page does not read the learner's progress: it opens as "Reading" and is credited once.
  void theReadingIsCreditedOnceAfterTwentySeconds() {
    Path p(true);
    kit::FakeClock &clock = *p.bed.clock();
    auto *screen = p.lesson(u"selling-shelf"_s, 0);
    QCOMPARE(screen->turnHeading(), u"Reading"_s);
    QCOMPARE(screen->mainButton()->text(), u"Next lesson"_s);
    QVERIFY(!screen->previousButton()->isEnabled());
    QVERIFY(screen->checkButton() && screen->doItButton());
    // 19 seconds must not be enough and the 20th must be. Advancing in two steps pins the limit
    // from both sides without waiting in real time.
    clock.advance(std::chrono::seconds(19));
    QVERIFY(!screen->isRead());
    clock.advance(std::chrono::seconds(1));
    QVERIFY(screen->isRead());
    // The screen counts the lesson as read at once, while the stored mark arrives later, so this
    // one needs a wait.
    QVERIFY(waitUntil([&] { return p.lessonsSeen().contains(u"selling-shelf-first"_s); }));
    QCOMPARE(screen->turnHeading(), u"Done"_s);
    QVERIFY(screen->mainButton()->property("done").toBool());
    // Wipes the stored mark, so a second credit would show up as the lesson coming back.
    await(p.bed.admin().doc(u"learnProgress/"_s + p.uid).set({{"lessons", kit::Map{}}}));
    screen->check();  // the reading is already credited: no second mark
    // The check has to finish before the mark is looked for. Earlier, its absence would prove
    // nothing.
    QVERIFY(waitUntil([&] { return screen->checkResult().has_value(); }, 20000));
    QVERIFY(!p.lessonsSeen().contains(u"selling-shelf-first"_s));
  }

  void leavingEarlySendsNoMark() {
    Path p(true);
    kit::FakeClock &clock = *p.bed.clock();
    auto *screen = p.lesson(u"selling-team"_s, 0);
    // Becomes null when the screen is destroyed, which lets the test wait for the real end of the
    // page and not just for the pop.
    QPointer<LearnLessonScreen> guard(screen);
    clock.advance(std::chrono::seconds(5));
    p.nav->pop();
    QVERIFY(waitUntil([&] { return !guard; }));
    // 5 + 30 = 35 seconds is well past the twenty that earn the credit. A timer that outlived the
    // screen would fire here, and running the queued work gives its mark a chance to be written.
    clock.advance(std::chrono::seconds(30));
    talvik::test::runQueuedWork();
    QVERIFY(!p.lessonsSeen().contains(u"selling-team-roles"_s));
  }

  // "Check my work" asks the server about Bola's own shelf: empty first, then with a product.
  void theCheckLooksAtTheLearnersOwnWork() {
    Path p;
    // Gives Bola a business with nothing on its shelf, so the first check fails over the missing
    // product and not over a missing business.
    await(p.bed.admin().doc(u"businessProfiles/"_s + p.uid).set({{"businessName", "Bola Stores"}}));
    auto *screen = p.lesson(u"selling-shelf"_s, 0);
    screen->checkButton()->click();
    QVERIFY(waitUntil([&] { return screen->checkResult().has_value(); }, 20000));
    // A verdict has arrived, but a failed check must not count as practice.
    QVERIFY(!screen->isPractised());
    // The layout shows the verdict's new lines on its next turn of the event loop.
    QVERIFY(waitUntil([&] {
      return screen->turnTexts().contains(u"Your shelf is still empty. Add a product with a name and a price, then check again."_s);
    }));
    // checkButton() can be null, so the test waits for it to be there again before clicking a
    // second time.
    QVERIFY(waitUntil([&] { return screen->checkButton() != nullptr; }));
    await(p.bed.admin().doc(u"businessProfiles/"_s + p.uid + u"/menu/rice"_s).set({{"name", "Rice 5kg"}, {"priceKobo", 950000}}));
    screen->checkButton()->click();
    QVERIFY(waitUntil([&] { return screen->isPractised(); }, 20000));
    // The turn's lines are drawn again a moment after the verdict arrives.
    QVERIFY(waitUntil([&] { return screen->turnTexts().contains(u"Practised"_s); }));
    QVERIFY(screen->turnTexts().contains(u"Well done: your shelf has a product on it."_s));
    // Once the work is practised there is nothing left to check, so the button must be gone.
    QVERIFY(!screen->checkButton());
    QVERIFY(screen->mainButton()->property("done").toBool());
  }

  // From the module's last lesson the main button credits the reading, then opens the quiz in its place.
  void theLastLessonOpensTheQuiz() {
    Path p;
    auto *screen = p.lesson(u"selling-shelf"_s, 0);
    // Clicked at once on the ordinary clock: pressing the main button credits the lesson without
    // the twenty seconds of reading.
    screen->mainButton()->click();
    LearnLessonScreen *second = nullptr;
    QVERIFY(waitUntil([&] {
      // The condition runs repeatedly, so the pointer is cleared each time to keep no screen from
      // an earlier pass. The search goes by lesson id because the first lesson's screen may still
      // exist.
      second = nullptr;
      for (auto *s : p.nav->findChildren<LearnLessonScreen *>())
        if (s->lesson().id == u"selling-shelf-prices"_s) second = s;
      return second != nullptr;
    }));
    QCOMPARE(second->mainButton()->text(), u"Take the quiz"_s);
    QVERIFY(second->previousButton()->isEnabled());
    second->mainButton()->click();
    QVERIFY(waitUntil([&] { return p.nav->findChild<LearnQuizScreen *>() != nullptr; }, 20000));
    QVERIFY(p.lessonsSeen().contains(u"selling-shelf-first"_s));
    QVERIFY(p.lessonsSeen().contains(u"selling-shelf-prices"_s));
    // With no lesson screen left, the quiz has taken the lesson's place, so going back from it
    // does not land on a lesson.
    QVERIFY(waitUntil([&] { return p.nav->findChildren<LearnLessonScreen *>().isEmpty(); }));
  }

  void lessonActionsOpenTheAppOrSayWhy() {
    Path p;
    auto *screen = p.lesson(u"selling-shelf"_s, 0);
    const LearnService service;
    // Without a business of one's own or a membership, a shelf lesson says so and opens nothing.
    const int pages = int(p.nav->routes().size());
    // True means the action was dealt with, even if only by a notice. The page count staying the
    // same shows that nothing opened.
    QVERIFY(await(openLessonAction(screen, u"shelf"_s, service)));
    QCOMPARE(int(p.nav->routes().size()), pages);
    QVERIFY(p.snackText().contains(u"This lesson is done on a business."_s));
    // False, for "none" as for an unknown name, tells the caller that nothing was done and that it
    // must respond itself.
    QVERIFY(!await(openLessonAction(screen, u"none"_s, service)));
    QVERIFY(!await(openLessonAction(screen, u"something new"_s, service)));
    // Bola helps run Ada's business: the team lesson opens that business's team.
    const QString ada = p.bed.ensureAccount(u"ada"_s);
    await(p.bed.admin().doc(u"businessProfiles/"_s + ada).set({{"businessName", "  Ada Foods "}}));
    // An active roster entry under Ada's business is what links Bola to it, as Bola has no
    // business profile in this test.
    await(p.bed.admin().doc(u"businessMembers/"_s + ada + u"/roster/"_s + p.uid)
              .set({{"uid", p.uid}, {"role", "staff"}, {"status", "active"}, {"businessName", "Ada Foods"}}));
    const std::optional<PayableBusiness> business = await(service.myBusiness());
    QVERIFY(business);
    QCOMPARE(business->id, ada);
    // The profile stores the name with spaces around it, and none may remain in the result.
    QCOMPARE(business->businessName, u"Ada Foods"_s);
    // Shared with the detached task, because a failed check returns from this test early and the
    // task may still write to the flag afterwards.
    const auto teamClosed = std::make_shared<bool>(false);
    // Awaiting the action directly would block here until the team page closes. The values go in
    // as parameters and not captures, because a coroutine keeps its own copies of parameters while
    // the temporary lambda is gone after this statement.
    kit::detach([](QWidget *from, LearnService svc, std::shared_ptr<bool> closed) -> kit::Task<void> {
      auto opening = openLessonAction(from, u"team"_s, svc);
      co_await opening;
      *closed = true;
    }(screen, service, teamClosed), u"test.team"_s);
    QVERIFY(waitUntil([&] { return p.nav->findChild<BusinessTeamScreen *>() != nullptr; }, 20000));
    QVERIFY(!*teamClosed);  // the action waits while the team is shown
    p.nav->pop();
    QVERIFY(waitUntil([&] { return *teamClosed; }));
    // "feed" closes every page above the first, this lesson among them.
    talvik::test::pushPage(*p.nav, [] { return new QLabel(u"the home"_s); });
    talvik::test::pushPage(*p.nav, [] { return new QLabel(u"the learning centre"_s); });
    const destination::LearnLessonPage teamLesson{p.lessons(u"selling-team"_s), 0, p.selling, std::nullopt};
    const auto lessonPage = talvik::test::pushPage(*p.nav, [teamLesson] { return new LearnLessonScreen(teamLesson); });
    QCoreApplication::processEvents();
    // Called from the topmost lesson, with other pages below it, so that one route left at the end
    // shows that all the others were closed.
    QVERIFY(await(openLessonAction(lessonPage->screen, u"feed"_s, service)));
    QCOMPARE(int(p.nav->routes().size()), 1);
  }

  void anActionItDoesNotKnowPointsToTheSteps() {
    Path p;
    // Must come before the lesson is opened, since the page is built from the lessons read at that
    // moment.
    await(p.bed.admin().doc(u"learnLessons/selling-team-roles"_s).update({{"action", "hologram"}}));
    auto *screen = p.lesson(u"selling-team"_s, 0);
    QVERIFY(screen->doItButton());
    screen->doItButton()->click();
    QVERIFY(waitUntil([&] { return p.snackText().contains(u"Follow the steps above, then tap Check my work."_s); }));
    // The button must be usable again after the notice, so an unknown action does not leave it
    // stuck. It is fetched anew on each try because it may be null in between.
    QVERIFY(waitUntil([&] { return screen->doItButton() && screen->doItButton()->isEnabled(); }));
  }

  // Nothing plays until the learner taps; a video that cannot play says so, and "Try again" starts over.
  void aLessonVideoPlaysOnlyWhenAskedAndSaysWhenItCannot() {
    Path p;
    const QUrl video(u"https://talvik.app/learn/shelf.mp4"_s);
    await(p.bed.admin().doc(u"learnLessons/selling-shelf-first"_s).update({{"videoUrl", video.toString()}}));
    auto *screen = p.lesson(u"selling-shelf"_s, 0);
    auto *frame = screen->findChild<QFrame *>(u"learnLessonVideo"_s);
    QVERIFY(frame);
    kit::fakes::FakeVideoPlayback &playback = p.bed.videoPlayback();
    talvik::test::runQueuedWork();
    // Checked after the queued work has run, so a player started late by the page's opening would
    // be caught too.
    QVERIFY(playback.players.isEmpty());
    QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(frame->width() / 2, 10));
    // The fake playback has no source under this address yet, so the first attempt fails and
    // brings up the message.
    QVERIFY(waitUntil([&] { return frame->findChild<QLabel *>(u"learnVideoFailed"_s) != nullptr; }));
    QVERIFY(screen->findChild<QLabel *>(u"learnLessonTitle"_s)->isVisible());  // the rest of the lesson stands
    // From here the fake can play the address, so only the retry can succeed.
    playback.sources.insert(video, 60000);
    QPushButton *again = nullptr;
    QVERIFY(waitUntil([&] { return (again = frame->findChild<QPushButton *>(u"learnVideoRetry"_s)) && again->isVisible(); }));
    again->click();
    // Two players: the one that failed and a new one made by the retry. The last must be the one
    // playing.
    QVERIFY(waitUntil([&] { return playback.players.size() == 2 && playback.players.last()->playing(); }));
  }
};

// The moc include below is needed because the Q_OBJECT class is declared in this source file. It
// must come after the class, whose full definition the generated code uses.
TALVIK_TEST(LearnPathTest)
#include "tst_learn_path.moc"
