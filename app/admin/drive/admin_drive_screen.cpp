/*
 * Shows staff the state of the ride service and carries out their decisions on drivers and
 * operators. Two loads run side by side, one for the overview and one for the drivers, and each
 * drops its answer when a newer load of its kind has started. The first overview that arrives
 * builds the fixed layout, and each later one refills it. A drivers answer that comes earlier is
 * kept and drawn once that layout exists. A choice in a card's menu goes through `decide` to the
 * server, and a successful one reloads both parts, so the cards follow the server and not a local
 * guess.
 */
#include "app/admin/drive/admin_drive_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/admin/drive/admin_drive_areas.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/navigation/destinations.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace admin_drive {

namespace {

// None for a missing key as well as for a value that is not a number, so that a tile can show "-"
// instead of a false zero.
std::optional<double> numberIn(const kit::Map &m, const char *key) {
  const kit::Value v = m.value(QString::fromLatin1(key));
  return v.isNumber() ? std::optional<double>(v.asDouble()) : std::nullopt;
}

// Turns any plain value into text, so a licence number stored as a number still shows. Null, lists
// and maps give an empty text, which the callers below read as "not given".
QString textIn(const kit::Map &m, const char *key) {
  const kit::Value v = m.value(QString::fromLatin1(key));
  if (v.isNull()) return {};
  if (v.isString()) return v.asString();
  if (v.isInt()) return QString::number(v.asInt());
  if (v.isDouble()) return QString::number(v.asDouble());
  if (v.isBool()) return v.asBool() ? u"true"_s : u"false"_s;
  return {};
}

}  // namespace

// Seconds in, minutes out. The fraction of a second is cut before both the text and the limit:
// 330.9 becomes 330, shows "5.5 min" and is amber, while 300 shows "5.0 min" and is not, as the
// limit itself still passes.
Figure pickupFigure(const kit::Map &measures) {
  const auto s = numberIn(measures, "avgPickupS");
  if (!s) return {u"-"_s, false};
  const qint64 whole = qint64(*s);
  return {QString::number(whole / 60.0, 'f', 1) + u" min"_s, whole > 300};
}

// The rate is a fraction of 1. The text is rounded but the limit is tested on the exact rate, so
// 0.154 shows "15%" in amber and 0.15 shows "15%" without it.
Figure noDriverFigure(const kit::Map &measures) {
  const auto rate = numberIn(measures, "noDriverRate");
  if (!rate) return {u"-"_s, false};
  return {QString::number(qint64(std::round(*rate * 100))) + u"%"_s, *rate > 0.15};
}

// Here a low figure is the bad one. The test uses the exact value, so 0.996 shows "1.00" and is
// still amber.
Figure tripsFigure(const kit::Map &measures) {
  const auto trips = numberIn(measures, "tripsPerOnlineHour");
  if (!trips) return {u"-"_s, false};
  return {QString::number(*trips, 'f', 2), *trips < 1};
}

// Unlike the tiles, a missing measure reads as 0.0 hours here. The targets in the text repeat the
// limits of the three figures above, so a change to one needs the other.
QString onlineCaption(const kit::Map &measures) {
  return u"Drivers online in the zone today: "_s + QString::number(numberIn(measures, "onlineHoursToday").value_or(0), 'f', 1) +
         u" hours. Aim for pickup under 5 min, no-driver under 15%, and at least 1 trip per online hour."_s;
}

// The status "accepted" is worded as waiting because it is the one for which `driverMenu` offers
// Approve and Decline. Other statuses show as they come.
QString driverLines(const kit::Map &d) {
  const QString status = textIn(d, "status");
  QStringList lines{u"Status: "_s + (status == "accepted"_L1 ? u"waiting for approval"_s : status)};
  // A missing vehicle, or one that is not a map, becomes an empty map, so the lookups below need
  // no checks of their own.
  const kit::Map v = d.value(u"vehicle"_s).isMap() ? d.value(u"vehicle"_s).asMap() : kit::Map{};
  QStringList car;
  for (const char *key : {"colour", "make", "model"})
    if (const QString t = textIn(v, key); !t.isEmpty()) car << t;
  // The plate is joined separately, so the dot appears only when there is both a car description
  // and a plate.
  QStringList carLine;
  if (!car.isEmpty()) carLine << car.join(u' ');
  if (const QString plate = textIn(v, "plate"); !plate.isEmpty()) carLine << plate;
  lines << carLine.join(u" · "_s);
  const QString licence = textIn(d, "licenceNumber");
  const QString expiry = textIn(d, "licenceExpiry");
  lines << u"Licence: "_s + (d.contains(u"licenceNumber"_s) && !d.value(u"licenceNumber"_s).isNull() ? licence : u"-"_s) +
               (expiry.isEmpty() ? QString() : u" (to "_s + expiry + u")"_s);
  // Only a value that reads as true counts as verified; an absent one gets the warning.
  lines << (d.value(u"verified"_s).optBool() == std::optional<bool>(true) ? u"Verified (BVN)"_s
                                                                         : u"Not verified yet - approval will be refused"_s);
  if (const QString city = textIn(d, "city"); !city.isEmpty()) lines << u"City: "_s + city;
  return lines.join(u'\n');
}

QString operatorLines(const kit::Map &op) {
  QStringList lines{u"Status: "_s + textIn(op, "status")};
  const kit::Value cities = op.value(u"cities"_s);
  if (cities.isList() && !cities.asList().empty()) {
    QStringList names;
    for (const kit::Value &c : cities.asList()) names << (c.isString() ? c.asString() : QString());
    lines << u"Cities: "_s + names.join(u", "_s);
  }
  const QString share = textIn(op, "driverSharePercent");
  lines << u"Driver share: "_s + (share.isEmpty() ? u"-"_s : share) + u"%"_s;
  if (const QString note = textIn(op, "note"); !note.isEmpty()) lines << u"\""_s + note + u"\""_s;
  return lines.join(u'\n');
}

// Pairs of label and action. The action is what `decide` sends to the server, and it asks for a
// reason by the exact words "decline" and "suspend", so these must stay in step. A status without
// an entry gives an empty list, which disables the card's menu button.
QList<std::pair<QString, QString>> driverMenu(const QString &status) {
  if (status == "accepted"_L1) return {{u"Approve"_s, u"approve"_s}, {u"Decline"_s, u"decline"_s}};
  if (status == "approved"_L1) return {{u"Pause"_s, u"suspend"_s}};
  if (status == "suspended"_L1) return {{u"Approve again"_s, u"reinstate"_s}};
  return {};
}

// Differs from the drivers' menu in two ways: a new operator has the status "applied", not
// "accepted", and a declined one can be approved again, while a declined driver has no menu.
QList<std::pair<QString, QString>> operatorMenu(const QString &status) {
  if (status == "applied"_L1) return {{u"Approve"_s, u"approve"_s}, {u"Decline"_s, u"decline"_s}};
  if (status == "approved"_L1) return {{u"Pause"_s, u"suspend"_s}};
  if (status == "suspended"_L1 || status == "declined"_L1) return {{u"Approve again"_s, u"reinstate"_s}};
  return {};
}

}  // namespace admin_drive

namespace admin_drive_screen {

const QColor driveAmber(0xFFF59E0B);

// A figure, large and bold, shrunk to fit its tile, over its label.
class FigureTile : public QFrame {
 public:
  FigureTile(const QString &label, const admin_drive::Figure &figure, QWidget *parent) : QFrame(parent), label(label), figure(figure) {
    // `tileTexts` and `amberTiles` find tiles by this name and cast them to FigureTile without a
    // check, so no other kind of frame inside the figures may carry it.
    setObjectName(u"driveFigureTile"_s);
    setMinimumHeight(78);
    // The text's width has no say in the layout: the row shares its width out evenly, and
    // `paintEvent` fits the text to what it gets.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  }
  QString label;
  admin_drive::Figure figure;

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const kit::ThemeData &t = kit::theme();
    // Half a pixel inwards on each side, so the one-pixel outline falls on whole pixels and is not
    // cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(t.colors.outlineVariant, 1));
    p.setBrush(t.colors.surface);
    p.drawRoundedRect(box, 12, 12);
    const QRectF inner = box.adjusted(12, 10, -12, -10);
    QFont big = font();
    big.setBold(true);
    big.setPixelSize(24);
    const int wide = QFontMetrics(big).horizontalAdvance(figure.value);
    // Scales the font by the ratio of room to text: a value 200 wide in a room of 100 gets 24 *
    // 100 / 200 = 12 pixels. It never goes below 8, and the test for a width above 0 keeps an
    // empty value out of the division.
    if (wide > inner.width() && wide > 0) big.setPixelSize(std::max(8, int(24 * inner.width() / wide)));
    p.setFont(big);
    p.setPen(figure.warn ? driveAmber : t.colors.onSurface);
    p.drawText(QRectF(inner.left(), inner.top(), inner.width(), 32), Qt::AlignLeft | Qt::AlignVCenter, figure.value);
    QFont small = font();
    small.setPixelSize(12);
    p.setFont(small);
    p.setPen(t.colors.onSurfaceVariant);
    p.drawText(QRectF(inner.left(), inner.top() + 34, inner.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(small).elidedText(label, Qt::ElideRight, int(inner.width())));
  }
};

QLabel *drive_heading(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setStyleSheet(u"font-weight: 700; font-size: 16px;"_s);
  return label;
}

QLabel *drive_muted(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setWordWrap(true);
  kit::setThemedColor(label, &kit::ColorScheme::onSurfaceVariant);
  return label;
}

// Taking an item out of a layout leaves its widget alive under its parent, so the widget is
// removed separately. `deleteLater` acts only once the event loop runs, possibly after the new
// rows are in place; hiding the widget first keeps it off the page and lets the lookups further
// down skip it.
void drive_clearRows(QVBoxLayout *box) {
  while (QLayoutItem *item = box->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
}

// An outlined rounded card, as the page's other cards.
void drive_styleCard(QFrame *card) {
  card->setAttribute(Qt::WA_StyledBackground);
  // The style rule selects by object name, so that the border does not spread to the labels inside
  // the card. The name is read once, here, so it must be set before this call.
  const QString name = card->objectName();
  kit::setThemedStyleSheet(card, [name](const kit::ThemeData &t) {
    return u"#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }"_s.arg(name, t.colors.surface.name(),
                                                                                      t.colors.outlineVariant.name());
  });
}

// Missing or non-numeric counts read as 0 and a fraction is cut off.
qint64 drive_wholeIn(const kit::Map &m, const char *key) {
  const kit::Value v = m.value(QString::fromLatin1(key));
  return v.isNumber() ? qint64(v.asDouble()) : 0;
}

kit::Map drive_mapIn(const kit::Map &m, const char *key) {
  const kit::Value v = m.value(QString::fromLatin1(key));
  return v.isMap() ? v.asMap() : kit::Map{};
}

// Takes out the first "Exception: " so that staff read just the message. The 11 is the length of
// that text and must change with it.
QString drive_withoutPrefix(const std::exception_ptr &error) {
  QString text = ErrorHandler::errorText(error);
  const qsizetype at = text.indexOf(u"Exception: "_s);
  if (at >= 0) text.remove(at, 11);
  return text;
}

}  // namespace admin_drive_screen

AdminDriveScreen::AdminDriveScreen(QWidget *parent) : AdminConsolePage(u"Talvik Ride"_s, AdminTool::drive, parent) {
  using namespace admin_drive_screen;
  setObjectName(u"AdminDriveScreen"_s);
  refresh = new QToolButton(this);
  refresh->setObjectName(u"driveRefresh"_s);
  refresh->setToolTip(u"Refresh"_s);
  refresh->setAccessibleName(u"Refresh"_s);
  refresh->setAutoRaise(true);
  refresh->setIcon(kit::Icons::icon(u"refresh"_s, kit::theme().colors.onSurface, 22));
  connect(refresh, &QToolButton::clicked, this, &AdminDriveScreen::reload);
  addBarAction(refresh);
  states()->setLoadingText(u"Reading Talvik Ride..."_s);
  // Must be set before `reload`, because the first overview adds its sections to this column.
  column = states()->useColumn(920);
  reload();
}

// Each counter goes up before its load starts, which makes a load still under way stale. If
// refresh is pressed twice, the first answer carries the lower number and is dropped even when it
// arrives last.
void AdminDriveScreen::reload() {
  kit::detach(loadOverview(++overviewGeneration), u"AdminDriveScreen._reload"_s);
  kit::detach(loadDrivers(++driversGeneration), u"AdminDriveScreen._reload"_s);
}

kit::Task<void> AdminDriveScreen::loadOverview(int generation) {
  kit::Alive alive(this);
  try {
    auto reading = drive.adminOverview();
    kit::Map read = co_await reading;
    // `alive` is tested first: after the wait the page may be gone, and then reading the counter
    // would touch a destroyed object.
    if (!alive || generation != overviewGeneration) co_return;
    overview = read;
    showOverview(read);
    states()->showContent();
  } catch (...) {
    // A stale failure is dropped like a stale answer, so it can't replace a newer overview with an
    // error.
    if (!alive || generation != overviewGeneration) co_return;
    overview.reset();
    // The areas section goes with the page, and starts afresh when the page comes back.
    if (areas) {
      areas->hide();
      areas->deleteLater();
      // The QPointer would clear itself only when the deletion really happens. Clearing it now
      // makes the next successful overview create a new section even if that comes first.
      areas = nullptr;
    }
    // No retry button: the bar's refresh button reloads.
    states()->showError(std::current_exception(), u"Could not load Talvik Ride"_s);
  }
}

// A failure here stays inside the drivers section: it is stored for `showDrivers` and doesn't
// replace the page, as a failed overview does.
kit::Task<void> AdminDriveScreen::loadDrivers(int generation) {
  kit::Alive alive(this);
  try {
    auto reading = drive.adminDrivers();
    kit::List read = co_await reading;
    if (!alive || generation != driversGeneration) co_return;
    drivers = read;
    driversError = nullptr;
  } catch (...) {
    if (!alive || generation != driversGeneration) co_return;
    drivers.reset();
    driversError = std::current_exception();
  }
  // True only until the first answer of either kind. It isn't set again by a reload, so the old
  // cards stay in view until the new answer replaces them.
  driversPending = false;
  // Null until the first overview has built the layout. Until then the result just waits in the
  // fields, and `showOverview` draws it.
  if (driverRows) showDrivers();
}

// Called once, when `figures` is still null. It makes only the lasting parts: headings, lines and
// empty layouts that are refilled later.
void AdminDriveScreen::buildContent() {
  using namespace admin_drive_screen;
  QWidget *host = states()->column();
  column->addWidget(drive_heading(u"Pilot measures, last 24 hours"_s, host));
  figures = new QWidget(host);
  figures->setObjectName(u"driveFigures"_s);
  // `showOverview` casts this widget's layout back to QVBoxLayout, so the type must stay the same.
  auto *grid = new QVBoxLayout(figures);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(10);
  column->addWidget(figures);
  // A fixed place for the areas section, which is created later and may be dropped and made again;
  // without it, a new section would land at the end of the column.
  areasSlot = new QWidget(host);
  auto *slot = new QVBoxLayout(areasSlot);
  slot->setContentsMargins(0, 8, 0, 8);
  column->addWidget(areasSlot);
  column->addWidget(drive_heading(u"Independent drivers"_s, host));
  driversBar = new QProgressBar(host);
  // Equal ends of the range make the bar a moving busy sign without a percentage.
  driversBar->setRange(0, 0);
  driversBar->setMaximumHeight(4);
  driversBar->setTextVisible(false);
  column->addWidget(driversBar);
  driversLine = drive_muted({}, host);
  driversLine->setObjectName(u"driversLine"_s);
  column->addWidget(driversLine);
  driverRows = new QVBoxLayout;
  driverRows->setSpacing(8);
  column->addLayout(driverRows);
  column->addWidget(drive_heading(u"Operators"_s, host));
  operatorsLine = drive_muted(u"No business has applied yet."_s, host);
  operatorsLine->setObjectName(u"operatorsLine"_s);
  column->addWidget(operatorsLine);
  operatorRows = new QVBoxLayout;
  operatorRows->setSpacing(8);
  column->addLayout(operatorRows);
  column->addStretch(1);
}

namespace admin_drive_screen {

QWidget *drive_tileRow(const QList<std::pair<QString, admin_drive::Figure>> &tiles, QWidget *parent) {
  auto *row = new QWidget(parent);
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(10);
  // The same stretch for each tile, so a row of four and a row of two both fill the width in equal
  // parts.
  for (const auto &[label, figure] : tiles) h->addWidget(new FigureTile(label, figure, row), 1);
  return row;
}

admin_drive::Figure drive_plain(qint64 n, bool warn = false) { return {QString::number(n), warn}; }

}  // namespace admin_drive_screen

// Draws everything that depends on the overview. The tiles and operator cards are thrown away and
// made anew each time, while the areas section and the fixed labels are kept.
void AdminDriveScreen::showOverview(const kit::Map &o) {
  using namespace admin_drive_screen;
  if (!figures) buildContent();
  const kit::Map counts = drive_mapIn(o, "counts"), measures = drive_mapIn(o, "measures");
  auto *grid = static_cast<QVBoxLayout *>(figures->layout());
  drive_clearRows(grid);
  grid->addWidget(drive_tileRow({{u"Time to pickup"_s, admin_drive::pickupFigure(measures)},
                           {u"No driver found"_s, admin_drive::noDriverFigure(measures)},
                           {u"Trips per online hour"_s, admin_drive::tripsFigure(measures)}},
                          figures));
  caption = drive_muted(admin_drive::onlineCaption(measures), figures);
  caption->setObjectName(u"driveCaption"_s);
  grid->addWidget(caption);
  // Kept in variables because each count is used twice, as the figure and as the test that turns
  // the tile amber from one waiting upwards.
  const qint64 operatorsWaiting = drive_wholeIn(counts, "operatorsApplied"), driversWaiting = drive_wholeIn(counts, "driversApplied");
  grid->addWidget(drive_tileRow({{u"Drivers online"_s, drive_plain(drive_wholeIn(counts, "driversOnline"))},
                           {u"Rides now"_s, drive_plain(drive_wholeIn(counts, "ridesActive"))},
                           {u"Operators waiting"_s, drive_plain(operatorsWaiting, operatorsWaiting >= 1)},
                           {u"Drivers waiting"_s, drive_plain(driversWaiting, driversWaiting >= 1)}},
                          figures));
  const qint64 noDrivers = drive_wholeIn(counts, "noDriversDay");
  grid->addWidget(drive_tileRow({{u"Rides, 24 h"_s, drive_plain(drive_wholeIn(counts, "ridesDay"))},
                           {u"Completed"_s, drive_plain(drive_wholeIn(counts, "completedDay"))},
                           {u"No driver"_s, drive_plain(noDrivers, noDrivers >= 1)}},
                          figures));
  grid->addWidget(drive_tileRow({{u"Fares, 24 h"_s, {formatKobo(drive_wholeIn(counts, "fareDayKobo")), false}}}, figures));

  // Created only when there is none, so an ordinary refresh keeps the section that staff may be
  // working in.
  if (!areas) {
    areas = new AdminDriveAreasSection(areasSlot);
    areasSlot->layout()->addWidget(areas);
  }

  drive_clearRows(operatorRows);
  int shown = 0;
  const kit::Value list = o.value(u"operators"_s);
  if (list.isList())
    for (const kit::Value &entry : list.asList()) {
      if (!entry.isMap()) continue;
      const kit::Map op = entry.asMap();
      const QString id = op.value(u"id"_s).isString() ? op.value(u"id"_s).asString() : QString();
      // This entry gets no card and isn't counted, so a list that holds nothing else still shows
      // the line for no businesses.
      if (id == "talvik"_L1) continue;
      const QString name = op.value(u"businessName"_s).isString() ? op.value(u"businessName"_s).asString() : QString();
      const QString status = op.value(u"status"_s).isString() ? op.value(u"status"_s).asString() : QString();
      operatorRows->addWidget(decisionCard(u"driveOperatorCard"_s, id, name, admin_drive::operatorLines(op),
                                           admin_drive::operatorMenu(status), false));
      ++shown;
    }
  operatorsLine->setVisible(shown == 0);
  // Draws a drivers answer that came before the layout existed, or the busy bar if there is none
  // yet.
  if (driverRows) showDrivers();
}

// A driver's or operator's card: its name (else its id), its lines, and a menu of the decisions its
// status allows.
QFrame *AdminDriveScreen::decisionCard(const QString &objectName, const QString &id, const QString &name, const QString &lines,
                                       const QList<std::pair<QString, QString>> &decisions, bool driver) {
  using namespace admin_drive_screen;
  auto *card = new QFrame(states()->column());
  card->setObjectName(objectName);
  drive_styleCard(card);
  // `menuOf` finds the card again by this property.
  card->setProperty("cardId", id);
  auto *row = new QHBoxLayout(card);
  auto *texts = new QVBoxLayout;
  auto *title = new QLabel(name.isEmpty() ? id : name, card);
  title->setObjectName(u"driveCardTitle"_s);
  title->setStyleSheet(u"font-weight: 700;"_s);
  auto *text = new QLabel(lines, card);
  text->setObjectName(u"driveCardLines"_s);
  text->setWordWrap(true);
  texts->addWidget(title);
  texts->addWidget(text);
  row->addLayout(texts, 1);
  auto *menuButton = new QToolButton(card);
  menuButton->setObjectName(u"driveCardMenu"_s);
  menuButton->setAutoRaise(true);
  menuButton->setPopupMode(QToolButton::InstantPopup);
  menuButton->setStyleSheet(u"QToolButton::menu-indicator { image: none; }"_s);
  menuButton->setIcon(kit::Icons::icon(u"more_vert"_s, kit::theme().colors.onSurfaceVariant, 20));
  auto *menu = new QMenu(menuButton);
  // For the title of the reason dialog. A nameless card shows its id as title, but the dialog then
  // says "Decline this driver" instead.
  const QString shownName = !name.isEmpty() ? name : driver ? u"this driver"_s : u"this operator"_s;
  for (const auto &[label, action] : decisions) {
    const QString act = action;
    // The id, name and action are copied into the handler, because a reload may delete this card
    // while the decision is still under way.
    menu->addAction(label, this, [this, id, shownName, act, driver] {
      kit::detach(decide(id, shownName, act, driver), u"AdminDriveScreen._decide"_s);
    });
  }
  menuButton->setMenu(menu);
  menuButton->setEnabled(!menu->isEmpty());
  row->addWidget(menuButton, 0, Qt::AlignTop);
  return card;
}

// Shows exactly one of four states, tested in this order: waiting for the first answer, failed,
// empty, or the cards. The rows are cleared first, so that no old card stays beside an error.
void AdminDriveScreen::showDrivers() {
  using namespace admin_drive_screen;
  drive_clearRows(driverRows);
  driversBar->setVisible(driversPending);
  driversLine->hide();
  if (driversPending) return;
  if (driversError) {
    driversLine->setText(drive_withoutPrefix(driversError));
    // One label serves both the error and the empty text, so each case sets its own colour;
    // otherwise the empty text could stay in the error colour.
    kit::setThemedColor(driversLine, &kit::ColorScheme::error);
    driversLine->show();
    return;
  }
  if (!drivers || drivers->empty()) {
    driversLine->setText(u"No driver has applied on their own yet."_s);
    kit::setThemedColor(driversLine, &kit::ColorScheme::onSurfaceVariant);
    driversLine->show();
    return;
  }
  for (const kit::Value &entry : *drivers) {
    const kit::Map d = entry.asMap();
    const QString uid = d.value(u"uid"_s).isString() ? d.value(u"uid"_s).asString() : QString();
    const QString name = d.value(u"displayName"_s).isString() ? d.value(u"displayName"_s).asString() : QString();
    const QString status = d.value(u"status"_s).isString() ? d.value(u"status"_s).asString() : QString();
    driverRows->addWidget(decisionCard(u"driveDriverCard"_s, uid, name, admin_drive::driverLines(d), admin_drive::driverMenu(status), true));
  }
}

// The arguments are taken by value because they must outlive the waits. "approve" and "reinstate"
// go out at once with an empty reason. "decline" first opens the dialog: an answer of " no papers
// " is trimmed, and the server gets "decline" with "no papers".
kit::Task<void> AdminDriveScreen::decide(QString id, QString name, QString action, bool driver) {
  using namespace admin_drive_screen;
  kit::Alive alive(this);
  QString reason;
  if (action == "decline"_L1 || action == "suspend"_L1) {
    const QString title = (action == "decline"_L1 ? u"Decline "_s : u"Pause "_s) + name;
    const QString label = driver ? u"Reason (the driver reads this)"_s : u"Reason (the business reads this)"_s;
    auto asking = kit::showDialog(this, [title, label]() -> QWidget * {
      auto *box = new QWidget;
      box->setObjectName(u"driveReasonDialog"_s);
      auto *v = new QVBoxLayout(box);
      v->setSpacing(10);
      auto *heading = new QLabel(title, box);
      heading->setStyleSheet(u"font-weight: 700; font-size: 18px;"_s);
      v->addWidget(heading);
      v->addWidget(new QLabel(label, box));
      auto *field = new QLineEdit(box);
      field->setObjectName(u"driveReason"_s);
      field->setMaxLength(240);
      v->addWidget(field);
      auto *row = new QHBoxLayout;
      row->addStretch(1);
      auto *cancel = new QPushButton(u"Cancel"_s, box);
      cancel->setFlat(true);
      auto *confirm = new QPushButton(u"Confirm"_s, box);
      confirm->setDefault(true);
      row->addWidget(cancel);
      row->addWidget(confirm);
      v->addLayout(row);
      QObject::connect(cancel, &QPushButton::clicked, box, [box] {
        // Cancel answers with false and Confirm with a map; the code after the wait tells them
        // apart by that type alone.
        if (kit::Navigator *nav = kit::Navigator::of(box)) nav->pop(false);
      });
      QObject::connect(confirm, &QPushButton::clicked, box, [box, field] {
        if (kit::Navigator *nav = kit::Navigator::of(box)) nav->pop(kit::Map{{"reason", field->text()}});
      });
      // Waits for the next turn of the event loop, because the box is still being built here and
      // has not yet been handed to the dialog.
      kit::Timer::singleShot(std::chrono::milliseconds(0), field, [field] { field->setFocus(); });
      return box;
    });
    const kit::Value answer = co_await asking;
    if (!alive || !answer.isMap()) co_return;
    reason = answer.asMap().value(u"reason"_s).asString().trimmed();
    // A blank reason ends the decision without sending anything, since the driver or business is
    // meant to read it.
    if (reason.isEmpty()) co_return;
  }
  try {
    if (driver) {
      auto sending = drive.adminDriverAction(id, action, reason);
      co_await sending;
    } else {
      auto sending = drive.adminOperatorAction(id, action, reason);
      co_await sending;
    }
    // The decision has already reached the server at this point; leaving the page only skips the
    // message and the reload.
    if (!alive) co_return;
    ErrorHandler::success(this, u"Done."_s);
    reload();
  } catch (...) {
    if (!alive) co_return;
    const auto error = std::current_exception();
    ErrorHandler::show(this, error, ShowOptions{.trustedMessage = drive_withoutPrefix(error)});
  }
}

QStringList AdminDriveScreen::tileTexts() const {
  QStringList out;
  if (!figures) return out;
  for (auto *tile : figures->findChildren<QFrame *>(u"driveFigureTile"_s))
    if (!tile->isHidden()) {
      auto *t = static_cast<admin_drive_screen::FigureTile *>(tile);
      out << t->label + u": "_s + t->figure.value;
    }
  return out;
}

QStringList AdminDriveScreen::amberTiles() const {
  QStringList out;
  if (!figures) return out;
  for (auto *tile : figures->findChildren<QFrame *>(u"driveFigureTile"_s)) {
    auto *t = static_cast<admin_drive_screen::FigureTile *>(tile);
    if (!tile->isHidden() && t->figure.warn) out << t->label;
  }
  return out;
}

QString AdminDriveScreen::captionText() const {
  if (!figures) return {};
  for (auto *label : figures->findChildren<QLabel *>(u"driveCaption"_s))
    if (!label->isHidden()) return label->text();
  return {};
}

namespace admin_drive_screen {

// One text per card, with its line breaks turned into " / ". Each widget of the given name must
// hold both labels that `decisionCard` makes, as they are used without a null check.
QStringList drive_cardsNamed(const QWidget *root, const QString &name) {
  QStringList out;
  for (QWidget *card : root->findChildren<QWidget *>(name))
    if (!card->isHidden())
      out << card->findChild<QLabel *>(u"driveCardTitle"_s)->text() + u" | "_s +
                 card->findChild<QLabel *>(u"driveCardLines"_s)->text().replace(u'\n', u" / "_s);
  return out;
}

}  // namespace admin_drive_screen

QStringList AdminDriveScreen::driverCards() const { return admin_drive_screen::drive_cardsNamed(this, u"driveDriverCard"_s); }
QStringList AdminDriveScreen::operatorCards() const { return admin_drive_screen::drive_cardsNamed(this, u"driveOperatorCard"_s); }
QString AdminDriveScreen::driversNote() const { return driversLine && !driversLine->isHidden() ? driversLine->text() : QString(); }
QString AdminDriveScreen::operatorsNote() const {
  return operatorsLine && !operatorsLine->isHidden() ? operatorsLine->text() : QString();
}

// Driver cards are searched first, so if a driver and an operator shared an id, the driver's menu
// would be returned.
QToolButton *AdminDriveScreen::menuOf(const QString &id) const {
  for (const QString &name : {u"driveDriverCard"_s, u"driveOperatorCard"_s})
    for (QWidget *card : findChildren<QWidget *>(name))
      if (!card->isHidden() && card->property("cardId").toString() == id) return card->findChild<QToolButton *>(u"driveCardMenu"_s);
  return nullptr;
}

AdminDriveAreasSection *AdminDriveScreen::areasSection() const { return areas.data(); }

namespace {
// Runs while the program starts, before any page exists, and registers how to make this one. The
// variable serves only to trigger the call, hence the attribute against an unused warning.
[[maybe_unused]] const bool adminDriveScreenDestination =
    Destinations::add(destination::adminDrive, [] { return new AdminDriveScreen(); });
}  // namespace
