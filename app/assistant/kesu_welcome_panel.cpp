/*
 * Turns clicks on cards, pills and chips into calls of the callbacks handed in at construction,
 * which are the way back to the screen. KesuWelcomePanel puts together the hero, the planner card
 * and two groups of starters, binding each starter's text to the one suggestion callback.
 * PlannerPeek is the live part: it listens to a task stream, and present() rebuilds its content
 * for each list or error. The strip and the prompt bar are built once from fixed entries and from
 * a screen context. Colours are read from kit::theme() as widgets are built and written into their
 * style sheets.
 */
#include "app/assistant/kesu_welcome_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/assistant/kesu_avatar.h"
#include "app/assistant/kesu_lockup.h"
#include "app/assistant/kesu_wrap_layout.h"
#include "kit/clock.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

const QColor welcomeIndigo(0xFF5B5FEF);

// Text in the brand's indigo and the overdue red, lifted on a dark theme where the deep shades would
// not read against the surface.
QColor welcomeIndigoText() { return kit::theme().isDark() ? QColor(0xFF8B8EF5) : welcomeIndigo; }
QColor overdueRedText() { return kit::theme().isDark() ? QColor(0xFFF87171) : QColor(0xFFDC2626); }

// Style sheets need the alpha spelled out, as name() gives only the solid colour. The indigo at
// 0.28 becomes "rgba(91, 95, 239, 0.28)"; alpha is cut to two decimals, so finer steps are lost.
QString rgba(QColor c, double alpha) {
  return u"rgba(%1, %2, %3, %4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha, 0, 'f', 2);
}

// The icon in a small indigo-tinted circle.
QIcon tintedCircleIcon(const QString &name, int size) {
  // The pixmap holds twice the pixels in each direction, so a size of 26 is backed by 52 by 52.
  // Setting the ratio before painting lets all the drawing below stay in logical units.
  const qreal ratio = 2;
  QPixmap pixmap(QSize(size, size) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QColor tint = welcomeIndigo;
  tint.setAlphaF(0.14f);
  p.setPen(Qt::NoPen);
  p.setBrush(tint);
  p.drawEllipse(QRectF(0, 0, size, size));
  // The glyph takes five eighths of the circle in whole pixels: 26 gives 16 with a margin of 5,
  // and 28 gives 17 with a margin of 5.5. The margin is therefore divided as a real number to keep
  // the glyph centred.
  const int inner = size * 5 / 8;
  const QPixmap glyph = kit::Icons::pixmap(name, welcomeIndigo, inner, ratio);
  p.drawPixmap(QPointF((size - inner) / 2.0, (size - inner) / 2.0), glyph);
  return QIcon(pixmap);
}

QLabel *mutedLabel(const QString &text, int pixelSize, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPixelSize(pixelSize);
  label->setFont(f);
  label->setStyleSheet(u"color: "_s + kit::theme().colors.onSurfaceVariant.name() + u"; background: transparent;"_s);
  return label;
}

// The dark violet card around the avatar and the name, with its soft violet shadow.
class KesuWelcomeHero : public QWidget {
 public:
  explicit KesuWelcomeHero(QWidget *parent) : QWidget(parent) {
    setObjectName(u"kesuWelcomeHero"_s);
    auto *column = new QVBoxLayout(this);
    // The card is painted inside the widget by the width of the shadow, so the margins add that
    // width; without it the avatar and name would sit closer to the card's edge than intended.
    column->setContentsMargins(shadow + 20, shadow + 22, shadow + 20, shadow + 22);
    column->setSpacing(14);
    auto *avatar = new KesuAvatar(84, true, this);
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    auto *lockup = new KesuLockup(34, true, Qt::AlignHCenter, this);
    // The card is dark in either theme, so the text colour is fixed to white here instead of
    // following the theme.
    QPalette white = lockup->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    lockup->setPalette(white);
    column->addWidget(lockup);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(shadow, shadow, -shadow, -shadow);
    p.setPen(Qt::NoPen);
    // The shadow is a stack of rounded rectangles, largest and faintest first: alpha runs from
    // 0.005 at i = 10 to 0.05 at i = 1. They overlap, so the tint builds up towards the card, and
    // the shift of 4 pixels down makes the light seem to come from above. The card must be painted
    // after them, as it covers their middle.
    for (int i = shadow; i >= 1; --i) {
      QColor c(0xFF7C3AED);
      c.setAlphaF(float(0.05 * (shadow - i + 1) / shadow));
      p.setBrush(c);
      p.drawRoundedRect(card.adjusted(-i, -i + 4, i, i + 4), 24 + i, 24 + i);
    }
    QLinearGradient fill(card.topLeft(), card.bottomRight());
    fill.setColorAt(0, QColor(0xFF2E1157));
    fill.setColorAt(0.55, QColor(0xFF1B0033));
    fill.setColorAt(1, QColor(0xFF0B0510));
    p.setBrush(fill);
    p.drawRoundedRect(card, 24, 24);
  }

 private:
  static constexpr int shadow = 10;
};

QString pillStyle(bool bold) {
  const kit::ColorScheme &c = kit::theme().colors;
  return u"QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 18px; padding: 5px 14px 5px 6px;"
         " font-weight: %4; text-align: left; } QPushButton:hover { background: %5; }"_s
      .arg(c.onSurface.name(), c.surface.name(), rgba(welcomeIndigo, 0.28), bold ? u"700"_s : u"600"_s,
           rgba(welcomeIndigo, 0.08));
}

}  // namespace

// Overdue tasks are counted within the open ones, not beside them: 7 tasks of which 2 are overdue
// read "7 open, 2 overdue".
QString planner_peek::summary(const QList<PlannerTask> &tasks) {
  if (tasks.isEmpty()) return u"Nothing planned yet"_s;
  qsizetype overdue = 0;
  for (const PlannerTask &t : tasks)
    if (t.isOverdue()) ++overdue;
  if (overdue == 0) return QString::number(tasks.size()) + u" open"_s;
  return QString::number(tasks.size()) + u" open, "_s + QString::number(overdue) + u" overdue"_s;
}

// Both times are turned into local time first, because the day names depend on the user's calendar
// day and not on the hours between. At 23:50 on Monday, a task due at 00:10 on Tuesday reads
// "Tomorrow 00:10".
QString planner_peek::whenLabel(const QDateTime &dueAt, const QDateTime &now) {
  const QDateTime due = dueAt.toLocalTime();
  const QDate today = now.toLocalTime().date();
  const QDate day = due.date();
  const QLocale locale;
  const QString time = locale.toString(due.time(), u"HH:mm"_s);
  if (day == today) return u"Today "_s + time;
  if (day == today.addDays(1)) return u"Tomorrow "_s + time;
  // Today and tomorrow are handled above, so this takes every past day, yesterday included, and
  // days from a week ahead on. Seven days ahead has the same weekday name as today, so a bare
  // "Thu" would be ambiguous there; six days is the last that is not.
  if (day < today || today.daysTo(day) > 6) return locale.toString(due, u"ddd d MMM, HH:mm"_s);
  return locale.toString(due, u"ddd HH:mm"_s);
}

KesuWelcomeAction::KesuWelcomeAction(const QString &icon, const QString &label, std::function<void()> onTap, QWidget *parent)
    : QPushButton(label, parent) {
  setObjectName(u"kesuWelcomeAction"_s);
  setIcon(tintedCircleIcon(icon, 26));
  setIconSize(QSize(26, 26));
  setCursor(Qt::PointingHandCursor);
  setStyleSheet(pillStyle(false));
  // The callback is moved into the connection and lives as long as the button. An empty one leaves
  // a button that can be clicked without effect.
  connect(this, &QPushButton::clicked, this, [onTap = std::move(onTap)] {
    if (onTap) onTap();
  });
}

KesuWelcomeSection::KesuWelcomeSection(const QString &title, const QList<QWidget *> &children, QWidget *parent, bool flow)
    : QWidget(parent) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  // The capitals are in the text itself, so shownTitle() returns "PLANNER" for a section titled
  // "Planner".
  heading = new QLabel(title.toUpper(), this);
  heading->setObjectName(u"welcomeSectionTitle"_s);
  QFont f = heading->font();
  f.setPixelSize(12);
  f.setWeight(QFont::Bold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  heading->setFont(f);
  heading->setStyleSheet(u"color: "_s + welcomeIndigoText().name() + u";"_s);
  column->addWidget(heading);
  // In the plain column each child is laid out directly in this section and takes its full width,
  // which the planner card needs. The flowing case needs a widget of its own to carry the wrapping
  // layout.
  if (!flow) {
    for (QWidget *child : children) column->addWidget(child);
    return;
  }
  auto *box = new QWidget(this);
  auto *wrap = new KesuWrapLayout(box, 8);
  for (QWidget *child : children) {
    // The starters are made without a parent, so this hands them to the box, which then deletes
    // them with itself.
    child->setParent(box);
    wrap->addWidget(child);
  }
  column->addWidget(box);
}

QString KesuWelcomeSection::shownTitle() const { return heading->text(); }

// Overdue is read once here and kept, so the colour, the weight and showsOverdue() agree. A task
// that falls due later changes its look only when PlannerPeek builds a new row for it.
PlannerPeekRow::PlannerPeekRow(const PlannerTask &task, QWidget *parent) : QWidget(parent), overdue(task.isOverdue()) {
  setObjectName(u"plannerPeekRow"_s);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 2, 0, 2);
  row->setSpacing(8);
  auto *mark = new QLabel(this);
  if (task.isStrategic()) kit::Icons::show(mark, u"flag"_s, welcomeIndigo, 16);
  else kit::Icons::show(mark, u"radio_button_unchecked"_s, kit::theme().colors.onSurfaceVariant, 16);
  row->addWidget(mark, 0, Qt::AlignTop);
  auto *title = new QLabel(this);
  title->setObjectName(u"plannerPeekTitle"_s);
  // The title is shortened once, to 420 pixels, and the tooltip carries the whole text.
  title->setText(title->fontMetrics().elidedText(task.title, Qt::ElideRight, 420));
  title->setToolTip(task.title);
  title->setStyleSheet(u"color: "_s + kit::theme().colors.onSurface.name() + u";"_s);
  // Ignoring the width hint lets the layout make the label narrower than its text, so a long title
  // cannot widen the card or push the due time out.
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(title, 1, Qt::AlignTop);
  when = new QLabel(planner_peek::whenLabel(task.dueAt, kit::Clock::now()), this);
  when->setObjectName(u"plannerPeekWhen"_s);
  QFont f = when->font();
  f.setPixelSize(12);
  if (overdue) f.setWeight(QFont::Bold);
  when->setFont(f);
  when->setStyleSheet(u"color: "_s + (overdue ? overdueRedText() : kit::theme().colors.onSurfaceVariant).name() + u";"_s);
  row->addWidget(when, 0, Qt::AlignTop);
}

QString PlannerPeekRow::whenText() const { return when->text(); }

PlannerPeek::PlannerPeek(kit::Stream<QList<PlannerTask>> tasks, std::function<void()> onOpenPlanner,
                         std::function<void(const QString &)> onSuggestion, QWidget *parent)
    : QFrame(parent), openPlanner(std::move(onOpenPlanner)), suggest(std::move(onSuggestion)) {
  setObjectName(u"plannerPeek"_s);
  setCursor(Qt::PointingHandCursor);
  setStyleSheet(u"QFrame#plannerPeek { background: %1; border: 1px solid %2; border-radius: 16px; }"_s.arg(
      kit::theme().colors.surface.name(), rgba(welcomeIndigo, 0.24)));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(8);
  auto *head = new QHBoxLayout;
  head->setSpacing(10);
  auto *icon = new QLabel(this);
  icon->setPixmap(tintedCircleIcon(u"event_note"_s, 28).pixmap(28, 28));
  head->addWidget(icon);
  summary = new QLabel(this);
  summary->setObjectName(u"plannerPeekSummary"_s);
  QFont bold = summary->font();
  bold.setWeight(QFont::Bold);
  summary->setFont(bold);
  summary->setStyleSheet(u"color: "_s + kit::theme().colors.onSurface.name() + u"; border: none;"_s);
  head->addWidget(summary, 1);
  auto *open = new QLabel(u"Open Planner"_s, this);
  open->setFont(bold);
  open->setStyleSheet(u"color: "_s + welcomeIndigoText().name() + u"; border: none;"_s);
  head->addWidget(open);
  auto *chevron = new QLabel(this);
  kit::Icons::show(chevron, u"chevron_right"_s, welcomeIndigo, 18);
  head->addWidget(chevron);
  column->addLayout(head);
  body = new QVBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  column->addLayout(body);
  // The empty state is put up before listening, so the card has content even if the stream is slow
  // to deliver. present() writes to the summary label and the body layout, so both must exist by
  // now.
  present({});
  // A stream error shows the empty state too, replacing any list already on the card.
  subscription = tasks.listen(this, [this](const QList<PlannerTask> &list) { present(list); }, [this](std::exception_ptr) {
    present({});
  });
}

// Rebuilds the part under the head from scratch instead of updating rows. Pointers handed out
// earlier by rows() or remindButton() are dead after this call, so callers must fetch them again
// after each list.
void PlannerPeek::present(const QList<PlannerTask> &tasks) {
  summary->setText(planner_peek::summary(tasks));
  // Deleting the old content also deletes its rows, button and label and takes it out of the
  // layout. The two pointers into it are cleared at once because only one of the branches below
  // may set them again. On the first call content is null, and deleting null does nothing.
  delete content;
  remind = nullptr;
  more = nullptr;
  content = new QWidget(this);
  content->setStyleSheet(u"background: transparent; border: none;"_s);
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  if (tasks.isEmpty()) {
    auto *hint = mutedLabel(u"Tell me what to remember and when, for example \"Remind me to call the bank on Thursday at 9\". "
                            "I remind you in time and follow up until it is done."_s,
                            12, content);
    hint->setObjectName(u"plannerPeekHint"_s);
    hint->setWordWrap(true);
    column->addWidget(hint);
    remind = new QPushButton(u"Ask Kesu to remind you"_s, content);
    remind->setObjectName(u"plannerPeekRemind"_s);
    remind->setIcon(kit::Icons::icon(u"add_alarm"_s, welcomeIndigo, 18));
    remind->setFlat(true);
    remind->setCursor(Qt::PointingHandCursor);
    remind->setStyleSheet(u"QPushButton { color: %1; border: none; padding: 4px 0; font-weight: 600; text-align: left; }"_s.arg(
        welcomeIndigoText().name()));
    // The button accepts its own left click, so the click does not also reach mouseReleaseEvent
    // and open the planner.
    connect(remind, &QPushButton::clicked, this, [this] {
      if (suggest) suggest(kesu_starters::remind);
    });
    column->addWidget(remind, 0, Qt::AlignLeft);
  } else {
    // At most five rows are built, in the order of the list. Seven tasks give five rows and "and 2
    // more in the Planner"; five tasks give five rows and no such line, which leaves more null and
    // moreText() empty.
    const qsizetype shown = std::min<qsizetype>(tasks.size(), planner_peek::shownTasks);
    for (qsizetype i = 0; i < shown; ++i) column->addWidget(new PlannerPeekRow(tasks[i], content));
    if (tasks.size() > shown) {
      more = mutedLabel(u"and "_s + QString::number(tasks.size() - shown) + u" more in the Planner"_s, 12, content);
      more->setObjectName(u"plannerPeekMore"_s);
      column->addWidget(more);
    }
  }
  // Adding the content to the layout also gets it shown when the card is already on screen; a new
  // child of a visible widget otherwise stays hidden.
  body->addWidget(content);
}

QString PlannerPeek::summaryText() const { return summary->text(); }
// The search goes through the current content only, so it finds the rows shown and not the whole
// task list. In the empty state it returns an empty list.
QList<PlannerPeekRow *> PlannerPeek::rows() const { return content ? content->findChildren<PlannerPeekRow *>() : QList<PlannerPeekRow *>{}; }
QString PlannerPeek::moreText() const { return more ? more->text() : QString(); }

// Labels and rows do not handle the mouse, so their clicks travel up to here and the whole card
// acts as one button. The position check lets the user cancel by dragging off the card before
// letting go.
void PlannerPeek::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && openPlanner) openPlanner();
  QFrame::mouseReleaseEvent(event);
}

QString KesuWelcomePanel::introLine() {
  return u"Ask me anything, in any of those languages. I write, summarize, translate, keep your plans, and know your business."_s;
}

KesuWelcomePanel::KesuWelcomePanel(KesuWelcomeActions actions, kit::Stream<QList<PlannerTask>> plannerTasks, QWidget *parent)
    : QWidget(parent) {
  setObjectName(u"kesuWelcomePanel"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 8);
  column->setSpacing(16);
  column->addWidget(new KesuWelcomeHero(this));
  auto *intro = mutedLabel(introLine(), 14, this);
  intro->setObjectName(u"kesuWelcomeIntro"_s);
  intro->setWordWrap(true);
  intro->setAlignment(Qt::AlignHCenter);
  column->addWidget(intro);
  // A starter takes a callback without arguments, while the suggestion callback needs a text. This
  // makes the one from the other: each call returns a closure with its own copy of the callback
  // and of one starter text, so nothing refers back to the local actions.
  const auto suggest = [s = actions.suggestion](const QString &text) {
    return [s, text] {
      if (s) s(text);
    };
  };
  peek = new PlannerPeek(std::move(plannerTasks), actions.openPlanner, actions.suggestion, this);
  column->addWidget(new KesuWelcomeSection(u"Planner"_s, {peek}, this, false));
  column->addWidget(new KesuWelcomeSection(
      u"Start with a task"_s,
      {new KesuWelcomeAction(u"edit"_s, u"Write"_s, suggest(kesu_starters::write)),
       new KesuWelcomeAction(u"summarize"_s, u"Summarize"_s, suggest(kesu_starters::summarize)),
       new KesuWelcomeAction(u"translate"_s, u"Translate"_s, suggest(kesu_starters::translate))},
      this));
  // This group mixes two kinds of starter: Cashbook and Business details call their open callbacks
  // directly, while Invoice and Quotation pass a text to the suggestion callback.
  column->addWidget(new KesuWelcomeSection(
      u"Business workspace"_s,
      {new KesuWelcomeAction(u"menu_book"_s, u"Cashbook"_s, actions.openCashbook),
       new KesuWelcomeAction(u"receipt_long"_s, u"Invoice"_s, suggest(kesu_starters::invoice)),
       new KesuWelcomeAction(u"request_quote"_s, u"Quotation"_s, suggest(kesu_starters::quotation)),
       new KesuWelcomeAction(u"storefront"_s, u"Business details"_s, actions.openBusinessWorkspace)},
      this));
}

// The buttons sit several levels down inside the sections, so the search covers all descendants,
// the reminder button of the planner card included. The label must match exactly, case included;
// otherwise the result is null.
QPushButton *KesuWelcomePanel::action(const QString &label) const {
  for (QPushButton *b : findChildren<QPushButton *>())
    if (b->text() == label) return b;
  return nullptr;
}

// The list is built on the first call and kept until the program ends, so the returned reference
// stays valid. Each prompt here must hold text, because the constructor below takes an empty one
// to mean the planner.
const QList<CapabilityStrip::Entry> &CapabilityStrip::entries() {
  static const QList<Entry> list{{u"edit"_s, u"Write"_s, kesu_starters::write},
                                 {u"summarize"_s, u"Summarize"_s, kesu_starters::summarize},
                                 {u"translate"_s, u"Translate"_s, kesu_starters::translate},
                                 {u"school"_s, u"Learn"_s, kesu_starters::learn}};
  return list;
}

CapabilityStrip::CapabilityStrip(std::function<void(const QString &)> onSuggestion, std::function<void()> onOpenPlanner,
                                 QWidget *parent)
    : QWidget(parent) {
  setObjectName(u"kesuCapabilityStrip"_s);
  auto *wrap = new KesuWrapLayout(this, 8, true);
  wrap->setContentsMargins(0, 4, 0, 4);
  const kit::ColorScheme &c = kit::theme().colors;
  const QString style =
      u"QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 16px; padding: 6px 14px;"
      " font-weight: 700; } QPushButton:hover { background: %4; }"_s.arg(c.onSurface.name(), c.surface.name(),
                                                                          rgba(welcomeIndigo, 0.28), rgba(welcomeIndigo, 0.08));
  // The planner pill is added to a copy, which keeps it out of the shared list that entries()
  // returns.
  QList<Entry> all = entries();
  all.append({u"event_note"_s, u"Planner"_s, QString()});
  for (const Entry &e : all) {
    auto *pill = new QPushButton(kit::Icons::icon(e.icon, welcomeIndigo, 18), e.label, this);
    pill->setObjectName(u"kesuCapabilityPill"_s);
    pill->setCursor(Qt::PointingHandCursor);
    pill->setStyleSheet(style);
    const bool planner = e.prompt.isEmpty();
    // The handler keeps copies of both callbacks, the flag and the prompt, since the list and the
    // loop variable are gone by the time of a click.
    connect(pill, &QPushButton::clicked, this, [onSuggestion, onOpenPlanner, planner, prompt = e.prompt] {
      if (planner) {
        if (onOpenPlanner) onOpenPlanner();
      } else if (onSuggestion) {
        onSuggestion(prompt);
      }
    });
    wrap->addWidget(pill);
  }
}

// Finds the planner pill as well, although entries() does not list it. The result is null when no
// label matches exactly.
QPushButton *CapabilityStrip::pill(const QString &label) const {
  for (QPushButton *b : findChildren<QPushButton *>())
    if (b->text() == label) return b;
  return nullptr;
}

QuickPromptBar::QuickPromptBar(const ScreenContext &screenContext, std::function<void(const QString &)> onPick, QWidget *parent)
    : QWidget(parent) {
  setObjectName(u"kesuQuickPromptBar"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 4, 0, 4);
  column->setSpacing(4);
  from = mutedLabel(u"From "_s + screenContext.title, 12, this);
  from->setObjectName(u"quickPromptFrom"_s);
  column->addWidget(from);
  auto *scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFixedHeight(36);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The strip grows to the width of the viewport when the chips need less, and the stretch after
  // them then keeps them to the left. When they need more, the strip keeps its minimum width and
  // scrolls sideways.
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
  auto *strip = new QWidget(scroll);
  strip->setStyleSheet(u"background: transparent;"_s);
  auto *row = new QHBoxLayout(strip);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  const QString style = u"QPushButton { color: %1; background: %2; border: none; border-radius: 14px; padding: 5px 12px; }"
                        " QPushButton:hover { background: %3; }"_s.arg(kit::theme().colors.onSurface.name(),
                                                                        rgba(welcomeIndigo, 0.12), rgba(welcomeIndigo, 0.2));
  for (const QString &suggestion : screenContext.suggestions) {
    auto *chip = new QPushButton(suggestion, strip);
    chip->setObjectName(u"quickPromptChip"_s);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(style);
    // The suggestion is copied into the handler because the screen context is only a reference and
    // may be gone when the chip is clicked.
    connect(chip, &QPushButton::clicked, this, [onPick, suggestion] {
      if (onPick) onPick(suggestion);
    });
    row->addWidget(chip);
    chipButtons << chip;
  }
  row->addStretch(1);
  // The scroll area takes the strip only once its layout is in place, as QScrollArea requires for
  // a widget with a layout.
  scroll->setWidget(strip);
  column->addWidget(scroll);
}

QString QuickPromptBar::fromText() const { return from->text(); }
