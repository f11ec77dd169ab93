/*
 * Draws the learning path and answers the small questions its screens ask. A scrolling column
 * stacks steps, each of which paints its marker and its share of the connecting line beside a card
 * it holds. Icons and base colours come from fixed lookups with fallbacks, and the base colour is
 * then mixed or faded to suit the theme. The ring and the bar share a base that moves the drawn
 * value from zero to its target, while their paint methods only read it. The functions at the end
 * work from the progress they are given and turn an action's name into a page to open.
 */
#include "app/learning/learn_ui.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <QPointer>

#include <algorithm>
#include <any>

#include "app/common/errors/error_handler.h"
#include "app/learning/learn_service.h"
#include "app/shell/navigation/destinations.h"
#include "kit/errors.h"
#include "kit/ui/icons.h"
#include "kit/ui/motion.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

QColor learnAlpha(QColor c, double a) {
  c.setAlphaF(float(a));
  return c;
}

// A chip's words. Wrapped, a label asks for a width of its own choosing, narrower than its line; these ask
// for their one line, so that a chip wraps only when it has to.
class LearnChipText : public QLabel {
 public:
  using QLabel::QLabel;
  // Unwrapped, the label's usual hint already is its one line. Wrapped, the width is measured
  // without any wrapping flag, margins are added, and the height is the one the label needs at
  // that width.
  QSize sizeHint() const override {
    if (!wordWrap()) return QLabel::sizeHint();
    const QMargins m = contentsMargins();
    const int line = fontMetrics().size(0, text()).width() + m.left() + m.right();
    return {line, heightForWidth(line)};
  }
};

// Weights b by t and a by 1 - t, so a t of 0.3 towards black leaves 70% of each channel. The alpha
// is a's alone; b's is ignored.
QColor learnMix(const QColor &a, const QColor &b, double t) {
  return QColor::fromRgbF(float(a.redF() * (1 - t) + b.redF() * t), float(a.greenF() * (1 - t) + b.greenF() * t),
                          float(a.blueF() * (1 - t) + b.blueF() * t), float(a.alphaF()));
}

// Gives #AARRGGBB, which Qt style sheets read with the alpha first. A plain name() would drop the
// alpha, and every tint made by learnAlpha would turn solid.
QString learnRgba(const QColor &c) { return c.name(QColor::HexArgb); }

}  // namespace

QString learnStepStateName(LearnStepState state) {
  switch (state) {
    case LearnStepState::done: return u"LearnStepState.done"_s;
    case LearnStepState::current: return u"LearnStepState.current"_s;
    case LearnStepState::upcoming: return u"LearnStepState.upcoming"_s;
    case LearnStepState::locked: return u"LearnStepState.locked"_s;
  }
  return {};
}

// ---- the look table ----

QString LearnLook::trackIcon(const QString &trackId) {
  // An id that is not in the table gets the school icon, so a new track can be shown before it has
  // an entry here.
  static const QHash<QString, QString> icons{{u"user"_s, u"person"_s},       {u"technician"_s, u"storefront"_s},
                                             {u"manager"_s, u"insights"_s},  {u"engineer"_s, u"engineering"_s},
                                             {u"kesu"_s, u"auto_awesome"_s}};
  return icons.value(trackId, u"school"_s);
}

QColor LearnLook::trackColor(const QString &trackId) {
  // The values are ARGB and are read with fromRgba, so the leading FF is needed: without it a
  // colour would be fully transparent. Unknown ids share the colour of technician and kesu.
  static const QHash<QString, QRgb> colours{{u"user"_s, 0xFF007AAE},    {u"technician"_s, 0xFF006D9C},
                                            {u"manager"_s, 0xFF005B85}, {u"engineer"_s, 0xFF114271},
                                            {u"kesu"_s, 0xFF006D9C}};
  return QColor::fromRgba(colours.value(trackId, 0xFF006D9C));
}

QString LearnLook::moduleIcon(const QString &iconKey) {
  static const QSet<QString> keys{
      u"inventory"_s, u"storefront"_s, u"point_of_sale"_s, u"receipt_long"_s, u"receipt"_s, u"style"_s,
      u"medical_services"_s, u"fact_check"_s, u"summarize"_s, u"request_quote"_s, u"description"_s, u"palette"_s,
      u"credit_card"_s, u"account_balance_wallet"_s, u"security"_s, u"lock"_s, u"payments"_s, u"chat"_s, u"forum"_s,
      u"dynamic_feed"_s, u"smart_toy"_s, u"auto_awesome"_s, u"menu_book"_s, u"insights"_s, u"groups"_s, u"balance"_s,
      u"tune"_s, u"gavel"_s, u"link"_s, u"admin_panel_settings"_s, u"shield"_s, u"healing"_s, u"rocket_launch"_s,
      u"support_agent"_s};
  // This key is drawn with an icon of another name. Other keys pass through unchanged if the set
  // holds them and become menu_book if not, so a new key needs an entry in the set to show its own
  // icon.
  if (iconKey == u"inventory"_s) return u"inventory_2"_s;
  return keys.contains(iconKey) ? iconKey : u"menu_book"_s;
}

// Returns bare declarations without a selector. The gradient runs from the top left, 10% towards
// white, to the bottom right, 28% towards black: a green channel of 109 becomes about 124 at the
// light end and 78 at the deep one.
QString LearnLook::band(const QColor &colour) {
  const QColor light = learnMix(colour, Qt::white, 0.10);
  const QColor deep = learnMix(colour, Qt::black, 0.28);
  return u"border-radius: 26px; background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2);"_s.arg(
      learnRgba(light), learnRgba(deep));
}

// ---- the column ----

LearnColumn::LearnColumn(const QList<QWidget *> &children, std::function<void()> refresh, QWidget *parent)
    : QScrollArea(parent), refresh(std::move(refresh)) {
  setObjectName(u"learnColumn"_s);
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  auto *outer = new QWidget(this);
  column = new QVBoxLayout(outer);
  column->setContentsMargins(16, 16, 16, 32);
  // Gaps are added one by one below, since the gap depends on which two neighbours meet.
  column->setSpacing(0);
  const QWidget *previous = nullptr;
  for (QWidget *child : children) {
    // Steps of a path touch, so that their connectors join into one line.
    if (previous && !(qobject_cast<const LearnPathStep *>(previous) && qobject_cast<LearnPathStep *>(child)))
      column->addSpacing(14);
    column->addWidget(child);
    previous = child;
  }
  column->addStretch(1);
  // Set only once the layout is in place, as QScrollArea requires; it then owns the widget and,
  // through it, the children.
  setWidget(outer);
}

void LearnColumn::resizeEvent(QResizeEvent *event) {
  QScrollArea::resizeEvent(event);
  // Keeps the content at most 760 wide and centred. A viewport of 1000 gives (1000 - 760) / 2 =
  // 120 on each side; below 792 the margin stays at 16. The viewport's width is used because it
  // leaves out the scroll bar.
  const int side = std::max(16, (viewport()->width() - 760) / 2);
  column->setContentsMargins(side, 16, side, 32);
}

void LearnColumn::wheelEvent(QWheelEvent *event) {
  // Scrolling up while already at the top counts as a pull to refresh. Deltas add up until they
  // reach two wheel notches, 240, so many small touchpad deltas work as well as two clicks. Any
  // event that is not such a pull resets the sum and scrolls as usual.
  const int dy = event->angleDelta().y();
  if (refresh && dy > 0 && verticalScrollBar()->value() <= verticalScrollBar()->minimum()) {
    pull += dy;
    if (pull >= 2 * QWheelEvent::DefaultDeltasPerStep) {
      // Cleared before the callback, so the next pull starts from nothing. After refresh() only
      // the event is touched, not the column.
      pull = 0;
      refresh();
    }
    event->accept();
    return;
  }
  pull = 0;
  QScrollArea::wheelEvent(event);
}

// ---- the card ----

LearnStepCard::LearnStepCard(QWidget *content, std::function<void()> onTap, bool highlighted, const QColor &colour,
                             QWidget *parent)
    : QFrame(parent), tap(std::move(onTap)), lit(highlighted) {
  setObjectName(u"learnStepCard"_s);
  const kit::ColorScheme &c = kit::theme().colors;
  QString background, border;
  double width = 1;
  if (lit) {
    background = learnRgba(learnAlpha(colour, c.dark ? 0.20 : 0.07));
    border = learnRgba(learnAlpha(colour, 0.55));
    width = 1.4;
  } else {
    background = c.dark ? learnRgba(learnAlpha(c.surfaceVariant, 0.55)) : learnRgba(c.surface);
    border = learnRgba(learnAlpha(colour, c.dark ? 0.30 : 0.16));
  }
  // The selector carries the object name, so frames inside the content do not inherit the card's
  // border and background. Labels inside are made see-through to let the card's tint show.
  setStyleSheet(u"QFrame#learnStepCard { background: %1; border: %2px solid %3; border-radius: 20px; }"
                " QFrame#learnStepCard QLabel { border: none; background: transparent; }"_s.arg(
                    background, QString::number(width), border));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  content->setParent(this);
  layout->addWidget(content);
  if (tap) setCursor(Qt::PointingHandCursor);
}

// A tap counts on release, and only with the left button and the pointer still over the card, so
// dragging off cancels it. The callback runs last, after the base class has had the event.
void LearnStepCard::mouseReleaseEvent(QMouseEvent *event) {
  QFrame::mouseReleaseEvent(event);
  if (tap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
}

// ---- the path step ----

LearnPathStep::LearnPathStep(LearnStepState state, const QColor &colour, const QString &label, const QString &icon,
                             bool first, bool last, QWidget *content, QWidget *parent)
    : QWidget(parent), step(state), colour(colour), label(label), icon(icon), first(first), last(last) {
  setObjectName(u"learnPathStep"_s);
  auto *layout = new QVBoxLayout(this);
  // The left margin keeps the content clear of the marker, which paintEvent draws at fixed
  // positions there. The bottom margin is the gap between cards; it lies inside the step so that
  // the connector can be painted across it.
  layout->setContentsMargins(52, 0, 0, 12);
  content->setParent(this);
  layout->addWidget(content);
  // Leaves room for the marker, whose border ends at 50 down, even when the content is very short.
  setMinimumHeight(64);
}

void LearnPathStep::paintEvent(QPaintEvent *) {
  const kit::ColorScheme &c = kit::theme().colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor line = learnAlpha(colour, 0.22);
  // The connector is 2 wide around x = 22, the marker's centre (5 + 34 / 2). It stops at 14 and
  // resumes at 50, the outer edges of the marker's border, and the first and last steps leave out
  // the half that would lead nowhere.
  if (!first) p.fillRect(QRectF(21, 0, 2, 14), line);
  if (!last) p.fillRect(QRectF(21, 50, 2, height() - 50), line);
  const QRectF marker(5, 15, 34, 34);  // 36 across with its 2-pixel border, 4 in and 14 down
  // These defaults are the look of an upcoming step; the other states override them below.
  QColor fill = c.surface, border = learnAlpha(colour, 0.55), ink = colour;
  QString glyph = icon, text = label;
  int glyphSize = 18;
  switch (step) {
    case LearnStepState::done:
      fill = border = LearnLook::doneGreen;
      ink = Qt::white;
      glyph = u"check"_s;
      glyphSize = 20;
      // Without its label, a finished step can show only the check mark.
      text.clear();
      break;
    case LearnStepState::current:
      fill = border = colour;
      ink = Qt::white;
      // Six faint discs, from 6 pixels larger than the marker down to 1. They overlap, so the
      // pixels next to the marker are covered by all six and the outermost ring by one, which
      // makes the glow fade outwards. The marker is painted over them afterwards.
      for (int i = 6; i >= 1; --i) {  // the soft glow around the marker
        p.setPen(Qt::NoPen);
        p.setBrush(learnAlpha(colour, 0.35 / 6));
        p.drawEllipse(marker.adjusted(-i, -i, i, i));
      }
      break;
    case LearnStepState::upcoming: break;
    case LearnStepState::locked:
      border = c.outlineVariant;
      ink = c.onSurfaceVariant;
      glyph = u"lock"_s;
      glyphSize = 16;
      text.clear();
      break;
  }
  p.setPen(QPen(border, 2));
  p.setBrush(fill);
  p.drawEllipse(marker);
  // The icon wins over the label, which is drawn only when the icon's name is empty or unknown to
  // the icon set.
  if (!glyph.isEmpty() && kit::Icons::has(glyph)) {
    // Rendered for the screen's pixel ratio and then drawn into a box of logical size, so it stays
    // sharp on dense displays without growing.
    const QPixmap pic = kit::Icons::pixmap(glyph, ink, glyphSize, devicePixelRatioF());
    const QSizeF sz(glyphSize, glyphSize);
    p.drawPixmap(QRectF(marker.center() - QPointF(sz.width() / 2, sz.height() / 2), sz), pic, pic.rect());
  } else if (!text.isEmpty()) {
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(marker, Qt::AlignCenter, text);
  }
}

// ---- ring and bar ----

LearnProgressPaint::LearnProgressPaint(double value, QWidget *parent)
    : QWidget(parent), target(std::clamp(value, 0.0, 1.0)) {}

void LearnProgressPaint::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // The animation object doubles as the mark that the widget has been shown: hiding and showing it
  // again does not replay the growth. It is created even when motion is off, where the final value
  // is taken at once.
  if (grow) return;
  grow = new QVariantAnimation(this);
  if (!kit::Motion::enabled()) {
    drawn = target;
    return;
  }
  grow->setDuration(420);
  grow->setEasingCurve(QEasingCurve::OutCubic);
  grow->setStartValue(0.0);
  grow->setEndValue(target);
  connect(grow, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    drawn = v.toDouble();
    update();
  });
  grow->start();
}

LearnRing::LearnRing(double value, int size, qreal stroke, const QColor &background, QWidget *centre, QWidget *parent)
    : LearnProgressPaint(value, parent), stroke(stroke), background(background) {
  setObjectName(u"learnRing"_s);
  setFixedSize(size, size);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (centre) layout->addWidget(centre, 0, Qt::AlignCenter);
}

void LearnRing::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A pen is centred on its path, so the circle is drawn in by half the stroke; otherwise its
  // outer half would be cut off at the widget's edge.
  const QRectF box = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  p.setPen(QPen(background, stroke));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(box);
  // With round caps even an empty arc could leave a dot, so nothing is drawn at zero.
  if (drawn <= 0) return;
  QPen arc(Qt::white, stroke);
  arc.setCapStyle(Qt::RoundCap);
  p.setPen(arc);
  // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
  // therefore starts at 90 * 16, the top, and a negative span runs clockwise: 0.25 gives -1440, a
  // quarter turn to the right.
  p.drawArc(box, 90 * 16, -int(std::lround(drawn * 360 * 16)));
}

LearnBar::LearnBar(double value, const QColor &colour, int height, QWidget *parent)
    : LearnProgressPaint(value, parent), colour(colour) {
  setObjectName(u"learnBar"_s);
  setFixedHeight(height);
  setMinimumWidth(40);
}

void LearnBar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const qreal r = height() / 2.0;
  p.setBrush(learnAlpha(colour, 0.14));
  p.drawRoundedRect(QRectF(rect()), r, r);
  if (drawn <= 0) return;
  p.setBrush(colour);
  // The filled part is never narrower than the bar is high, so its ends stay round. On a bar 100
  // wide and 8 high, 0.03 would be 3 pixels and is drawn as 8.
  p.drawRoundedRect(QRectF(0, 0, std::max(qreal(height()), width() * drawn), height()), r, r);
}

// ---- chip ----

LearnChip::LearnChip(const QString &label, const QString &icon, const QColor &colour, bool filled, QWidget *parent)
    : QFrame(parent) {
  setObjectName(u"learnChip"_s);
  // Unfilled, the label takes the colour made deep enough (light theme) or bright enough (dark) to read
  // on its own tint.
  const bool dark = kit::theme().colors.dark;
  const QColor ink = filled ? QColor(Qt::white) : dark ? learnMix(colour, Qt::white, 0.55) : learnMix(colour, Qt::black, 0.3);
  setStyleSheet(filled ? u"QFrame#learnChip { background: %1; border: none; border-radius: 11px; }"_s.arg(learnRgba(colour))
                       : u"QFrame#learnChip { background: %1; border: 1px solid %2; border-radius: 11px; }"_s.arg(
                             learnRgba(learnAlpha(colour, 0.10)), learnRgba(learnAlpha(colour, 0.28))));
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(10, 4, 10, 4);
  row->setSpacing(4);
  if (!icon.isEmpty()) {
    glyph = new QLabel(this);
    glyph->setStyleSheet(u"background: transparent; border: none;"_s);
    kit::Icons::show(glyph, icon, ink, 14);
    row->addWidget(glyph);
  }
  textLabel = new LearnChipText(label, this);
  QFont f = textLabel->font();
  f.setPixelSize(12);
  f.setWeight(QFont::DemiBold);
  textLabel->setFont(f);
  textLabel->setStyleSheet(u"color: %1; background: transparent; border: none;"_s.arg(learnRgba(ink)));
  row->addWidget(textLabel);
  // Maximum makes the size hint the upper limit, so a layout with room to spare does not stretch
  // the chip beyond its words.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QString LearnChip::text() const { return textLabel->text(); }

void LearnChip::setWordWrap(bool on) {
  textLabel->setWordWrap(on);
  // A fixed height would hold a wrapped label to its first line and cut the rest off.
  setSizePolicy(QSizePolicy::Maximum, on ? QSizePolicy::Preferred : QSizePolicy::Fixed);
  // The icon stays beside the first line.
  if (glyph) layout()->setAlignment(glyph, on ? Qt::AlignTop : Qt::Alignment());
}

// ---- routines ----

QStringList learnMissingCertificates(const LearnTrack &track, const QList<LearnTrack> &allTracks,
                                     const LearnProgress &progress) {
  // A standalone track asks for no certificates, whatever its order or prerequisite says.
  if (track.standalone) return {};
  QList<LearnTrack> candidates;
  // Every track with a lower positive order comes first: for a track of order 3, those of orders 1
  // and 2. Tracks of order 0 or below are not picked here.
  for (const LearnTrack &t : allTracks)
    if (t.id != track.id && t.order > 0 && t.order < track.order) candidates << t;
  std::stable_sort(candidates.begin(), candidates.end(), [](const LearnTrack &a, const LearnTrack &b) { return a.order < b.order; });
  // A named prerequisite counts whatever its order, but is added only if the order rule has not
  // picked it already, so its title is not listed twice. Added after the sort, it comes last; an
  // id that matches no track adds nothing.
  if (!track.prerequisite.isEmpty() &&
      std::none_of(candidates.begin(), candidates.end(), [&](const LearnTrack &t) { return t.id == track.prerequisite; }))
    for (const LearnTrack &t : allTracks)
      if (t.id == track.prerequisite) candidates << t;
  QStringList titles;
  for (const LearnTrack &t : candidates)
    if (!progress.certificateFor(t.id)) titles << t.title;
  return titles;
}

// Zero, one and negative values all read as 1 min.
QString learnMinutes(qint64 minutes) { return minutes > 1 ? QString::number(minutes) + u" min"_s : u"1 min"_s; }

// Returns the position of the first lesson not done, even if later ones are: with a and c done out
// of a, b, c it gives 1. The result is -1 when all are done and also for an empty list, so check
// it before using it as an index.
int learnNextLesson(const QStringList &lessonIds, const LearnProgress &progress) {
  for (int i = 0; i < lessonIds.size(); ++i)
    if (!progress.doneLessons.contains(lessonIds.at(i))) return i;
  return -1;
}

void showNeedsBusiness(QWidget *context) {
  const QString text = u"This lesson is done on a business. Set up your business profile in Business Workspace first, or ask "
                       u"the owner to add you to their team."_s;
  ErrorHandler::show(context, std::make_exception_ptr(kit::UserError(text)), {.message = text});
}

// The result tells whether the action is known, not whether a page was opened: it is also true
// when the business is missing or the widget has gone. The service is taken by reference and must
// outlive the business lookup.
kit::Task<bool> openLessonAction(QWidget *context, QString action, const LearnService &service) {
  // The widget can be destroyed while this coroutine is suspended; the QPointer then turns null,
  // where the raw pointer would dangle.
  QPointer<QWidget> alive(context);
  static const QStringList forBusiness{u"shelf"_s, u"counter"_s, u"team"_s};
  static const QStringList known{u"shelf"_s,  u"counter"_s, u"team"_s, u"workspace"_s, u"invoices"_s, u"wallet"_s,
                                 u"bills"_s,  u"kesu"_s,    u"chats"_s, u"flow"_s,     u"settings"_s, u"feed"_s};
  if (!known.contains(action)) co_return false;
  // The lambda captures nothing and takes its parameters by value, so they live in the coroutine's
  // own frame across the wait. A destination that is not registered ends in a UserError, which
  // reaches the caller of openLessonAction through co_await.
  const auto pushAndWait = [](QPointer<QWidget> where, QString name, std::any arguments) -> kit::Task<void> {
    if (!where) co_return;
    if (!Destinations::has(name)) throw kit::UserError(u"That screen is not part of this build."_s);
    auto pushing = Destinations::push(where, u"openLessonAction"_s, name, std::move(arguments));
    co_await pushing;
  };
  // These actions need a business, so it is looked up before anything opens. Without one the user
  // gets the explanation instead of a page.
  if (forBusiness.contains(action)) {
    auto finding = service.myBusiness();
    const std::optional<PayableBusiness> business = co_await finding;
    if (!alive) co_return true;
    if (!business) {
      showNeedsBusiness(alive);
      co_return true;
    }
    // The last branch is counter, the one name of the three left over. It opens the same page as
    // workspace and invoices, but only after the business check.
    kit::Task<void> opening = action == u"shelf"_s
        ? pushAndWait(alive, destination::businessProducts, *business)
        : action == u"team"_s ? pushAndWait(alive, destination::businessTeam,
                                            destination::BusinessTeamPage{business->id, business->businessName})
                              : pushAndWait(alive, destination::kesuBusiness, destination::KesuBusinessPage{});
    co_await opening;
    co_return true;
  }
  if (action == u"feed"_s) {
    // The feed is reached by closing pages down to the first one; nothing is pushed.
    if (kit::Navigator *nav = kit::Navigator::of(alive)) nav->popToFirst();
    co_return true;
  }
  QString name;
  std::any arguments;
  if (action == u"workspace"_s || action == u"invoices"_s) {
    name = destination::kesuBusiness;
    arguments = destination::KesuBusinessPage{};
  } else if (action == u"wallet"_s) {
    name = destination::wallet;
  } else if (action == u"bills"_s) {
    name = destination::bills;
    arguments = destination::BillsPage{};
  } else if (action == u"kesu"_s) {
    name = destination::kesu;
    arguments = destination::KesuPage{};
  } else if (action == u"chats"_s) {
    name = destination::chats;
  } else if (action == u"flow"_s) {
    name = destination::explore;
    arguments = destination::ExplorePage{};
  } else {
    // Only settings can get here, because the check against known has turned other names away. A
    // name added to that list needs its own branch above, or it would open the settings.
    name = destination::profileSettings;
  }
  auto opening = pushAndWait(alive, name, std::move(arguments));
  co_await opening;
  co_return true;
}
