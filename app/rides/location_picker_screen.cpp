/*
 * Lets the user choose a position and closes the page's route with it. Three sources fill the
 * shared state: the device's position (here), the map's camera target under the pin (cameraTarget)
 * and a place found by search (chosen). After a change refresh works out from that state which
 * choice rows are offered, and a tap on a row packs its part into a SharedLocation that finish
 * hands back. Work that waits for an answer checks afterwards that the screen still exists, and
 * the typed search and pin lookup also drop answers that a newer request has overtaken. Without a
 * map, search and the device's position still work.
 */
#include "app/rides/location_picker_screen.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

#include "app/common/page_header.h"
#include "app/shell/navigation/destinations.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/geolocation.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"
#include "kit/ui/theme_color.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The close zoom is for a known position or a chosen place, the wide one for the default start,
// where the user still has to find the way.
constexpr double pickerZoom = 16;
constexpr double pickerDefaultZoom = 12;
// Given to the map, and read back from it by the pin, so both agree on where the camera target is
// drawn.
constexpr int pickerTopInset = 72;

QColor tintedGround(const kit::ThemeData &t) {
  QColor c = t.colors.primary;
  c.setAlphaF(t.isDark() ? 0.10 : 0.06);
  return c;
}

QLabel *boldLabel(const QString &text, int pixels, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPixelSize(pixels);
  f.setBold(true);
  label->setFont(f);
  return label;
}

}  // namespace

// One row of the choice panel: a round icon badge (a spinner while busy), a bold title, a subtitle of up
// to two lines, and at its end a button, or a send arrow when the row can be tapped.
class LocationChoiceRow : public QWidget {
 public:
  // Badge and spinner have the same 40 pixel size and set shows one or the other, so the texts do
  // not shift when a row becomes busy.
  LocationChoiceRow(const QString &name, const QString &icon, QWidget *parent) : QWidget(parent) {
    setObjectName(name);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 12, 8);
    row->setSpacing(12);
    badge = new QLabel(this);
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFont(kit::Icons::font(22));
    badge->setText(kit::Icons::glyph(icon));
    kit::setThemedStyleSheet(badge, [](const kit::ThemeData &t) {
      const QColor fill = t.colors.primary;
      return u"QLabel { border-radius: 20px; background: rgba(%1,%2,%3,0.12); color: %4; }"_s
          .arg(fill.red()).arg(fill.green()).arg(fill.blue()).arg(fill.name());
    });
    spinner = new kit::ProgressRing(this);
    spinner->setDiameter(20);
    spinner->setFixedSize(40, 40);
    spinner->hide();
    row->addWidget(badge);
    row->addWidget(spinner);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    title = boldLabel(QString(), 15, this);
    subtitle = new QLabel(this);
    subtitle->setWordWrap(true);
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    button = new QPushButton(this);
    button->hide();
    row->addWidget(button);
    arrow = new QLabel(kit::Icons::glyph(u"send"_s), this);
    arrow->setFont(kit::Icons::font(20));
    arrow->setForegroundRole(QPalette::Highlight);
    arrow->hide();
    row->addWidget(arrow);
  }

  void set(const QString &titleText, const QString &subtitleText, bool busy = false) {
    title->setText(titleText);
    subtitle->setText(subtitleText);
    // Hidden when empty, so that it takes no line of height under the title.
    subtitle->setVisible(!subtitleText.isEmpty());
    badge->setVisible(!busy);
    spinner->setVisible(busy);
  }
  // The arrow shows only on a row without a button. isHidden is asked because isVisible is false
  // for as long as the parent is not on screen, as when the rows are being set up. A row with both
  // needs its button set first.
  void setTap(std::function<void()> handler) {
    onTap = std::move(handler);
    arrow->setVisible(bool(onTap) && button->isHidden());
    setCursor(onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
  // To be called once for a row: every call adds a connection, so after two calls one click would
  // run both handlers.
  void setButton(const QString &label, std::function<void()> handler) {
    button->setText(label);
    button->show();
    QObject::connect(button, &QPushButton::clicked, this, [handler] { handler(); });
  }
  QString text() const {
    return subtitle->text().isEmpty() ? title->text() : title->text() + u" | "_s + subtitle->text();
  }
  QString titleText() const { return title->text(); }
  // Whether the row is one of the choices; a row that is leaving still shows while it fades and
  // shrinks, but is no longer one and takes no taps.
  bool shown() const { return isShown; }
  // Changes only the flag. The widget's own visibility is left to refresh, which keeps a leaving
  // row on screen until its animation is done.
  void setShown(bool on) { isShown = on; }
  bool tap() {
    if (!onTap || !isShown) return false;
    // Runs a copy, so the function stays whole even if the handler replaces onTap or closes the
    // page that holds this row.
    const auto run = onTap;
    run();
    return true;
  }
  // Goes through the button's own click, so it takes the same path as the pointer.
  bool press() {
    if (button->isHidden() || !isShown) return false;
    button->click();
    return true;
  }

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override {
    // Letting go outside the row cancels the tap, as with a button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
  }

 private:
  QLabel *badge;
  kit::ProgressRing *spinner;
  QLabel *title;
  QLabel *subtitle;
  QPushButton *button;
  QLabel *arrow;
  std::function<void()> onTap;
  bool isShown = false;
};

// The pin over the map's camera target; it takes no touches. It rises while the camera moves and drops
// back with a bounce when it stops.
class LiftingPin : public QWidget {
 public:
  explicit LiftingPin(LocationMapView *map) : QWidget(map), mapView(map) {
    // The pin covers the whole map, so without this it would swallow the drags and taps meant for
    // the map below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    motion = new QVariantAnimation(this);
    QObject::connect(motion, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
      lift = v.toDouble();
      update();
    });
  }
  // Starts from the present lift and not from an end, so turning round halfway does not jump.
  // Where motion is off, the end state is set at once.
  void setLifted(bool up) {
    motion->stop();
    if (!kit::Motion::enabled()) {
      lift = up ? 1 : 0;
      update();
      return;
    }
    motion->setStartValue(lift);
    motion->setEndValue(up ? 1.0 : 0.0);
    motion->setDuration(up ? 180 : 600);
    // The elastic curve overshoots its end, so the lift goes below 0 for moments on the way down;
    // that is the bounce.
    motion->setEasingCurve(up ? QEasingCurve::OutCubic : QEasingCurve::OutElastic);
    motion->start();
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Must give the same point as the map's centrePixel, or the pin would mark another place than
    // the one sent. A height of 472 with an inset of 72 gives y = 272. The bottom inset is left
    // out, since this screen sets none.
    const QPointF tip(width() / 2.0, mapView->topInset() + (height() - mapView->topInset()) / 2.0);
    // Limits the bounce so that the shadow and the glyph stay in proportion. From rest to full
    // lift the shadow shrinks from 16 by 6 to 10 by 4 pixels and the glyph rises by 10.
    const double l = std::clamp(lift, -0.2, 1.2);
    const QSizeF shadow(16 - 6 * l, 6 - 2 * l);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, int(70 - 30 * std::clamp(l, 0.0, 1.0))));
    p.drawEllipse(tip, shadow.width() / 2, shadow.height() / 2);
    p.setPen(kit::theme().colors.primary);
    p.setFont(kit::Icons::font(46));
    p.drawText(QRectF(tip.x() - 23, tip.y() - 44 - 10 * l, 46, 46), Qt::AlignCenter, kit::Icons::glyph(u"place"_s));
  }

 private:
  LocationMapView *mapView;
  QVariantAnimation *motion;
  double lift = 0;
};

// ---------------------------------------------------------------------------------------------------

LocationPickerScreen::LocationPickerScreen(std::optional<QString> title, NearbyLookup nearest, QWidget *parent)
    : QWidget(parent), useMode(title.has_value()), lookup(std::move(nearest)), sessionToken(newSession()) {
  // The default lookup for callers that bring none. It captures nothing, and the service is a
  // local of the coroutine, so it lives until the answer has come.
  if (!lookup)
    lookup = [](double lat, double lng) -> kit::Task<std::optional<NearbyPlace>> {
      MapsService maps;
      auto finding = maps.nearest(lat, lng);
      const std::optional<FoundPlace> place = co_await finding;
      if (!place) co_return std::nullopt;
      co_return NearbyPlace{place->displayName, place->formattedAddress};
    };
  setObjectName(u"LocationPickerScreen"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // A given title also switches on useMode: the current position is then offered for use and not
  // for sending, and live sharing is not offered.
  header = new PageHeader(title.value_or(u"Send location"_s), this);
  column->addWidget(header);

  // Place search over the map: typed text, up to five suggestions, and a line when nothing matches.
  auto *searchArea = new QWidget(this);
  auto *searchColumn = new QVBoxLayout(searchArea);
  searchColumn->setContentsMargins(12, 6, 12, 6);
  searchColumn->setSpacing(4);
  searchBox = new QLineEdit(searchArea);
  searchBox->setObjectName(u"placeSearch"_s);
  searchBox->setPlaceholderText(u"Search for a place"_s);
  searchBox->setAccessibleName(u"Search for a place"_s);
  searchBox->setClearButtonEnabled(true);
  searchBox->setMinimumHeight(40);
  searchBox->addAction(kit::Icons::icon(u"search"_s, kit::theme().colors.onSurfaceVariant, 20), QLineEdit::LeadingPosition);
  // textEdited comes from the user's edits and not from setText, so filling in the name of a
  // chosen place does not start another search.
  connect(searchBox, &QLineEdit::textEdited, this, &LocationPickerScreen::onTyping);
  searchColumn->addWidget(searchBox);
  suggestionList = new QWidget(searchArea);
  auto *suggestionColumn = new QVBoxLayout(suggestionList);
  suggestionColumn->setContentsMargins(0, 0, 0, 0);
  suggestionColumn->setSpacing(0);
  suggestionList->hide();
  searchColumn->addWidget(suggestionList);
  searchNoteLabel = new QLabel(searchArea);
  searchNoteLabel->setObjectName(u"placeSearchMessage"_s);
  searchNoteLabel->setWordWrap(true);
  searchNoteLabel->setForegroundRole(QPalette::PlaceholderText);
  searchNoteLabel->hide();
  searchColumn->addWidget(searchNoteLabel);
  column->addWidget(searchArea);
  // Reads the field when it fires and not when it was started, so the search is for the latest
  // text.
  typingTimer = new kit::Timer(this);
  connect(typingTimer, &kit::Timer::timeout, this,
          [this] { kit::detach(suggest(searchBox->text()), u"LocationPickerScreen._suggest"_s); });

  mapArea = new QStackedWidget(this);
  auto *pending = new QWidget(mapArea);
  pending->setAutoFillBackground(true);
  kit::setThemedPalette(pending, QPalette::Window, tintedGround);
  auto *pendingLayout = new QVBoxLayout(pending);
  auto *spinner = new kit::ProgressRing(pending);
  spinner->setDiameter(28);
  pendingLayout->addWidget(spinner, 0, Qt::AlignCenter);
  auto *noMap = new QWidget(mapArea);
  noMap->setAutoFillBackground(true);
  kit::setThemedPalette(noMap, QPalette::Window, tintedGround);
  auto *noMapLayout = new QVBoxLayout(noMap);
  noMapLabel = new QLabel(u"The map could not load here. You can still send where you are, or type a place above."_s, noMap);
  noMapLabel->setWordWrap(true);
  noMapLabel->setAlignment(Qt::AlignCenter);
  noMapLayout->setContentsMargins(32, 16, 32, 16);
  noMapLayout->addWidget(noMapLabel, 0, Qt::AlignCenter);
  // The order counts: the spinner is page 0 and shows first, and checkMap selects the placeholder
  // as page 1. The map is added behind them later.
  mapArea->addWidget(pending);
  mapArea->addWidget(noMap);
  column->addWidget(mapArea, 1);

  // The choice panel: a raised sheet with rounded top corners and a drag-handle bar.
  auto *panel = new QFrame(this);
  choicePanel = panel;
  panel->setObjectName(u"locationChoices"_s);
  kit::setThemedStyleSheet(panel, [](const kit::ThemeData &t) {
    return u"QFrame#locationChoices { background: %1; border-top-left-radius: 20px; border-top-right-radius: 20px; }"_s
        .arg(t.colors.surface.name());
  });
  auto *rowsColumn = new QVBoxLayout(panel);
  rowsColumn->setContentsMargins(0, 8, 0, 12);
  rowsColumn->setSpacing(0);
  auto *handle = new QFrame(panel);
  handle->setFixedSize(40, 4);
  handle->setStyleSheet(u"background: rgba(128,128,128,0.45); border-radius: 2px;"_s);
  rowsColumn->addWidget(handle, 0, Qt::AlignHCenter);
  chosenRow = new LocationChoiceRow(u"chosenChoice"_s, u"place"_s, panel);
  pinnedRow = new LocationChoiceRow(u"pinnedChoice"_s, u"push_pin"_s, panel);
  locatingRow = new LocationChoiceRow(u"locatingChoice"_s, u"my_location"_s, panel);
  unavailableRow = new LocationChoiceRow(u"unavailableChoice"_s, u"location_disabled"_s, panel);
  currentRow = new LocationChoiceRow(u"currentChoice"_s, u"my_location"_s, panel);
  liveRow = new LocationChoiceRow(u"liveChoice"_s, u"share_location"_s, panel);
  // This order is the order on screen; rows() lists them in the same one.
  for (LocationChoiceRow *row : {chosenRow, pinnedRow, locatingRow, unavailableRow, currentRow, liveRow}) rowsColumn->addWidget(row);
  chosenRow->setTap([this] { sendPlace(); });
  unavailableRow->setButton(u"Try again"_s, [this] { kit::detach(locate(), u"LocationPickerScreen._locate"_s); });
  currentRow->setTap([this] { sendCurrent(); });
  liveRow->setTap([this] { kit::detach(sendLive(), u"LocationPickerScreen._sendLive"_s); });
  pinnedRow->setTap([this] { sendPinnedPlace(); });
  column->addWidget(panel);

  idleTimer = new kit::Timer(this);
  connect(idleTimer, &kit::Timer::timeout, this, [this] {
    if (!cameraTarget) return;
    // The number is raised when the lookup starts, which makes the answers of earlier lookups
    // stale.
    kit::detach(lookUpNearPin(++lookupSequence, *cameraTarget), u"LocationPickerScreen._onCameraIdle"_s);
  });

  // Needs the rows and the panel in place. The panel is not on screen yet, so this first pass sets
  // the rows without animation.
  refresh();
  // The two run independently and either may finish first. If the position comes first, showMap
  // starts there; if the map comes first, locate glides it to the position.
  kit::detach(checkMap(), u"LocationPickerScreen.mapAvailable"_s);
  kit::detach(locate(), u"LocationPickerScreen._locate"_s);
}

LocationPickerScreen::~LocationPickerScreen() = default;

namespace {
// Setting this constant at program start registers the page for navigation. Nothing reads the
// value, hence the attribute.
[[maybe_unused]] const bool locationPickerScreenDestination = Destinations::add<destination::LocationPickerPage>(
    destination::locationPicker,
    [](const destination::LocationPickerPage &p) { return new LocationPickerScreen(p.title); });
}  // namespace

// Opens the picker on the navigator around the context, or else on the root one, and waits for its
// route to close. Without a navigator the answer is empty, as if nothing had been picked. The
// builder copies the title and the lookup, so it does not depend on this call's variables.
kit::Task<std::optional<LocationPickResult>> LocationPickerScreen::pick(QWidget *context, std::optional<QString> title,
                                                                        NearbyLookup nearest) {
  kit::Navigator *nav = kit::Navigator::of(context);
  if (!nav) nav = kit::Navigator::root();
  if (!nav) co_return std::nullopt;
  auto pushed = nav->push(std::make_unique<kit::PageRoute>(
      [title, nearest]() -> QWidget * { return new LocationPickerScreen(title, nearest); }, u"LocationPickerScreen"_s));
  const kit::Value answer = co_await pushed;
  co_return LocationPickResult::fromValue(answer);
}

kit::Task<void> LocationPickerScreen::checkMap() {
  kit::Alive alive(this);
  auto asking = LocationMapView::isAvailable();
  const bool available = co_await asking;
  // The page may have been closed during the wait; from here on members are used, so this test
  // comes first.
  if (!alive) co_return;
  mapAvailable = available;
  if (available) showMap();
  else mapArea->setCurrentIndex(1);
  refresh();
}

// Builds the map only when it is known to be available. Until then mapView, pin and backToMe are
// null, which is why the other methods test them.
void LocationPickerScreen::showMap() {
  const MapPoint start = here ? MapPoint{here->latitude, here->longitude} : MapPoint{defaultLat, defaultLng};
  mapView = new LocationMapView(start, here ? pickerZoom : pickerDefaultZoom, mapArea);
  mapView->setTopInset(pickerTopInset);
  if (here) mapView->setOwnPosition(MapPoint{here->latitude, here->longitude});
  pin = new LiftingPin(mapView);
  backToMe = new QToolButton(mapView);
  backToMe->setObjectName(u"backToMe"_s);
  backToMe->setToolTip(u"Back to where I am"_s);
  backToMe->setAccessibleName(u"Back to where I am"_s);
  backToMe->setFont(kit::Icons::font(22));
  backToMe->setText(kit::Icons::glyph(u"my_location"_s));
  backToMe->setFixedSize(44, 44);
  connect(backToMe, &QToolButton::clicked, this, [this] {
    if (!here || !mapView) return;
    // Going back gives up the searched place; otherwise its row would stay on offer although the
    // user has turned away from it.
    chosen.reset();
    refresh();
    mapView->animateCamera(MapPoint{here->latitude, here->longitude}, pickerZoom);
  });
  // The pin and the button follow the map's size.
  class Follow : public QObject {
   public:
    Follow(LocationMapView *map, QWidget *pin, QWidget *button) : QObject(map), pin(pin), button(button) {
      map->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
      if (event->type() == QEvent::Resize) {
        auto *map = static_cast<QWidget *>(watched);
        // The pin gets the map's full area because it works out its tip from its own size. The
        // button keeps 12 pixels from the corner: on a map 400 wide it stands at x = 344.
        pin->setGeometry(map->rect());
        button->move(map->width() - button->width() - 12, map->height() - button->height() - 12);
      }
      // The event is only watched; returning true would keep the resize from the map itself.
      return false;
    }
    QWidget *pin;
    QWidget *button;
  };
  // Belongs to the map and goes with it. It is made before the map joins the stack, so that the
  // resize on entering it is seen too.
  new Follow(mapView, pin, backToMe);
  connect(mapView, &LocationMapView::cameraMoveStarted, this, &LocationPickerScreen::onCameraMoveStarted);
  // The map emits nothing when it is built, so the target stays empty until the camera first
  // moves, and the untouched starting view is not offered as a pinned place.
  connect(mapView, &LocationMapView::cameraMoved, this, [this](MapPoint target) { cameraTarget = target; });
  connect(mapView, &LocationMapView::cameraIdle, this, &LocationPickerScreen::onCameraIdle);
  connect(mapView, &LocationMapView::tapped, this, [this] { searchBox->clearFocus(); });
  mapArea->addWidget(mapView);
  mapArea->setCurrentWidget(mapView);
}

QString LocationPickerScreen::mapState() const {
  if (!mapAvailable) return u"pending"_s;
  return *mapAvailable ? u"map"_s : u"none"_s;
}

QString LocationPickerScreen::noMapText() const { return noMapLabel->text(); }

QStringList LocationPickerScreen::rows() const {
  QStringList shown;
  for (LocationChoiceRow *row : {chosenRow, pinnedRow, locatingRow, unavailableRow, currentRow, liveRow})
    if (row->shown()) shown << row->text();
  return shown;
}

// Taps the first offered row, from the top, whose title starts with the text, so a short prefix
// may fit several. The locating and unavailable rows have no tap and are left out.
bool LocationPickerScreen::tapRow(const QString &title) {
  for (LocationChoiceRow *row : {chosenRow, pinnedRow, currentRow, liveRow})
    if (row->shown() && row->titleText().startsWith(title)) return row->tap();
  return false;
}

bool LocationPickerScreen::pressRowButton(const QString &title) {
  if (unavailableRow->shown() && unavailableRow->titleText().startsWith(title)) return unavailableRow->press();
  return false;
}

// Whether the pin marks a place of its own. Within 25 m of the chosen place or 40 m of the device
// it counts as that place, so the same spot is not offered twice: a pin 30 m from the device is
// not elsewhere, one at 41 m is. With no device position, any other target counts.
bool LocationPickerScreen::pinIsElsewhere() const {
  if (!cameraTarget) return false;
  if (chosen && kit::geoDistanceMetres(cameraTarget->lat, cameraTarget->lng, chosen->latitude, chosen->longitude) <= 25)
    return false;
  if (!here) return true;
  return kit::geoDistanceMetres(cameraTarget->lat, cameraTarget->lng, here->latitude, here->longitude) > 40;
}

// Brings the rows into line with the state, so it can be called after any change, also when
// nothing differs. It first sets flags and texts, then compares with the rows offered before to
// fade in those that came and fold away those that left.
void LocationPickerScreen::refresh() {
  const bool withMap = mapView != nullptr;
  // Taken before any row changes, as the height from which the panel's animation starts.
  const int panelBefore = choicePanel->height();
  const std::initializer_list<LocationChoiceRow *> all{chosenRow, pinnedRow, locatingRow, unavailableRow, currentRow, liveRow};
  QList<LocationChoiceRow *> shownBefore;
  for (LocationChoiceRow *row : all)
    if (row->shown()) shownBefore << row;
  chosenRow->setShown(chosen.has_value());
  if (chosen) chosenRow->set(verb() + u" "_s + chosen->displayName, chosen->formattedAddress);
  // The pinned place.
  const bool pinned = withMap && cameraTarget && pinIsElsewhere();
  pinnedRow->setShown(pinned);
  if (pinned) {
    const QString title = nearPin ? verb() + u" pin near "_s + nearPin->displayName : verb() + u" this pinned place"_s;
    // Five decimals of a degree are about one metre on the ground.
    pinnedRow->set(title, QString::number(cameraTarget->lat, 'f', 5) + u", "_s + QString::number(cameraTarget->lng, 'f', 5));
  }
  // Of the locating, unavailable and current rows exactly one is offered at any time, decided by
  // isLocating and here.
  locatingRow->setShown(isLocating);
  locatingRow->set(u"Finding where you are…"_s, QString(), true);
  unavailableRow->setShown(!isLocating && !here);
  unavailableRow->set(u"Your location is not available"_s, errorMessage);
  const bool known = !isLocating && here.has_value();
  currentRow->setShown(known);
  liveRow->setShown(known && !useMode);
  if (known) {
    QStringList parts;
    if (nearHere && !nearHere->displayName.isEmpty()) parts << u"Near "_s + nearHere->displayName;
    // An accuracy of 0 is left out. With a name and 12.4 m the line reads "Near" and the name,
    // then "accurate to 12 m".
    if (here->accuracy > 0) parts << u"accurate to %1 m"_s.arg(qRound64(here->accuracy));
    currentRow->set(useMode ? u"Use where I am"_s : u"Send your current location"_s, parts.join(u" · "_s));
    liveRow->set(u"Share live location"_s, u"Updates while Talvik is open on this phone"_s);
  }
  if (backToMe) backToMe->setVisible(here.has_value());
  // The panel's new height is that of the rows that stay and come, measured before the leaving rows
  // show again for their way out.
  QList<LocationChoiceRow *> leaving;
  for (LocationChoiceRow *row : all) {
    if (row->shown()) {
      const bool came = !shownBefore.contains(row);
      row->setVisible(true);
      if (came) kit::Motion::fadeIn(row, 200, QEasingCurve::OutCubic);
    } else if (!row->isHidden()) {
      // The second test catches a row still folding from an earlier refresh: it was no longer
      // counted as offered, but it is on screen and must finish its way out.
      if (shownBefore.contains(row) || kit::Motion::collapsing(row)) leaving << row;
      // Hidden for the moment, so that the size hint below leaves it out.
      row->setVisible(false);
    }
  }
  const int panelAfter = choicePanel->sizeHint().height();
  // A panel not on screen has nothing to animate, so its leaving rows simply stay hidden.
  const bool onScreen = choicePanel->isVisible();
  for (LocationChoiceRow *row : std::as_const(leaving)) {
    if (!onScreen) continue;
    row->setVisible(true);
    // A row on its way out goes on from where it is.
    if (!kit::Motion::collapsing(row)) kit::Motion::collapseOut(row, 200, QEasingCurve::OutCubic);
  }
  if (onScreen) kit::Motion::followHeight(choicePanel, panelBefore, panelAfter, 220);
}

// Runs at the start and again from the "Try again" button. Clearing the old message and setting
// isLocating first replaces the unavailable row with the busy one during the wait.
kit::Task<void> LocationPickerScreen::locate() {
  kit::Alive alive(this);
  isLocating = true;
  errorMessage.clear();
  refresh();
  try {
    auto asking = LocationShareService::instance().currentPosition();
    const DevicePosition position = co_await asking;
    if (!alive) co_return;
    here = position;
    // Cleared before the name is looked up, so the position can be sent at once; the second
    // refresh adds the name when it comes.
    isLocating = false;
    refresh();
    if (mapView) {
      mapView->setOwnPosition(MapPoint{position.latitude, position.longitude});
      mapView->animateCamera(MapPoint{position.latitude, position.longitude}, pickerZoom);
    }
    if (lookup) {
      auto finding = lookup(position.latitude, position.longitude);
      const std::optional<NearbyPlace> place = co_await finding;
      if (!alive) co_return;
      nearHere = place;
      refresh();
    }
  } catch (const LocationShareException &e) {
    if (!alive) co_return;
    errorMessage = e.message();
    isLocating = false;
    refresh();
  }
}

void LocationPickerScreen::onCameraMoveStarted() {
  // A lookup still waiting belongs to a place the camera is leaving.
  idleTimer->stop();
  // A start can come without an idle in between, as when a drag takes over a glide; the flag keeps
  // the pin's rise from starting again.
  if (!lifted) {
    lifted = true;
    if (pin) pin->setLifted(true);
  }
}

void LocationPickerScreen::onCameraIdle() {
  lifted = false;
  if (pin) pin->setLifted(false);
  refresh();
  // The name is asked for only after half a second at rest, and only for a place that will be
  // offered as pinned, which spares requests while the user is still panning.
  if (cameraTarget && pinIsElsewhere()) idleTimer->start(500ms);
}

kit::Task<void> LocationPickerScreen::lookUpNearPin(int sequence, MapPoint at) {
  if (!lookup) co_return;
  kit::Alive alive(this);
  auto finding = lookup(at.lat, at.lng);
  const std::optional<NearbyPlace> place = co_await finding;
  // The existence test comes first, because the second one reads a member. If lookup 2 has begun,
  // the answer of lookup 1 is dropped, however late it arrives.
  if (!alive || sequence != lookupSequence) co_return;
  nearPin = place;
  refresh();
}

// Closing the route ends the wait in pick. On a widget without a route nothing happens. Only live
// sharing passes a duration.
void LocationPickerScreen::finish(const SharedLocation &location, std::optional<std::chrono::seconds> duration) {
  if (auto *route = kit::Route::of(this)) route->close(LocationPickResult{location, duration}.toValue());
}

void LocationPickerScreen::sendCurrent() {
  if (!here) return;
  // The name is that of a place nearby, if one was found, while the coordinates and accuracy are
  // the device's own.
  finish(SharedLocation(SharedLocation::Kind::current, here->latitude, here->longitude, here->accuracy,
                        nearHere ? nearHere->displayName : QString(), QString(), QString(), kit::Clock::now()));
}

void LocationPickerScreen::sendPinnedPlace() {
  if (!cameraTarget) return;
  const QString name = nearPin ? u"Near "_s + nearPin->displayName : QString();
  const QString address = nearPin ? nearPin->formattedAddress : QString();
  // Sends the pin's coordinates and not those of the place found near it; that place lends only
  // its name and address. The accuracy is 0, as nothing was measured.
  finish(SharedLocation(SharedLocation::Kind::place, cameraTarget->lat, cameraTarget->lng, 0, name, address, QString(),
                        kit::Clock::now()));
}

// The token ties the suggestions and the final details of one search together. The number is
// padded because its leading zeros are not written: 1f becomes fourteen zeros and 1f.
QString LocationPickerScreen::newSession() {
  // 16 lowercase hexadecimal digits.
  return QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0');
}

void LocationPickerScreen::onTyping(const QString &text) {
  // Every edit starts the 320 ms wait anew, so a quickly typed word leads to one request.
  typingTimer->stop();
  // Counted without outer spaces: "a " is one character and clears the list and the note.
  if (text.trimmed().size() >= 2) {
    typingTimer->start(320ms);
    return;
  }
  found.clear();
  searchNote.clear();
  searching = false;
  renderSuggestions();
}

// The text is taken by value, so the note about no matches names what was asked even if the field
// has changed since.
kit::Task<void> LocationPickerScreen::suggest(QString text) {
  kit::Alive alive(this);
  const int sequence = ++searchSequence;
  searching = true;
  std::optional<double> lat, lng;
  // Places near the map's target are preferred, then those near the device; with neither, the
  // search goes out without a position.
  if (cameraTarget) {
    lat = cameraTarget->lat;
    lng = cameraTarget->lng;
  } else if (here) {
    lat = here->latitude;
    lng = here->longitude;
  }
  QList<PlaceSuggestion> answer;
  // Failures are kept as text and not shown in the handlers, so that they too pass the test below
  // and an old failure cannot replace a newer answer.
  QString failure;
  try {
    MapsService maps;
    auto asking = maps.suggest(text, lat, lng, sessionToken);
    answer = co_await asking;
  } catch (const MapsException &e) {
    failure = e.message();
  } catch (...) {
    failure = u"Place search failed. Try again."_s;
  }
  if (!alive || sequence != searchSequence) co_return;
  searching = false;
  found = failure.isEmpty() ? answer : QList<PlaceSuggestion>();
  // A failure shows its message, an empty answer says that nothing matches, and a list with
  // entries needs no note.
  searchNote = !failure.isEmpty() ? failure : answer.isEmpty() ? u"No places match \""_s + text + u"\"."_s : QString();
  renderSuggestions();
}

void LocationPickerScreen::renderSuggestions() {
  QLayout *layout = suggestionList->layout();
  while (QLayoutItem *item = layout->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      // Hidden at once but deleted later, because this can run from the click of one of these very
      // rows, which must outlive its own signal.
      w->hide();
      w->deleteLater();
    }
    // takeAt hands the item over to the caller, and deleting it does not delete the widget.
    delete item;
  }
  for (const PlaceSuggestion &s : found.mid(0, 5)) {
    auto *row = new QPushButton(s.secondaryText.isEmpty() ? s.mainText : s.mainText + u" · "_s + s.secondaryText, suggestionList);
    row->setObjectName(u"placeSuggestion"_s);
    row->setFlat(true);
    row->setStyleSheet(u"text-align: left; padding: 8px 6px;"_s);
    row->setIcon(kit::Icons::icon(u"location_on"_s, kit::theme().colors.onSurfaceVariant, 18));
    // The handler keeps its own copy, since choosePlace clears the list this entry comes from.
    const PlaceSuggestion picked = s;
    connect(row, &QPushButton::clicked, this, [this, picked] { kit::detach(choosePlace(picked), u"LocationPickerScreen._choosePlace"_s); });
    layout->addWidget(row);
  }
  suggestionList->setVisible(!found.isEmpty());
  searchNoteLabel->setText(searchNote);
  searchNoteLabel->setVisible(!searchNote.isEmpty());
}

QStringList LocationPickerScreen::suggestionTexts() const {
  QStringList out;
  for (const PlaceSuggestion &s : found.mid(0, 5))
    out << (s.secondaryText.isEmpty() ? s.mainText : s.mainText + u" | "_s + s.secondaryText);
  return out;
}

bool LocationPickerScreen::chooseSuggestion(int index) {
  // Only the five drawn entries can be chosen: with eight found, index 4 is the last that works.
  if (index < 0 || index >= std::min<qsizetype>(5, found.size())) return false;
  kit::detach(choosePlace(found.at(index)), u"LocationPickerScreen._choosePlace"_s);
  return true;
}

// Takes its suggestion by value, since the list it came from is cleared before the first wait.
// Then it fetches the details, stores them as chosen and moves the map there.
kit::Task<void> LocationPickerScreen::choosePlace(PlaceSuggestion suggestion) {
  kit::Alive alive(this);
  searchBox->clearFocus();
  found.clear();
  renderSuggestions();
  std::optional<FoundPlace> place;
  try {
    MapsService maps;
    auto asking = maps.details(suggestion.placeId, sessionToken);
    place = co_await asking;
  } catch (const MapsException &e) {
    if (!alive) co_return;
    // The token is kept after a failure, so another try continues the same search session.
    searchNote = e.message();
    renderSuggestions();
    co_return;
  }
  if (!alive) co_return;
  // A search session ends with the details of its choice.
  sessionToken = newSession();
  // No details means no choice: an earlier chosen place and the typed text stay as they are.
  if (!place) co_return;
  chosen = place;
  searchBox->setText(place->displayName);
  searchNote.clear();
  renderSuggestions();
  // When the glide ends the camera is on the chosen place, so pinIsElsewhere is false and only the
  // row of the chosen place offers it.
  if (mapView) mapView->animateCamera(MapPoint{place->latitude, place->longitude}, pickerZoom);
  refresh();
}

void LocationPickerScreen::sendPlace() {
  // The chosen place stays on offer when the map is panned away from it; its coordinates come from
  // the search and not from the camera.
  if (!chosen) return;
  finish(SharedLocation(SharedLocation::Kind::place, chosen->latitude, chosen->longitude, 0, chosen->displayName,
                        chosen->formattedAddress, chosen->id, kit::Clock::now()));
}

namespace {

// "Share live location for": three lengths; a tap closes the sheet with its seconds.
class LiveDurationSheet : public QWidget {
 public:
  LiveDurationSheet() {
    setObjectName(u"liveDurationSheet"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 16);
    column->addWidget(boldLabel(u"Share live location for"_s, 18, this));
    auto *text = new QLabel(u"Your position updates while Talvik is open on this phone. You can stop at any time."_s, this);
    text->setWordWrap(true);
    column->addWidget(text);
    // The number is the length in seconds and becomes the sheet's answer: "1 hour" closes it with
    // 3600.
    for (const auto &[label, seconds] : std::initializer_list<std::pair<QString, qint64>>{
             {u"15 minutes"_s, 900}, {u"1 hour"_s, 3600}, {u"8 hours"_s, 28800}}) {
      auto *row = new QPushButton(kit::Icons::glyph(u"timer"_s) + u"  "_s + label, this);
      row->setObjectName(label);
      row->setAccessibleName(label);
      row->setFlat(true);
      row->setStyleSheet(u"text-align: left; padding: 10px;"_s);
      const qint64 s = seconds;
      connect(row, &QPushButton::clicked, this, [this, s] {
        if (auto *route = kit::Route::of(this)) route->close(kit::Value(s));
      });
      column->addWidget(row);
    }
  }
};

}  // namespace

kit::Task<void> LocationPickerScreen::sendLive() {
  if (!here) co_return;
  kit::Alive alive(this);
  auto sheet = kit::showSheet(this, [] { return new LiveDurationSheet; }, {.name = u"LiveDurationSheet"_s});
  const kit::Value chosen = co_await sheet;
  // A sheet closed without a choice gives no whole number, which counts as cancelling. The
  // position is tested again because it may have changed during the wait.
  if (!alive || !chosen.isInt() || !here) co_return;
  const std::chrono::seconds duration(chosen.asInt());
  // Read once, so that the end is exactly the duration after the start: 900 seconds for 15
  // minutes.
  const QDateTime now = kit::Clock::now();
  finish(SharedLocation(SharedLocation::Kind::live, here->latitude, here->longitude, here->accuracy,
                        nearHere ? nearHere->displayName : QString(), QString(), QString(), now,
                        now.addSecs(duration.count()), false),
         duration);
}
