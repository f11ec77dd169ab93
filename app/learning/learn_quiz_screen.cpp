/*
 * Runs one timed quiz or exam, from the request for its questions to the marked review, in a body
 * area that holds one view at a time. The constructor shows a loading view and launches start(),
 * which stores the attempt, sets the deadline and draws the first question. Choices and moves
 * change the answers or the current index and then redraw the whole question view from that state.
 * The finish button, the clock and the retry after an error all end in submit(), where the
 * submitting and marked flags keep a second marking from starting. Once marked is set,
 * showResult() replaces the questions and the next step is looked up. Work that waits holds a
 * QPointer and checks it before touching the screen again.
 */
#include "app/learning/learn_quiz_screen.h"


#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "app/assistant/kesu_wrap_layout.h"
#include "app/common/app_loading_states.h"
#include "app/common/errors/error_handler.h"
#include "app/common/page_header.h"
#include "app/learning/learn_ui.h"
#include "kit/ui/dialogs.h"
#include "kit/clock.h"
#include "kit/ui/icons.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// With no colour given, no style sheet is set and the label keeps its inherited look. The parent
// may be null for labels that a layout takes over later.
QLabel *learnQuizText(const QString &text, int px, int weight, QWidget *parent, const QString &colour = {}) {
  auto *label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  label->setFont(f);
  label->setWordWrap(true);
  if (!colour.isEmpty()) label->setStyleSheet(u"color: %1; background: transparent;"_s.arg(colour));
  return label;
}

// Builds a style sheet colour with the alpha as a fraction: #1F9D55 at 0.16 becomes "rgba(31, 157,
// 85, 0.16)".
QString learnQuizRgba(QColor c, double alpha) {
  c.setAlphaF(float(alpha));
  return u"rgba(%1, %2, %3, %4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

}  // namespace

// The constant exists for its initialiser, which registers the factory for this destination during
// static initialisation. Nothing reads the value, hence maybe_unused.
[[maybe_unused]] const bool learnQuizScreenDestination = Destinations::add<destination::LearnQuizPage>(
    destination::learnQuiz, [](const destination::LearnQuizPage &p) { return new LearnQuizScreen(p); });

// The page argument is moved into the member before the body runs, so the body must read page and
// not p.
LearnQuizScreen::LearnQuizScreen(destination::LearnQuizPage p, QWidget *parent)
    : QWidget(parent), page(std::move(p)), ticker(new kit::Timer(this)) {
  setObjectName(u"LearnQuizScreen"_s);
  // The colour follows the track: the page's own track first, then the track the module belongs
  // to, and an empty id when neither is set.
  colour = LearnLook::trackColor(page.track ? page.track->id : page.module ? page.module->trackId : QString());
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The exam branch dereferences page.track, so isExam() may be true only when a track is set. A
  // quiz copes with a missing module by showing an empty title.
  auto *header = new PageHeader(isExam() ? u"Exam: "_s + page.track->title : u"Quiz: "_s + (page.module ? page.module->title : QString()), this);
  timer = new QLabel(this);
  timer->setObjectName(u"quizClock"_s);
  QFont mono = timer->font();
  mono.setBold(true);
  mono.setStyleHint(QFont::Monospace);
  mono.setFamily(u"monospace"_s);
  timer->setFont(mono);
  timer->hide();
  header->addAction(timer);
  layout->addWidget(header);
  body = new QVBoxLayout;
  layout->addLayout(body, 1);
  // The clock label, the body layout and this connection have to exist before start() is launched,
  // since it fills the first two and starts the ticker.
  connect(ticker, &kit::Timer::timeout, this, &LearnQuizScreen::tick);
  replaceBody(new AppLoadingState(u"Getting your questions..."_s));
  kit::detach(start(), u"LearnQuizScreen.start"_s);
}

// Rounds down to whole seconds and pads them to two digits: 125000 ms gives "2:05", and 59999 ms
// gives "0:59". Zero or a negative remainder reads "0:00".
QString LearnQuizScreen::clockText(qint64 msLeft) {
  if (msLeft <= 0) return u"0:00"_s;
  const qint64 seconds = msLeft / 1000;
  return u"%1:%2"_s.arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Asks isHidden() rather than isVisible(), so the text is also returned when the clock is switched
// on but the window around it is not showing.
QString LearnQuizScreen::timerText() const { return timer->isHidden() ? QString() : timer->text(); }

// The verdict comes from r.passed; the 80% is wording here and no percentage is compared. A passed
// quiz has two outcomes, because the module may still have lessons open.
QString LearnQuizScreen::headline(const QuizResult &r, bool exam) {
  if (!r.passed) return u"Not yet. You need 80%."_s;
  if (exam) return u"You passed the exam."_s;
  return r.modulePassed ? u"Passed. This module is done."_s : u"Passed. Finish every lesson to complete the module."_s;
}

QString LearnQuizScreen::subline(const QuizResult &r, bool exam) {
  if (r.passed) return u"Look through the answers below to lock it in."_s;
  return exam ? u"Read the explanations below. You can try twice a day."_s
              : u"Read the explanations below, then try again. A new try brings different questions."_s;
}

// Fetches the attempt and moves the screen to answering, empty or failed. The service is copied
// into the coroutine, so the call does not depend on a member of a screen that may be closed
// during the wait.
kit::Task<void> LearnQuizScreen::start() {
  QPointer<LearnQuizScreen> alive(this);
  const LearnService svc = service;
  try {
    auto starting = isExam() ? svc.startExam(page.track->id, page.nameOnCertificate) : svc.startQuiz(page.module ? page.module->id : QString());
    QuizAttempt started = co_await starting;
    if (!alive) co_return;
    attempt = std::move(started);
    // A value of -1 means no question has been drawn, which keeps the first one from sliding in.
    drawnQuestion = -1;
  } catch (...) {
    if (!alive) co_return;
    // The attempt is still unset on this path, so choose(), goTo(), finish() and submit() all
    // return at once.
    shown = State::failed;
    replaceBody(AppErrorState::fromError(std::current_exception(),
                                         {.title = isExam() ? u"Could not start the exam"_s : u"Could not start the quiz"_s}));
    co_return;
  }
  // Has to come before showQuestion(), which reads the question at the current index without a
  // range check.
  if (attempt->questions.isEmpty()) {
    shown = State::empty;
    replaceBody(new AppErrorState(u"This quiz has no questions yet"_s, u"Please try again later."_s));
    co_return;
  }
  // The time runs from the arrival of the questions, not from the request, so a slow connection
  // costs the learner nothing. Being a fixed moment and not a counter, it stays correct when ticks
  // come late: 20 minutes is 1200 seconds from now.
  deadline = kit::Clock::now().addSecs(attempt->minutes * 60);
  timer->setText(clockText(kit::Clock::now().msecsTo(*deadline)));
  timer->show();
  ticker->start(std::chrono::seconds(1), true);
  shown = State::answering;
  showQuestion();
}

void LearnQuizScreen::tick() {
  if (!deadline || marked) return;
  const qint64 left = kit::Clock::now().msecsTo(*deadline);
  timer->setText(clockText(left));
  // The label already reads "0:00" during the last second, while the answers go off only when the
  // remainder drops below zero. The ticker is stopped first, so this branch starts one submission.
  if (left < 0) {
    ticker->stop();
    kit::detach(submit(), u"LearnQuizScreen.submit"_s);
  }
}

// Answers are stored under the question's id, not its position. The redraw then updates the
// highlighted option, the number strip, the answered count and the Next button together.
void LearnQuizScreen::choose(int option) {
  if (!attempt || marked || current >= attempt->questions.size()) return;
  answers.insert(attempt->questions.at(current).id, option);
  showQuestion();
}

// An index outside the attempt is ignored. Going to the question already on show redraws it
// without a slide.
void LearnQuizScreen::goTo(int index) {
  if (!attempt || index < 0 || index >= attempt->questions.size()) return;
  current = index;
  showQuestion();
}

// Counts the open questions and remembers the first. With only the third and seventh of ten
// unanswered, open is 2 and firstOpen is 2, the index of the third. With none open, the answers go
// off without a dialog.
void LearnQuizScreen::finish() {
  if (!attempt || submitting || marked) return;
  int firstOpen = -1, open = 0;
  for (int i = 0; i < attempt->questions.size(); ++i)
    if (!answers.contains(attempt->questions.at(i).id)) {
      if (firstOpen < 0) firstOpen = i;
      ++open;
    }
  if (open == 0) {
    kit::detach(submit(), u"LearnQuizScreen.submit"_s);
    return;
  }
  kit::detach(askToFinish(open, firstOpen), u"LearnQuizScreen.finish"_s);
}

kit::Task<void> LearnQuizScreen::askToFinish(int open, int firstOpen) {
  QPointer<LearnQuizScreen> alive(this);
  kit::AlertOptions ask;
  ask.title = open == 1 ? u"1 question not answered"_s : u"%1 questions not answered"_s.arg(open);
  ask.content = u"An unanswered question counts as wrong. Finish anyway?"_s;
  ask.actions = {{u"Go back"_s, u"back"_s}, {u"Finish"_s, u"finish"_s, kit::DialogAction::Role::Primary}};
  auto asking = kit::showAlert(this, ask);
  const kit::Value chosen = co_await asking;
  // The time may have run out meanwhile, and the answers gone for marking.
  if (!alive || submitting || marked) co_return;
  // Any result other than "finish" counts as going back and leads to the first open question.
  if (chosen.isString() && chosen.asString() == u"finish"_s) {
    kit::detach(submit(), u"LearnQuizScreen.submit"_s);
    co_return;
  }
  goTo(firstOpen);
}

kit::Task<void> LearnQuizScreen::submit() {
  // The check and the setting of the flag below have no wait between them, so when the clock and a
  // button press both ask for marking, the second call finds submitting set and leaves.
  if (submitting || marked || !attempt) co_return;
  QPointer<LearnQuizScreen> alive(this);
  submitting = true;
  // Redraws with the flag set, which turns the main button into a disabled hourglass for the wait.
  if (shown == State::answering) showQuestion();
  const LearnService svc = service;
  const QString attemptId = attempt->attemptId;
  // The sheet is taken before the wait; a retry calls submit() afresh and so picks up the answers
  // as they stand then.
  const kit::Map sheet = answers;
  try {
    auto marking = isExam() ? svc.submitExam(attemptId, sheet) : svc.submitQuiz(attemptId, sheet);
    QuizResult result = co_await marking;
    if (!alive) co_return;
    submitting = false;
    ticker->stop();
    // Must be set before showResult(), which dereferences it, as does nextStepButton(). From here
    // on showQuestion() returns early, so the result is not drawn over.
    marked = std::move(result);
    showResult();
  } catch (...) {
    if (!alive) co_return;
    // Cleared before the redraw, otherwise the main button would come back still disabled.
    submitting = false;
    showQuestion();
    // The retry action holds the guarded pointer, because it may be pressed after this screen has
    // gone.
    ErrorHandler::show(this, std::current_exception(),
                       {.message = u"Could not mark your answers."_s, .onAction = [alive] {
                          if (alive) kit::detach(alive->submit(), u"LearnQuizScreen.submit"_s);
                        }});
  }
}

// Swaps the view and leaves the old one to deleteLater(), because the call often comes from a
// click on a button inside that view, and deleting it at once would destroy the sender during its
// own signal. mainAction pointed into the old view, so it is cleared too.
void LearnQuizScreen::replaceBody(QWidget *next) {
  if (content) content->deleteLater();
  content = next;
  mainAction = nullptr;
  body->addWidget(content, 1);
}

// Builds the whole view anew from attempt, answers, current and submitting; nothing is patched in
// place. It needs a valid current index, which goTo() and the empty check in start() provide.
void LearnQuizScreen::showQuestion() {
  if (!attempt || marked) return;
  const kit::ColorScheme &c = kit::theme().colors;
  const QuizQuestion &q = attempt->questions.at(current);
  auto *view = new QWidget;
  auto *outer = new QVBoxLayout(view);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto *scroll = new QScrollArea(view);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *inner = new QWidget;
  inner->setMaximumWidth(760);
  auto *column = new QVBoxLayout(inner);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  // The question numbers wrap onto further lines, so that a 40-question exam fits any width.
  auto *stripBox = new QWidget(inner);
  stripBox->setObjectName(u"questionStrip"_s);
  auto *strip = new KesuWrapLayout(stripBox, 6);
  for (int i = 0; i < attempt->questions.size(); ++i) {
    auto *dot = new QPushButton(QString::number(i + 1), inner);
    dot->setObjectName(u"questionDot"_s);
    dot->setFixedSize(34, 34);
    dot->setCursor(Qt::PointingHandCursor);
    const bool answered = answers.contains(attempt->questions.at(i).id);
    QString style;
    // The current question is tested first, so it gets the solid look even when it is already
    // answered.
    if (i == current)
      style = u"background: %1; color: white; border: none;"_s.arg(colour.name());
    else if (answered)
      style = u"background: %1; color: %2; border: 1px solid %2;"_s.arg(learnQuizRgba(colour, 0.16), colour.name());
    else
      style = u"background: transparent; color: %1; border: 1px solid %2;"_s.arg(c.onSurface.name(), learnQuizRgba(colour, 0.30));
    // The radius of 17 is half the fixed side of 34, which makes the button a circle.
    dot->setStyleSheet(u"QPushButton { border-radius: 17px; min-width: 34px; max-width: 34px; min-height: 34px; max-height: 34px; padding: 0; %1 }"_s.arg(style));
    connect(dot, &QPushButton::clicked, this, [this, i] { goTo(i); });
    strip->addWidget(dot);
  }
  column->addWidget(stripBox);
  // On the dark theme the caption takes a lighter tone of the colour, to stay readable.
  const QColor captionTone = c.dark ? colour.lighter(170) : colour;
  column->addWidget(learnQuizText(u"QUESTION %1 OF %2"_s.arg(current + 1).arg(attempt->questions.size()), 11, QFont::Bold, inner, captionTone.name()));
  column->addWidget(learnQuizText(q.question, 18, QFont::DemiBold, inner));
  // An unanswered question gives -1, which matches no option index, so no row is highlighted.
  const qint64 chosen = answers.contains(q.id) ? answers.value(q.id).asInt() : -1;
  // Options are lettered by adding their index to 65, the code of "A", so index 2 becomes "C".
  for (int o = 0; o < q.options.size(); ++o) {
    auto *row = new QPushButton(inner);
    row->setObjectName(u"option"_s);
    row->setCursor(Qt::PointingHandCursor);
    // The words wrap in a label of their own: a button's text never wraps, and a long option would make
    // the page wider than a narrow window.
    const QString words = QChar(65 + o) + u"   "_s + q.options.at(o);
    // The button has no text of its own, so assistive tools need the words given here.
    row->setAccessibleName(words);
    auto *rowLine = new QVBoxLayout(row);
    rowLine->setContentsMargins(12, 12, 12, 12);
    QLabel *wordsLabel = learnQuizText(words, 15, QFont::Normal, row, c.onSurface.name());
    wordsLabel->setObjectName(u"optionText"_s);
    // The label covers the button; without this it could take the mouse events and the row would
    // miss clicks on its words.
    wordsLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    rowLine->addWidget(wordsLabel);
    row->setMinimumHeight(48);
    const bool on = chosen == o;
    row->setStyleSheet(on ? u"QPushButton { text-align: left; padding: 10px; border-radius: 12px; color: %3; background: %1; border: 2px solid %2; }"_s.arg(
                                learnQuizRgba(colour, 0.10), colour.name(), c.onSurface.name())
                          : u"QPushButton { text-align: left; padding: 10px; border-radius: 12px; color: %3; background: %1; border: 1px solid %2; }"_s.arg(
                                c.surface.name(), learnQuizRgba(colour, 0.22), c.onSurface.name()));
    connect(row, &QPushButton::clicked, this, [this, o] { choose(o); });
    column->addWidget(row);
  }
  column->addStretch(1);
  auto *centre = new QWidget;
  auto *centreRow = new QHBoxLayout(centre);
  centreRow->setContentsMargins(0, 0, 0, 0);
  centreRow->addStretch(1);
  // The stretch of 100 against 1 on each side gives the column nearly the full width until its
  // limit of 760. In an area 1000 wide, the remaining 240 is split into about 120 on each side.
  centreRow->addWidget(inner, 100);
  centreRow->addStretch(1);
  scroll->setWidget(centre);
  outer->addWidget(scroll, 1);
  // The bar at the bottom.
  auto *bar = new QFrame(view);
  bar->setObjectName(u"quizBar"_s);
  bar->setStyleSheet(u"#quizBar { border-top: 1px solid %1; }"_s.arg(learnQuizRgba(colour, 0.18)));
  auto *barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(16, 10, 16, 10);
  auto *previous = new QPushButton(bar);
  previous->setObjectName(u"previousQuestion"_s);
  previous->setIcon(kit::Icons::icon(u"arrow_back"_s, c.onSurface));
  previous->setToolTip(u"Previous question"_s);
  previous->setEnabled(current > 0);
  connect(previous, &QPushButton::clicked, this, [this] { goTo(current - 1); });
  barRow->addWidget(previous);
  barRow->addWidget(learnQuizText(u"%1 of %2 answered"_s.arg(answers.size()).arg(attempt->questions.size()), 13, QFont::Normal, bar), 1);
  const bool last = current + 1 == attempt->questions.size();
  auto *go = new QPushButton(submitting ? QString() : last ? u"Finish and mark"_s : u"Next"_s, bar);
  go->setObjectName(u"quizMain"_s);
  go->setMinimumSize(140, 48);
  // Next waits for an answer to this question, although the number strip can still skip ahead. The
  // last question's button is open without one, since finish() asks about whatever is unanswered.
  go->setEnabled(!submitting && (last || answers.contains(q.id)));
  if (submitting) go->setIcon(kit::Icons::icon(u"hourglass_empty"_s, Qt::white));
  connect(go, &QPushButton::clicked, this, [this, last] { last ? finish() : goTo(current + 1); });
  barRow->addWidget(go);
  outer->addWidget(bar);
  replaceBody(view);
  // Set after replaceBody(), which clears it.
  mainAction = go;
  // A new question slides in a little from the side it comes from, fading in.
  if (drawnQuestion >= 0 && drawnQuestion != current) {
    // The sign gives the direction. In a window 800 wide, moving forward starts with a left margin
    // of 64 that shrinks to 0, and moving back starts with the same margin on the right. The
    // minimum of 1 keeps a direction even when the width rounds to nothing.
    const int shift = std::max(1, int(std::lround(width() * 0.08))) * (current > drawnQuestion ? 1 : -1);
    kit::Motion::run(centre, "questionSlide", shift, 0, 240, QEasingCurve::OutCubic, [centreRow](double dx) {
      const int d = int(std::lround(dx));
      centreRow->setContentsMargins(std::max(0, d), 0, std::max(0, -d), 0);
    });
    kit::Motion::fadeIn(centre, 240, QEasingCurve::OutCubic);
  }
  // Remembered so that a redraw of the same question, as after a choice, does not animate.
  drawnQuestion = current;
}

// Needs marked to be set. It collects the parts in display order, most of them without a parent,
// and hands them to one LearnColumn at the end.
void LearnQuizScreen::showResult() {
  shown = State::marked;
  timer->hide();
  const QuizResult &r = *marked;
  const QColor tone = r.passed ? LearnLook::doneGreen : colour;
  QList<QWidget *> parts;
  auto *band = new QFrame;
  band->setObjectName(u"resultBand"_s);
  band->setStyleSheet(LearnLook::band(tone));
  auto *bandColumn = new QVBoxLayout(band);
  bandColumn->setContentsMargins(20, 20, 20, 20);
  auto *centre = new QWidget;
  auto *centreColumn = new QVBoxLayout(centre);
  centreColumn->setContentsMargins(0, 0, 0, 0);
  centreColumn->setSpacing(0);
  auto *percent = learnQuizText(QString::number(r.percent()) + u"%"_s, 26, QFont::Bold, centre, u"white"_s);
  percent->setAlignment(Qt::AlignCenter);
  auto *of = learnQuizText(u"%1 of %2"_s.arg(r.score).arg(r.total), 12, QFont::Normal, centre, u"white"_s);
  of->setAlignment(Qt::AlignCenter);
  centreColumn->addWidget(percent);
  centreColumn->addWidget(of);
  QColor ringBack(Qt::white);
  ringBack.setAlphaF(0.22f);
  // A total of zero would divide by zero, so the ring is then left empty; 7 of 10 fills 0.7 of it.
  auto *ring = new LearnRing(r.total ? double(r.score) / double(r.total) : 0.0, 110, 10, ringBack, centre, band);
  bandColumn->addWidget(ring, 0, Qt::AlignHCenter);
  auto *title = learnQuizText(headline(r, isExam()), 20, QFont::Bold, band, u"white"_s);
  title->setObjectName(u"resultHeadline"_s);
  bandColumn->addWidget(title);
  bandColumn->addWidget(learnQuizText(subline(r, isExam()), 14, QFont::Normal, band, u"white"_s));
  parts << band;
  if (r.certificate) {
    auto *see = new QPushButton(u"See your certificate"_s);
    see->setIcon(kit::Icons::icon(u"workspace_premium"_s, Qt::white));
    // The certificate and its title are copied into the click handler, because the reference to
    // the result ends with this method.
    const LearnCertificate certificate = *r.certificate;
    const QString certTitle = page.track ? page.track->certificateTitle : u"Talvik certificate"_s;
    connect(see, &QPushButton::clicked, this, [this, certificate, certTitle] {
      openInstead(destination::learnCertificate, destination::LearnCertificatePage{certificate, certTitle});
    });
    parts << see;
  }
  auto *actions = new QWidget;
  auto *actionRow = new QHBoxLayout(actions);
  actionRow->setContentsMargins(0, 12, 0, 12);
  if (!isExam()) {
    auto *again = new QPushButton(u"Try again"_s, actions);
    again->setIcon(kit::Icons::icon(u"replay"_s, colour));
    // A new try opens a fresh screen with the same page data, whose constructor requests a new
    // attempt, so no state here has to be reset.
    connect(again, &QPushButton::clicked, this, [this] { openInstead(destination::learnQuiz, page); });
    actionRow->addWidget(again);
  }
  actionRow->addWidget(nextStepButton(actions), 1);
  parts << actions;
  parts << learnQuizText(u"Your answers"_s, 16, QFont::Bold, nullptr);
  if (r.review.isEmpty()) parts << learnQuizText(u"The answers could not be shown."_s, 13, QFont::Normal, nullptr,
                                                 kit::theme().colors.onSurfaceVariant.name());
  for (int i = 0; i < r.review.size(); ++i) {
    const QuizReviewItem &item = r.review.at(i);
    auto *card = new QFrame;
    card->setObjectName(u"reviewCard"_s);
    card->setStyleSheet(u"#reviewCard { border-left: 4px solid %1; }"_s.arg(item.right ? u"#1F9D55"_s : u"#F59E0B"_s));
    auto *cardColumn = new QVBoxLayout(card);
    auto *head = new QHBoxLayout;
    auto *mark = new QLabel(card);
    mark->setPixmap(kit::Icons::pixmap(item.right ? u"check_circle"_s : u"info"_s, item.right ? QColor(0xFF1F9D55) : QColor(0xFFF59E0B), 20));
    head->addWidget(mark, 0, Qt::AlignTop);
    head->addWidget(learnQuizText(QString::number(i + 1) + u". "_s + item.question, 14, QFont::DemiBold, card), 1);
    cardColumn->addLayout(head);
    // A choice outside the option list reads as "Not answered": with four options, both -1 and 4
    // do.
    if (!item.right)
      cardColumn->addWidget(learnQuizText(u"You chose: "_s + (item.chosen >= 0 && item.chosen < item.options.size() ? item.options.at(item.chosen) : u"Not answered"_s),
                                          13, QFont::Normal, card));
    // The right answer is optional and is also checked against the option list, so the line is
    // left out when it is missing or out of range. It appears for questions answered correctly
    // too.
    if (item.answer && *item.answer >= 0 && *item.answer < item.options.size())
      cardColumn->addWidget(learnQuizText(u"Right answer: "_s + item.options.at(*item.answer), 13, QFont::Bold, card, u"#1F9D55"_s));
    if (!item.explain.isEmpty()) cardColumn->addWidget(learnQuizText(item.explain, 13, QFont::Normal, card));
    parts << card;
  }
  replaceBody(new LearnColumn(parts));
}

// The next step on the path, worked out from the catalogue as it is now.
QWidget *LearnQuizScreen::nextStepButton(QWidget *parent) {
  const QuizResult &r = *marked;
  // Goes by modulePassed, so a passed quiz whose module still has open lessons also leads back to
  // the module.
  if (!isExam() && !r.modulePassed) {
    auto *back = new QPushButton(u"Back to the module"_s, parent);
    connect(back, &QPushButton::clicked, this, &LearnQuizScreen::closePage);
    return back;
  }
  if (isExam() && !r.passed) {
    auto *done = new QPushButton(u"Done"_s, parent);
    connect(done, &QPushButton::clicked, this, &LearnQuizScreen::closePage);
    return done;
  }
  auto *next = new QPushButton(u"Continue"_s, parent);
  next->setObjectName(u"nextStep"_s);
  // Stays disabled until the lookup below has settled both label and action; the click is
  // connected only then.
  next->setEnabled(false);
  // The lambda captures nothing and takes all it needs as parameters. Parameters are copied into
  // the coroutine and survive its waits, while captures would live in the temporary lambda object,
  // which is gone after this statement.
  kit::detach([](QPointer<LearnQuizScreen> self, QPointer<QPushButton> button, LearnService svc, destination::LearnQuizPage p) -> kit::Task<void> {
    const QString trackId = p.track ? p.track->id : p.module ? p.module->trackId : QString();
    std::function<void()> action;
    QString label = u"Done"_s;
    try {
      auto listing = svc.tracks();
      const QList<LearnTrack> tracks = co_await listing;
      std::optional<LearnTrack> here;
      for (const LearnTrack &t : tracks)
        if (t.id == trackId) here = t;
      if (!p.track && here) {
        auto moduling = svc.modules(here->id);
        const QList<LearnModule> modules = co_await moduling;
        if (!self || !button) co_return;
        // Finds this module's place in the list. At index 2 of 5 the next is index 3; at index 4
        // there is none, and the button leads to the track page with the exam label.
        int at = -1;
        for (int i = 0; i < modules.size(); ++i)
          if (p.module && modules.at(i).id == p.module->id) at = i;
        if (at >= 0 && at + 1 < modules.size()) {
          const LearnModule nextModule = modules.at(at + 1);
          label = u"Next: "_s + nextModule.title;
          const LearnTrack t = *here;
          action = [self, t, nextModule] { if (self) self->openInstead(destination::learnModule, destination::LearnModulePage{t, nextModule}); };
        } else {
          label = u"On to the exam"_s;
          const LearnTrack t = *here;
          action = [self, t] { if (self) self->openInstead(destination::learnTrack, destination::LearnTrackPage{t}); };
        }
      } else if (p.track && here) {
        // Picks the smallest order above this track's, so the list need not be sorted: with orders
        // 5, 1, 2 and this track at 2, the choice is 5. After the last track nothing is found and
        // the button stays "Done".
        std::optional<LearnTrack> following;
        for (const LearnTrack &t : tracks)
          if (t.order > here->order && (!following || t.order < following->order)) following = t;
        if (following) {
          label = u"Next: "_s + following->title;
          const LearnTrack t = *following;
          action = [self, t] { if (self) self->openInstead(destination::learnTrack, destination::LearnTrackPage{t}); };
        }
      }
    } catch (...) {
      // Label and action are reset together, so a failed lookup leaves a working button that
      // closes the page.
      label = u"Done"_s;
      action = {};
    }
    if (!self || !button) co_return;
    if (!action) action = [self] { if (self) self->closePage(); };
    // Long titles are cut with an ellipsis at 320 pixels, so they cannot stretch the row.
    button->setText(button->fontMetrics().elidedText(label, Qt::ElideRight, 320));
    button->setEnabled(true);
    // With the screen as context, the connection ends when the screen is destroyed.
    QObject::connect(button.data(), &QPushButton::clicked, self.data(), action);
  }(this, next, service, page), u"LearnQuizScreen.nextStep"_s);
  return next;
}

// Opens the new page first and then closes this one, so this screen does not remain beneath it.
// The route is looked up before anything is opened.
void LearnQuizScreen::openInstead(const QString &name, std::any arguments) {
  kit::Route *route = kit::Route::of(this);
  Destinations::open(this, u"LearnQuizScreen.open"_s, name, std::move(arguments));
  if (route) route->close();
}

void LearnQuizScreen::closePage() {
  // Without a surrounding route there is nothing to close and the call does nothing.
  if (kit::Route *route = kit::Route::of(this)) route->close();
}
