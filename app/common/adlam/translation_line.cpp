/*
 * Offers a translation under a text and moves between a link, a progress row and a box with the
 * result. The members `current`, `st` and `translation` hold the whole situation, and rebuild()
 * derives what is visible from them, so code that changes them calls rebuild() afterwards. A tap
 * or a queued automatic start leads to load(), which asks the shared translation service and ends
 * in the shown or the failed state. Changes of the Adlam preference or of automatic translation
 * also run rebuild().
 */
#include "app/common/adlam/translation_line.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/common/text/scaled_font.h"
#include "app/common/adlam/adlam_preference.h"
#include "app/theme/talvik_surfaces.h"
#include "app/common/adlam/script_direction.h"
#include "kit/completer.h"
#include "kit/ui/icons.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// The box of a shown translation, painted with the surface's decoration.
class TranslationBox : public QFrame {
 public:
  // The decoration is asked for again at each paint, so it can follow a theme change without being
  // stored anew.
  TranslationBox(QWidget *parent, std::function<BoxDecoration()> decoration)
      : QFrame(parent), decorate(std::move(decoration)) {}

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so that a one-pixel line along the edge falls on whole pixels:
    // a 100 by 40 box is painted as 99 by 39.
    decorate().paint(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }

 private:
  std::function<BoxDecoration()> decorate;
};

QPushButton *flatLink(QWidget *parent) {
  auto *b = new QPushButton(parent);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(u"QPushButton { border: none; padding: 2px 0; text-align: left; }"_s);
  return b;
}

// Labels draw with WindowText and buttons with ButtonText; setting both lets one function serve
// either kind of widget.
void paintText(QWidget *w, const QColor &c) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, c);
  pal.setColor(QPalette::ButtonText, c);
  pal.setColor(QPalette::Text, c);
  w->setPalette(pal);
}

}  // namespace

TranslationLine::TranslationLine(QString text, TranslateKind k, std::optional<QColor> c, QWidget *parent)
    : QWidget(parent), current(std::move(text)), kind(k), colour(c) {
  // Both run before the rebuild() at the end of the constructor, which reads the two settings.
  TranslationService::instance().ensureLoaded();
  AdlamPreference::instance().ensureStarted();

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 2, 0, 0);
  column->setSpacing(4);

  linkButton = flatLink(this);
  linkButton->setObjectName(u"translationLink"_s);
  connect(linkButton, &QPushButton::clicked, this, &TranslationLine::tapped);
  column->addWidget(linkButton, 0, Qt::AlignLeft);

  loadingRow = new QWidget(this);
  auto *loadingLayout = new QHBoxLayout(loadingRow);
  loadingLayout->setContentsMargins(0, 0, 0, 0);
  loadingLayout->setSpacing(6);
  auto *ring = new kit::ProgressRing(loadingRow);
  ring->setDiameter(12);
  status = new QLabel(u"Translating\u2026"_s, loadingRow);
  loadingLayout->addWidget(ring);
  loadingLayout->addWidget(status);
  loadingLayout->addStretch();
  column->addWidget(loadingRow);

  // Runs at paint time, not here, so darkness is judged anew for each paint. A line with a colour
  // of its own takes the over-media surface instead of the plain one.
  box = new TranslationBox(this, [this] {
    const bool dark = TalvikSurfaces::isDarkContext(this);
    const QColor accent = dark ? QColor(0xFF5CC8F2) : QColor(0xFF006D9C);  // light accent on dark, dark on light
    return colour ? TalvikSurfaces::fluidOverMedia(accent, 12) : TalvikSurfaces::fluid(accent, dark, 12, 0.7);
  });
  auto *boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(10, 8, 10, 8);
  boxLayout->setSpacing(4);
  translatedLabel = new QLabel(box);
  translatedLabel->setObjectName(u"translationText"_s);
  translatedLabel->setWordWrap(true);
  translatedLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  boxLayout->addWidget(translatedLabel);
  auto *noteRow = new QHBoxLayout;
  noteRow->setSpacing(0);
  note = new QLabel(box);
  hideButton = flatLink(box);
  hideButton->setObjectName(u"translationHide"_s);
  hideButton->setText(u"Hide"_s);
  connect(hideButton, &QPushButton::clicked, this, [this] {
    // The translation and its source stay, so tapped() can show the box again without another
    // request.
    st = State::hidden;
    rebuild();
  });
  noteRow->addWidget(note);
  noteRow->addWidget(hideButton);
  noteRow->addStretch();
  boxLayout->addLayout(noteRow);
  column->addWidget(box);

  QFont small = font();
  small = scaledFont(small, 0.88);
  for (QWidget *w : {static_cast<QWidget *>(linkButton), static_cast<QWidget *>(status), static_cast<QWidget *>(note),
                     static_cast<QWidget *>(hideButton)})
    w->setFont(small);
  // Without a colour of its own the line takes the palette's, again after a theme switch.
  const auto paintTexts = [this, ring] {
    ring->setColor(mutedColour());
    paintText(linkButton, textColour());
    paintText(hideButton, textColour());
    paintText(translatedLabel, textColour());
    paintText(status, mutedColour());
    paintText(note, mutedColour());
  };
  paintTexts();
  // A given colour does not depend on the theme, so such a line needs no repainting of its texts
  // here.
  if (!colour) connect(kit::ThemeHost::instance(), &kit::ThemeHost::themeChanged, this, paintTexts);

  // With this line as the receiver, Qt drops both connections when it is destroyed, though the
  // notifiers belong to services that live on.
  connect(&AdlamPreference::instance().enabled(), &kit::ChangeNotifier::changed, this, &TranslationLine::rebuild);
  connect(&TranslationService::instance().autoTranslate(), &kit::ChangeNotifier::changed, this, &TranslationLine::rebuild);
  rebuild();
}

QColor TranslationLine::textColour() const { return colour ? *colour : palette().color(QPalette::WindowText); }

// The alpha is replaced, not multiplied: a half-transparent colour also ends up at 0.7.
QColor TranslationLine::mutedColour() const {
  if (!colour) return palette().color(QPalette::PlaceholderText);
  QColor c = *colour;
  c.setAlphaF(0.7);
  return c;
}

QString TranslationLine::linkText(State state, TranslateTo to) {
  if (state == State::failed) return u"Could not translate. Try again"_s;
  return to == TranslateTo::english ? u"Translate to English"_s : u"Translate to AdLaM \U0001E900"_s;
}

QString TranslationLine::noteText(TranslateTo to) {
  return to == TranslateTo::english ? u"Translated from Fulfulde \u00B7 "_s : u"Translated to AdLaM \u00B7 "_s;
}

// Worked out anew on each call, so switching Adlam off can turn an offer of Adlam into no target,
// which hides the whole line.
std::optional<TranslateTo> TranslationLine::target() const {
  return TranslationService::directionFor(current, AdlamPreference::instance().enabled().value());
}

void TranslationLine::setText(const QString &text) {
  // Setting the same text again must not throw away a finished translation or reopen a hidden one.
  if (text == current) return;
  current = text;
  st = State::idle;
  translation.clear();
  rebuild();
}

// Derives all child widgets from the state and the target. The three visibility tests exclude each
// other, so at most one of link, progress row and box is visible; without a target none is.
void TranslationLine::rebuild() {
  const auto to = target();
  const bool any = to.has_value();
  const bool offering = st == State::idle || st == State::hidden || st == State::failed;
  if (any) {
    linkButton->setText(linkText(st, *to));
    linkButton->setIcon(kit::Icons::icon(u"translate"_s, textColour(), 14));
    translatedLabel->setText(translation);
    // The direction comes from the translation, not from the interface. Text with no directional
    // character, such as an empty translation before the first answer, is laid out left to right.
    translatedLabel->setLayoutDirection(app::textDirectionOf(translation).value_or(Qt::LeftToRight));
    translatedLabel->setAlignment(app::textDirectionOf(translation).value_or(Qt::LeftToRight) == Qt::RightToLeft
                                      ? Qt::AlignRight
                                      : Qt::AlignLeft);
    note->setText(noteText(*to));
  }
  linkButton->setVisible(any && offering);
  loadingRow->setVisible(any && st == State::loading);
  box->setVisible(any && st == State::shown);
  updateGeometry();
  // Just the idle state starts by itself: a failed request is not repeated in a loop, and a box
  // the user has hidden stays hidden.
  if (any && st == State::idle && TranslationService::instance().autoTranslate().value()) scheduleAutomatic();
}

// Queued, so the constructor or setText() finishes before loading begins. Several rebuilds may
// queue several calls; the first one to start loading leaves the idle state, and the later ones
// stop at the state check. Target and setting are read again because they may have changed while
// the call waited.
void TranslationLine::scheduleAutomatic() {
  QPointer<TranslationLine> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (!self || self->st != State::idle) return;
        const auto to = self->target();
        if (to && TranslationService::instance().autoTranslate().value())
          kit::detach(self->load(*to), u"TranslationLine.load"_s);
      },
      Qt::QueuedConnection);
}

void TranslationLine::tapped() {
  const auto to = target();
  if (!to) return;
  // Showing a hidden translation again costs no request, provided it was made from exactly the
  // present text.
  if (st == State::hidden && source == current) {
    st = State::shown;
    rebuild();
    return;
  }
  kit::detach(load(*to), u"TranslationLine.load"_s);
}

kit::Task<void> TranslationLine::load(TranslateTo to) {
  // A second start while one is running is ignored, for instance a tap just before the queued
  // automatic call.
  if (st == State::loading) co_return;
  st = State::loading;
  // A copy, because setText() may replace `current` during the wait; the two are compared
  // afterwards.
  const QString asked = current;
  rebuild();
  // Watches for the destruction of this widget during the wait. It must be checked after the
  // co_await before any member is touched.
  kit::Alive alive(this);
  bool ok = false;
  QString result;
  // Whatever is thrown ends in the failed state with its retry link; the error's own message is
  // not shown.
  try {
    auto translating = TranslationService::instance().translate(asked, to, kind);
    result = co_await translating;
    ok = true;
  } catch (...) {
  }
  // Gone, or handed another text meanwhile: the answer belongs to nothing shown.
  if (!alive || current != asked) co_return;
  if (ok) {
    translation = result;
    source = asked;
  }
  // A blank answer counts as a failure, so an empty box is never shown: "  " is trimmed to nothing
  // and gives the failed state.
  st = ok && !result.trimmed().isEmpty() ? State::shown : State::failed;
  rebuild();
}
