/*
 * Keeps one translation entry per post id, and lays out and paints the line that shows it. view()
 * creates or refreshes the entry from the post's markup; tap() and painted() lead to load(), which
 * takes it through loading to shown or failed. bump() follows a change of state with a higher
 * revision and the changed() signal, while the timer only turns the spinner of loading posts.
 * FeedTranslationLook works from a snapshot of the entry: its constructor does the measuring, and
 * paint() draws from those rectangles.
 */
#include "app/feed/cards/feed_card_translation.h"

#include <QPainter>
#include <QTextLayout>

#include "app/common/adlam/adlam_preference.h"
#include "app/theme/talvik_surfaces.h"
#include "app/feed/feed_markup.h"
#include "app/common/adlam/script_direction.h"
#include "app/feed/feed_layout.h"
#include "kit/completer.h"
#include "kit/ui/icons.h"
#include "kit/ui/motion.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;
using State = TranslationLine::State;

namespace {

constexpr qreal lineHeight = 22;
constexpr qreal iconSide = 16;
constexpr qreal boxPadX = 10;
constexpr qreal boxPadY = 8;

QFont feedTranslationFont(int px, int weight = 400) {
  QFont f = kit::theme().font(kit::theme().text.bodyMedium);
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  return f;
}

}  // namespace

// ---- the lines ----

FeedCardTranslations::FeedCardTranslations(QObject *parent) : QObject(parent), spinner(new kit::Timer(this)) {
  connect(spinner, &kit::Timer::timeout, this, &FeedCardTranslations::turnSpinner);
  TranslationService::instance().ensureLoaded();
  AdlamPreference::instance().ensureStarted();
  // The entries are left alone here; each takes up the new Adlam setting the next time entryFor()
  // meets it, and painted() reads the automatic setting afresh.
  const auto settings = [this] {
    ++settingsGeneration;
    emit settingsChanged();
  };
  connect(&AdlamPreference::instance().enabled(), &kit::ChangeNotifier::changed, this, settings);
  connect(&TranslationService::instance().autoTranslate(), &kit::ChangeNotifier::changed, this, settings);
}

FeedCardTranslations::Entry &FeedCardTranslations::entryFor(const QString &postId, const QString &markup) {
  const bool adlamOn = AdlamPreference::instance().enabled().value();
  auto it = entries.find(postId);
  if (it == entries.end()) {
    it = entries.insert(postId, Entry{});
    it->markup = markup;
    it->plain = FeedMarkup::plain(markup);
    it->adlamOn = adlamOn;
    // The target can be empty, which means there is no translation to offer: tap(), painted() and
    // the look all stop on that.
    it->target = TranslationService::directionFor(it->plain, adlamOn);
    return *it;
  }
  if (it->markup != markup) {
    // Another text: the line starts over; the old source stays, so a tap asks afresh.
    it->markup = markup;
    it->plain = FeedMarkup::plain(markup);
    it->state = State::idle;
    it->translated.clear();
    // Lets the next paint queue a request for the new text.
    it->autoQueued = false;
    it->target = TranslationService::directionFor(it->plain, adlamOn);
    it->adlamOn = adlamOn;
    ++it->revision;
  } else if (it->adlamOn != adlamOn) {
    // The same text under another Adlam setting keeps its state and translation; only the target
    // is worked out again, and the higher revision marks older views as out of date.
    it->adlamOn = adlamOn;
    it->target = TranslationService::directionFor(it->plain, adlamOn);
    ++it->revision;
  }
  return *it;
}

FeedTranslationView FeedCardTranslations::view(const QString &postId, const QString &markup) {
  const Entry &e = entryFor(postId, markup);
  return {e.target, e.state, e.translated, e.revision};
}

void FeedCardTranslations::bump(const QString &postId, Entry &entry) {
  ++entry.revision;
  emit changed(postId);
}

void FeedCardTranslations::tap(const QString &postId, const QString &markup) {
  Entry &e = entryFor(postId, markup);
  if (!e.target) return;
  // A hidden translation comes back without a second request, as long as it was made from the text
  // the entry holds now.
  if (e.state == State::hidden && e.source == e.plain) {
    e.state = State::shown;
    bump(postId, e);
    return;
  }
  kit::detach(load(postId, *e.target), u"FeedPostCard.translate"_s);
}

void FeedCardTranslations::hide(const QString &postId) {
  auto it = entries.find(postId);
  if (it == entries.end() || it->state != State::shown) return;
  it->state = State::hidden;
  bump(postId, *it);
}

void FeedCardTranslations::painted(const QString &postId) {
  auto it = entries.find(postId);
  // Rows paint often, so autoQueued keeps repeated paints from queuing a call each.
  if (it == entries.end() || it->state != State::idle || !it->target || it->autoQueued) return;
  if (!TranslationService::instance().autoTranslate().value()) return;
  it->autoQueued = true;
  kit::Alive alive(this);
  // Queued so that the load and its changed() signal start from the event loop, not in the middle
  // of a paint.
  QMetaObject::invokeMethod(
      this,
      [this, alive, postId] {
        if (!alive) return;
        auto again = entries.find(postId);
        if (again == entries.end()) return;
        again->autoQueued = false;
        // Tested again because a tap, another text or a switched-off setting may have come between
        // the paint and this call.
        if (again->state != State::idle || !again->target || !TranslationService::instance().autoTranslate().value())
          return;
        kit::detach(load(postId, *again->target), u"FeedPostCard.translate"_s);
      },
      Qt::QueuedConnection);
}

kit::Task<void> FeedCardTranslations::load(QString postId, TranslateTo to) {
  auto it = entries.find(postId);
  // An entry already loading is left to the request in flight, so a tap and an automatic start do
  // not both ask.
  if (it == entries.end() || it->state == State::loading) co_return;
  it->state = State::loading;
  // A copy, since the entry can be given another text during the wait; the answer is checked
  // against it.
  const QString asked = it->plain;
  bump(postId, *it);
  startSpinner();
  kit::Alive alive(this);
  bool ok = false;
  QString result;
  try {
    auto translating = TranslationService::instance().translate(asked, to, TranslateKind::feedPost);
    result = co_await translating;
    ok = true;
  } catch (...) {
  }
  if (!alive) co_return;
  // Looked up again because entries may have been added during the wait, which can invalidate the
  // earlier iterator.
  auto done = entries.find(postId);
  // Handed another text meanwhile: the answer belongs to nothing shown.
  if (done == entries.end() || done->plain != asked || done->state != State::loading) co_return;
  if (ok) {
    done->translated = result;
    done->source = asked;
  }
  // A blank answer counts as failed even though the call succeeded, so an empty box is never shown
  // and a tap can ask again.
  done->state = ok && !result.trimmed().isEmpty() ? State::shown : State::failed;
  bump(postId, *done);
}

bool FeedCardTranslations::spinning() const { return spinner->isActive(); }

void FeedCardTranslations::startSpinner() {
  if (kit::Motion::enabled() && !spinner->isActive()) spinner->start(spinnerStep, true);
}

void FeedCardTranslations::turnSpinner() {
  // The ids are collected before any signal goes out, so a slot that changes the entries cannot
  // disturb the loop over them.
  QStringList loading;
  for (auto it = entries.cbegin(); it != entries.cend(); ++it)
    if (it->state == State::loading && it->target) loading << it.key();
  // The timer stops itself on the first tick that finds nothing loading, which is why load() does
  // not stop it.
  if (loading.isEmpty() || !kit::Motion::enabled()) {
    spinner->stop();
    return;
  }
  frame = (frame + 1) % spinnerFrames;
  for (const QString &id : loading) emit spinnerTurned(id);
}

// ---- the look ----

FeedTranslationLook::FeedTranslationLook(const FeedTranslationView &view, qreal width, bool isDark)
    : v(view), dark(isDark), w(width) {
  if (!v.target || width <= 0) return;
  const TranslateTo to = *v.target;
  switch (v.state) {
    case State::idle:
    case State::hidden:
    case State::failed: {
      linkLabel = TranslationLine::linkText(v.state, to);
      const qreal tw = QFontMetricsF(feedTranslationFont(13, 600)).horizontalAdvance(linkLabel);
      // Icon, gap, label and 2 spare pixels: a label 70 wide gives 16 + 6 + 70 + 2 = 94, cut to
      // the row's width if that is less.
      link = QRectF(0, 0, std::min(width, iconSide + 6 + tw + 2), lineHeight);
      h = lineHeight;
      return;
    }
    case State::loading: h = lineHeight; return;
    case State::shown: break;
  }
  // The direction follows the translated text, and is left to right when the text does not settle
  // it.
  direction = app::textDirectionOf(v.translated).value_or(Qt::LeftToRight);
  QString flat = v.translated;
  // QTextLayout does not break lines at a newline character, but it does at a line separator.
  flat.replace(u'\n', QChar::LineSeparator);
  text = std::make_unique<QTextLayout>(flat, feedTranslationFont(14));
  QTextOption option(direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
  option.setTextDirection(direction);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  text->setTextOption(option);
  // A width of 300 leaves 280 for the text; the floor of 20 keeps the line width positive in a
  // very narrow row.
  const qreal inner = std::max(20.0, width - 2 * boxPadX);
  qreal y = 0;
  text->beginLayout();
  for (QTextLine line = text->createLine(); line.isValid(); line = text->createLine()) {
    line.setLineWidth(inner);
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  text->endLayout();
  textTop = boxPadY;
  note = TranslationLine::noteText(to);
  const QFontMetricsF small(feedTranslationFont(13));
  // With two text lines of 17 pixels y is 34, so the note starts at 8 + 34 + 4 = 46 and the box is
  // 46 + 18 + 8 = 72 high.
  const qreal noteTop = textTop + y + 4;
  // Starts where the note's text ends; paint() draws the word in this same rectangle, so the two
  // must change together.
  hideLink = QRectF(boxPadX + small.horizontalAdvance(note), noteTop,
                    QFontMetricsF(feedTranslationFont(13, 600)).horizontalAdvance(u"Hide"_s) + 4, 18);
  box = QRectF(0, 0, width, noteTop + 18 + boxPadY);
  h = box.height();
}

FeedTranslationLook::~FeedTranslationLook() = default;

QString FeedTranslationLook::statusText() const {
  return v.target && v.state == State::loading ? u"Translating\u2026"_s : QString();
}

QString FeedTranslationLook::translatedText() const { return text ? v.translated : QString(); }

void FeedTranslationLook::paint(QPainter &p, const QPointF &topLeft, int spinnerFrame) const {
  if (h <= 0) return;
  const FeedTones tones = FeedTones::of(dark);
  p.save();
  p.translate(topLeft);
  p.setRenderHint(QPainter::Antialiasing);
  // The branches exclude each other: the link is set only for idle, hidden and failed, and the
  // text layout exists only for shown.
  if (!link.isEmpty()) {
    p.setFont(kit::Icons::font(14));
    p.setPen(tones.text);
    p.drawText(QRectF(0, 0, iconSide, lineHeight), Qt::AlignCenter, kit::Icons::glyph(u"translate"_s));
    p.setFont(feedTranslationFont(13, 600));
    p.drawText(QRectF(iconSide + 6, 0, link.width() - iconSide - 6, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
               linkLabel);
  } else if (v.state == State::loading) {
    // A painted row has no animation of its own: the lines' owner hands the frame in.
    const int turn = 360 * (spinnerFrame % FeedCardTranslations::spinnerFrames) / FeedCardTranslations::spinnerFrames;
    p.setPen(QPen(tones.muted, 1.6));
    p.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. Starting at 90
    // minus the turn moves the arc clockwise from the top, and the span of -270 leaves a quarter
    // open.
    p.drawArc(QRectF(2, (lineHeight - 12) / 2, 12, 12), (90 - turn) * 16, -270 * 16);
    p.setFont(feedTranslationFont(13));
    p.drawText(QRectF(iconSide + 4, 0, w - iconSide - 4, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, statusText());
  } else if (text) {
    const QColor accent = dark ? QColor(0xFF5CC8F2) : QColor(0xFF006D9C);  // light accent on dark, dark on light
    TalvikSurfaces::fluid(accent, dark, 12, 0.7).paint(p, box.adjusted(0.5, 0.5, -0.5, -0.5));
    p.setPen(tones.text);
    // The lines were positioned from (0, 0), so the padding is added here.
    text->draw(&p, QPointF(boxPadX, textTop));
    p.setFont(feedTranslationFont(13));
    p.setPen(tones.muted);
    p.drawText(QRectF(boxPadX, hideLink.top(), hideLink.left() - boxPadX, hideLink.height()),
               Qt::AlignLeft | Qt::AlignVCenter, note);
    p.setFont(feedTranslationFont(13, 600));
    p.setPen(tones.text);
    p.drawText(hideLink, Qt::AlignLeft | Qt::AlignVCenter, u"Hide"_s);
  }
  p.restore();
}
