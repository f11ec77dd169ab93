/*
 * Builds the admin page for the Learning Center from one overview reply and lets an admin
 * withdraw, reinstate or reissue certificates. The constructor starts the first read. reload()
 * starts load(), which awaits the service and hands the reply to show(), and show() rebuilds the
 * page from top to bottom. The reply is kept in data and the search text in searchText, so
 * showCertificates() can redraw the certificate rows on each edit without another read. A menu
 * entry goes through act() to decide(), which asks in a dialog, calls the service and then
 * reloads. The free functions turn loosely typed reply values into text and small widgets, so a
 * missing or odd field does not stop the page from being drawn.
 */
#include "app/admin/learning/admin_learn_screen.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QHeaderView>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/admin/admin_dates.h"
#include "app/admin/admin_service.h"
#include "app/admin/console/admin_console_views.h"
#include "app/admin/console/admin_pill_colours.h"
#include "app/assistant/kesu_wrap_layout.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/navigation/destinations.h"
#include "app/theme/color_mix.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/ui/controls.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace admin_learn {

// A value that is not a list gives an empty list, and items that are not maps are dropped, so
// callers can loop without checks of their own.
QList<kit::Map> listOf(const kit::Value &value) {
  QList<kit::Map> out;
  if (!value.isList()) return out;
  for (const kit::Value &item : value.toList())
    if (item.isMap()) out << item.toMap();
  return out;
}

QString numberText(const kit::Value &value, const QString &absent) {
  if (value.isInt()) return QString::number(value.toInt());
  // Up to 15 significant digits without trailing zeros: 66.7 gives "66.7" and 50.0 gives "50".
  if (value.isDouble()) return QString::number(value.toDouble(), 'g', 15);
  // Null is tested after the number types and before the text fallback, so absent stands in for a
  // null value and not for an empty text.
  if (value.isNull()) return absent;
  return value.asString();
}

// A null rate is shown as "-" so that it can be told from a real 0%.
QString pct(const kit::Value &value) { return value.isNull() ? u"-"_s : numberText(value) + u'%'; }

// Pairs of menu text and action code. The codes are compared again in decisionDialog() and
// decide() and are passed to the service, so a changed code has to change there too.
QList<std::pair<QString, QString>> certificateActions(const kit::Map &certificate) {
  // Any status other than "revoked", a missing one included, counts as in force and offers
  // Withdraw.
  const bool withdrawn = certificate.value(u"status"_s).asString() == "revoked"_L1;
  QList<std::pair<QString, QString>> out;
  if (!withdrawn) out.append({u"Withdraw"_s, u"revoke"_s});
  if (withdrawn) out.append({u"Reinstate"_s, u"reinstate"_s});
  out.append({u"Reissue with a corrected name"_s, u"reissue"_s});
  return out;
}

// Matches without regard to case in the number, name and user id joined by spaces. A search may
// therefore run over a boundary: "7 ann" finds a number ending in 7 whose name starts with Ann.
bool passesSearch(const kit::Map &c, const QString &search) {
  if (search.isEmpty()) return true;
  const QString joined = QStringList{c.value(u"number"_s).asString(), c.value(u"name"_s).asString(), c.value(u"uid"_s).asString()}
                             .join(u' ')
                             .toLower();
  return joined.contains(search.toLower());
}

}  // namespace admin_learn

namespace admin_learn_views {

using namespace admin_learn;

// For comparing and drawing: a missing or non-numeric count is 0, and a fraction is cut off, so
// 2.9 gives 2.
qint64 countOf(const kit::Map &m, const QString &key) {
  const kit::Value &v = m.value(key);
  return v.isNumber() ? qint64(v.asDouble()) : 0;
}

// For display: unlike countOf() it keeps a fraction or a text value as it came.
QString countText(const kit::Map &m, const QString &key) { return numberText(m.value(key)); }

// A weight of -1 keeps the font's own weight. A font sized in pixels reports a point size of -1,
// which is why the point size is tested first and the pixel size second.
QFont sized(QFont f, double factor, int weight = -1) {
  // The theme's fonts are sized in points or in pixels.
  if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * factor);
  else if (f.pixelSize() > 0) f.setPixelSize(std::max(1, int(std::lround(f.pixelSize() * factor))));
  if (weight >= 0) f.setWeight(QFont::Weight(weight));
  return f;
}

// Wrapping is on by default so long titles do not force the page wider; a caller that needs one
// line switches it off again.
QLabel *label(const QString &text, QWidget *parent, double factor = 1.0, int weight = -1) {
  auto *l = new QLabel(text, parent);
  l->setFont(sized(l->font(), factor, weight));
  l->setWordWrap(true);
  return l;
}

// Takes the colour as a member of the scheme, not as a fixed QColor, so the helper is tied to a
// role in the theme and not to one shade.
QLabel *muted(const QString &text, QWidget *parent, double factor = 0.9) {
  auto *l = label(text, parent, factor);
  kit::setThemedColor(l, &kit::ColorScheme::onSurfaceVariant);
  return l;
}

// A section's heading: a bold title over a muted line, with room above.
QWidget *heading(const QString &title, const QString &line, QWidget *parent) {
  auto *box = new QWidget(parent);
  auto *col = new QVBoxLayout(box);
  col->setContentsMargins(0, 24, 0, 4);
  col->setSpacing(2);
  col->addWidget(label(title, box, 1.15, QFont::Bold));
  col->addWidget(muted(line, box));
  return box;
}

// An empty third text leaves its line out, and the minimum height keeps such tiles level with the
// others.
QWidget *statTile(const QString &name, const QString &value, const QString &third, QWidget *parent) {
  auto *tile = new QFrame(parent);
  tile->setObjectName(u"learnStat"_s);
  tile->setFixedWidth(150);
  tile->setMinimumHeight(90);
  const QColor primary = kit::theme().colors.primary;
  // The selector names the object because QLabel is itself a QFrame: a plain QFrame rule would
  // also draw the border around each label in the tile. The colour is blended onto the surface
  // first, since name() writes #rrggbb and would lose the alpha.
  tile->setStyleSheet(u"QFrame#learnStat{border:1px solid %1;border-radius:12px;}"_s.arg(
      alphaBlend(colorWithAlpha(primary, 0.25), kit::theme().colors.surface).name()));
  auto *col = new QVBoxLayout(tile);
  col->setContentsMargins(12, 10, 12, 10);
  col->setSpacing(2);
  auto *big = label(value, tile, 1.6, QFont::Bold);
  big->setObjectName(u"learnStatValue"_s);
  col->addWidget(big);
  auto *small = muted(name, tile, 0.85);
  small->setObjectName(u"learnStatLabel"_s);
  col->addWidget(small);
  if (!third.isEmpty()) col->addWidget(muted(third, tile, 0.8));
  return tile;
}

// A compact row: an optional leading widget, the title and a muted line under it.
QWidget *compactRow(QWidget *lead, const QString &title, const QString &line, QWidget *parent, const QString &objectName = {}) {
  auto *row = new QWidget(parent);
  if (!objectName.isEmpty()) row->setObjectName(objectName);
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(0, 4, 0, 4);
  h->setSpacing(12);
  if (lead) {
    // The caller may have made the leading widget under another parent, such as the page; from
    // here the row owns it.
    lead->setParent(row);
    h->addWidget(lead, 0, Qt::AlignVCenter);
  }
  auto *texts = new QVBoxLayout;
  texts->setSpacing(1);
  auto *t = label(title, row);
  t->setObjectName(u"learnRowTitle"_s);
  texts->addWidget(t);
  if (!line.isEmpty()) {
    auto *l = muted(line, row, 0.85);
    l->setObjectName(u"learnRowLine"_s);
    texts->addWidget(l);
  }
  // The texts take all the spare width, so a widget added to the row afterwards, like the
  // certificate menu button, ends up at the right edge.
  h->addLayout(texts, 1);
  return row;
}

QLabel *iconLabel(const QString &icon, const QColor &colour, QWidget *parent) {
  auto *l = new QLabel(parent);
  kit::Icons::show(l, icon, colour, 22);
  return l;
}

// A circle, since the radius of 22 is half of the fixed 44-pixel side. The text colour is chosen
// against the blended ground that is really painted, not against the status colour itself.
QLabel *badge(const QString &text, const QColor &status, QWidget *parent) {
  auto *b = new QLabel(text, parent);
  b->setObjectName(u"learnBadge"_s);
  b->setAlignment(Qt::AlignCenter);
  b->setFixedSize(44, 44);
  const QColor ground = alphaBlend(colorWithAlpha(status, 0.15), kit::theme().colors.surface);
  b->setStyleSheet(u"QLabel{color:%1;background:%2;border-radius:22px;font-weight:bold;}"_s.arg(readableOn(status, ground).name(), ground.name()));
  return b;
}

// A read-only grid as tall as its rows, so that the page scrolls vertically and the table does
// not. It scrolls sideways when the columns need more room than there is.
QWidget *table(const QStringList &columns, const QList<QStringList> &rows, QWidget *parent) {
  auto *grid = new QTableWidget(int(rows.size()), int(columns.size()), parent);
  grid->setObjectName(u"learnModules"_s);
  grid->setHorizontalHeaderLabels(columns);
  grid->verticalHeader()->hide();
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionMode(QAbstractItemView::NoSelection);
  grid->setFocusPolicy(Qt::NoFocus);
  grid->setShowGrid(false);
  grid->setFrameShape(QFrame::NoFrame);
  QFont bold = grid->horizontalHeader()->font();
  bold.setBold(true);
  grid->horizontalHeader()->setFont(bold);
  grid->horizontalHeader()->setFixedHeight(36);
  grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The table takes ownership of the items. value(c) gives an empty text where a row has fewer
  // cells than there are columns.
  for (int r = 0; r < rows.size(); ++r)
    for (int c = 0; c < columns.size(); ++c) grid->setItem(r, c, new QTableWidgetItem(rows[r].value(c)));
  grid->resizeColumnsToContents();
  // Adds 18 pixels of air to each column; this has to follow resizeColumnsToContents(), which
  // would overwrite the widths.
  for (int c = 0; c < columns.size(); ++c) grid->setColumnWidth(c, grid->columnWidth(c) + 18);
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
  // Starts from the 36-pixel header set above plus 2 spare pixels. Three rows of 30 give 38 + 90 =
  // 128, and the height of a horizontal scroll bar is added so that it cannot cover the last row.
  int height = 36 + 2;
  for (int r = 0; r < rows.size(); ++r) height += grid->rowHeight(r);
  grid->setFixedHeight(height + grid->horizontalScrollBar()->sizeHint().height());
  return grid;
}

// Gives an empty text for a missing or unreadable time, which callers use to leave the part out.
// The English locale keeps month names in the language of the page whatever the system uses.
QString localTime(const kit::Value &at, const QString &pattern) {
  const auto parsed = kit::parseIso(at.asString());
  if (!parsed || !parsed->isValid()) return {};
  return QLocale(QLocale::English).toString(parsed->toLocalTime(), pattern);
}

// The certificate dialog's text field with its limit and counter.
QLineEdit *limitedField(const QString &caption, const QString &text, int limit, const QString &objectName, QVBoxLayout *into,
                        QWidget *parent) {
  into->addWidget(new QLabel(caption, parent));
  auto *field = new QLineEdit(text, parent);
  field->setObjectName(objectName);
  field->setAccessibleName(caption);
  // Setting the limit also cuts a text that is already too long, so the counter made below starts
  // from the cut text: a name of 90 characters with a limit of 80 shows "80/80".
  field->setMaxLength(limit);
  into->addWidget(field);
  auto *counter = muted(u"%1/%2"_s.arg(field->text().size()).arg(limit), parent, 0.8);
  counter->setAlignment(Qt::AlignRight);
  // The counter is the context object, so the connection ends when the counter is destroyed.
  QObject::connect(field, &QLineEdit::textChanged, counter, [counter, limit](const QString &t) { counter->setText(u"%1/%2"_s.arg(t.size()).arg(limit)); });
  into->addWidget(counter);
  return field;
}

// Made without a parent, since decide() hands it to kit::showDialog() through a factory. It closes
// its route with a map of save, name and reason, which decide() reads by those keys.
QWidget *decisionDialog(const QString &action, const QString &name) {
  auto *dialog = new QWidget;
  dialog->setObjectName(u"learnCertificateDialog"_s);
  auto *col = new QVBoxLayout(dialog);
  col->setContentsMargins(24, 20, 24, 16);
  col->setSpacing(8);
  // Any code other than the first two gets the reissue title, so a new action needs a branch of
  // its own here.
  const QString title = action == "revoke"_L1    ? u"Withdraw this certificate"_s
                        : action == "reinstate"_L1 ? u"Reinstate this certificate"_s
                                                   : u"Reissue this certificate"_s;
  col->addWidget(label(title, dialog, 1.25, QFont::Bold));
  // Null unless the action is a reissue; the close handler below tests for this and sends an empty
  // name instead.
  QLineEdit *printed = action == "reissue"_L1 ? limitedField(u"Name to print"_s, name, 80, u"learnPrintedName"_s, col, dialog) : nullptr;
  QLineEdit *reason = limitedField(u"Reason (goes on the audit record)"_s, {}, 240, u"learnReason"_s, col, dialog);
  auto *actions = new QHBoxLayout;
  actions->addStretch(1);
  auto *cancel = new QPushButton(u"Cancel"_s, dialog);
  cancel->setObjectName(u"learnDialogCancel"_s);
  kit::setButtonVariant(cancel, kit::ButtonVariant::Text);
  auto *save = new QPushButton(u"Save"_s, dialog);
  save->setObjectName(u"learnDialogSave"_s);
  kit::setButtonVariant(save, kit::ButtonVariant::Filled);
  // The route is looked up on the click and not while building, because the dialog is not yet on a
  // route when this function runs. Cancel sends the typed texts as well, so the save flag alone
  // tells the two buttons apart.
  const auto close = [dialog, printed, reason](bool yes) {
    if (auto *route = kit::Route::of(dialog))
      route->close(kit::Map{{"save", yes}, {"name", printed ? printed->text() : QString()}, {"reason", reason->text()}});
  };
  QObject::connect(cancel, &QPushButton::clicked, dialog, [close] { close(false); });
  QObject::connect(save, &QPushButton::clicked, dialog, [close] { close(true); });
  actions->addWidget(cancel);
  actions->addWidget(save);
  col->addLayout(actions);
  reason->setFocus();
  return dialog;
}

}  // namespace admin_learn_views

namespace admin_learn {

using namespace admin_learn_views;

DailyBars::DailyBars(QList<kit::Map> list, QWidget *parent) : QWidget(parent), days(std::move(list)) {
  setObjectName(u"learnDailyBars"_s);
  setFixedHeight(150);
  setMouseTracking(true);
  // Finds the largest lesson count once, as the scale that barHeight() divides by for each day.
  for (const kit::Map &d : days) most = std::max(most, countOf(d, u"lessons"_s));
}

// The busiest day is 90 pixels high and the rest are in proportion: with most at 12, a day of 4
// lessons gets 4 / 12 * 90 = 30. An index outside the list gives 0.
int DailyBars::barHeight(int day) const {
  if (day < 0 || day >= days.size()) return 0;
  return int(std::lround(double(countOf(days[day], u"lessons"_s)) / double(most) * 90.0));
}

// Does not check the index, so the caller must pass a valid one; event() takes it from dayAt() and
// skips -1.
QString DailyBars::tipOf(int day) const {
  const kit::Map &d = days[day];
  return u"%1: %2 lessons, %3 quizzes, %4 exams, %5 certificates, %6 learners"_s.arg(
      d.value(u"day"_s).asString(), countText(d, u"lessons"_s), countText(d, u"quizzes"_s), countText(d, u"exams"_s),
      countText(d, u"certificates"_s), countText(d, u"learners"_s));
}

// Divides the width into equal cells as paintEvent() does. With 14 days over 700 pixels, x = 125
// gives 1750 / 700 = 2, the third day. The clamp keeps a position on or past the right edge on the
// last day, and -1 means there is nothing to point at.
int DailyBars::dayAt(int x) const {
  if (days.isEmpty() || width() <= 0) return -1;
  return std::clamp(int(qint64(x) * days.size() / width()), 0, int(days.size()) - 1);
}

// One widget draws the whole chart, so the tip is chosen from the pointer's position. Returning
// true keeps QWidget from handling the same tooltip event again.
bool DailyBars::event(QEvent *e) {
  if (e->type() == QEvent::ToolTip) {
    auto *help = static_cast<QHelpEvent *>(e);
    if (const int day = dayAt(help->pos().x()); day >= 0) QToolTip::showText(help->globalPos(), tipOf(day), this);
    else QToolTip::hideText();
    return true;
  }
  return QWidget::event(e);
}

// Each cell is stacked upwards from the bottom edge, with y as the running top of what is already
// drawn. A full bar of 90 and the two gaps of 2 leave 56 of the 150 pixels for three lines of
// text, so a larger font needs a taller widget.
void DailyBars::paintEvent(QPaintEvent *) {
  if (days.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const kit::ColorScheme &c = kit::theme().colors;
  QFont small = sized(font(), 0.8);
  p.setFont(small);
  const int line = QFontMetrics(small).height();
  const double share = double(width()) / double(days.size());
  for (int i = 0; i < days.size(); ++i) {
    const kit::Map &d = days[i];
    const QRectF cell(i * share, 0, share, height());
    const QString dayText = d.value(u"day"_s).asString();
    // Skips the first eight characters of a year-month-day text, which leaves the day of the
    // month; a shorter text is shown whole.
    const QString dayLabel = dayText.size() >= 9 ? dayText.mid(8) : dayText;
    // From the bottom: the day, the people, the bar, the lessons.
    double y = height();
    p.setPen(c.onSurfaceVariant);
    p.drawText(QRectF(cell.left(), y - line, share, line), Qt::AlignCenter, dayLabel);
    y -= line;
    p.drawText(QRectF(cell.left(), y - line, share, line), Qt::AlignCenter, countText(d, u"learners"_s));
    y -= line + 2;
    const int h = barHeight(i);
    // Bars fill 60% of their cell but never get thinner than 2 pixels, so they stay visible with
    // many days or a narrow page.
    const double barWidth = std::max(2.0, share * 0.6);
    p.setPen(Qt::NoPen);
    p.setBrush(admin_console::brandBlue);
    p.drawRoundedRect(QRectF(cell.center().x() - barWidth / 2, y - h, barWidth, h), 3, 3);
    y -= h + 2;
    p.setPen(c.onSurface);
    p.drawText(QRectF(cell.left(), y - line, share, line), Qt::AlignCenter, countText(d, u"lessons"_s));
  }
}

FunnelBars::FunnelBars(const kit::Map &funnel, QWidget *parent) : QWidget(parent) {
  setObjectName(u"learnFunnelBars"_s);
  // The order matters: labels() names the values by position, and the first one is the base that
  // the bars are measured against.
  for (const char *key : {"started", "allModules", "examTakers", "certified"}) values << countOf(funnel, QString::fromLatin1(key));
  // At least 1, so a track nobody has started does not lead to a division by zero.
  start = values.front() > 0 ? values.front() : 1;
  // Four rows of 22 pixels, the same row height paintEvent() uses; a further step needs room here
  // too.
  setMinimumHeight(4 * 22);
}

QStringList FunnelBars::labels() const { return {u"Started"_s, u"All modules"_s, u"Sat the exam"_s, u"Certified"_s}; }

// The share is held between 0 and 1, so a step larger than the base cannot run into the counts.
// The extra 2 pixels leave a sliver for a count of 0. With count 5, base 20 and space 200 the
// width is 50 + 2 = 52.
int FunnelBars::barWidth(qint64 count, qint64 base, int space) {
  const double share = std::clamp(double(count) / double(base > 0 ? base : 1), 0.0, 1.0);
  return int(std::lround(std::max(0, space) * share)) + 2;
}

void FunnelBars::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const kit::ColorScheme &c = kit::theme().colors;
  // What is left between the label and count columns after an 8-pixel gap on either side. It is
  // negative on a very narrow widget, which barWidth() treats as 0.
  const int space = width() - labelWidth - countWidth - 16;
  QColor bar = admin_console::brandBlue;
  bar.setAlphaF(0.75);
  const QStringList names = labels();
  for (int i = 0; i < values.size(); ++i) {
    const QRect row(0, i * 22, width(), 22);
    p.setPen(c.onSurfaceVariant);
    p.drawText(QRect(row.left(), row.top(), labelWidth, row.height()), Qt::AlignLeft | Qt::AlignVCenter, names[i]);
    p.setPen(Qt::NoPen);
    p.setBrush(bar);
    p.drawRoundedRect(QRectF(labelWidth + 8, row.top() + 4, barWidth(values[i], start, space), 14), 3, 3);
    p.setPen(c.onSurface);
    p.drawText(QRect(width() - countWidth, row.top(), countWidth, row.height()), Qt::AlignRight | Qt::AlignVCenter,
               QString::number(values[i]));
  }
}

}  // namespace admin_learn

using namespace admin_learn;
using namespace admin_learn_views;

AdminLearnScreen::AdminLearnScreen(QWidget *parent) : AdminLearnScreen(nullptr, parent) {}

// A null service is replaced by a default AdminService, so admin is set before the first reload()
// in the body uses it.
AdminLearnScreen::AdminLearnScreen(std::shared_ptr<AdminService> service, QWidget *parent)
    : AdminConsolePage(u"Learning Center"_s, AdminTool::learn, parent),
      admin(service ? std::move(service) : std::make_shared<AdminService>()) {
  setObjectName(u"AdminLearnScreen"_s);
  auto *refresh = new QToolButton(header());
  refresh->setObjectName(u"learnRefresh"_s);
  refresh->setToolTip(u"Refresh"_s);
  refresh->setAutoRaise(true);
  kit::Icons::showThemed(refresh, kit::ThemedIcon(u"refresh"_s, &kit::ColorScheme::onSurface));
  connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
  addBarAction(refresh);
  states()->setLoadingText(u"Reading the Learning Center..."_s);
  reload();
}

// Returns at once while the read goes on in the background. Calls may overlap; load() sorts out
// which reply counts.
void AdminLearnScreen::reload() { kit::detach(load(), u"AdminLearnScreen._reload"_s); }

// Reads the overview and shows it or the error. Each call takes its own number, so of several
// overlapping reads just the newest may touch the page.
kit::Task<void> AdminLearnScreen::load() {
  kit::Alive alive(this);
  const int mine = ++generation;
  ++pending;
  std::exception_ptr failure;
  kit::Map reply;
  try {
    auto reading = admin->learnOverview();
    reply = co_await reading;
  } catch (...) {
    // The failure is stored instead of handled here, so that success and failure both pass the
    // same checks below before anything is drawn.
    failure = std::current_exception();
  }
  // The page may have been destroyed during the wait, so this comes before any use of a member.
  if (!alive) co_return;
  // Counted down before the check for an outdated read, or replies that are dropped would leave
  // pending too high.
  --pending;
  // Two quick refreshes take 1 and 2; when read 1 returns, generation is already 2 and its reply
  // or error is dropped, whichever read finishes first.
  if (mine != generation) co_return;
  if (failure) {
    states()->showError(failure, u"Could not load the Learning Center"_s, [this] { reload(); }, u"learnError"_s);
    co_return;
  }
  show(reply);
}

// Lays out the whole page again for each reply, so widgets from an earlier reply must not be kept.
// The members search, certificateBox and certificateRows are set anew here.
void AdminLearnScreen::show(const kit::Map &overview) {
  // Kept because showCertificates() reads the certificates from it each time the search changes.
  data = overview;
  // Has to be read before the column is set up again below; it is 0 while there is no scroll area
  // yet.
  const int scrolled = states()->scrollArea() ? states()->scrollArea()->verticalScrollBar()->value() : 0;
  QVBoxLayout *col = states()->useColumn(980, {16, 8, 16, 24}, 8, u"learnScroll"_s);
  QWidget *page = states()->column();
  // A missing or malformed part becomes an empty map, so its tiles and sections are still drawn,
  // just without figures.
  const kit::Map counts = overview.value(u"counts"_s).isMap() ? overview.value(u"counts"_s).toMap() : kit::Map{};
  const kit::Map insights = overview.value(u"insights"_s).isMap() ? overview.value(u"insights"_s).toMap() : kit::Map{};

  auto *tiles = new QWidget(page);
  tiles->setObjectName(u"learnStats"_s);
  auto *wrap = new KesuWrapLayout(tiles, 12);
  wrap->setContentsMargins(0, 8, 0, 0);
  // Prefers the count of valid certificates and falls back to the plain certificate count when the
  // insights do not carry it.
  const kit::Value certificates =
      !insights.value(u"certificatesValid"_s).isNull() ? insights.value(u"certificatesValid"_s) : counts.value(u"certificates"_s);
  wrap->addWidget(statTile(u"Learners"_s, numberText(counts.value(u"learners"_s)), {}, tiles));
  wrap->addWidget(statTile(u"Active this week"_s, numberText(insights.value(u"activeWeek"_s)), {}, tiles));
  wrap->addWidget(statTile(u"Lessons done"_s, numberText(counts.value(u"lessonsDone"_s)), {}, tiles));
  wrap->addWidget(statTile(u"Modules passed"_s, numberText(counts.value(u"modulesPassed"_s)), {}, tiles));
  wrap->addWidget(statTile(u"Quiz pass rate"_s, pct(insights.value(u"quizPassRate"_s)),
                           numberText(insights.value(u"quizAttempts"_s)) + u" quizzes"_s, tiles));
  wrap->addWidget(statTile(u"Exam pass rate"_s, pct(insights.value(u"examPassRate"_s)),
                           numberText(insights.value(u"examAttempts"_s)) + u" exams"_s, tiles));
  wrap->addWidget(statTile(u"Certificates"_s, numberText(certificates),
                           numberText(insights.value(u"certificatesRevoked"_s)) + u" withdrawn"_s, tiles));
  col->addWidget(tiles);

  col->addWidget(heading(u"The last 14 days"_s, u"Lessons passed each day; the line under each bar is people active that day."_s, page));
  col->addWidget(new DailyBars(listOf(insights.value(u"daily"_s)), page));

  col->addWidget(heading(u"Each track, start to certificate"_s, u"Started a lesson, passed every module, sat the exam, certified."_s, page));
  for (const kit::Map &f : listOf(insights.value(u"funnels"_s))) {
    QString title = f.value(u"code"_s).asString() + u" · "_s + f.value(u"title"_s).asString();
    // The rate is left out of the title altogether when it is null, where the tiles and the table
    // would show "-".
    if (!f.value(u"examPassRate"_s).isNull()) title += u" · exam pass rate "_s + numberText(f.value(u"examPassRate"_s)) + u'%';
    auto *name = label(title, page, 1.0, QFont::Bold);
    name->setObjectName(u"learnFunnelTitle"_s);
    col->addWidget(name);
    col->addWidget(new FunnelBars(f, page));
  }

  col->addWidget(heading(u"Modules"_s, u"Who started, who passed, and how the quiz goes."_s, page));
  QList<QStringList> rows;
  const auto withPercent = [](const kit::Value &v) { return v.isNull() ? u"-"_s : numberText(v) + u'%'; };
  for (const kit::Map &m : listOf(insights.value(u"modules"_s)))
    rows << QStringList{m.value(u"title"_s).asString(), countText(m, u"started"_s), countText(m, u"passed"_s), countText(m, u"quizAttempts"_s),
                        withPercent(m.value(u"quizPassRate"_s)), withPercent(m.value(u"quizAverage"_s))};
  col->addWidget(table({u"Module"_s, u"Started"_s, u"Passed"_s, u"Quizzes"_s, u"Pass rate"_s, u"Average"_s}, rows, page));

  col->addWidget(heading(u"Practice checks not passed"_s,
                         u"Optional since 2026-10-23: a lesson is done once read. A try-it checked but not passed may still mean the task or "
                         "the lesson is unclear."_s,
                         page));
  const QList<kit::Map> stuck = listOf(insights.value(u"stuck"_s));
  if (stuck.isEmpty()) col->addWidget(muted(u"No checks recorded yet."_s, page));
  for (const kit::Map &s : stuck) {
    QString line = u"%1 · %2 checks, %3 passed"_s.arg(s.value(u"module"_s).asString(), countText(s, u"checks"_s), countText(s, u"passes"_s));
    // Added just when at least one check lacked a business, to keep the usual line short.
    if (countOf(s, u"needsBusiness"_s) > 0) line += u" · %1 had no business"_s.arg(countText(s, u"needsBusiness"_s));
    col->addWidget(compactRow(badge(numberText(s.value(u"failRate"_s)) + u'%', admin_console::amber, page), s.value(u"title"_s).asString(),
                              line, page, u"learnStuck"_s));
  }

  col->addWidget(heading(u"Hardest questions"_s, u"Most often answered wrong (asked at least three times)."_s, page));
  const QList<kit::Map> hardest = listOf(insights.value(u"hardest"_s));
  if (hardest.isEmpty()) col->addWidget(muted(u"Not enough answers yet."_s, page));
  for (const kit::Map &h : hardest) {
    auto *rate = label(numberText(h.value(u"wrongRate"_s)) + u'%', page, 1.1, QFont::Black);
    // The percentage stays on one line, and the minimum width lets the questions start at the same
    // place whether the rate is "5%" or "100%".
    rate->setWordWrap(false);
    rate->setMinimumWidth(48);
    QPalette palette = rate->palette();
    palette.setColor(QPalette::WindowText, adminReadableInk(admin_console::red));
    rate->setPalette(palette);
    col->addWidget(compactRow(rate, h.value(u"question"_s).asString(),
                              u"%1 · asked %2 times"_s.arg(h.value(u"module"_s).asString(), countText(h, u"asked"_s)), page, u"learnHardest"_s));
  }

  col->addWidget(heading(u"Latest attempts"_s, u"Quizzes and exams, newest first."_s, page));
  for (const kit::Map &r : listOf(insights.value(u"recent"_s))) {
    // Only a real true counts as passed; a missing field or another type is shown as not passed.
    const bool passed = r.value(u"passed"_s).isBool() && r.value(u"passed"_s).toBool();
    // Falls back to the user id so that an attempt without a name can still be traced.
    const QString who = r.value(u"name"_s).asString().isEmpty() ? r.value(u"uid"_s).asString() : r.value(u"name"_s).asString();
    const QString kind = r.value(u"kind"_s).asString() == "exam"_L1 ? u"Exam"_s : u"Quiz"_s;
    QStringList under;
    // An attempt that ran out of time shows that in place of its score.
    if (r.value(u"expired"_s).isBool() && r.value(u"expired"_s).toBool()) under << u"time ran out"_s;
    else under << u"%1 of %2"_s.arg(countText(r, u"score"_s), countText(r, u"total"_s));
    if (const QString at = localTime(r.value(u"at"_s), admin_dates::dayMonthClock); !at.isEmpty()) under << at;
    col->addWidget(compactRow(iconLabel(passed ? u"check_circle"_s : u"cancel"_s,
                                        passed ? adminReadableInk(admin_console::green) : kit::theme().colors.onSurfaceVariant, page),
                              who + u" · "_s + kind + u": "_s + r.value(u"what"_s).asString(), under.join(u" · "_s), page, u"learnAttempt"_s));
  }

  col->addWidget(heading(u"Tracks"_s, u"What is published."_s, page));
  for (const kit::Map &t : listOf(overview.value(u"tracks"_s))) {
    const bool open = t.value(u"examOpen"_s).isBool() && t.value(u"examOpen"_s).toBool();
    col->addWidget(compactRow(nullptr, t.value(u"code"_s).asString() + u" · "_s + t.value(u"title"_s).asString(),
                              u"%1 of %2 modules published · %3 questions · exam %4"_s.arg(countText(t, u"publishedModules"_s),
                                                                                          countText(t, u"plannedModules"_s),
                                                                                          countText(t, u"questionCount"_s),
                                                                                          open ? u"open"_s : u"closed"_s),
                              page, u"learnTrack"_s));
  }

  col->addWidget(heading(u"Certificates"_s, u"Every certificate issued; withdraw, reinstate or reissue with a reason."_s, page));
  // Starts with the kept search text, so a filter survives a reload. The text is set before the
  // signal is connected, so filling the field does not call showCertificates() while the box for
  // this page is not yet made.
  search = new QLineEdit(searchText, page);
  search->setObjectName(u"learnCertificateSearch"_s);
  search->setPlaceholderText(u"Number, name or user id"_s);
  search->setClearButtonEnabled(true);
  search->addAction(kit::Icons::icon(u"search"_s, kit::theme().colors.onSurfaceVariant, 18), QLineEdit::LeadingPosition);
  search->setMaximumWidth(420);
  connect(search, &QLineEdit::textChanged, this, [this](const QString &text) {
    // Trimmed, so a stray space at either end does not hide matches; spaces inside the text still
    // count.
    searchText = text.trimmed();
    showCertificates();
  });
  col->addWidget(search);
  certificateBox = new QWidget(page);
  certificateBox->setObjectName(u"learnCertificates"_s);
  certificateRows = new QVBoxLayout(certificateBox);
  certificateRows->setContentsMargins(0, 0, 0, 0);
  certificateRows->setSpacing(0);
  col->addWidget(certificateBox);
  // The first fill must come after the box and its layout exist, and it applies the kept filter
  // straight away.
  showCertificates();
  states()->showContent();
  // A reload keeps the reader where they were.
  if (states()->scrollArea()) states()->scrollArea()->verticalScrollBar()->setValue(scrolled);
}

// Empties the list and fills it again from data and searchText. It runs on each edit of the search
// and at the end of show(), and makes no request.
void AdminLearnScreen::showCertificates() {
  // Nothing to fill until the first overview has been shown.
  if (!certificateRows) return;
  // takeAt() hands over the layout item but deleting that does not delete its widget, so both are
  // dealt with here. The widget is hidden at once because deleteLater() waits for the event loop,
  // and the old row would otherwise stay visible among the new ones.
  while (QLayoutItem *item = certificateRows->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  int shown = 0;
  for (const kit::Map &c : listOf(data.value(u"certificates"_s))) {
    if (!passesSearch(c, searchText)) continue;
    ++shown;
    const bool withdrawn = c.value(u"status"_s).asString() == "revoked"_L1;
    QStringList under;
    if (const QString issued = localTime(c.value(u"issuedAt"_s), admin_dates::dayMonthYear); !issued.isEmpty()) under << u"issued "_s + issued;
    if (withdrawn) under << u"withdrawn"_s;
    auto *row = compactRow(iconLabel(u"workspace_premium"_s, withdrawn ? kit::theme().colors.onSurfaceVariant : admin_console::brandBlue, certificateBox),
                           c.value(u"name"_s).asString() + u" · "_s + c.value(u"number"_s).asString(), under.join(u" · "_s), certificateBox,
                           u"learnCertificate"_s);
    auto *more = new QToolButton(row);
    more->setObjectName(u"learnCertificateMenu"_s);
    more->setAutoRaise(true);
    more->setToolTip(u"Act on this certificate"_s);
    more->setPopupMode(QToolButton::InstantPopup);
    // Hides the small arrow Qt draws on a tool button with a menu, as the three-dot icon already
    // stands for it.
    more->setStyleSheet(u"QToolButton::menu-indicator{image:none;width:0px;}"_s);
    kit::Icons::showThemed(more, kit::ThemedIcon(u"more_vert"_s, &kit::ColorScheme::onSurfaceVariant));
    // The button has to be the parent: setMenu() takes no ownership, so this is what frees the
    // menu together with its row.
    auto *menu = new QMenu(more);
    for (const auto &[text, action] : certificateActions(c)) {
      QAction *entry = menu->addAction(text);
      entry->setData(action);
      // Certificate and code are captured by copy, because the list this loop walks is gone by the
      // time an entry is chosen.
      connect(entry, &QAction::triggered, this, [this, c, action] { act(c, action); });
    }
    more->setMenu(menu);
    // Relies on compactRow() giving the row a QHBoxLayout; another layout there would make this
    // cast invalid.
    static_cast<QHBoxLayout *>(row->layout())->addWidget(more, 0, Qt::AlignVCenter);
    certificateRows->addWidget(row);
  }
  if (shown == 0) {
    auto *none = muted(u"No certificates yet."_s, certificateBox);
    none->setObjectName(u"learnNoCertificates"_s);
    certificateRows->addWidget(none);
  }
}

// Starts decide() and returns, so the menu's handler does not wait for the dialog or the request.
void AdminLearnScreen::act(const kit::Map &certificate, const QString &action) {
  kit::detach(decide(certificate, action), u"AdminLearnScreen._act"_s);
}

// Takes its arguments by value on purpose: the coroutine outlives the call from act(), and
// references could dangle after the first co_await.
kit::Task<void> AdminLearnScreen::decide(kit::Map certificate, QString action) {
  kit::Alive alive(this);
  kit::DialogOptions options;
  options.name = u"learnCertificateDialog"_s;
  const QString name = certificate.value(u"name"_s).asString();
  // The factory copies action and name, so building the dialog does not depend on this function's
  // variables.
  auto asking = kit::showDialog(this, [action, name] { return decisionDialog(action, name); }, options);
  const kit::Value answer = co_await asking;
  // An answer that is not a map, as when the dialog is closed without a button, becomes an empty
  // map and so counts as a cancel.
  const kit::Map said = answer.isMap() ? answer.toMap() : kit::Map{};
  const QString printed = said.value(u"name"_s).asString().trimmed();
  const QString reason = said.value(u"reason"_s).asString().trimmed();
  // The page may have gone while the dialog was open. Up to here only local values are used, so
  // one check covers both that and a cancel.
  if (!alive || !(said.value(u"save"_s).isBool() && said.value(u"save"_s).toBool())) co_return;
  try {
    auto deciding = admin->learnCertificateAction(certificate.value(u"number"_s).asString(), action,
                                                  action == "reissue"_L1 ? printed : QString(), reason);
    co_await deciding;
    if (!alive) co_return;
    ErrorHandler::success(this, u"Done."_s);
    // Reads the whole overview again, so the row, its menu and the tiles follow the new status
    // without being patched one by one.
    reload();
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    // Checked here as well, since the request can fail after the page was closed and showing the
    // error needs the page.
    if (!alive) co_return;
    QString message = ErrorHandler::errorText(failure);
    // Cuts the 11 characters of the marker where it first occurs: "Exception: Not found" becomes
    // "Not found". If nothing is left, the fixed sentence below is shown instead.
    if (const qsizetype at = message.indexOf(u"Exception: "_s); at >= 0) message.remove(at, 11);
    ErrorHandler::show(this, failure, {.trustedMessage = message.isEmpty() ? u"Could not change this certificate."_s : message});
  }
}

// Reads the titles back from the rows now in the layout, so it follows the search filter. Rows
// being deleted have already left the layout, and the object name skips the line shown for an
// empty list.
QStringList AdminLearnScreen::certificateTitles() const {
  QStringList titles;
  if (!certificateBox) return titles;
  for (int i = 0; i < certificateRows->count(); ++i)
    if (QWidget *row = certificateRows->itemAt(i)->widget(); row && row->objectName() == u"learnCertificate"_s)
      if (auto *t = row->findChild<QLabel *>(u"learnRowTitle"_s)) titles << t->text();
  return titles;
}

// Collects labels at every depth, in titles, tiles and rows alike. Text the charts paint and the
// cells of the modules table are not labels and so are not included.
QStringList AdminLearnScreen::texts() const {
  QStringList out;
  if (QWidget *content = states()->content())
    for (QLabel *l : content->findChildren<QLabel *>()) out << l->text();
  return out;
}

namespace {
// The variable exists for its initialiser, which registers the page during static initialisation;
// its value is not read, hence maybe_unused. The factory makes a new screen on each call.
[[maybe_unused]] const bool adminLearnScreenDestination =
    Destinations::add(destination::adminLearn, [] { return new AdminLearnScreen; });
}  // namespace
