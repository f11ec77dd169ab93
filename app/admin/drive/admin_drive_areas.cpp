/*
 * Lets staff list, switch, remove and edit the areas where rides run. AdminDriveAreasSection
 * builds its cards from the last read; toggle and remove send a change through drive and then
 * reload, so a card shows stored state only. edit pushes DriveAreaEditorScreen and reloads when
 * that returns true. In the editor, taps, found places and the slider change point and radius,
 * drawArea paints these, and saveArea sends them. An area of kind "boundary" keeps its shape
 * there, and its editor has no city, search or slider widgets, so code shared by both kinds must
 * not rely on them.
 */
#include "app/admin/drive/admin_drive_areas.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QScrollArea>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/admin/console/admin_console_page.h"
#include "app/common/errors/error_handler.h"
#include "app/common/page_header.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace admin_drive {

// Whole numbers lose the decimals and others keep one: 12.0 gives "12", 7.5 gives "7.5", and no
// value gives "-".
QString km(std::optional<double> value) {
  if (!value) return u"-"_s;
  if (*value == std::floor(*value)) return QString::number(qint64(*value));
  return QString::number(*value, 'f', 1);
}

// Turns a key such as "port-harcourt" into "Port Harcourt". Empty parts are skipped, because p[0]
// must not be read on an empty string.
QString cityName(const QString &city) {
  if (city.isEmpty()) return {};
  QStringList parts = city.split(u'-');
  for (QString &p : parts)
    if (!p.isEmpty()) p[0] = p[0].toUpper();
  return parts.join(u' ');
}

// An enabled circle of 7.5 km with the city "kaduna" reads "Kaduna · 7.5 km around the centre ·
// On". A boundary shows no radius.
QString areaSubtitle(const DriveArea &area) {
  const bool boundary = area.kind == "boundary"_L1;
  return QStringList{cityName(area.city), boundary ? u"Official boundary"_s : km(area.radiusKm) + u" km around the centre"_s,
                     area.enabled ? u"On"_s : u"Off"_s}
      .join(u" · "_s);
}

}  // namespace admin_drive

namespace admin_drive_areas {

const QColor areaBlue(0xFF006D9C);
// Where the map looks for a new area when there is none yet: the whole country.
constexpr MapPoint areaCountryView{9.08, 8.68};
constexpr double areaCountryZoom = 5.5;
// Kilometres in one degree of latitude. A degree of longitude is shorter by the cosine of the
// latitude, which area_ringAround takes into account.
constexpr double areaKmPerDegree = 111.32;

// Cuts the first "Exception: " (11 characters) out of the error text, so "Exception: No access"
// becomes "No access". Text before the marker is kept.
QString area_withoutPrefix(const std::exception_ptr &error) {
  QString text = ErrorHandler::errorText(error);
  const qsizetype at = text.indexOf(u"Exception: "_s);
  if (at >= 0) text.remove(at, 11);
  return text;
}

QLabel *area_muted(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setWordWrap(true);
  kit::setThemedColor(label, &kit::ColorScheme::onSurfaceVariant);
  return label;
}

// Empties a layout whose rows are single widgets; the widgets of a nested layout would stay
// behind. takeAt hands the item over, so it is deleted here. The widget is hidden at once but
// deleted later by the event loop, because a rebuild can start from a signal of that same row.
// Until then it is still a child, which is why the card lookups below skip hidden ones.
void area_clearRows(QVBoxLayout *box) {
  while (QLayoutItem *item = box->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
}

// Latitude held within -90..90, longitude wrapped into -180 (inclusive) to 180 (exclusive).
MapPoint area_normalised(MapPoint p) {
  p.lat = std::clamp(p.lat, -90.0, 90.0);
  // The second fmod is there because the first keeps the sign of a negative number. 190 becomes
  // 370, then 10, then -170; -190 becomes -10, then 350, then 170; 180 itself becomes -180.
  if (p.lng < -180.0 || p.lng >= 180.0) p.lng = std::fmod(std::fmod(p.lng + 180.0, 360.0) + 360.0, 360.0) - 180.0;
  return p;
}

// Each word's first letter upper-cased as it is typed.
void area_capitaliseWords(QLineEdit *field) {
  // textEdited is emitted for the user's typing but not for setText, so the correction below does
  // not call this handler again.
  QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString &text) {
    QString out = text;
    // Only the first character and those after a space are raised, so "kaduna north" becomes
    // "Kaduna North" while "kaduna-north" becomes "Kaduna-north".
    for (qsizetype i = 0; i < out.size(); ++i)
      if ((i == 0 || out.at(i - 1).isSpace()) && out.at(i).isLower()) out[i] = out.at(i).toUpper();
    if (out != text) {
      // setText moves the cursor to the end, so typing in the middle of a word would jump without
      // this. The old position still fits, since letters are replaced one for one.
      const int cursor = field->cursorPosition();
      field->setText(out);
      field->setCursorPosition(cursor);
    }
  });
}

// A circle drawn as a closed line on the map, with the map's ring filling it.
QList<MapPoint> area_ringAround(MapPoint c, double radiusKm) {
  QList<MapPoint> points;
  const double dLat = radiusKm / areaKmPerDegree;
  // Widens the ring in degrees as longitude lines draw together: 111.32 km is 1 degree at the
  // equator and 2 degrees at latitude 60. The floor of 0.2 avoids dividing by nearly zero at the
  // poles and holds dLng to five times dLat.
  const double dLng = radiusKm / (std::max(0.2, std::abs(std::cos(c.lat * M_PI / 180))) * areaKmPerDegree);
  // 64 steps give 65 points; the last falls on the first again and closes the line.
  for (int i = 0; i <= 64; ++i) {
    const double a = 2 * M_PI * i / 64;
    points << MapPoint{c.lat + dLat * std::cos(a), c.lng + dLng * std::sin(a)};
  }
  return points;
}

}  // namespace admin_drive_areas

// ---- the section ----

AdminDriveAreasSection::AdminDriveAreasSection(QWidget *parent) : QWidget(parent) {
  using namespace admin_drive_areas;
  setObjectName(u"AdminDriveAreasSection"_s);
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(8);
  auto *head = new QHBoxLayout;
  auto *title = new QLabel(u"Where Talvik Ride runs"_s, this);
  title->setStyleSheet(u"font-weight: 700; font-size: 16px;"_s);
  head->addWidget(title, 1);
  add = new QPushButton(u"Add area"_s, this);
  add->setObjectName(u"addDriveArea"_s);
  add->setIcon(kit::Icons::icon(u"add_location_alt"_s, areaBlue, 18));
  add->setFlat(true);
  add->setStyleSheet(u"color: #006D9C; font-weight: 600;"_s);
  connect(add, &QPushButton::clicked, this, [this] { kit::detach(edit(std::nullopt), u"AdminDriveAreasSection._edit"_s); });
  head->addWidget(add);
  v->addLayout(head);
  v->addWidget(area_muted(u"Pickups are taken only inside an area that is on. People within about 15 km of one see Ride on their bottom bar."_s, this));
  bar = new QProgressBar(this);
  // A range of 0 to 0 makes Qt show a busy bar without a percentage.
  bar->setRange(0, 0);
  bar->setMaximumHeight(4);
  bar->setTextVisible(false);
  v->addWidget(bar);
  note = new QLabel(this);
  note->setObjectName(u"driveAreasNote"_s);
  note->setWordWrap(true);
  note->hide();
  v->addWidget(note);
  cards = new QVBoxLayout;
  cards->setSpacing(8);
  v->addLayout(cards);
  reload();
}

// Each call takes a new number, and load drops its answer if a later call has taken another. With
// reads 4 and 5 under way, the answer to 4 is ignored even when it comes last.
void AdminDriveAreasSection::reload() { kit::detach(load(++generation), u"AdminDriveAreasSection._reload"_s); }

kit::Task<void> AdminDriveAreasSection::load(int asked) {
  // The section can be destroyed while a read is awaited, so alive must be tested after each
  // co_await before a member is touched.
  kit::Alive alive(this);
  // Busy only until the first outcome. Later reloads leave the present cards or note in place
  // until their answer comes.
  bar->setVisible(!areas && !failure);
  try {
    auto reading = drive.adminAreas();
    QList<DriveArea> read = co_await reading;
    if (!alive || asked != generation) co_return;
    areas = read;
    failure = nullptr;
  } catch (...) {
    if (!alive || asked != generation) co_return;
    // A failed read also drops the earlier list, so the note replaces the cards and edit no longer
    // takes its starting view from old areas.
    areas.reset();
    failure = std::current_exception();
  }
  showAreas();
}

void AdminDriveAreasSection::showAreas() {
  using namespace admin_drive_areas;
  bar->hide();
  // The cards are rebuilt from nothing each time, so no state may be kept in a card between two
  // reads.
  area_clearRows(cards);
  if (failure) {
    note->setText(u"Could not read the areas. "_s + area_withoutPrefix(failure));
    note->setStyleSheet(QString());
    kit::setThemedColor(note, &kit::ColorScheme::onSurfaceVariant);
    note->show();
    return;
  }
  if (!areas) return;
  if (areas->isEmpty()) {
    note->setText(u"No areas. Nobody can be picked up until one is added."_s);
    note->setStyleSheet(u"color: #F59E0B;"_s);
    note->show();
    return;
  }
  note->hide();
  for (const DriveArea &area : *areas) {
    auto *card = new QFrame(this);
    card->setObjectName(u"driveAreaCard"_s);
    // Ties the card to its area; eventFilter, switchOf and menuOf find it by this value.
    card->setProperty("areaId", area.id);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setCursor(Qt::PointingHandCursor);
    kit::setThemedStyleSheet(card, [](const kit::ThemeData &t) {
      return u"#driveAreaCard { background: %1; border: 1px solid %2; border-radius: 12px; }"_s.arg(
          t.colors.surface.name(), t.colors.outlineVariant.name());
    });
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 8, 8);
    auto *badge = new QLabel(card);
    badge->setFixedSize(36, 36);
    badge->setAlignment(Qt::AlignCenter);
    const bool boundary = area.kind == "boundary"_L1;
    const QString icon = boundary ? u"map"_s : u"radio_button_checked"_s;
    if (area.enabled) {
      badge->setStyleSheet(u"background: rgba(0, 109, 156, 31); border-radius: 18px;"_s);
      kit::Icons::show(badge, icon, areaBlue, 20);
    } else {
      kit::setThemedStyleSheet(badge, [](const kit::ThemeData &t) {
        QColor c = t.colors.outline;
        return u"background: rgba(%1, %2, %3, 31); border-radius: 18px;"_s.arg(c.red()).arg(c.green()).arg(c.blue());
      });
      kit::Icons::show(badge, icon, kit::theme().colors.outline, 20);
    }
    row->addWidget(badge);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(area.name, card);
    title->setObjectName(u"driveAreaTitle"_s);
    title->setStyleSheet(u"font-weight: 700;"_s);
    auto *sub = area_muted(admin_drive::areaSubtitle(area), card);
    sub->setObjectName(u"driveAreaSubtitle"_s);
    texts->addWidget(title);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    auto *on = new QCheckBox(card);
    on->setObjectName(u"driveAreaSwitch"_s);
    on->setAccessibleName(u"Open for rides"_s);
    on->setChecked(area.enabled);
    // The switch shows the stored state until the reload brings the new one.
    connect(on, &QCheckBox::clicked, this, [this, area, on](bool checked) {
      // The click has already flipped the box, so it is put back here, while checked keeps the
      // state that was asked for. setChecked does not emit clicked, so the handler does not start
      // itself again.
      on->setChecked(area.enabled);
      kit::detach(toggle(area, checked), u"AdminDriveAreasSection._toggle"_s);
    });
    row->addWidget(on);
    auto *menuButton = new QToolButton(card);
    menuButton->setObjectName(u"driveAreaMenu"_s);
    menuButton->setAutoRaise(true);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setStyleSheet(u"QToolButton::menu-indicator { image: none; }"_s);
    menuButton->setIcon(kit::Icons::icon(u"more_vert"_s, kit::theme().colors.onSurfaceVariant, 20));
    // setMenu does not take ownership, so the button is made the parent and the menu goes when the
    // card does.
    auto *menu = new QMenu(menuButton);
    // The actions capture a copy of the area, because a reload replaces the list while a menu may
    // still be open.
    menu->addAction(u"Change"_s, this, [this, area] { kit::detach(edit(area), u"AdminDriveAreasSection._edit"_s); });
    menu->addAction(u"Remove"_s, this, [this, area] { kit::detach(remove(area), u"AdminDriveAreasSection._remove"_s); });
    menuButton->setMenu(menu);
    row->addWidget(menuButton);
    // A QFrame has no clicked signal, so the section watches the card's mouse releases in
    // eventFilter.
    card->installEventFilter(this);
    cards->addWidget(card);
  }
}

// Opens the editor when a card is clicked. Labels pass a mouse release on to the card, while the
// switch and the menu button handle their own, so using those does not open it. The area is looked
// up by id in the current list, and if it is not there the event takes its normal course.
bool AdminDriveAreasSection::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::MouseButtonRelease && watched->objectName() == "driveAreaCard"_L1 && areas) {
    const QString id = watched->property("areaId").toString();
    for (const DriveArea &a : *areas)
      if (a.id == id) {
        kit::detach(edit(a), u"AdminDriveAreasSection._edit"_s);
        return true;
      }
  }
  return QWidget::eventFilter(watched, event);
}

kit::Task<void> AdminDriveAreasSection::edit(std::optional<DriveArea> area) {
  using namespace admin_drive_areas;
  kit::Alive alive(this);
  kit::Navigator *nav = kit::Navigator::of(this);
  if (!nav) co_return;
  // A new area: the map looks first at the areas there are (the first one's centre), else the country.
  MapPoint view = areaCountryView;
  double zoom = areaCountryZoom;
  // An existing area opens on its own centre and closer in, at zoom 10; with other areas to start
  // from, a new one opens at zoom 8.
  if (area) {
    view = {area->lat, area->lng};
    zoom = 10;
  } else if (areas && !areas->isEmpty()) {
    view = {areas->first().lat, areas->first().lng};
    zoom = 8;
  }
  auto pushed = nav->push<bool>(std::make_unique<kit::PageRoute>(
      [area, view, zoom] { return new DriveAreaEditorScreen(area, view, zoom); }, u"DriveAreaEditorScreen"_s));
  const std::optional<bool> saved = co_await pushed;
  // An empty or false result means that nothing was saved, so the list needs no new read.
  if (!alive || !saved || !*saved) co_return;
  reload();
}

kit::Task<void> AdminDriveAreasSection::toggle(DriveArea area, bool on) {
  using namespace admin_drive_areas;
  kit::Alive alive(this);
  try {
    // The call takes the whole area, so the other fields are sent along as they were read and on
    // is the change. An area without a radius is sent with 10.
    auto saving = drive.adminSaveArea(area.id, area.name, area.city, area.lat, area.lng, area.radiusKm.value_or(10), on);
    co_await saving;
    if (!alive) co_return;
    ErrorHandler::success(this, area.name + (on ? u" is open for rides."_s : u" is switched off."_s));
    // This brings the switch to its new position. After a failure there is no reload, and the
    // switch already shows the stored state because the click handler put it back.
    reload();
  } catch (...) {
    if (!alive) co_return;
    const auto error = std::current_exception();
    ErrorHandler::show(this, error, ShowOptions{.trustedMessage = area_withoutPrefix(error)});
  }
}

kit::Task<void> AdminDriveAreasSection::remove(DriveArea area) {
  using namespace admin_drive_areas;
  kit::Alive alive(this);
  auto asking = kit::showConfirm(this, u"Remove "_s + area.name + u"?"_s,
                                 u"Riders there can no longer be picked up. Rides already under way finish as normal. To pause "
                                 "an area and keep it, switch it off instead."_s,
                                 u"Remove"_s, u"Keep it"_s, true);
  const bool yes = co_await asking;
  // The section may be gone by the time the question is answered, and any answer but yes leaves
  // the area as it is.
  if (!alive || !yes) co_return;
  try {
    auto removing = drive.adminRemoveArea(area.id);
    co_await removing;
    if (!alive) co_return;
    ErrorHandler::success(this, area.name + u" removed."_s);
    reload();
  } catch (...) {
    if (!alive) co_return;
    const auto error = std::current_exception();
    ErrorHandler::show(this, error, ShowOptions{.trustedMessage = area_withoutPrefix(error)});
  }
}

// Reads the text from the cards themselves rather than from areas, one line each, such as "Kaduna
// city | Kaduna · 10 km around the centre · On".
QStringList AdminDriveAreasSection::areaCards() const {
  QStringList out;
  for (QWidget *card : findChildren<QWidget *>(u"driveAreaCard"_s)) {
    // Cards of the previous list stay children until their deferred deletion, so without this test
    // a reload could list an area twice.
    if (card->isHidden()) continue;
    out << card->findChild<QLabel *>(u"driveAreaTitle"_s)->text() + u" | "_s +
               card->findChild<QLabel *>(u"driveAreaSubtitle"_s)->text();
  }
  return out;
}

QString AdminDriveAreasSection::noteText() const { return note->isHidden() ? QString() : note->text(); }

bool AdminDriveAreasSection::loading() const { return !bar->isHidden(); }

// Returns null when no shown card has this id; callers must check for that.
QCheckBox *AdminDriveAreasSection::switchOf(const QString &id) const {
  for (QWidget *card : findChildren<QWidget *>(u"driveAreaCard"_s))
    if (!card->isHidden() && card->property("areaId").toString() == id) return card->findChild<QCheckBox *>(u"driveAreaSwitch"_s);
  return nullptr;
}

QToolButton *AdminDriveAreasSection::menuOf(const QString &id) const {
  for (QWidget *card : findChildren<QWidget *>(u"driveAreaCard"_s))
    if (!card->isHidden() && card->property("areaId").toString() == id) return card->findChild<QToolButton *>(u"driveAreaMenu"_s);
  return nullptr;
}

// ---- the editor ----

DriveAreaEditorScreen::DriveAreaEditorScreen(std::optional<DriveArea> given, MapPoint view, double zoom, QWidget *parent)
    : QWidget(parent), area(std::move(given)) {
  using namespace admin_drive_areas;
  setObjectName(u"DriveAreaEditorScreen"_s);
  // area is tested first, so a new area is never a boundary: this editor adds circles only.
  boundary = area && area->kind == "boundary"_L1;
  heading = area ? area->name : u"Add a ride area"_s;
  if (area) {
    // For a new area point stays empty, and saveArea refuses until a centre is chosen. A boundary
    // gets its stored centre here, so it passes that same check.
    point = MapPoint{area->lat, area->lng};
    radius = area->radiusKm.value_or(10);
  }
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(new PageHeader(heading, this));
  auto *body = new QWidget(this);
  auto *v = new QVBoxLayout(body);
  v->setContentsMargins(16, 12, 16, 16);
  v->setSpacing(10);
  auto *scroll = new QScrollArea(this);
  scroll->setObjectName(u"driveAreaEditorScroll"_s);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(AdminConsolePage::centred(body, 720, scroll));
  outer->addWidget(scroll, 1);

  v->addWidget(new QLabel(u"Name riders see"_s, body));
  name = new QLineEdit(area ? area->name : QString(), body);
  name->setObjectName(u"driveAreaName"_s);
  name->setPlaceholderText(u"e.g. Kaduna city"_s);
  area_capitaliseWords(name);
  v->addWidget(name);
  if (!boundary) {
    v->addWidget(new QLabel(u"City"_s, body));
    // The field shows the readable form of the key, and saveArea sends the field's text as typed.
    // toggle, by contrast, sends the city exactly as it was read.
    city = new QLineEdit(area ? admin_drive::cityName(area->city) : QString(), body);
    city->setObjectName(u"driveAreaCity"_s);
    city->setPlaceholderText(u"e.g. Kaduna"_s);
    area_capitaliseWords(city);
    v->addWidget(city);
    v->addWidget(new QLabel(u"Find the centre"_s, body));
    search = new QLineEdit(body);
    search->setObjectName(u"driveAreaSearch"_s);
    search->setPlaceholderText(u"Search a place, or tap the map"_s);
    search->addAction(kit::Icons::icon(u"search"_s, kit::theme().colors.onSurfaceVariant, 18), QLineEdit::LeadingPosition);
    connect(search, &QLineEdit::textChanged, this, &DriveAreaEditorScreen::onSearch);
    v->addWidget(search);
    foundRows = new QVBoxLayout;
    foundRows->setSpacing(0);
    v->addLayout(foundRows);
  }

  // The app's own drawn map: an area is drawn at its stored coordinates, and a new one goes where the
  // staff member taps (or at the centre they moved the map to).
  mapView = new LocationMapView(area ? MapPoint{area->lat, area->lng} : view, zoom, body);
  mapView->setObjectName(u"driveAreaMap"_s);
  mapView->setFixedHeight(300);
  // A boundary's map does not react to taps, since its position cannot change here.
  if (!boundary) connect(mapView, &LocationMapView::tappedAt, this, &DriveAreaEditorScreen::placeCentre);
  v->addWidget(mapView);

  if (boundary) {
    v->addWidget(area_muted(u"This area follows the official boundary. Its name and whether it is on can change here."_s, body));
  } else {
    v->addWidget(area_muted(u"Tap the map to put the centre there, or move the map and use its centre."_s, body));
    auto *placeRow = new QHBoxLayout;
    where = area_muted({}, body);
    where->setObjectName(u"driveAreaCentreText"_s);
    placeRow->addWidget(where, 1);
    useCentre = new QPushButton(u"Use the map's centre"_s, body);
    useCentre->setObjectName(u"driveAreaUseCentre"_s);
    useCentre->setIcon(kit::Icons::icon(u"my_location"_s, areaBlue, 18));
    kit::setButtonVariant(useCentre, kit::ButtonVariant::Outlined);
    connect(useCentre, &QPushButton::clicked, this, [this] { placeCentre(mapView->target()); });
    placeRow->addWidget(useCentre);
    v->addLayout(placeRow);
    auto *radiusRow = new QHBoxLayout;
    radiusRow->addWidget(new QLabel(u"Radius"_s, body));
    slider = new QSlider(Qt::Horizontal, body);
    slider->setObjectName(u"driveAreaRadius"_s);
    // Half kilometres from 1 to 60.
    slider->setRange(2, 120);
    // The slider counts halves: 7.5 km stands at 15. A radius outside 1 to 60 puts the handle at
    // the end of the range, but radius itself is not altered here.
    slider->setValue(int(std::lround(std::clamp(radius, 1.0, 60.0) * 2)));
    radiusRow->addWidget(slider, 1);
    radiusValue = new QLabel(admin_drive::km(radius) + u" km"_s, body);
    radiusValue->setObjectName(u"driveAreaRadiusText"_s);
    radiusValue->setStyleSheet(u"font-weight: 700;"_s);
    radiusValue->setMinimumWidth(60);
    radiusRow->addWidget(radiusValue);
    slider->setToolTip(radiusValue->text());
    // Connected after setValue on purpose: building the page must not overwrite radius with the
    // slider's rounded value. A stored 7.3 km stands at 15, yet it is still saved as 7.3 unless
    // the slider is moved.
    connect(slider, &QSlider::valueChanged, this, [this](int halves) {
      radius = halves / 2.0;
      radiusValue->setText(admin_drive::km(radius) + u" km"_s);
      slider->setToolTip(radiusValue->text());
      drawArea();
    });
    // During a drag only the drawing follows; the view is fitted once the handle is let go, so the
    // map does not keep zooming under the user.
    connect(slider, &QSlider::sliderReleased, this, &DriveAreaEditorScreen::frame);
    v->addLayout(radiusRow);
  }

  enabled = new QCheckBox(u"Open for rides"_s, body);
  enabled->setObjectName(u"driveAreaOpen"_s);
  enabled->setChecked(area ? area->enabled : true);
  v->addWidget(enabled);
  v->addWidget(area_muted(u"Off keeps the area here but takes no pickups in it."_s, body));

  save = new QPushButton(area ? u"Save"_s : u"Add area"_s, body);
  save->setObjectName(u"driveAreaSave"_s);
  save->setIcon(kit::Icons::icon(u"check"_s, Qt::white, 18));
  kit::setButtonVariant(save, kit::ButtonVariant::Filled);
  // saving is tested as well as the button being disabled, so a second click cannot start another
  // save while one is awaited.
  connect(save, &QPushButton::clicked, this, [this] {
    if (!saving) kit::detach(saveArea(), u"DriveAreaEditorScreen._save"_s);
  });
  v->addWidget(save);
  v->addStretch(1);

  searchTimer = new kit::Timer(this);
  // drawArea reads mapView, name and, for a circle, where, so it must not run before these widgets
  // exist.
  drawArea();
  // Inside the constructor the map has not been laid out, so fitting the area to it waits 300 ms.
  // A new area keeps the view that edit chose.
  if (area) kit::Timer::singleShot(std::chrono::milliseconds(300), this, [this] { frame(); });
}

DriveAreaEditorScreen::~DriveAreaEditorScreen() { searchTimer->stop(); }

// Used for taps and for the map's centre button. It does not call frame, so the map stays where
// the user has it.
void DriveAreaEditorScreen::placeCentre(MapPoint at) {
  if (boundary) return;
  point = admin_drive_areas::area_normalised(at);
  drawArea();
}

void DriveAreaEditorScreen::drawArea() {
  using namespace admin_drive_areas;
  if (boundary) {
    const DriveArea &a = *area;
    // A boundary is drawn as the rectangle of its four limits. The fifth point repeats the first
    // to close the line.
    mapView->setLines({LocationMapView::solidLine(
        u"box"_s, {{a.south, a.west}, {a.south, a.east}, {a.north, a.east}, {a.north, a.west}, {a.south, a.west}}, areaBlue, 2)});
    return;
  }
  if (where)
    where->setText(point ? u"Centre: %1, %2"_s.arg(point->lat, 0, 'f', 5).arg(point->lng, 0, 'f', 5)
                         : u"No centre yet: tap the map where the area's centre is."_s);
  // Without a centre, marker, circle and line are all cleared, so nothing of an earlier drawing
  // stays.
  if (!point) {
    mapView->setMarker(std::nullopt);
    mapView->setCircle(std::nullopt);
    mapView->setLines({});
    return;
  }
  QColor fill = areaBlue;
  fill.setAlphaF(0.12);
  mapView->setMarker(LocationMapView::pinAt(u"centre"_s, *point, areaBlue, name->text().trimmed()));
  // radius is in kilometres and the circle is given metres: 7.5 becomes 7500.
  mapView->setCircle(LocationMapView::Circle{u"area"_s, *point, radius * 1000, fill, areaBlue});
  mapView->setLines({LocationMapView::solidLine(u"edge"_s, area_ringAround(*point, radius), areaBlue, 2)});
}

void DriveAreaEditorScreen::frame() {
  using namespace admin_drive_areas;
  if (boundary) {
    const DriveArea &a = *area;
    mapView->animateToBounds({area_normalised({a.south, a.west}), area_normalised({a.north, a.east})}, 30);
    return;
  }
  if (!point) return;
  // Half the side of the box to show, in degrees: 10 km is about 0.09, so the box is about 0.18
  // degrees across. The corners are normalised because adding d can pass latitude 90 or longitude
  // 180.
  const double d = radius / areaKmPerDegree;
  mapView->animateToBounds({area_normalised({point->lat - d, point->lng - d}), area_normalised({point->lat + d, point->lng + d})}, 30);
}

// Waits until typing has paused for 350 ms and then searches for the last text. Each change of the
// field starts the wait again.
void DriveAreaEditorScreen::onSearch(const QString &text) {
  searchTimer->stop();
  // The handler holds the text it was made for. If the old one stayed connected, one timeout would
  // also search for the texts typed before.
  disconnect(searchTimer, nullptr, this, nullptr);
  // Fewer than two characters clear the list at once and start no search. An answer still on its
  // way is dropped by the text check in runSearch.
  if (text.trimmed().size() < 2) {
    found.clear();
    showFound();
    return;
  }
  connect(searchTimer, &kit::Timer::timeout, this, [this, text] {
    searchTimer->stop();
    kit::detach(runSearch(text), u"DriveAreaEditorScreen._onSearch"_s);
  });
  searchTimer->start(std::chrono::milliseconds(350));
}

kit::Task<void> DriveAreaEditorScreen::runSearch(QString text) {
  kit::Alive alive(this);
  // Near the centre when there is one, else near where the map looks.
  const MapPoint near = point.value_or(mapView->target());
  try {
    auto searching = maps.search(text, near.lat, near.lng);
    QList<FoundPlace> places = co_await searching;
    // Answers may come out of order. One for "Kad" is dropped when the field says "Kaduna" by
    // then, so the rows match the text in the field.
    if (!alive || search->text() != text) co_return;
    found = places;
    showFound();
  } catch (...) {
    // A failed search changes nothing.
  }
}

void DriveAreaEditorScreen::showFound() {
  using namespace admin_drive_areas;
  area_clearRows(foundRows);
  // mid copes with fewer than five places, so an empty result simply leaves no rows.
  for (const FoundPlace &place : found.mid(0, 5)) {
    auto *row = new QPushButton(this);
    row->setObjectName(u"driveAreaFound"_s);
    row->setFlat(true);
    row->setMinimumHeight(44);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 2, 8, 2);
    auto *pin = new QLabel(row);
    kit::Icons::show(pin, u"location_on"_s, areaBlue, 18);
    // The labels let the mouse through so that the whole row behaves as one button.
    pin->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(pin);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *title = new QLabel(place.displayName, row);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *address = area_muted(place.formattedAddress, row);
    address->setWordWrap(false);
    address->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title);
    texts->addWidget(address);
    line->addLayout(texts, 1);
    // The row keeps its own copy of the place. useFound clears found while it is still using that
    // place, so a reference into the list would dangle.
    connect(row, &QPushButton::clicked, this, [this, place] { useFound(place); });
    foundRows->addWidget(row);
  }
}

void DriveAreaEditorScreen::useFound(const FoundPlace &place) {
  if (boundary) return;
  if (QWidget *focused = focusWidget()) focused->clearFocus();
  point = admin_drive_areas::area_normalised({place.latitude, place.longitude});
  found.clear();
  // Only blank fields are filled, so what the user typed is kept. A place called "Kaduna, Nigeria"
  // gives that whole text as the name and "Kaduna", the part before the first comma, as the city.
  // This comes before drawArea, which puts the name on the pin.
  if (name->text().trimmed().isEmpty()) name->setText(place.displayName);
  if (city->text().trimmed().isEmpty()) city->setText(place.displayName.section(u',', 0, 0));
  // This clears the row whose click is being handled. It works because area_clearRows defers the
  // deletion, so the row and its copy of the place last until the handler returns.
  showFound();
  drawArea();
  // Unlike a tap, a found place may lie outside the present view, so the map moves to it.
  frame();
}

kit::Task<void> DriveAreaEditorScreen::saveArea() {
  kit::Alive alive(this);
  const QString named = name->text().trimmed();
  const QString cityText = city ? city->text().trimmed() : QString();
  // Both texts need two characters after trimming. A boundary has no city field, so its city is
  // not checked and the stored one is sent instead.
  if (named.size() < 2 || (!boundary && cityText.size() < 2)) {
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(u"Give the area a name and say which city it is in."_s)),
                       ShowOptions{.trustedMessage = u"Give the area a name and say which city it is in."_s});
    co_return;
  }
  if (!point) {
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(u"Tap the map where the area's centre is."_s)),
                       ShowOptions{.trustedMessage = u"Tap the map where the area's centre is."_s});
    co_return;
  }
  saving = true;
  save->setEnabled(false);
  save->setText(u"Saving…"_s);
  try {
    // An empty id asks for a new area, a given id changes that one. For a boundary, the centre and
    // radius set in the constructor are sent unchanged.
    auto saving2 = drive.adminSaveArea(area ? std::optional<QString>(area->id) : std::nullopt, named,
                                       boundary ? area->city : cityText, point->lat, point->lng, radius, enabled->isChecked());
    co_await saving2;
    // The save has gone through even if the page was closed meanwhile; then there is no page left
    // to report on or to close.
    if (!alive) co_return;
    // An area saved switched off takes nobody yet: the message must not say riders can book there.
    const QString added = enabled->isChecked() ? u" added. Riders there can book now."_s
                                               : u" added. It takes no pickups until it is switched on."_s;
    ErrorHandler::success(this, area ? named + u" saved."_s : named + added);
    saving = false;
    // This true is the result that AdminDriveAreasSection::edit waits for before it reloads the
    // list.
    if (kit::Navigator *nav = kit::Navigator::of(this)) nav->pop(true);
    co_return;
  } catch (...) {
    if (!alive) co_return;
    const auto error = std::current_exception();
    ErrorHandler::show(this, error, ShowOptions{.trustedMessage = admin_drive_areas::area_withoutPrefix(error)});
  }
  // Only a failed save gets here. The page stays open with its entries, and the button is given
  // back so that the user can try again.
  saving = false;
  save->setEnabled(true);
  save->setText(area ? u"Save"_s : u"Add area"_s);
}
