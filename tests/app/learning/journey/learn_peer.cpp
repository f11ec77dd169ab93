/*
 * Turns one command line into one step on the app's screens and one reply. answer() offers the
 * line to commonStep, then picks a coroutine by the first word; that coroutine opens a page, taps
 * and types in it, and polls with until() for the outcome. walkModule and sitExam both hand over
 * to answerQuiz once they have set a quiz going. Steps share the app itself: the root navigator's
 * stack and the snacks on show. Steps that reach a quiz or get an application answered return to
 * the first page, while certificatesOf leaves the profile open.
 */
#include "learn_peer.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/common/busy_button.h"
#include "app/business/partner_apply_screen.h"
#include "app/learning/learn_lesson_screen.h"
#include "app/learning/learn_quiz_screen.h"
#include "app/learning/learn_service.h"
#include "app/learning/learn_track_screen.h"
#include "app/learning/profile_certificates_section.h"
#include "app/people/contact_profile_screen.h"
#include "app/shell/navigation/destinations.h"
#include "cloud/local/learning/learning_catalog.h"
#include "kit/json.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"

using namespace Qt::StringLiterals;
using namespace talvik::test::acceptance;

namespace learn_acceptance {

namespace {

// The answer key, read here only to answer as someone who learned the lessons.
qint64 rightOption(const QString &group, const QString &subject, const QString &questionId) {
  // Read once per process. Without a bank the map is empty and every lookup below ends in 0.
  static const kit::Map bank = cloud::local::learning::questionBank().value_or(kit::Map{});
  for (const kit::Value &q : bank.value(group).asMap().value(subject).asMap().value(u"questions"_s).asList())
    if (q.asMap().value(u"id"_s).asString() == questionId) return q.asMap().value(u"answer"_s).asInt();
  // An id the bank lacks gets the same 0 as a question whose answer is 0, so a mismatch shows only
  // in the marks.
  return 0;
}

// Needs the quiz to be on its way already, as it only waits for it. Strings come by value, as in
// the other coroutines here, because a reference could dangle once the coroutine suspends.
kit::Task<QString> answerQuiz(QString group, QString subject) {
  auto started = until([] { return onScreen<LearnQuizScreen>() && onScreen<LearnQuizScreen>()->state() == LearnQuizScreen::State::answering; });
  const bool startedDone = co_await started;
  if (!startedDone) co_return fail(u"the quiz did not start: "_s + snacks());
  LearnQuizScreen *quiz = onScreen<LearnQuizScreen>();
  const QList<QuizQuestion> questions = quiz->started()->questions;
  for (int i = 0; i < questions.size(); ++i) {
    quiz->choose(int(rightOption(group, subject, questions.at(i).id)));
    if (i + 1 < questions.size()) quiz->mainButton()->click();
  }
  // The loop clicks only between questions, and this click hands the answers in. With three
  // questions there are two clicks in the loop and this third one.
  quiz->mainButton()->click();
  auto marked = until([] { return onScreen<LearnQuizScreen>() && onScreen<LearnQuizScreen>()->state() == LearnQuizScreen::State::marked; });
  const bool markedDone = co_await marked;
  if (!markedDone) co_return fail(u"not marked: "_s + snacks());
  const QuizResult r = *onScreen<LearnQuizScreen>()->result();
  // A failed quiz is still an "ok" reply, since it was marked. The certificate number goes last:
  // "ok passed TLV-S-..." has it as the third word, where the journey test reads it.
  QString what = r.passed ? u"passed"_s : u"failed"_s;
  if (r.modulePassed) what += u" module"_s;
  if (r.certificate) what += u" "_s + r.certificate->number;
  co_return ok(what);
}

kit::Task<std::optional<LearnTrack>> trackNamed(QString id) {
  const LearnService service;
  auto listing = service.tracks();
  const QList<LearnTrack> tracks = co_await listing;
  for (const LearnTrack &t : tracks)
    if (t.id == id) co_return t;
  co_return std::nullopt;
}

// Matches on the id as well as visibility, so a previous lesson's screen that still exists can't
// pass for the next one.
LearnLessonScreen *lessonShown(const QString &id) {
  for (auto *s : peerAppWindow()->findChildren<LearnLessonScreen *>())
    if (s->isVisible() && s->lesson().id == id) return s;
  return nullptr;
}

// The module's page, each lesson from the band's button on: checked, then on to the next, and the quiz.
kit::Task<QString> walkModule(QString trackId, QString moduleId) {
  auto finding = trackNamed(trackId);
  const std::optional<LearnTrack> track = co_await finding;
  if (!track) co_return fail(u"no track "_s + trackId);
  const LearnService service;
  auto listing = service.modules(trackId);
  const QList<LearnModule> modules = co_await listing;
  std::optional<LearnModule> module;
  for (const LearnModule &m : modules)
    if (m.id == moduleId) module = m;
  if (!module) co_return fail(u"no module "_s + moduleId);
  Destinations::open(kit::Navigator::root(), u"learnPeer"_s, destination::learnModule, destination::LearnModulePage{*track, *module});
  auto shown = until([] { return onScreen<LearnModuleScreen>() && onScreen<LearnModuleScreen>()->state() == LearnPathScreen::State::shown; });
  const bool shownDone = co_await shown;
  if (!shownDone) co_return fail(u"no module page"_s);
  // Tapped once; from there each lesson's main button leads on. With two lessons, this opens the
  // first, the first opens the second, and the second opens the quiz. The loop therefore relies on
  // the app following the order of lessonIds.
  auto started = tap(onScreen<LearnModuleScreen>()->bandButton());
  co_await started;
  for (const QString &lessonId : module->lessonIds) {
    auto open = until([lessonId] { return lessonShown(lessonId) != nullptr; });
    const bool openDone = co_await open;
    if (!openDone) co_return fail(u"lesson "_s + lessonId + u" did not open"_s);
    QPointer<LearnLessonScreen> lesson(lessonShown(lessonId));
    auto checking = tap(lesson->checkButton());
    co_await checking;
    // The pointer turns null if the screen is destroyed, which ends the wait at once instead of
    // using up its patience.
    auto checked = until([lesson] { return !lesson || lesson->checkResult().has_value(); });
    const bool checkedDone = co_await checked;
    if (!checkedDone || !lesson) co_return fail(u"no verdict for "_s + lessonId + u" "_s + snacks());
    // A verdict can also be negative, so its message goes into the reply.
    if (!lesson->isPractised()) co_return fail(u"not practised: "_s + lesson->checkResult()->message);
    auto next = tap(lesson->mainButton());
    co_await next;
  }
  auto quizzing = answerQuiz(u"quizzes"_s, moduleId);
  const QString result = co_await quizzing;
  // Runs whatever answerQuiz replied, so the next command starts from the first page.
  if (kit::Navigator *nav = kit::Navigator::root()) nav->popToFirst();
  co_return result;
}

kit::Task<QString> sitExam(QString trackId, QString name) {
  auto finding = trackNamed(trackId);
  const std::optional<LearnTrack> track = co_await finding;
  if (!track) co_return fail(u"no track "_s + trackId);
  Destinations::open(kit::Navigator::root(), u"learnPeer"_s, destination::learnTrack, destination::LearnTrackPage{*track});
  // The button may be missing or disabled, so all of these must hold before the tap. If they don't
  // in time, the page's band line goes into the reply.
  auto ready = until([] {
    auto *s = onScreen<LearnTrackScreen>();
    return s && s->state() == LearnPathScreen::State::shown && s->button(u"takeExam"_s) && s->button(u"takeExam"_s)->isEnabled();
  });
  const bool readyDone = co_await ready;
  if (!readyDone) {
    auto *s = onScreen<LearnTrackScreen>();
    co_return fail(u"the exam is not open: "_s + (s ? s->bandLine() : QString()));
  }
  auto asking = tap(onScreen<LearnTrackScreen>()->button(u"takeExam"_s));
  co_await asking;
  auto dialog = until([] { return shownIn<QLineEdit>(kit::Navigator::root()) != nullptr &&
                                  kit::Navigator::root()->findChild<QLineEdit *>(u"learnExamName"_s); });
  const bool dialogDone = co_await dialog;
  if (!dialogDone) co_return fail(u"no name dialog"_s);
  QLineEdit *field = kit::Navigator::root()->findChild<QLineEdit *>(u"learnExamName"_s);
  // keyClicks adds to the text already there, so a prefilled name would otherwise end up mixed
  // with this one.
  field->clear();
  QTest::keyClicks(field, name);
  auto starting = tap(kit::Navigator::root()->findChild<QPushButton *>(u"learnExamStart"_s));
  co_await starting;
  // Exams are keyed by track id in the bank, quizzes by module id.
  auto answering = answerQuiz(u"exams"_s, trackId);
  const QString result = co_await answering;
  if (kit::Navigator *nav = kit::Navigator::root()) nav->popToFirst();
  co_return result;
}

// Another person's profile, and the certificate numbers its section shows once they read `expected`.
kit::Task<QString> certificatesOf(QString uid, QString expected) {
  // A profile already open is kept, so uid counts only when none is on screen. A second call then
  // watches the same page for its rows to change.
  if (!onScreen<ContactProfileScreen>()) {
    UserModel person;
    person.uid = uid;
    Destinations::open(kit::Navigator::root(), u"learnPeer"_s, destination::contactProfile, destination::ContactProfilePage{person});
  }
  // "no section" keeps a missing section apart from one without rows: an empty `expected` matches
  // only the latter.
  const auto rows = [] {
    auto *profile = onScreen<ContactProfileScreen>();
    auto *s = profile ? profile->findChild<ProfileCertificatesSection *>() : nullptr;
    return s ? s->rowNumbers().join(u","_s) : u"no section"_s;
  };
  auto seen = until([rows, expected] { return rows() == expected; });
  const bool seenDone = co_await seen;
  if (!seenDone) co_return fail(u"the profile shows "_s + rows());
  co_return ok(expected.isEmpty() ? u"none"_s : expected);
}

kit::Task<QString> applyAsPartner(QString phone) {
  kit::Navigator *nav = kit::Navigator::root();
  auto pushed = nav->push(std::make_unique<kit::PageRoute>([] { return new PartnerApplyScreen([] { kit::Navigator::root()->pop(); }); }));
  kit::detach(std::move(pushed), u"learnPeer.partner"_s);
  auto shown = until([] { return onScreen<PartnerApplyScreen>() != nullptr; });
  const bool shownDone = co_await shown;
  if (!shownDone) co_return fail(u"no application page"_s);
  QPointer<PartnerApplyScreen> page(onScreen<PartnerApplyScreen>());
  page->stateBox()->setCurrentText(u"Lagos"_s);
  page->lgaBox()->setCurrentText(u"Ikeja"_s);
  QTest::keyClicks(page->nameField(), u"ada obi"_s);
  QTest::keyClicks(page->phoneField(), phone);
  QTest::keyClicks(page->emailField(), u"ada@example.com"_s);
  page->aboutField()->setPlainText(u"I chair the market women's association in Ikeja."_s);
  auto sending = tap(page->submitButton());
  co_await sending;
  // Any snack counts as an answer, so isSent() is asked first below. A refusal is an outcome too
  // and is reported as "ok refused ...".
  auto answered = until([page] { return !page || page->isSent() || !snacks().isEmpty(); });
  const bool answeredDone = co_await answered;
  if (!answeredDone || !page) co_return fail(u"no answer to the application"_s);
  const QString said = page->isSent() ? u"sent"_s : u"refused "_s + snacks();
  // Only after the reply is built, as that reads the page.
  nav->popToFirst();
  co_return ok(said);
}

// Arguments are split on '|' so that they may hold spaces: "exam selling|bola adeyemi" gives
// "selling" and "bola adeyemi". A missing argument reads as an empty string. commonStep goes
// first, so a verb it answers never reaches the branches below.
kit::Task<QString> answer(QString line) {
  const QString verb = line.section(u' ', 0, 0);
  const QStringList args = line.section(u' ', 1).split(u'|');
  auto common = commonStep(line.split(u' '));
  if (const std::optional<QString> said = co_await common) co_return *said;
  if (verb == u"module"_s) {
    auto step = walkModule(args.value(0), args.value(1));
    co_return co_await step;
  }
  if (verb == u"exam"_s) {
    auto step = sitExam(args.value(0), args.value(1));
    co_return co_await step;
  }
  if (verb == u"certificates"_s) {
    auto step = certificatesOf(args.value(0), args.value(1));
    co_return co_await step;
  }
  if (verb == u"partner"_s) {
    auto step = applyAsPartner(args.value(0));
    co_return co_await step;
  }
  co_return fail(u"unknown step "_s + verb);
}

}  // namespace

kit::Task<QString> learnStep(QString line) { return answer(std::move(line)); }

// Each write is awaited, so all of it is stored on return. The owner's uid ties the records
// together, in the paths of the first four and as businessId in the payment. Amounts are in kobo,
// 100 to the naira: 950000 is 9,500 naira.
void seedSellingShop(talvik::test::CloudTestbed &bed, const QString &owner, const QString &member) {
  using kit::test::await;
  await(bed.admin().doc(u"businessProfiles/"_s + owner).set({{"businessName", "Bola Stores"}}));
  await(bed.admin().doc(u"businessProfiles/"_s + owner + u"/menu/rice"_s).set({{"name", "Rice 5kg"}, {"priceKobo", 950000}}));
  await(bed.admin().doc(u"businessMembers/"_s + owner + u"/roster/"_s + owner).set({{"uid", owner}, {"role", "owner"}, {"status", "active"}}));
  await(bed.admin().doc(u"businessMembers/"_s + owner + u"/roster/"_s + member).set({{"uid", member}, {"role", "staff"}, {"status", "active"}}));
  await(bed.admin().doc(u"businessWalletTransactions/first"_s).set({{"businessId", owner}, {"direction", "credit"}, {"amountKobo", 150000}}));
}

// Uses the same handler as learnStep, so a line gets the same treatment either way.
int learnMain() { return servePeer(peerPlatform(), answer); }

}  // namespace learn_acceptance
