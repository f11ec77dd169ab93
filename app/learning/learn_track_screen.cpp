/*
 * Shows a learner's path as a column of steps: the modules of a track ending in its exam, or the
 * lessons of a module ending in its quiz. Both screens load in the same way: reload() reads the
 * catalogue and the progress together, drops the result if the screen is gone or a newer load has
 * begun, and then either shows an error with a retry or stores the data and calls present().
 * present() builds a whole new body from that data, and replaceBody() swaps it in. Pages opened
 * from a step go through open(), which reloads afterwards so that new progress appears.
 */
#include "app/learning/learn_track_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/common/app_cloud.h"
#include "app/common/app_loading_states.h"
#include "app/common/errors/error_handler.h"
#include "app/common/page_header.h"
#include "app/shell/navigation/destinations.h"
#include "cloud/auth/auth.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// The initialiser runs for its side effect: it registers how to build the page for its destination
// while the program's static objects are set up. The constant itself is not read.
[[maybe_unused]] const bool learnTrackScreenDestination = Destinations::add<destination::LearnTrackPage>(
    destination::learnTrack, [](const destination::LearnTrackPage &p) { return new LearnTrackScreen(p.track); });
[[maybe_unused]] const bool learnModuleScreenDestination = Destinations::add<destination::LearnModulePage>(
    destination::learnModule, [](const destination::LearnModulePage &p) { return new LearnModuleScreen(p.track, p.module); });

QLabel *learnPathText(const QString &text, int px, int weight, const QColor &colour, QWidget *parent = nullptr) {
  auto *label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  label->setFont(f);
  label->setWordWrap(true);
  // The transparent background and absent border keep a surrounding style sheet from painting a
  // box behind the text. HexArgb keeps the alpha of a faded colour.
  label->setStyleSheet(u"color: %1; background: transparent; border: none;"_s.arg(colour.name(QColor::HexArgb)));
  return label;
}

QColor learnPathFaded(QColor c, double a) {
  c.setAlphaF(float(a));
  return c;
}

// A tile holding a glyph in the colour, on a light fill of it.
QLabel *learnPathTile(const QString &icon, const QColor &colour, int size) {
  auto *tile = new QLabel;
  tile->setFixedSize(size, size);
  tile->setAlignment(Qt::AlignCenter);
  tile->setStyleSheet(u"background: %1; border-radius: 12px;"_s.arg(learnPathFaded(colour, 0.12).name(QColor::HexArgb)));
  // The glyph takes six elevenths of the tile: a 44 px tile gets a 24 px glyph.
  kit::Icons::show(tile, icon, colour, size * 6 / 11);
  return tile;
}

QWidget *learnPathChips(const QList<LearnChip *> &chips) {
  auto *row = new QWidget;
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  for (LearnChip *chip : chips) layout->addWidget(chip);
  // The stretch takes the spare width, so the chips stay together at the left at their own size.
  layout->addStretch(1);
  return row;
}

// The object name matters beyond styling: LearnPathScreen::button() finds the button by it.
QPushButton *learnPathButton(const QString &objectName, const QString &text, const QString &icon, bool filled,
                             const QColor &colour) {
  auto *b = new QPushButton(text);
  b->setObjectName(objectName);
  b->setIcon(kit::Icons::icon(icon, filled ? QColor(Qt::white) : colour));
  b->setMinimumHeight(42);
  b->setCursor(Qt::PointingHandCursor);
  // The filled form has a rule of its own for the disabled state, because once a style sheet sets
  // the colours the usual greyed look no longer applies. The outlined form is used for a button
  // that stays enabled.
  if (filled)
    b->setStyleSheet(u"QPushButton { background: %1; color: white; border: none; border-radius: 12px; padding: 8px 16px;"
                     u" font-weight: 600; } QPushButton:disabled { background: %2; color: %3; }"_s
                         .arg(colour.name(), learnPathFaded(colour, 0.25).name(QColor::HexArgb),
                              learnPathFaded(Qt::white, 0.8).name(QColor::HexArgb)));
  else
    b->setStyleSheet(u"QPushButton { background: transparent; color: %1; border: 1px solid %1; border-radius: 12px;"
                     u" padding: 8px 16px; font-weight: 600; }"_s.arg(colour.name()));
  return b;
}

// All label texts come first and then all button texts, not the order on screen. Empty texts are
// left out, which also drops labels that hold just an icon.
QStringList learnPathLabels(const QWidget *in) {
  QStringList out;
  if (!in) return out;
  for (const QLabel *l : in->findChildren<QLabel *>())
    if (!l->text().isEmpty()) out << l->text();
  for (const QPushButton *b : in->findChildren<QPushButton *>())
    if (!b->text().isEmpty()) out << b->text();
  return out;
}

}  // namespace

// ---- what both screens share ----

LearnPathScreen::LearnPathScreen(const QString &title, QWidget *parent) : QWidget(parent) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new PageHeader(title, this));
  // The header stays in place for the life of the screen; this inner layout takes the rest and
  // holds the part that replaceBody() exchanges. It starts empty, so each screen's constructor
  // puts in a loading state.
  body = new QVBoxLayout;
  layout->addLayout(body, 1);
}

void LearnPathScreen::replaceBody(QWidget *content) {
  // The old body may hold the button whose click led here: it goes once that click is over.
  if (current) {
    // Until it is deleted the old body is still in the layout. A hidden widget takes no space
    // there, so the two bodies are not shown side by side.
    current->hide();
    current->deleteLater();
  }
  // Steps and buttons are looked up inside current, so from here on nothing is found in the old
  // body, though it still exists.
  current = content;
  content->setParent(this);
  body->addWidget(content);
  // A child added to a parent that is already visible stays hidden until it is shown.
  content->show();
}

void LearnPathScreen::showFailure(std::exception_ptr error, const QString &title) {
  // Set before the body changes, so the state and what is on screen agree. Retry runs the reload()
  // of the actual screen, which ends here again if it fails again.
  shownState = State::failed;
  replaceBody(AppErrorState::fromError(error, {.title = title, .onRetry = [this] { kit::detach(reload(), u"LearnPathScreen.retry"_s); }}));
}

void LearnPathScreen::open(const QString &name, std::any arguments) {
  // The lambda captures nothing and gets everything as parameters. Parameters are copied into the
  // coroutine's frame, whereas captures would go with the temporary lambda at the first
  // suspension.
  kit::detach([](QPointer<LearnPathScreen> self, QString dest, std::any args) -> kit::Task<void> {
    auto pushing = Destinations::push(self, u"LearnPathScreen.open"_s, dest, std::move(args));
    co_await pushing;
    // The screen may have been closed while the push was awaited; the QPointer is then null and
    // there is nothing to reload.
    if (!self) co_return;
    auto reloading = self->reload();
    co_await reloading;
  }(this, name, std::move(arguments)), u"LearnPathScreen.open"_s);
}

void LearnPathScreen::openInstead(const QString &name, std::any arguments) {
  // The route is looked up first, the new page is opened, and this page closes last. Going back
  // from the new page then skips this one. Closing may destroy the screen, so nothing may follow
  // it.
  kit::Route *route = kit::Route::of(this);
  Destinations::open(this, u"LearnPathScreen.openInstead"_s, name, std::move(arguments));
  if (route) route->close();
}

QList<LearnPathStep *> LearnPathScreen::pathSteps() const {
  // The search goes through all depths of the body and lists the steps in the order they were
  // added, which is the order in which present() built them.
  return current ? current->findChildren<LearnPathStep *>() : QList<LearnPathStep *>{};
}

QStringList LearnPathScreen::stepTexts(int index) const {
  const QList<LearnPathStep *> steps = pathSteps();
  // An index past the last step, or a body without steps such as the loading state, gives an empty
  // list.
  return index < steps.size() ? learnPathLabels(steps.at(index)) : QStringList{};
}

QPushButton *LearnPathScreen::button(const QString &objectName) const {
  // Null before there is a body and when the body shown has no button of that name.
  return current ? current->findChild<QPushButton *>(objectName) : nullptr;
}

// ---- the track ----

LearnTrackScreen::LearnTrackScreen(LearnTrack t, QWidget *parent) : LearnPathScreen(t.title, parent), track(std::move(t)) {
  setObjectName(u"LearnTrackScreen"_s);
  // Put in place before reload() starts, so that a result replaces the loading state and not the
  // other way round.
  replaceBody(new AppLoadingState(u"Opening the track..."_s));
  kit::detach(reload(), u"LearnTrackScreen.load"_s);
}

kit::Task<void> LearnTrackScreen::reload() {
  // Everything needed during the waits is copied into locals, because the screen can be deleted
  // while this is suspended. Members are touched again only after the check of alive.
  QPointer<LearnTrackScreen> alive(this);
  // Each load takes a number and just the latest may show its result. If a refresh starts while
  // load 1 waits, generation becomes 2 and load 1 ends without touching the page, even if it
  // finishes last.
  const quint64 mine = ++generation;
  const LearnService svc = service;
  const QString trackId = track.id;
  Loaded loading;
  std::exception_ptr failure;
  // The three reads run together; the page waits for all of them.
  auto readingModules = svc.modules(trackId);
  auto readingProgress = svc.progress();
  auto readingTracks = svc.tracks();
  try {
    loading.modules = co_await readingModules;
  } catch (...) {
    // Each read has its own try, so the other two are still awaited when one fails. The first
    // failure in this order is the one shown.
    failure = std::current_exception();
  }
  try {
    loading.progress = co_await readingProgress;
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  try {
    loading.tracks = co_await readingTracks;
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (!alive || mine != generation) co_return;
  // Counts loads whose outcome reached the screen, failures included; overtaken loads returned
  // above.
  ++finishedLoads;
  if (failure) {
    // The earlier data goes too, so bandLine() does not report figures that are no longer on
    // screen.
    data.reset();
    showFailure(failure, u"Could not open this track"_s);
    co_return;
  }
  data = std::move(loading);
  shownState = State::shown;
  present();
}

LearnTrackScreen::Figures LearnTrackScreen::figuresOf(const LearnTrack &track, const Loaded &loaded) {
  Figures f;
  // Counted over the modules in the list, so a passed module that has since been retired adds
  // nothing.
  for (const LearnModule &m : loaded.modules) f.passed += loaded.progress.passedModules.contains(m.id) ? 1 : 0;
  // The larger of planned and published: 8 planned with 5 published gives 8, while 3 planned with
  // 5 published gives 5. It therefore never falls below the number of modules shown.
  f.total = int(std::max<qint64>(track.plannedModules, loaded.modules.size()));
  // Measured against the published modules, not the total: 5 passed of 5 published is true even
  // with 8 planned. An empty track does not count as passed.
  f.allPassed = !loaded.modules.isEmpty() && f.passed == loaded.modules.size();
  f.missing = learnMissingCertificates(track, loaded.tracks, loaded.progress);
  f.certificate = loaded.progress.certificateFor(track.id);
  return f;
}

// Decides the exam button, the step's state and the card's highlight together, so they cannot
// disagree.
bool LearnTrackScreen::examCanStart(const LearnTrack &track, const Figures &f) {
  return f.allPassed && f.missing.isEmpty() && track.examOpen;
}

LearnStepState LearnTrackScreen::examState(const LearnTrack &track, const Figures &f) {
  // A valid certificate settles it, whatever the modules say. Once it has expired, figuresOf()
  // finds none and the step goes back to current or upcoming.
  if (f.certificate) return LearnStepState::done;
  return examCanStart(track, f) ? LearnStepState::current : LearnStepState::upcoming;
}

QString LearnTrackScreen::examSentence(const LearnTrack &track, const Figures &f) {
  // The reasons are tried in order and the first that applies is shown. They are the same three
  // conditions as in examCanStart(), so the last sentence is reached exactly when the exam can
  // start.
  if (!track.examOpen) return u"The exam opens once every module of this track is published. Your progress is kept."_s;
  if (!f.missing.isEmpty())
    return u"Earn these certificates first: "_s + f.missing.join(u", "_s) + u". You can learn these modules now."_s;
  if (!f.allPassed) return u"Pass every module above to unlock the exam."_s;
  return u"Every module passed. 40 questions, 45 minutes, 80% to pass."_s;
}

QList<LearnStepState> LearnTrackScreen::moduleStates(const QList<LearnModule> &modules, const LearnProgress &progress) {
  QList<LearnStepState> out;
  // Gives "current" to the first module not yet passed and to no other. Passed, open, passed, open
  // becomes done, current, done, upcoming; with every module passed there is no current one. The
  // list has one state per module, which present() relies on when it indexes it.
  bool currentGiven = false;
  for (const LearnModule &m : modules) {
    if (progress.passedModules.contains(m.id)) {
      out << LearnStepState::done;
    } else if (!currentGiven) {
      out << LearnStepState::current;
      currentGiven = true;
    } else {
      out << LearnStepState::upcoming;
    }
  }
  return out;
}

QString LearnTrackScreen::bandLine() const {
  // Empty before the first load has succeeded and after a failed one.
  if (!data) return {};
  const Figures f = figuresOf(track, *data);
  return u"%1 of %2 modules passed"_s.arg(f.passed).arg(f.total);
}

void LearnTrackScreen::present() {
  const kit::ColorScheme &c = kit::theme().colors;
  const QColor tone = LearnLook::trackColor(track.id);
  // Reads data without a test, so present() may run only after reload() has stored it.
  const Figures f = figuresOf(track, *data);
  QList<QWidget *> parts;

  auto *band = new QFrame;
  band->setObjectName(u"learnTrackBand"_s);
  // The rule names the object because QLabel is itself a QFrame: a plain QFrame rule would draw
  // the band again behind each label inside it.
  band->setStyleSheet(u"QFrame#learnTrackBand { "_s + LearnLook::band(tone) + u" }"_s);
  auto *bandRow = new QHBoxLayout(band);
  bandRow->setContentsMargins(18, 18, 18, 18);
  bandRow->setSpacing(14);
  auto *glyph = new QLabel;
  glyph->setAlignment(Qt::AlignCenter);
  kit::Icons::show(glyph, LearnLook::trackIcon(track.id), Qt::white, 28);
  // The ring measures against the total, planned modules included: 3 of 8 fills 0.375 of it. A
  // track with no modules at all gives an empty ring instead of a division by zero.
  bandRow->addWidget(new LearnRing(f.total > 0 ? double(f.passed) / f.total : 0.0, 72, 7, learnPathFaded(Qt::white, 0.22), glyph, band));
  auto *words = new QVBoxLayout;
  words->setSpacing(4);
  words->addWidget(learnPathText(track.certificateTitle, 17, QFont::Bold, Qt::white));
  if (!track.summary.isEmpty()) words->addWidget(learnPathText(track.summary, 13, QFont::Normal, Qt::white));
  auto *count = learnPathText(bandLine(), 13, QFont::DemiBold, Qt::white);
  count->setObjectName(u"learnBandLine"_s);
  words->addWidget(count);
  bandRow->addLayout(words, 1);
  parts << band;

  const QList<LearnStepState> states = moduleStates(data->modules, data->progress);
  for (qsizetype i = 0; i < data->modules.size(); ++i) {
    const LearnModule &m = data->modules.at(i);
    // Steps are numbered from 1 while the list counts from 0. The first of the two flags is true
    // for the step that opens the path.
    parts << new LearnPathStep(states.at(i), tone, QString::number(i + 1), {}, i == 0, false,
                               moduleCard(m, states.at(i) == LearnStepState::current));
  }
  // Planned modules not published yet: a total of 8 with 5 listed leaves 3. They share one locked
  // step, since there is no record of them to show.
  const int onTheWay = f.total - int(data->modules.size());
  if (onTheWay > 0) {
    auto *more = learnPathText(onTheWay == 1 ? u"1 more module on the way."_s : u"%1 more modules on the way."_s.arg(onTheWay), 13,
                               QFont::Normal, c.onSurfaceVariant);
    more->setObjectName(u"learnMoreModules"_s);
    // This step opens the path itself when no module is published yet.
    parts << new LearnPathStep(LearnStepState::locked, tone, {}, {}, data->modules.isEmpty(), false, more);
  }
  // The exam closes the path, so its second flag is true, and it carries an icon where the modules
  // carry a number.
  parts << new LearnPathStep(examState(track, f), tone, {}, u"workspace_premium"_s, false, true, examCard(f));
  // The column gets a callback for refreshing, and it runs the same reload() as the first load.
  // The old body, its cards and their handlers go when the new one is in place.
  replaceBody(new LearnColumn(parts, [this] { kit::detach(reload(), u"LearnTrackScreen.refresh"_s); }));
}

QWidget *LearnTrackScreen::moduleCard(const LearnModule &m, bool isCurrent) {
  const kit::ColorScheme &c = kit::theme().colors;
  const QColor tone = LearnLook::trackColor(track.id);
  const LearnProgress &progress = data->progress;
  const int lessons = int(m.lessonIds.size());
  int done = 0;
  // Counts only this module's own lessons, since the progress holds the lessons of every track.
  for (const QString &id : m.lessonIds) done += progress.doneLessons.contains(id) ? 1 : 0;
  const bool passed = progress.passedModules.contains(m.id);
  // Presence is asked for separately because value() would give 0 for a quiz not yet taken as well
  // as for a best of 0; the chip appears in the second case alone.
  const bool hasBest = progress.quizBest.contains(m.id);
  const qint64 best = progress.quizBest.value(m.id, 0);

  auto *content = new QWidget;
  auto *row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(learnPathTile(LearnLook::moduleIcon(m.icon), tone, 44), 0, Qt::AlignTop);
  auto *column = new QVBoxLayout;
  column->setSpacing(6);
  column->addWidget(learnPathText(m.title, 15, QFont::Bold, c.onSurface));
  if (!m.summary.isEmpty()) {
    auto *summary = learnPathText(m.summary, 12, QFont::Normal, c.onSurfaceVariant);
    // Room for two lines: with a line spacing of 15 px the limit is 32 px, and a longer summary is
    // cut off so that the cards keep a similar height.
    summary->setMaximumHeight(summary->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(summary);
  }
  // A module without lessons gives an empty bar; the test also avoids dividing by zero.
  column->addWidget(new LearnBar(lessons > 0 ? double(done) / lessons : 0.0, passed ? LearnLook::doneGreen : tone, 6));
  QList<LearnChip *> chips{new LearnChip(u"%1 of %2 lessons"_s.arg(done).arg(lessons), {}, tone, false)};
  // The 80 here picks the chip's colour. Whether the module is passed comes from the progress,
  // through the separate chip below.
  if (hasBest) chips << new LearnChip(u"Quiz %1%"_s.arg(best), {}, best >= 80 ? LearnLook::doneGreen : tone, false);
  if (passed) chips << new LearnChip(u"Passed"_s, u"check"_s, LearnLook::doneGreen, true);
  column->addWidget(learnPathChips(chips));
  row->addLayout(column, 1);
  // The click handler keeps copies. m refers into data, which the next reload replaces while this
  // card may still be on screen.
  const LearnTrack t = track;
  const LearnModule opened = m;
  return new LearnStepCard(content, [this, t, opened] { open(destination::learnModule, destination::LearnModulePage{t, opened}); },
                           isCurrent, tone);
}

QWidget *LearnTrackScreen::examCard(const Figures &f) {
  const kit::ColorScheme &c = kit::theme().colors;
  const QColor tone = LearnLook::trackColor(track.id);
  auto *content = new QWidget;
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(learnPathText(u"The exam and your certificate"_s, 15, QFont::Bold, c.onSurface));
  if (f.certificate) {
    column->addWidget(learnPathText(u"You hold this certificate: %1."_s.arg(f.certificate->number), 13, QFont::Normal, c.onSurfaceVariant));
    auto *see = learnPathButton(u"seeCertificate"_s, u"See the certificate"_s, u"workspace_premium"_s, false, tone);
    // Copied for the handler, because f is a local of present() and is gone by the time of a
    // click.
    const LearnCertificate certificate = *f.certificate;
    const QString title = track.certificateTitle;
    connect(see, &QPushButton::clicked, this,
            [this, certificate, title] { open(destination::learnCertificate, destination::LearnCertificatePage{certificate, title}); });
    column->addWidget(see);
  } else {
    auto *sentence = learnPathText(examSentence(track, f), 13, QFont::Normal, c.onSurfaceVariant);
    sentence->setObjectName(u"learnExamSentence"_s);
    column->addWidget(sentence);
    auto *take = learnPathButton(u"takeExam"_s, u"Take the exam"_s, u"workspace_premium"_s, true, tone);
    // While the button is disabled the sentence above it says what is missing, as both come from
    // the same figures.
    take->setEnabled(examCanStart(track, f));
    connect(take, &QPushButton::clicked, this, &LearnTrackScreen::startExam);
    column->addWidget(take);
  }
  // The card gets no action of its own, unlike a module's card: the button inside does the work.
  return new LearnStepCard(content, {}, examState(track, f) == LearnStepState::current, tone);
}

void LearnTrackScreen::startExam() {
  kit::detach([](QPointer<LearnTrackScreen> self) -> kit::Task<void> {
    QString prefill;
    // The account's display name is offered as a start; without a signed-in user the field starts
    // empty.
    if (cloud::Auth *auth = AppCloud::auth())
      if (const std::optional<cloud::User> user = auth->currentUser()) prefill = user->displayName;
    // The builder captures the name by value, so it does not depend on this coroutine's locals.
    auto asking = kit::showDialog(self, [prefill]() -> QWidget * {
      auto *box = new QWidget;
      box->setObjectName(u"learnExamNameDialog"_s);
      auto *column = new QVBoxLayout(box);
      column->setContentsMargins(20, 20, 20, 16);
      column->setSpacing(12);
      const kit::ColorScheme &c = kit::theme().colors;
      column->addWidget(learnPathText(u"Your name on the certificate"_s, 18, QFont::Bold, c.onSurface));
      column->addWidget(learnPathText(u"Type it exactly as it should be printed. The exam has 40 questions and 45 minutes; you need "
                                      u"80% to pass. You can try twice a day."_s,
                                      13, QFont::Normal, c.onSurfaceVariant));
      column->addWidget(learnPathText(u"Full name"_s, 12, QFont::DemiBold, c.onSurfaceVariant));
      auto *field = new QLineEdit(prefill);
      field->setObjectName(u"learnExamName"_s);
      field->setMaxLength(80);
      field->setAccessibleName(u"Full name"_s);
      // Each word starts with a capital, as names are printed.
      QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString &text) {
        QString shaped = text;
        // A letter is raised at the start and after a space, and the others stay as typed: "de la
        // cruz" becomes "De La Cruz", and a capital inside a word is kept.
        for (int i = 0; i < shaped.size(); ++i)
          if (i == 0 || shaped.at(i - 1).isSpace()) shaped[i] = shaped.at(i).toUpper();
        if (shaped != text) {
          // setText() moves the cursor to the end, which would disturb typing in the middle of the
          // name. Each letter is replaced by exactly one, so the old position still fits.
          const int at = field->cursorPosition();
          field->setText(shaped);
          field->setCursorPosition(at);
        }
      });
      column->addWidget(field);
      auto *buttons = new QHBoxLayout;
      buttons->addStretch(1);
      auto *notNow = new QPushButton(u"Not now"_s);
      notNow->setObjectName(u"learnExamNotNow"_s);
      auto *start = new QPushButton(u"Start the exam"_s);
      start->setObjectName(u"learnExamStart"_s);
      buttons->addWidget(notNow);
      buttons->addWidget(start);
      column->addLayout(buttons);
      QObject::connect(notNow, &QPushButton::clicked, box, [box] {
        // Closed without a value, so the answer awaited below is not a string and no exam starts.
        if (kit::Route *r = kit::Route::of(box)) r->close();
      });
      QObject::connect(start, &QPushButton::clicked, box, [box, field] {
        // The trimmed text is the dialog's result, and the length test below is made on it.
        if (kit::Route *r = kit::Route::of(box)) r->close(kit::Value(field->text().trimmed()));
      });
      // Queued, so the focus is set after the builder has returned its widget and the dialog has
      // taken it in.
      QMetaObject::invokeMethod(field, [field] { field->setFocus(); }, Qt::QueuedConnection);
      return box;
    });
    const kit::Value answer = co_await asking;
    // Ends here when the screen has closed meanwhile or the dialog gave no name.
    if (!self || !answer.isString()) co_return;
    const QString name = answer.toString();
    // Measured after trimming: a name of spaces has length 0 and starts nothing.
    if (name.size() < 3) co_return;
    // A set track with no module is what makes the quiz page run an exam; openQuiz() fills in the
    // module and leaves the track empty. Since it goes through open(), the track reloads
    // afterwards and a certificate just earned shows up.
    self->open(destination::learnQuiz, destination::LearnQuizPage{self->track, std::nullopt, name});
  }(this), u"LearnTrackScreen.startExam"_s);
}

// ---- the module ----

LearnModuleScreen::LearnModuleScreen(LearnTrack t, LearnModule m, QWidget *parent)
    : LearnPathScreen(m.title, parent), track(std::move(t)), module(std::move(m)) {
  setObjectName(u"LearnModuleScreen"_s);
  // In place before the load starts, so the load's outcome replaces it.
  replaceBody(new AppLoadingState(u"Opening the lessons..."_s));
  kit::detach(reload(), u"LearnModuleScreen.load"_s);
}

kit::Task<void> LearnModuleScreen::reload() {
  QPointer<LearnModuleScreen> alive(this);
  // Same scheme as the track's reload(): numbered loads, copies for the time of the waits, and
  // both reads awaited even if the first fails.
  const quint64 mine = ++generation;
  const LearnService svc = service;
  Loaded loading;
  std::exception_ptr failure;
  auto readingLessons = svc.lessons(module.id);
  auto readingProgress = svc.progress();
  try {
    loading.lessons = co_await readingLessons;
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    loading.progress = co_await readingProgress;
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (!alive || mine != generation) co_return;
  ++finishedLoads;
  if (failure) {
    data.reset();
    // The button belongs to the body that is about to be replaced, so the pointer is cleared
    // before it can dangle.
    bandAction = nullptr;
    showFailure(failure, u"Could not open this module"_s);
    co_return;
  }
  data = std::move(loading);
  shownState = State::shown;
  present();
}

QString LearnModuleScreen::quizSentence(bool passed, bool allDone, int lessons, int done,
                                        std::optional<qint64> best) {
  // Tested first, so a passed module keeps this sentence even if its lessons are not all done, for
  // instance after one was added.
  if (passed)
    return u"Module passed"_s + (best ? u" with %1%"_s.arg(*best) : QString()) + u". You can take the quiz again to practise."_s;
  if (allDone)
    return u"10 questions, 30 minutes, 80% to pass."_s +
           (best ? u" Best so far: %1%."_s.arg(*best) : QString());
  // With 5 lessons and 3 done it says 2 still to go.
  return u"The quiz opens when every lesson above is done and checked: %1 still to go. Then 10 questions, 80% to pass."_s.arg(lessons - done);
}

QString LearnModuleScreen::bandLine() const {
  // Read from the label on screen, so it is empty while the loading state or an error is shown.
  const QLabel *l = shownBody() ? shownBody()->findChild<QLabel *>(u"learnBandLine"_s) : nullptr;
  return l ? l->text() : QString();
}

void LearnModuleScreen::present() {
  const kit::ColorScheme &c = kit::theme().colors;
  const QColor tone = LearnLook::trackColor(track.id);
  const QList<LearnLesson> &lessons = data->lessons;
  const LearnProgress &progress = data->progress;
  QStringList ids;
  int done = 0;
  qint64 minutes = 0;
  for (const LearnLesson &l : lessons) {
    ids << l.id;
    done += progress.doneLessons.contains(l.id) ? 1 : 0;
    // Adds up every lesson, done or not: the time is for the whole module, not for what is left.
    minutes += l.minutes;
  }
  const int count = int(lessons.size());
  // An empty module is not "all done", which keeps its quiz closed.
  const bool allDone = count > 0 && done == count;
  // The position in the list of the lesson to do next; a negative value means there is none.
  const int next = learnNextLesson(ids, progress);
  // Unset means the quiz was not taken. A best of 0 is a value and still reads "Take the quiz
  // again".
  const std::optional<qint64> best =
      progress.quizBest.contains(module.id) ? std::optional<qint64>(progress.quizBest.value(module.id)) : std::nullopt;
  const bool passed = progress.passedModules.contains(module.id);
  QList<QWidget *> parts;

  auto *band = new QFrame;
  band->setObjectName(u"learnModuleBand"_s);
  band->setStyleSheet(u"QFrame#learnModuleBand { "_s + LearnLook::band(tone) + u" }"_s);
  auto *bandColumn = new QVBoxLayout(band);
  bandColumn->setContentsMargins(18, 18, 18, 18);
  bandColumn->setSpacing(12);
  auto *top = new QHBoxLayout;
  top->setSpacing(12);
  auto *glyph = new QLabel;
  kit::Icons::show(glyph, LearnLook::moduleIcon(module.icon), Qt::white, 32);
  top->addWidget(glyph, 0, Qt::AlignTop);
  top->addWidget(learnPathText(module.summary, 13, QFont::Normal, Qt::white), 1);
  bandColumn->addLayout(top);
  bandColumn->addWidget(new LearnBar(count > 0 ? double(done) / count : 0.0, Qt::white, 6));
  auto *line = learnPathText(u"%1 of %2 lessons done \u00B7 about %3 min"_s.arg(done).arg(count).arg(minutes) +
                                 (passed ? u" \u00B7 Passed"_s : QString()),
                             13, QFont::DemiBold, Qt::white);
  line->setObjectName(u"learnBandLine"_s);
  bandColumn->addWidget(line);
  QString label, icon;
  std::function<void()> action;
  // The band offers a single next move. A lesson still to do comes first, even in a passed module;
  // after that the next module if this one is passed, else the quiz. With two lessons done and
  // next at 2, the button reads "Continue: lesson 3".
  if (next >= 0) {
    label = done > 0 ? u"Continue: lesson %1"_s.arg(next + 1) : u"Start the first lesson"_s;
    icon = u"play_arrow"_s;
    action = [this, next] { openLesson(next); };
  } else if (passed) {
    label = u"Continue to the next module"_s;
    icon = u"arrow_forward"_s;
    action = [this] { continueToNextModule(); };
  } else {
    label = best ? u"Take the quiz again"_s : u"Take the quiz"_s;
    icon = u"quiz"_s;
    action = [this] { openQuiz(); };
  }
  // Made anew with each body and remembered in a member; the earlier button is deleted with the
  // body it sat in.
  bandAction = new QPushButton(label);
  bandAction->setObjectName(u"learnBandButton"_s);
  bandAction->setIcon(kit::Icons::icon(icon, tone));
  bandAction->setMinimumHeight(44);
  bandAction->setCursor(Qt::PointingHandCursor);
  bandAction->setStyleSheet(u"QPushButton { background: white; color: %1; border: none; border-radius: 12px; font-weight: 700; }"_s.arg(tone.name()));
  // Passing the screen as context ties the connection to its life, as the action calls its
  // methods.
  connect(bandAction, &QPushButton::clicked, this, action);
  bandColumn->addWidget(bandAction);
  parts << band;

  for (int i = 0; i < count; ++i) {
    const LearnLesson &l = lessons.at(i);
    const bool lessonDone = progress.doneLessons.contains(l.id);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(learnPathText(l.title, 14, QFont::DemiBold, c.onSurface));
    QList<LearnChip *> chips{new LearnChip(learnMinutes(l.minutes), u"schedule"_s, tone, false)};
    if (!l.videoUrl.isEmpty()) chips << new LearnChip(u"Video"_s, u"play_arrow"_s, tone, false);
    if (!l.screens.isEmpty()) chips << new LearnChip(u"Screens"_s, u"smartphone"_s, tone, false);
    texts->addWidget(learnPathChips(chips));
    row->addLayout(texts, 1);
    auto *chevron = new QLabel;
    kit::Icons::show(chevron, u"chevron_right"_s, c.onSurfaceVariant, 22);
    row->addWidget(chevron);
    // Done wins over current, and at most one lesson matches next, so the path has no more than
    // one current lesson.
    const LearnStepState state = lessonDone ? LearnStepState::done : i == next ? LearnStepState::current : LearnStepState::upcoming;
    parts << new LearnPathStep(state, tone, QString::number(i + 1), {}, i == 0, false,
                               new LearnStepCard(content, [this, i] { openLesson(i); }, i == next, tone));
  }

  auto *quiz = new QWidget;
  auto *quizColumn = new QVBoxLayout(quiz);
  quizColumn->setContentsMargins(0, 0, 0, 0);
  quizColumn->setSpacing(8);
  quizColumn->addWidget(learnPathText(u"Module quiz"_s, 15, QFont::Bold, c.onSurface));
  auto *sentence = learnPathText(quizSentence(passed, allDone, count, done, best), 13, QFont::Normal, c.onSurfaceVariant);
  sentence->setObjectName(u"learnQuizSentence"_s);
  quizColumn->addWidget(sentence);
  auto *take = learnPathButton(u"takeQuiz"_s, best ? u"Take the quiz again"_s : u"Take the quiz"_s, allDone ? u"quiz"_s : u"lock"_s,
                               true, tone);
  // The lock icon, the disabled button and the quiz's state below all follow allDone, so they
  // change together once the last lesson is done.
  take->setEnabled(allDone);
  connect(take, &QPushButton::clicked, this, &LearnModuleScreen::openQuiz);
  quizColumn->addWidget(take);
  // Passed comes first, so a module passed earlier stays done even when a new lesson is open.
  // Otherwise the quiz is current when all lessons are done and locked until then.
  const LearnStepState quizState = passed ? LearnStepState::done : allDone ? LearnStepState::current : LearnStepState::locked;
  parts << new LearnPathStep(quizState, tone, {}, u"quiz"_s, count == 0, true, new LearnStepCard(quiz, {}, allDone && !passed, tone));
  replaceBody(new LearnColumn(parts, [this] { kit::detach(reload(), u"LearnModuleScreen.refresh"_s); }));
}

void LearnModuleScreen::openLesson(int position) {
  // The position was fixed when the card was built, and the data may since have been reset by a
  // failed load or replaced by a shorter list; such a click does nothing.
  if (!data || position < 0 || position >= data->lessons.size()) return;
  // The lesson page gets the whole list and a position in it, not a single lesson.
  open(destination::learnLesson, destination::LearnLessonPage{data->lessons, position, track, module});
}

void LearnModuleScreen::openQuiz() { open(destination::learnQuiz, destination::LearnQuizPage{std::nullopt, module, {}}); }

void LearnModuleScreen::continueToNextModule() {
  kit::detach([](QPointer<LearnModuleScreen> self) -> kit::Task<void> {
    // Copied before the wait, so the search below does not depend on the screen still being there.
    const LearnService svc = self->service;
    const LearnTrack t = self->track;
    const QString here = self->module.id;
    QList<LearnModule> modules;
    try {
      // The screen knows just its own module, so the track's list is read afresh; it comes sorted
      // and without retired modules.
      auto listing = svc.modules(t.id);
      modules = co_await listing;
    } catch (...) {
      // The error is shown only if the screen still exists; either way nothing is opened and the
      // learner stays where they were.
      if (self)
        ErrorHandler::show(self, std::current_exception(), {.message = u"Could not open the next module."_s});
      co_return;
    }
    if (!self) co_return;
    // In a track A, B, C this goes from B to C. From C there is no next one, and a module that has
    // left the list is not found; both end at the track page below.
    for (qsizetype i = 0; i < modules.size(); ++i)
      if (modules.at(i).id == here && i + 1 < modules.size()) {
        self->openInstead(destination::learnModule, destination::LearnModulePage{t, modules.at(i + 1)});
        // openInstead() has closed this page, so the coroutine stops here without touching the
        // screen again.
        co_return;
      }
    self->openInstead(destination::learnTrack, destination::LearnTrackPage{t});
  }(this), u"LearnModuleScreen.continueToNextModule"_s);
}
