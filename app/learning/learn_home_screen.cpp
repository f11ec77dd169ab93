/*
 * Reads the tracks, the learner's progress and the modules of each track, and builds the page anew
 * from that one snapshot. load is a coroutine that several callers can start; a generation number
 * lets only the latest of them change the screen, where it ends in an error with a retry or in
 * present. present and the build methods need loaded to be filled, and replaceBody swaps the
 * finished content in. openPage waits for the pushed page and then loads again, so the counts
 * follow what was done there. The readers at the end take their texts and cards from the widgets
 * now shown, by object name, class or property.
 */
#include "app/learning/learn_home_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

#include "app/common/app_loading_states.h"
#include "app/common/page_header.h"
#include "app/shell/navigation/destinations.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

QLabel *learnHomeText(const QString &text, int px, int weight, const QColor &colour, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  label->setFont(f);
  // The colour is written with its alpha first, as Qt style sheets expect. The transparent
  // background and the missing border keep a parent's style sheet from painting a box around the
  // text.
  label->setStyleSheet(u"color: %1; background: transparent; border: none;"_s.arg(colour.name(QColor::HexArgb)));
  return label;
}

QColor learnHomeFaded(QColor c, double a) {
  c.setAlphaF(float(a));
  return c;
}

QWidget *learnHomeHeading(const QString &title, const QString &subtitle, QWidget *parent) {
  const kit::ColorScheme &c = kit::theme().colors;
  auto *box = new QWidget(parent);
  auto *column = new QVBoxLayout(box);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(2);
  column->addWidget(learnHomeText(title, 18, QFont::Bold, c.onSurface, box));
  auto *sub = learnHomeText(subtitle, 12, QFont::Normal, c.onSurfaceVariant, box);
  sub->setObjectName(u"learnHeadingSubtitle"_s);
  sub->setWordWrap(true);
  column->addWidget(sub);
  return box;
}

// A track counts with the larger of the modules read and the number planned: 3 read of 8 planned
// gives 8, and 9 read with 8 planned gives 9. The passed count, taken from the same list, can
// therefore not exceed the total.
int learnHomeTotal(const LearnTrack &track, const QList<LearnModule> &modules) {
  return int(std::max<qint64>(modules.size(), track.plannedModules));
}

int learnHomePassed(const QList<LearnModule> &modules, const LearnProgress &progress) {
  int n = 0;
  // Only modules in the list are counted, so a passed id that belongs to none of them adds
  // nothing.
  for (const LearnModule &m : modules) n += progress.passedModules.contains(m.id) ? 1 : 0;
  return n;
}

// Collects the texts of all labels below a widget. Labels without a text, such as one that holds
// only a picture, are left out, and null gives an empty list.
QStringList learnHomeLabels(const QWidget *in) {
  QStringList out;
  if (!in) return out;
  for (const QLabel *l : in->findChildren<QLabel *>())
    if (!l->text().isEmpty()) out << l->text();
  return out;
}

}  // namespace

// Evaluated during static initialisation for the sake of the call, which registers the screen
// under its destination.
[[maybe_unused]] const bool learnHomeScreenDestination =
    Destinations::add(destination::learnHome, [] { return new LearnHomeScreen; });

// ---- the pure parts ----

int LearnHomeScreen::HomeData::plannedModules() const {
  int n = 0;
  // value gives an empty list for a track without an entry, and such a track still counts with its
  // planned number.
  for (const LearnTrack &t : tracks) n += learnHomeTotal(t, modulesByTrack.value(t.id));
  return n;
}

int LearnHomeScreen::HomeData::passedModules() const {
  int n = 0;
  for (const LearnTrack &t : tracks) n += learnHomePassed(modulesByTrack.value(t.id), progress);
  return n;
}

// Takes the tracks in order and returns the first module not yet passed. With the first track
// certified and one module passed in the second, the answer is the second track's next module. A
// module whose lessons are all done but which is not passed still comes back, with done equal to
// its lesson count. Nothing is returned when each track is certified or has no module left to
// pass.
std::optional<LearnHomeScreen::NextStep> LearnHomeScreen::nextStep(const HomeData &data) {
  for (const LearnTrack &t : data.tracks) {
    // A certified track is skipped as a whole, even if its list holds modules that were not
    // passed.
    if (data.progress.certificateFor(t.id)) continue;
    for (const LearnModule &m : data.modulesByTrack.value(t.id)) {
      if (data.progress.passedModules.contains(m.id)) continue;
      int done = 0;
      for (const QString &lesson : m.lessonIds) done += data.progress.doneLessons.contains(lesson) ? 1 : 0;
      return NextStep{t, m, done};
    }
  }
  return std::nullopt;
}

QString LearnHomeScreen::percentText(int passed, int planned) {
  // Keeps a page without tracks or plans from dividing by zero.
  if (planned <= 0) return u"0%"_s;
  // 100.0 makes the division a floating one: 1 of 3 reads 33%, and 1 of 8 is 12.5 and reads 13%.
  return QString::number(std::lround(passed * 100.0 / planned)) + u"%"_s;
}

// The certificate decides first. Without one, a single passed module or a single finished lesson
// makes the track current, so several tracks can be current at once; a track without any such
// trace, or without modules, is upcoming.
LearnStepState LearnHomeScreen::trackState(const LearnTrack &track, const QList<LearnModule> &modules,
                                           const LearnProgress &progress) {
  if (progress.certificateFor(track.id)) return LearnStepState::done;
  for (const LearnModule &m : modules) {
    if (progress.passedModules.contains(m.id)) return LearnStepState::current;
    for (const QString &lesson : m.lessonIds)
      if (progress.doneLessons.contains(lesson)) return LearnStepState::current;
  }
  return LearnStepState::upcoming;
}

// ---- loading ----

LearnHomeScreen::LearnHomeScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(u"LearnHomeScreen"_s);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new PageHeader(u"Learning Center"_s, this));
  body = new QVBoxLayout;
  layout->addLayout(body, 1);
  replaceBody(new AppLoadingState(u"Opening the Learning Center..."_s));
  // The constructor does not wait for the reading: the loading state above stays until load
  // replaces it.
  kit::detach(load(), u"LearnHomeScreen.load"_s);
}

// Changes nothing on the screen until all reads have ended, so a reload leaves the old page in
// place while it runs. All the tasks work on local data, and the members are touched only after
// the check further down.
kit::Task<void> LearnHomeScreen::load() {
  QPointer<LearnHomeScreen> alive(this);
  // If a second load starts while the first still waits, the number goes from 1 to 2; the first
  // then finds that its own 1 no longer matches and leaves the screen to the second.
  const quint64 mine = ++generation;
  // A copy kept in the coroutine, so the reads do not go through the screen, which may be
  // destroyed during a wait.
  const LearnService svc = service;
  HomeData data;
  std::exception_ptr failure;
  try {
    auto readingTracks = svc.tracks();
    // This read has to end first, because the module reads need the ids of the tracks.
    data.tracks = co_await readingTracks;
    // The progress and every track's modules are asked at once; the page waits for the last of them.
    auto readingProgress = svc.progress();
    std::vector<kit::Task<QList<LearnModule>>> readingModules;
    readingModules.reserve(size_t(data.tracks.size()));
    for (const LearnTrack &t : data.tracks) readingModules.push_back(svc.modules(t.id));
    try {
      data.progress = co_await readingProgress;
    } catch (...) {
      // Kept and not passed on, so the module reads already started are still awaited one by one
      // and none is dropped halfway.
      failure = std::current_exception();
    }
    for (size_t i = 0; i < readingModules.size(); ++i) {
      try {
        kit::Task<QList<LearnModule>> &reading = readingModules[i];
        QList<LearnModule> modules = co_await std::move(reading);
        // The tasks were added in the order of the tracks, so the same index names the track that
        // this list belongs to.
        data.modulesByTrack.insert(data.tracks.at(qsizetype(i)).id, modules);
      } catch (...) {
        // The first failure is the one shown: that of the progress if it failed, otherwise that of
        // the earliest track.
        if (!failure) failure = std::current_exception();
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // The pointer has to be tested first, because generation is a member and must not be read once
  // the screen is gone.
  if (!alive || mine != generation) co_return;
  // Counts loads that failed as well as those that succeeded, but not the ones overtaken by a
  // newer load.
  ++finishedLoads;
  if (failure) {
    shownState = State::failed;
    // A failed reload drops the earlier data too, and the error takes the place of a page that was
    // already shown. The retry can hold the screen directly, since replaceBody makes the error
    // view its child.
    loaded.reset();
    replaceBody(AppErrorState::fromError(failure, {.title = u"Could not open the Learning Center"_s,
                                                   .onRetry = [this] { kit::detach(load(), u"LearnHomeScreen.load"_s); }}));
    co_return;
  }
  // Has to come before present, which reads everything from loaded.
  loaded = std::move(data);
  shownState = State::shown;
  present();
}

void LearnHomeScreen::replaceBody(QWidget *content) {
  // The old content may hold the control whose click led here: it goes once that click is over.
  if (current) {
    // Hidden at once, because a hidden widget takes no room in the layout; otherwise old and new
    // content would share the page until the deletion.
    current->hide();
    current->deleteLater();
  }
  current = content;
  // From here the screen owns the content, so callers pass a fresh widget and do not delete it.
  content->setParent(this);
  body->addWidget(content);
  // A widget that is given a new parent is hidden by Qt, so on a screen already visible it needs
  // this call to appear.
  content->show();
}

void LearnHomeScreen::openPage(const QString &name, std::any arguments) {
  // The lambda captures nothing and takes all it needs as parameters. Parameters are copied into
  // the coroutine's own frame, while captures would live in the lambda object, which is gone at
  // the end of this statement, long before the pushed page is done.
  kit::detach([](QPointer<LearnHomeScreen> self, QString dest, std::any args) -> kit::Task<void> {
    auto pushing = Destinations::push(self, u"LearnHomeScreen.open"_s, dest, std::move(args));
    co_await pushing;
    // The screen may have been destroyed while the other page was open.
    if (!self) co_return;
    auto reloading = self->load();
    co_await reloading;
  }(this, name, std::move(arguments)), u"LearnHomeScreen.openPage"_s);
}

// ---- the page ----

void LearnHomeScreen::present() {
  // buildHero sets this again only if there is a next step. Without the reset, nextStepTexts would
  // go on using the card of the page being replaced.
  nextCard = nullptr;
  QList<QWidget *> parts;
  parts << buildHero(nullptr);
  parts << learnHomeHeading(u"Your path"_s, u"Four certificates, one after another."_s, nullptr);
  const HomeData &d = *loaded;
  for (qsizetype i = 0; i < d.tracks.size(); ++i) {
    const LearnTrack &t = d.tracks.at(i);
    const QList<LearnModule> modules = d.modulesByTrack.value(t.id);
    const LearnStepState state = trackState(t, modules, d.progress);
    // The two comparisons mark the ends of the path; with a single track both are true and the
    // step is first and last at once.
    parts << new LearnPathStep(state, LearnLook::trackColor(t.id), QString(), LearnLook::trackIcon(t.id), i == 0,
                               i == d.tracks.size() - 1, buildTrackCard(t, modules, nullptr));
  }
  // Without a certificate the heading is left out as well, which certificatesSubtitle relies on.
  if (!d.progress.certificates.isEmpty()) {
    parts << learnHomeHeading(u"Your certificates"_s, u"Anyone can check them at "_s + learnCertificateSiteHost() + u"/cert."_s, nullptr);
    for (const LearnCertificate &c : d.progress.certificates) parts << buildCertificateTile(c, nullptr);
  }
  replaceBody(new LearnColumn(parts, [this] { kit::detach(load(), u"LearnHomeScreen.refresh"_s); }));
}

QWidget *LearnHomeScreen::buildHero(QWidget *parent) {
  const HomeData &d = *loaded;
  auto *hero = new QFrame(parent);
  hero->setObjectName(u"learnHero"_s);
  // The name in the selector confines the band to this frame. QLabel is a QFrame too, so a bare
  // QFrame rule would paint the band behind each label inside.
  hero->setStyleSheet(u"QFrame#learnHero { "_s + LearnLook::band(LearnLook::centreColour) + u" }"_s);
  auto *column = new QVBoxLayout(hero);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(14);
  auto *top = new QHBoxLayout;
  top->setSpacing(14);
  // The ring and its text use the same two counts and so agree: 3 passed of 12 planned fills 0.25
  // of the ring and reads 25%.
  const int planned = d.plannedModules();
  const int passed = d.passedModules();
  auto *percent = learnHomeText(percentText(passed, planned), 16, QFont::Bold, Qt::white, nullptr);
  percent->setObjectName(u"learnRingText"_s);
  top->addWidget(new LearnRing(planned > 0 ? double(passed) / planned : 0.0, 68, 7,
                               learnHomeFaded(Qt::white, 0.22), percent, hero));
  auto *words = new QVBoxLayout;
  words->setSpacing(4);
  auto *title = learnHomeText(u"Learn Talvik by doing it"_s, 19, QFont::Bold, Qt::white, hero);
  title->setWordWrap(true);
  words->addWidget(title);
  auto *line = learnHomeText(u"Watch, read, then do it in your own account. Talvik checks your work."_s, 13, QFont::Normal,
                             Qt::white, hero);
  line->setWordWrap(true);
  words->addWidget(line);
  top->addLayout(words, 1);
  column->addLayout(top);

  const std::optional<NextStep> next = nextStep(d);
  if (!next) {
    // With no next step, the certificates decide the wording: praise needs at least one, so an
    // empty centre does not congratulate anybody.
    auto *none = learnHomeText(d.progress.certificates.isEmpty() ? u"Nothing to carry on with yet."_s
                                                                 : u"Every published module is done. Well done."_s,
                               13, QFont::DemiBold, Qt::white, hero);
    none->setObjectName(u"learnNoNext"_s);
    none->setWordWrap(true);
    column->addWidget(none);
    // nextCard is still null at this return, and nextStepTexts answers with an empty list.
    return hero;
  }
  const QColor tone = LearnLook::trackColor(next->track.id);
  const int lessons = int(next->module.lessonIds.size());
  auto *inside = new QWidget;
  auto *row = new QHBoxLayout(inside);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto *tile = new QLabel(inside);
  tile->setFixedSize(44, 44);
  tile->setAlignment(Qt::AlignCenter);
  tile->setStyleSheet(u"background: %1; border-radius: 12px;"_s.arg(learnHomeFaded(tone, 0.12).name(QColor::HexArgb)));
  kit::Icons::show(tile, LearnLook::moduleIcon(next->module.icon), tone, 24);
  row->addWidget(tile);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(4);
  // One finished lesson is enough to change the wording: 2 of 5 reads CARRY ON and fills the bar
  // to 0.4, while 0 of 5 reads UP NEXT.
  auto *caption = learnHomeText(next->lessonsDone > 0 ? u"CARRY ON"_s : u"UP NEXT"_s, 11, QFont::Bold, tone, inside);
  caption->setObjectName(u"learnNextCaption"_s);
  QFont spaced = caption->font();
  spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
  caption->setFont(spaced);
  texts->addWidget(caption);
  auto *moduleTitle = learnHomeText(QString(), 15, QFont::Bold, QColor(0xFF191C1E), inside);
  moduleTitle->setObjectName(u"learnNextTitle"_s);
  // The label shows the title cut to 460 pixels, so the whole title is kept in this property,
  // where nextStepTexts looks first.
  moduleTitle->setProperty("fullText", next->module.title);
  // Without an explicit minimum the label would ask for the width of its whole text and keep the
  // row from shrinking on a narrow screen.
  moduleTitle->setMinimumWidth(60);
  moduleTitle->setText(moduleTitle->fontMetrics().elidedText(next->module.title, Qt::ElideRight, 460));
  texts->addWidget(moduleTitle);
  texts->addWidget(new LearnBar(lessons > 0 ? double(next->lessonsDone) / lessons : 0.0, tone, 5, inside));
  // The title is filled in last, so a percent sign followed by a digit in it is not taken for a
  // placeholder by a later arg.
  auto *count = learnHomeText(u"%1 of %2 lessons \u00B7 %3"_s.arg(next->lessonsDone).arg(lessons).arg(next->track.title), 12,
                              QFont::Normal, QColor(0xFF41484D), inside);
  count->setObjectName(u"learnNextLine"_s);
  count->setWordWrap(true);
  texts->addWidget(count);
  row->addLayout(texts, 1);
  auto *play = new QLabel(inside);
  play->setFixedSize(40, 40);
  play->setAlignment(Qt::AlignCenter);
  play->setStyleSheet(u"background: %1; border-radius: 20px;"_s.arg(tone.name()));
  kit::Icons::show(play, u"play_arrow"_s, Qt::white, 24);
  row->addWidget(play);
  std::function<void()> open;
  // If no such page is registered, open stays empty and the card is built without an action.
  if (Destinations::has(destination::learnModule)) {
    // Copies, because next is local to this method and the loaded data is replaced by each
    // successful reload, while the callback lives as long as the card.
    const LearnTrack track = next->track;
    const LearnModule module = next->module;
    open = [this, track, module] { openPage(destination::learnModule, destination::LearnModulePage{track, module}); };
  }
  auto *card = new LearnStepCard(inside, open, false, tone, hero);
  card->setObjectName(u"learnNextCard"_s);
  // The card is white in the dark theme too, which is why the title and the lesson line above use
  // fixed dark colours and not the theme's. The icon tile and the play disc keep their
  // backgrounds, as a widget's own style sheet wins over its parent's.
  card->setStyleSheet(u"QFrame#learnNextCard { background: #ffffff; border: none; border-radius: 18px; }"
                      " QFrame#learnNextCard QLabel { background: transparent; border: none; }"_s);
  nextCard = card;
  column->addWidget(card);
  return hero;
}

QWidget *LearnHomeScreen::buildTrackCard(const LearnTrack &track, const QList<LearnModule> &modules, QWidget *parent) {
  const kit::ColorScheme &c = kit::theme().colors;
  const LearnProgress &progress = loaded->progress;
  const QColor tone = LearnLook::trackColor(track.id);
  const QColor ink = c.dark ? tone.lighter(170) : tone;  // the bar on the dark card
  auto *content = new QWidget;
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto *top = new QHBoxLayout;
  auto *title = learnHomeText(track.title, 15, QFont::Bold, c.onSurface, content);
  title->setWordWrap(true);
  top->addWidget(title, 1);
  top->addWidget(new LearnChip(track.code, {}, tone, false, content), 0, Qt::AlignTop);
  column->addLayout(top);
  if (!track.audience.isEmpty()) {
    auto *audience = learnHomeText(track.audience, 12, QFont::Normal, c.onSurfaceVariant, content);
    audience->setWordWrap(true);
    column->addWidget(audience);
  }
  const int total = learnHomeTotal(track, modules);
  const int passed = learnHomePassed(modules, progress);
  // The bar and the line below it use the same counts: 2 of 8 fills a quarter. A track with
  // neither modules nor a plan gives an empty bar instead of a division by zero.
  column->addWidget(new LearnBar(total > 0 ? double(passed) / total : 0.0, ink, 6, content));
  column->addWidget(learnHomeText(u"%1 of %2 modules"_s.arg(passed).arg(total), 12, QFont::Normal, c.onSurfaceVariant, content));
  // The first case that fits wins: a certificate, then an empty module list, then certificates
  // missing for the exam. A track with modules and nothing missing gets no chip.
  LearnChip *status = nullptr;
  if (progress.certificateFor(track.id)) {
    status = new LearnChip(u"Certified"_s, u"verified"_s, LearnLook::doneGreen, false, content);
  } else if (modules.isEmpty()) {
    status = new LearnChip(u"Coming soon"_s, {}, c.onSurfaceVariant, false, content);
  } else if (const QStringList missing = learnMissingCertificates(track, loaded->tracks, progress); !missing.isEmpty()) {
    status = new LearnChip(u"Exam needs: "_s + missing.join(u", "_s), u"lock"_s, c.onSurfaceVariant, false, content);
    // The missing names are joined into one line, which can be wider than the card.
    status->setWordWrap(true);
  }
  if (status) column->addWidget(status, 0, Qt::AlignLeft);
  std::function<void()> open;
  if (Destinations::has(destination::learnTrack))
    open = [this, track] { openPage(destination::learnTrack, destination::LearnTrackPage{track}); };
  // The card and the path step beside it both ask trackState, so they agree on whether the track
  // is under way.
  return new LearnStepCard(content, open, trackState(track, modules, progress) == LearnStepState::current, tone, parent);
}

QWidget *LearnHomeScreen::buildCertificateTile(const LearnCertificate &certificate, QWidget *parent) {
  const kit::ColorScheme &c = kit::theme().colors;
  // Stays in use when the certificate's track is not among the tracks that were loaded.
  QString title = u"Talvik certificate"_s;
  for (const LearnTrack &t : loaded->tracks)
    if (t.id == certificate.trackId) {
      title = t.certificateTitle;
      break;
    }
  const bool valid = certificate.isValid();
  // A certificate that is no longer valid loses its track's colour, also in the dark theme, where
  // only a valid one is lightened. Its tile can still be opened.
  const QColor tone = valid ? LearnLook::trackColor(certificate.trackId) : c.onSurfaceVariant;
  const QColor ink = c.dark && valid ? tone.lighter(170) : tone;
  auto *content = new QWidget;
  auto *row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto *glyph = new QLabel(content);
  kit::Icons::show(glyph, u"workspace_premium"_s, ink, 32);
  row->addWidget(glyph);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto *name = learnHomeText(title, 14, QFont::Bold, c.onSurface, content);
  name->setWordWrap(true);
  texts->addWidget(name);
  texts->addWidget(learnHomeText(certificate.number + (valid ? QString() : u" \u00B7 not valid"_s), 12, QFont::Normal,
                                 c.onSurfaceVariant, content));
  row->addLayout(texts, 1);
  auto *chevron = new QLabel(content);
  kit::Icons::show(chevron, u"chevron_right"_s, c.onSurfaceVariant, 22);
  row->addWidget(chevron);
  std::function<void()> open;
  if (Destinations::has(destination::learnCertificate))
    open = [this, certificate, title] { openPage(destination::learnCertificate, destination::LearnCertificatePage{certificate, title}); };
  auto *tile = new LearnStepCard(content, open, false, tone, parent);
  // Track cards and the next step's card are of the same class; this mark is how certificateTiles
  // tells its own tiles apart.
  tile->setProperty("learnCertificate", true);
  return tile;
}

// ---- what it shows ----

QString LearnHomeScreen::ringText() const {
  // Searches the current content and not the whole screen, because replaced content remains a
  // child of the screen until its delayed deletion.
  const QLabel *l = current ? current->findChild<QLabel *>(u"learnRingText"_s) : nullptr;
  return l ? l->text() : QString();
}

QStringList LearnHomeScreen::nextStepTexts() const {
  if (!nextCard) return {};
  const auto text = [this](const char *name) {
    const QLabel *l = nextCard->findChild<QLabel *>(QString::fromLatin1(name));
    // Only the title carries the full text; for the caption and the lesson line the label's own
    // text is already complete.
    return l ? (l->property("fullText").isValid() ? l->property("fullText").toString() : l->text()) : QString();
  };
  return {text("learnNextCaption"), text("learnNextTitle"), text("learnNextLine")};
}

QString LearnHomeScreen::noNextLine() const {
  // Empty while loading, after a failure and whenever the hero shows a next step, since the label
  // exists in none of these cases.
  const QLabel *l = current ? current->findChild<QLabel *>(u"learnNoNext"_s) : nullptr;
  return l ? l->text() : QString();
}

QList<LearnPathStep *> LearnHomeScreen::pathSteps() const {
  return current ? current->findChildren<LearnPathStep *>() : QList<LearnPathStep *>{};
}

QList<LearnStepCard *> LearnHomeScreen::trackCards() const {
  QList<LearnStepCard *> out;
  // Goes through the path steps, as a search of the whole page would also find the hero's card and
  // the certificate tiles.
  for (LearnPathStep *step : pathSteps())
    if (auto *card = step->findChild<LearnStepCard *>()) out << card;
  return out;
}

QStringList LearnHomeScreen::trackCardTexts(int index) const {
  const QList<LearnStepCard *> cards = trackCards();
  // The index counts from 0 along the path and must not be negative; one past the end gives an
  // empty list.
  return index < cards.size() ? learnHomeLabels(cards.at(index)) : QStringList{};
}

QList<LearnStepCard *> LearnHomeScreen::certificateTiles() const {
  QList<LearnStepCard *> out;
  if (current)
    for (LearnStepCard *card : current->findChildren<LearnStepCard *>())
      if (card->property("learnCertificate").toBool()) out << card;
  return out;
}

QStringList LearnHomeScreen::certificateTexts(int index) const {
  const QList<LearnStepCard *> tiles = certificateTiles();
  return index < tiles.size() ? learnHomeLabels(tiles.at(index)) : QStringList{};
}

QString LearnHomeScreen::certificatesSubtitle() const {
  if (!current) return {};
  const QList<QLabel *> subs = current->findChildren<QLabel *>(u"learnHeadingSubtitle"_s);
  // The path's heading is added first and the one for the certificates second, so the second
  // subtitle is the one wanted. A single subtitle means that there are no certificates. A new
  // heading placed before them would shift this index.
  return subs.size() > 1 ? subs.at(1)->text() : QString();
}
