/*
 * Carries out one-line commands in a running app as a person would, with taps, keys and menus, and
 * answers each with a text made by ok() or fail(). answer() picks the step from the first word,
 * and areaPersonMain() hands it to servePeer() along with a platform whose position is faked.
 * Steps are coroutines that act on a widget, then wait with until() for the screen to show the
 * result. They share no state but the app itself, so order matters: the area steps need the page
 * that "areas" opens, and "request" needs the ride that "plan" prepared.
 */
#include "area_peer.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

#include "../../learning/journey/learn_peer.h"
#include "app/admin/drive/admin_drive_areas.h"
#include "app/admin/drive/admin_drive_screen.h"
#include "app/admin/learning/admin_learn_screen.h"
#include "app/learning/learn_certificate_screen.h"
#include "app/learning/learn_home_screen.h"
#include "app/rides/ride_screen.h"
#include "app/shell/navigation/destinations.h"
#include "app/shell/navigation/navigation_service.h"
#include "kit/geolocation_fake.h"
#include "support/acceptance_steps.h"
#include "support/payment_pin_answer.h"

using namespace Qt::StringLiterals;
using namespace talvik::test::acceptance;

namespace drive_acceptance {

namespace {

// A shown widget named `name` in any window: dialogs sit over the page.
template <class W = QWidget>
W *anywhere(const QString &name) {
  // Hidden windows are passed over, so a dialog that was closed but not yet deleted is not taken
  // for the one on show. The first match wins, and null means none is there.
  for (QWidget *top : QApplication::topLevelWidgets())
    if (top->isVisible())
      if (W *w = named<W>(top, name)) return w;
  return nullptr;
}

kit::Task<QString> openPage(QString name, std::function<bool()> loaded) {
  // Going back to the first page keeps pages from earlier steps from piling up, and the wait below
  // is then about the page opened here.
  if (kit::Navigator *nav = kit::Navigator::root()) nav->popToFirst();
  Destinations::open(kit::Navigator::root(), u"areaPeer"_s, name, {});
  auto shown = until(std::move(loaded));
  const bool done = co_await shown;
  // Success repeats the page name after "ok ", the prefix that callers test before they go on.
  co_return done ? ok(name) : fail(name + u" did not load"_s);
}

// Typed into `field` as a person does: a tap into it, then the keys.
kit::Task<bool> typeInto(QLineEdit *field, QString text) {
  // The screen can be rebuilt while the tap is awaited, which would delete the field; the QPointer
  // turns null then and the step ends with false.
  QPointer<QLineEdit> guarded(field);
  auto tapped = tap(field);
  if (!co_await tapped || !guarded) co_return false;
  QTest::keyClicks(guarded, text);
  co_return true;
}

// A tap on the box of a check box, where a person taps it: a row-wide check box takes taps only on
// its box and label.
kit::Task<bool> tapCheckBox(QCheckBox *box) {
  QPointer<QCheckBox> guarded(box);
  // Also waits out a box that is disabled for the moment, for instance while an earlier change is
  // being saved. If the box is null or deleted, the wait ends in false.
  auto shown = until([guarded] { return guarded && guarded->isEnabled() && bringIntoView(guarded); });
  if (!co_await shown || !guarded) co_return false;
  QStyleOptionButton option;
  option.initFrom(guarded);
  // initFrom() takes over the rectangle and state but not the label, and the style needs the text
  // to work out how far the clickable part reaches.
  option.text = guarded->text();
  const QRect hit = guarded->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, guarded);
  QTest::mouseClick(guarded, Qt::LeftButton, {}, hit.center());
  co_return true;
}

// The entry `label` of the menu behind `button`. The button's menu runs a loop of its own until it
// closes, so the press comes from the event loop and the entry is chosen while the menu shows.
kit::Task<bool> chooseFromMenu(QToolButton *button, QString label) {
  QPointer<QToolButton> guarded(button);
  auto shown = until([guarded] { return guarded && bringIntoView(guarded); });
  if (!co_await shown) co_return false;
  // The button is the timer's context object, so the click is dropped if the button is deleted
  // first.
  QTimer::singleShot(0, guarded, [guarded] {
    if (guarded) QTest::mouseClick(guarded, Qt::LeftButton, {}, guarded->rect().center());
  });
  auto opened = until([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; });
  if (!co_await opened) co_return false;
  auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
  QAction *entry = nullptr;
  for (QAction *a : menu->actions())
    if (a->text() == label) entry = a;
  if (!entry) {
    // The menu must not stay open: its loop would go on running and the popup would take the taps
    // of later steps.
    menu->close();
    co_return false;
  }
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
  // Returning only when the popup is gone lets the caller look straight away for the dialog the
  // entry opens.
  auto closed = until([] { return QApplication::activePopupWidget() == nullptr; });
  co_return co_await closed;
}

// ---- staff at the ride service's page ----

AdminDriveAreasSection *areasShown() {
  // Null when another screen is on top, when the page has no section yet, or when the section is
  // hidden. The waits call this again each time instead of holding on to a pointer, as the page
  // can be replaced meanwhile.
  auto *screen = onScreen<AdminDriveScreen>();
  AdminDriveAreasSection *section = screen ? screen->areasSection() : nullptr;
  return section && section->isVisible() ? section : nullptr;
}

// Matches the whole title: "Kano metropolis | Kano · 15 km around the centre · On" is found by
// "Kano metropolis" but not by "Kano". No match gives an empty string.
QString cardNamed(AdminDriveAreasSection *section, const QString &name) {
  for (const QString &card : section->areaCards())
    if (card.section(u" | "_s, 0, 0) == name) return card;
  return {};
}

// The id comes from a property on the card widget, because the card's text does not hold it.
// Hidden cards are skipped, and an unknown name gives an empty id.
QString areaIdNamed(AdminDriveAreasSection *section, const QString &name) {
  for (QWidget *card : section->findChildren<QWidget *>(u"driveAreaCard"_s)) {
    auto *title = card->findChild<QLabel *>(u"driveAreaTitle"_s);
    if (!card->isHidden() && title && title->text() == name) return card->property("areaId").toString();
  }
  return {};
}

// The ride service's page with its areas read: each card as "name | subtitle", " / " between them.
kit::Task<QString> areas() {
  // Not loading is not enough, since a section that has not started reading has neither cards nor
  // a note. Either one of them shows that the read has ended.
  auto opened = openPage(destination::adminDrive, [] {
    AdminDriveAreasSection *s = areasShown();
    return s && !s->loading() && (!s->areaCards().isEmpty() || !s->noteText().isEmpty());
  });
  if (const QString said = co_await opened; !said.startsWith(u"ok "_s)) co_return said;
  AdminDriveAreasSection *s = areasShown();
  // Without cards the note is the answer, be it "no areas" or a failed read. Both are sent as ok,
  // so the one asking has to read the text.
  co_return ok(s->areaCards().isEmpty() ? s->noteText() : s->areaCards().join(u" / "_s));
}

// "Add area": the name and the city typed, the centre put with a tap on the map where (lat, lng) is
// drawn, the radius set with the slider's keys, "Open for rides" as asked, then "Add area". The
// snack bar, the centre the editor put, and the new card.
kit::Task<QString> addArea(QStringList fields) {
  // The fields in order are name, city, latitude, longitude, radius in km and "on", as in "Kaduna
  // City|Kaduna|10.5|7.4|7.5|on". A missing field reads as empty or 0, and any last field other
  // than "on" means closed.
  const QString name = fields.value(0), city = fields.value(1);
  const MapPoint wanted{fields.value(2).toDouble(), fields.value(3).toDouble()};
  const double radiusKm = fields.value(4).toDouble();
  const bool open = fields.value(5) == u"on"_s;
  AdminDriveAreasSection *section = areasShown();
  if (!section) co_return fail(u"the areas are not on show"_s);
  auto adding = tap(section->addButton());
  if (!co_await adding) co_return fail(u"no Add area"_s);
  auto opened = until([] { return onScreen<DriveAreaEditorScreen>() != nullptr; });
  if (!co_await opened) co_return fail(u"the editor did not open"_s);
  QPointer<DriveAreaEditorScreen> editor = onScreen<DriveAreaEditorScreen>();
  // The same editor class serves for changing an area, so the title is checked before anything is
  // typed over.
  if (editor->title() != u"Add a ride area"_s) co_return fail(u"the editor reads "_s + editor->title());

  auto naming = typeInto(editor->nameField(), name);
  if (!co_await naming) co_return fail(u"no name field"_s);
  auto citing = typeInto(editor->cityField(), city);
  if (!co_await citing) co_return fail(u"no city field"_s);

  QPointer<LocationMapView> map = editor->map();
  auto mapShown = until([map] { return map && bringIntoView(map); });
  if (!co_await mapShown) co_return fail(u"the map is not in view"_s);
  // Rounded to a whole pixel, so the centre the tap puts can lie slightly off the wanted point.
  // That is why the reply gives the editor's own centre and not the one asked for.
  const QPoint at = map->pixelOf(wanted).toPoint();
  // The map is not dragged: a point outside the present view ends the step, and the reply tells
  // where the map was looking.
  if (!map->rect().contains(at))
    co_return fail(u"the point is off the map, which looks at %1,%2"_s.arg(map->target().lat).arg(map->target().lng));
  QTest::mouseClick(map, Qt::LeftButton, {}, at);
  if (!editor->centre()) co_return fail(u"the tap put no centre"_s);

  QPointer<QSlider> slider = editor->radiusSlider();
  auto sliderShown = until([slider] { return slider && bringIntoView(slider); });
  if (!co_await sliderShown) co_return fail(u"no radius slider"_s);
  slider->setFocus(Qt::TabFocusReason);
  // Steps towards the wanted radius one key at a time. The slider's positions are half kilometres,
  // which doubles hold exactly, so != is reliable for 7.5; a wish for 7.3 is never met and the
  // limit of 240 presses ends the loop.
  for (int presses = 0; editor->radiusKm() != radiusKm && presses < 240; ++presses)
    QTest::keyClick(slider, editor->radiusKm() < radiusKm ? Qt::Key_Right : Qt::Key_Left);
  if (editor->radiusKm() != radiusKm) co_return fail(u"the slider stopped at "_s + editor->radiusText()->text());

  // A tap toggles, so the box is tapped only when it differs from what was asked, and is read
  // again afterwards.
  if (editor->openSwitch()->isChecked() != open) {
    auto switching = tapCheckBox(editor->openSwitch());
    if (!co_await switching || editor->openSwitch()->isChecked() != open) co_return fail(u"Open for rides did not change"_s);
  }
  // Centre, name and radius text are read before the save, because the editor closes on success
  // and could not be asked any more.
  const MapPoint put = *editor->centre();
  // The name as the field capitalised it.
  const QString shownName = editor->nameField()->text().trimmed();
  const QString radiusShown = editor->radiusText()->text();
  auto saving = tap(editor->saveButton());
  if (!co_await saving) co_return fail(u"no Add area button"_s);
  QString told;
  // The snack can be gone before the list has been read again, so its text is kept in told once
  // seen. Done means all three: the snack named the area, the editor is closed and the card is
  // listed.
  auto saved = until([editor, shownName, &told] {
    if (const QString now = snacks(); now.contains(shownName)) told = now;
    return !told.isEmpty() && (!editor || !editor->isVisible()) && areasShown() && !cardNamed(areasShown(), shownName).isEmpty();
  });
  if (!co_await saved)
    co_return fail(u"not added: "_s + told + u" / editor "_s + (editor && editor->isVisible() ? u"open"_s : u"closed"_s) +
                   u" / cards "_s + (areasShown() ? areasShown()->areaCards().join(u", "_s) : u"not shown"_s));
  // Seven decimals are enough to compare the centre with what other people's screens and the store
  // hold.
  co_return ok(QStringList{told, u"%1,%2"_s.arg(put.lat, 0, 'f', 7).arg(put.lng, 0, 'f', 7), radiusShown, cardNamed(areasShown(), shownName)}
                   .join(u" | "_s));
}

// The switch on the area's card: the snack bar once the card shows the new state, and the card.
kit::Task<QString> switchArea(QString name, bool on) {
  AdminDriveAreasSection *section = areasShown();
  if (!section) co_return fail(u"the areas are not on show"_s);
  const QString id = areaIdNamed(section, name);
  if (id.isEmpty()) co_return fail(u"no card for "_s + name);
  // The tap toggles without looking at the present state, so the area must be in the opposite
  // state beforehand; asked for the state it already has, it would be switched away from it and
  // the step would fail.
  auto switching = tapCheckBox(section->switchOf(id));
  if (!co_await switching) co_return fail(u"no switch on the card"_s);
  const QString said = name + (on ? u" is open for rides."_s : u" is switched off."_s);
  const QString state = on ? u" · On"_s : u" · Off"_s;
  // Remembers that the snack was seen, since it may have vanished by the time the card ends in " ·
  // On" or " · Off".
  bool told = false;
  auto switched = until([name, said, state, &told] {
    told = told || snacks().contains(said);
    return told && areasShown() && cardNamed(areasShown(), name).endsWith(state);
  });
  if (!co_await switched) co_return fail(u"not switched: "_s + snacks() + u" / "_s + (areasShown() ? cardNamed(areasShown(), name) : QString()));
  co_return ok(said + u" | "_s + cardNamed(areasShown(), name));
}

// The area's card tapped: the editor's title, where its map draws the area's circle (centre and
// metres) and where the map looks; then back to the list.
kit::Task<QString> areaOnMap(QString name) {
  AdminDriveAreasSection *section = areasShown();
  if (!section) co_return fail(u"the areas are not on show"_s);
  QWidget *card = nullptr;
  // The card is matched by the id its title leads to, and must be visible to be tapped.
  for (QWidget *c : section->findChildren<QWidget *>(u"driveAreaCard"_s))
    if (c->isVisible() && c->property("areaId").toString() == areaIdNamed(section, name)) card = c;
  auto opening = tap(card);
  if (!co_await opening) co_return fail(u"no card for "_s + name);
  auto opened = until([] { return onScreen<DriveAreaEditorScreen>() != nullptr; });
  if (!co_await opened) co_return fail(u"the editor did not open"_s);
  QPointer<DriveAreaEditorScreen> editor = onScreen<DriveAreaEditorScreen>();
  const auto &circle = editor->map()->circle();
  // An area drawn without a circle cannot be described by this step, so it ends here with the
  // editor still open.
  if (!circle) co_return fail(u"no circle on the map"_s);
  // The whole text is put together while the editor is open; going back may delete it together
  // with the map that circle refers to.
  const QString drawn = u"%1 | %2,%3 | %4 m | looks at %5,%6"_s.arg(editor->title())
                            .arg(circle->centre.lat, 0, 'f', 7)
                            .arg(circle->centre.lng, 0, 'f', 7)
                            .arg(circle->radiusMetres)
                            .arg(editor->map()->target().lat, 0, 'f', 7)
                            .arg(editor->map()->target().lng, 0, 'f', 7);
  auto leaving = tapNamed<QToolButton>(editor, u"pageBack"_s);
  if (!co_await leaving) co_return fail(u"no way back"_s);
  auto closed = until([editor] { return !editor || !editor->isVisible(); });
  if (!co_await closed) co_return fail(u"the editor stayed"_s);
  co_return ok(drawn);
}

// ---- staff at the learning centre's page ----

QWidget *certificateRow(AdminLearnScreen *screen) {
  for (QWidget *row : screen->findChildren<QWidget *>(u"learnCertificate"_s))
    if (row->isVisible()) return row;
  return nullptr;
}

// A label that is missing leaves its half empty, so the " | " is there in any case.
QString rowTexts(QWidget *row) {
  const auto *title = row->findChild<QLabel *>(u"learnRowTitle"_s);
  const auto *line = row->findChild<QLabel *>(u"learnRowLine"_s);
  return (title ? title->text() : QString()) + u" | "_s + (line ? line->text() : QString());
}

// The certificate found by what is typed in the search, withdrawn from its menu with `reason`.
kit::Task<QString> withdraw(QString query, QString reason) {
  auto opened = openPage(destination::adminLearn, [] {
    auto *s = onScreen<AdminLearnScreen>();
    return s && !s->loading() && s->searchField() && s->searchField()->isVisible();
  });
  if (const QString said = co_await opened; !said.startsWith(u"ok "_s)) co_return said;
  QPointer<AdminLearnScreen> screen = onScreen<AdminLearnScreen>();
  auto searching = typeInto(screen->searchField(), query);
  if (!co_await searching) co_return fail(u"no search field"_s);
  // Waits for exactly one certificate. A search that matches none or several ends in a failure
  // listing the titles, so no other person's certificate is withdrawn by mistake.
  auto found = until([screen] { return screen && screen->certificateTitles().size() == 1 && certificateRow(screen); });
  if (!co_await found) co_return fail(u"the search shows "_s + (screen ? screen->certificateTitles().join(u", "_s) : QString()));
  QWidget *row = certificateRow(screen);
  // Taken before the menu is used: the list is read again after the decision, and this row may not
  // outlive that.
  const QString before = rowTexts(row);
  auto choosing = chooseFromMenu(row->findChild<QToolButton *>(u"learnCertificateMenu"_s), u"Withdraw"_s);
  if (!co_await choosing) co_return fail(u"no Withdraw in the menu"_s);
  auto asked = until([] { return anywhere<QLineEdit>(u"learnReason"_s) != nullptr; });
  if (!co_await asked) co_return fail(u"no reason asked"_s);
  // The reason is asked for in a dialog, which is a window of its own and not a child of the page,
  // hence the search through all windows.
  auto giving = typeInto(anywhere<QLineEdit>(u"learnReason"_s), reason);
  if (!co_await giving) co_return fail(u"could not type the reason"_s);
  auto saving = tap(anywhere<QPushButton>(u"learnDialogSave"_s));
  if (!co_await saving) co_return fail(u"no Save"_s);
  // The list is read again after the decision, with the search kept.
  auto done = until([screen] {
    // The row is looked up anew on every try because the reload can replace it. The snack alone
    // would be too early; the row itself must read "withdrawn".
    QWidget *r = screen ? certificateRow(screen) : nullptr;
    return r && snacks().contains(u"Done."_s) && !screen->loading() && rowTexts(r).contains(u"withdrawn"_s);
  });
  if (!co_await done) co_return fail(u"not withdrawn: "_s + snacks());
  co_return ok(before + u" -> "_s + rowTexts(certificateRow(screen)));
}

// ---- a rider ----

RideScreen *rideShown() { return onScreen<RideScreen>(); }

// The ride screen from where the device is, with `place` chosen as the destination: the server's
// estimate and the request button, or its refusal; and the screen's notice on where it picks up.
kit::Task<QString> plan(QString place) {
  if (kit::Navigator *nav = kit::Navigator::root()) nav->popToFirst();
  // Opening runs on its own and is not awaited. The step follows the screen instead, until
  // locating has ended and a pickup point is set.
  kit::detach(NavigationService::openRide(), "areaPeer.openRide");
  auto located = until([] { return rideShown() && !rideShown()->isLocating() && rideShown()->pickupPoint(); });
  if (!co_await located) co_return fail(u"no ride screen with a pickup"_s);
  QPointer<RideScreen> screen = rideShown();
  auto typing = typeInto(screen->searchField(), place);
  if (!co_await typing) co_return fail(u"no search field"_s);
  QPushButton *row = nullptr;
  auto suggested = until([&row, screen, place] {
    // Cleared on every try, so a button from an older set of suggestions is not tapped after the
    // list has changed.
    row = nullptr;
    if (screen)
      for (QPushButton *b : screen->findChildren<QPushButton *>(u"suggestion"_s))
        if (b->isVisible() && b->accessibleName() == place) row = b;
    return row != nullptr;
  });
  if (!co_await suggested) co_return fail(u"no suggestion; shown: "_s + (screen ? screen->suggestionTexts().join(u", "_s) : QString()));
  auto choosing = tap(row);
  if (!co_await choosing) co_return fail(u"could not choose "_s + place);
  // An answer is either an estimate with the main button enabled or an error line. Waiting for the
  // estimate alone would run out of time whenever the server refuses the trip.
  auto answered = until([screen] {
    return screen && screen->dropoffPoint() && !screen->isEstimating() &&
           ((screen->currentEstimate() && screen->mainButtonEnabled()) || !screen->errorLine().isEmpty());
  });
  if (!co_await answered) co_return fail(u"no answer to the estimate"_s);
  const QString notice = screen->coverNotice();
  // A refusal is a proper answer here and is sent as "ok refused ...", while fail() is kept for a
  // screen that did not respond.
  if (!screen->currentEstimate()) co_return ok(u"refused "_s + screen->errorLine() + u" | "_s + notice);
  co_return ok(u"priced "_s + QStringList{screen->estimateTotal(), screen->mainButtonText(), notice}.join(u" | "_s));
}

// The main button, then the payment PIN: the ride's id once the screen follows it.
kit::Task<QString> request(QString pin) {
  QPointer<RideScreen> screen = rideShown();
  // Works on the ride screen that "plan" left open, with its destination and estimate in place.
  if (!screen) co_return fail(u"no ride screen"_s);
  auto pressing = tapNamed<QPushButton>(screen, u"rideMainButton"_s);
  if (!co_await pressing) co_return fail(u"no request button"_s);
  auto answering = answerPin(pin);
  const QString answered = co_await answering;
  if (!answered.startsWith(u"ok"_s)) co_return answered;
  // Entering the PIN does not yet mean there is a ride; the step waits until the screen follows
  // one, which is also where the id comes from.
  auto followed = until([screen] { return screen && screen->followedRide().has_value(); });
  if (!co_await followed) co_return fail(u"not requested: "_s + (screen ? screen->errorLine() : QString()) + u" "_s + snacks());
  co_return ok(screen->followedRide()->id);
}

// ---- a learner ----

// The learning centre's front page read afresh: the tile of the certificate `number`, and what its
// page says once opened.
kit::Task<QString> myCertificate(QString number) {
  auto opened = openPage(destination::learnHome, [] {
    auto *s = onScreen<LearnHomeScreen>();
    // Only the shown state counts, so the tiles below are not read while the page is still
    // loading.
    return s && s->state() == LearnHomeScreen::State::shown;
  });
  if (const QString said = co_await opened; !said.startsWith(u"ok "_s)) co_return said;
  QPointer<LearnHomeScreen> home = onScreen<LearnHomeScreen>();
  int index = -1;
  // The number may stand in any of the tile's texts, so they are joined before the search. If
  // several tiles matched, the last would be taken.
  for (int i = 0; i < home->certificateTiles().size(); ++i)
    if (home->certificateTexts(i).join(u' ').contains(number)) index = i;
  if (index < 0) co_return fail(u"no tile for "_s + number);
  // Read before the tap, while the front page is still the one on show.
  const QString tile = home->certificateTexts(index).join(u" / "_s);
  auto opening = tap(home->certificateTiles().at(index));
  if (!co_await opening) co_return fail(u"could not open the tile"_s);
  auto shown = until([] { return onScreen<LearnCertificateScreen>() != nullptr; });
  if (!co_await shown) co_return fail(u"the certificate did not open"_s);
  // The certificate page has this label when the certificate no longer holds; without it the reply
  // says "in force".
  const auto *verdict = named<QLabel>(onScreen<LearnCertificateScreen>(), u"notValid"_s);
  co_return ok(tile + u" | "_s + (verdict ? verdict->text() : u"in force"_s));
}

// Splits at the first space only, so names may contain spaces: "switch Kano metropolis|off" gives
// the verb "switch" and the rest "Kano metropolis|off".
kit::Task<QString> answer(QString line) {
  const QString verb = line.section(u' ', 0, 0);
  const QString rest = line.section(u' ', 1);
  if (verb == u"areas"_s) {
    auto step = areas();
    co_return co_await step;
  }
  if (verb == u"add-area"_s) {
    auto step = addArea(rest.split(u'|'));
    co_return co_await step;
  }
  if (verb == u"switch"_s) {  // switch <name>|on or off
    // Anything but exactly "on" after the bar means off.
    auto step = switchArea(rest.section(u'|', 0, 0), rest.section(u'|', 1) == u"on"_s);
    co_return co_await step;
  }
  if (verb == u"area-map"_s) {
    auto step = areaOnMap(rest);
    co_return co_await step;
  }
  if (verb == u"withdraw"_s) {
    // The reason is everything after the first bar, so it may contain bars itself; the search text
    // may not.
    auto step = withdraw(rest.section(u'|', 0, 0), rest.section(u'|', 1));
    co_return co_await step;
  }
  if (verb == u"set-pin"_s) {
    auto step = setFirstPin(peerAppWindow(), rest);
    co_return co_await step;
  }
  if (verb == u"plan"_s) {
    auto step = plan(rest);
    co_return co_await step;
  }
  if (verb == u"request"_s) {
    auto step = request(rest);
    co_return co_await step;
  }
  if (verb == u"my-certificate"_s) {
    auto step = myCertificate(rest);
    co_return co_await step;
  }
  // The common steps and the learning screens' steps.
  auto learning = learn_acceptance::learnStep(line);
  // A verb not known above is passed on with the whole line, not just the rest, because
  // learnStep() takes the line apart itself.
  co_return co_await learning;
}

}  // namespace

// The fake position has to be in the platform before servePeer() starts, since the app is served
// with that platform.
int areaPersonMain() {
  kit::Platform platform = peerPlatform();
  auto still = std::make_shared<kit::fakes::FakeGeolocation>();
  const QStringList at = qEnvironmentVariable("TALVIK_TEST_POSITION").split(u',');
  // The variable holds "latitude,longitude", for example "9.05,7.49". If it is unset or has
  // another number of parts, the fake is left as it was created.
  if (at.size() == 2) still->nextFix = kit::GeoFix{at[0].toDouble(), at[1].toDouble(), 8, 0, 0, QDateTime::currentDateTimeUtc()};
  platform.geolocation = still;
  return servePeer(platform, answer);
}

}  // namespace drive_acceptance
