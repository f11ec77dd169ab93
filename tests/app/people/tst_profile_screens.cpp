// The own profile, its settings hub and the profile editor, over the test bed's cloud.
#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <tuple>

#include "app/accounts/settings/account_security_screen.h"
#include "app/accounts/settings/edit_profile_screen.h"
#include "app/flows/flow_video_tile_grid.h"
#include "app/accounts/settings/profile_screen.h"
#include "app/accounts/settings/profile_settings_list.h"
#include "app/common/app_settings_tile.h"
#include "app/stories/status_avatar.h"
#include "app/accounts/signin/otp_verify_screen.h"
#include "kit/clock.h"
#include "kit/geolocation_fake.h"
#include "people_fixture.h"
#include "support/kit_metatypes.h"
#include "support/test_main.h"

using peopletest::PeopleFixture;
using talvik::test::runQueuedWork;

namespace profile_screen_tests {

// The e-mail and photo defaults are values no test document holds, so finding them in a result
// proves it came from the account and not from the stored profile.
cloud::User account(const QString &name, const QString &email = "acct@test.talvik", const QString &photo = "https://x/acct.png") {
  cloud::User u;
  u.uid = "u1";
  u.displayName = name;
  u.email = email;
  u.photoUrl = photo;
  return u;
}

// Gives a real, decodable picture in the base64 form a profile stores; the editor test turns it
// back into bytes to offer as a wall photo.
QString pngBase64() {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return QString::fromLatin1(bytes.toBase64());
}

// Whether `text` can be read off the widget as painted: some of it shows, and it is not the ground.
bool readableIn(QWidget *w, const QColor &text) {
  // The grabbed image is measured by its own size, not the widget's, because on a scaled display
  // it holds more pixels than the widget has units.
  const QImage shot = w->grab().toImage();
  qint64 near = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      // The three channel differences are added up: against (200, 0, 0), a pixel of (190, 10, 10)
      // is 30 away and counts. Edge pixels blended with the ground mostly fall outside.
      if (std::abs(c.red() - text.red()) + std::abs(c.green() - text.green()) + std::abs(c.blue() - text.blue()) < 40) ++near;
    }
  // More than 8 matches rule out stray pixels; the upper bound rules out a ground of the same
  // colour. For a 100 by 30 button, 9 to 999 matching pixels pass.
  return near > 8 && near < qint64(shot.width()) * shot.height() / 3;
}

}  // namespace profile_screen_tests

using profile_screen_tests::account;
using profile_screen_tests::readableIn;

// Most tests open a screen in a fresh PeopleFixture, change stored documents behind its back and
// wait for the screen to follow, then read the stored documents again after a save. The TRY_
// macros mark places where a result arrives later; a plain check right after one means both must
// change in the same step. Two tests need no screen and call the value rules directly.
class ProfileScreensTest : public QObject {
  Q_OBJECT
 private slots:
  // The last column counts the finished profile items: name, phone and photo each add one in these
  // rows. The e-mail does not, or the rows with one item would show two.
  void documentValues_data() {
    QTest::addColumn<kit::Map>("doc");
    QTest::addColumn<QString>("accountName");
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("photo");
    QTest::addColumn<int>("completed");
    QTest::newRow("blank stored name: the account's") << kit::Map{{"displayName", "  "}} << "bola" << "bola" << "B" << "https://x/acct.png" << 2;
    // The account has no name either, so "?" is the initial, and the account's photo is the one
    // finished item.
    QTest::newRow("no name anywhere") << kit::Map{} << "" << "" << "?" << "https://x/acct.png" << 1;
    // An empty photo that is present means the person has none, so the account's picture is not
    // used and the name alone counts. A blank name is treated differently and does fall back.
    QTest::newRow("present empty photo does not fall back")
        << kit::Map{{"displayName", "Ada"}, {"photoURL", ""}} << "x" << "Ada" << "A" << "" << 1;
    // The preview stands in for the missing photo address, so name, phone and photo make 3.
    QTest::newRow("name, phone, preview only: 3 of 4")
        << kit::Map{{"displayName", "Ada"}, {"phoneNumber", "+2348012345678"}, {"photoURL", ""}, {"photoPreviewBase64", "aGk="}}
        << "x" << "Ada" << "A" << "" << 3;
  }
  void documentValues() {
    QFETCH(kit::Map, doc);
    QFETCH(QString, accountName);
    QFETCH(QString, shownName);
    QFETCH(QString, initial);
    QFETCH(QString, photo);
    QFETCH(int, completed);
    const ProfileValues v = ProfileValues::from(doc, account(accountName));
    QCOMPARE(v.shownName, shownName);
    QCOMPARE(v.initial, initial);
    QCOMPARE(v.photoAddress, photo);
    QCOMPARE(v.completedItems, completed);
    QCOMPARE(v.email, QString("acct@test.talvik"));  // absent: the account's
    // As with the photo, an e-mail stored as empty stays empty.
    QCOMPARE(ProfileValues::from({{"email", ""}}, account("a")).email, QString());
    // Being staff suppresses the desk operator flag although posOperator is true. Presence stays
    // shown because "no" is not the boolean false, and the number 1 does not count as verified
    // because it is not the boolean true.
    const ProfileValues flags = ProfileValues::from({{"isAdmin", true}, {"posOperator", true}, {"privacyShowPresence", "no"}, {"userVerified", 1}}, account("a"));
    QVERIFY(flags.staff && !flags.deskOperator && flags.presenceShown && !flags.verified);
    // Text that is not base64 gives no preview instead of empty bytes.
    QVERIFY(!ProfileValues::decodePhotoPreview("%%%").has_value());
    // A phone account's number shows once confirmed, never before.
    QCOMPARE(ProfileValues::from({{"phoneNumber", " +2348031234567 "}, {"phoneVerified", true}}, account("a")).verifiedPhone,
             QString("+2348031234567"));
    QCOMPARE(ProfileValues::from({{"phoneNumber", "+2348031234567"}}, account("a")).verifiedPhone, QString());
  }

  void theTwoViewsAndTheirButtons() {
    PeopleFixture f;
    // The factory is passed in because this screen needs a view argument; screens that need none
    // are opened without one.
    auto *profile = f.open<ProfileScreen>([] { return new ProfileScreen(ProfileView::profile); });
    QCOMPARE(profile->title(), QString("Profile"));
    QVERIFY(profile->findChild<QToolButton *>("settingsButton"));
    QVERIFY(profile->findChild<QToolButton *>("editButton"));
    // The name is edited in place in the settings view, so the profile view has no field for it
    // and callers must expect null here.
    QVERIFY(!profile->nameField());
    QCOMPARE(profile->section(), ProfileScreen::Section::videos);
    QVERIFY(qobject_cast<FlowVideoTileGrid *>(profile->sectionView()));
    profile->selectSection(ProfileScreen::Section::posts);
    QCOMPARE(profile->section(), ProfileScreen::Section::posts);
    QCOMPARE(profile->statusAvatar()->size(), QSize(122, 122));
    QCOMPARE(profile->statusAvatar()->ringWidth(), 1.5);

    // A live status of her own thickens the ring.
    kit::test::await(f.bed.admin().doc("userStories/s1").set({{"ownerId", f.ada}, {"active", true}, {"createdAt", "2026-01-15T10:00:00"}}));
    // The status is written straight to the cloud, so the screen learns of it through its own
    // watch and the test has to wait.
    TRY_COMPARE(profile->ownStatuses(), QStringList{"s1"});
    // Not waited for: the ring must already be redrawn when the list of statuses has changed.
    QCOMPARE(profile->statusAvatar()->ringWidth(), 3.5);

    auto *settings = f.open<ProfileScreen>([] { return new ProfileScreen(ProfileView::settings); });
    QCOMPARE(settings->title(), QString("Account settings"));
    QVERIFY(!settings->findChild<QToolButton *>("settingsButton"));
    QVERIFY(settings->findChild<QToolButton *>("editButton"));
  }

  void theProfileViewSaysWhoItIsInReadableControls() {
    PeopleFixture f;
    f.merge("users/" + f.ada, {{"displayName", "Ada Obi"}, {"username", "ada_o"}});
    auto *profile = f.open<ProfileScreen>([] { return new ProfileScreen(ProfileView::profile); });
    auto *name = profile->findChild<QLabel *>("profileName");
    auto *username = profile->findChild<QLabel *>("profileUsername");
    // Both labels are dereferenced below, so a missing one must stop the test here.
    QVERIFY(name && username);
    // Waiting for the name is enough; the username is compared at once because it comes from the
    // same document.
    TRY_COMPARE(name->text(), QString("Ada Obi"));
    QCOMPARE(username->text(), QString("@ada_o"));
    QVERIFY(name->isVisible() && username->isVisible());

    // The chosen tab and the counts are in the primary colour on the page, not on a primary button.
    const QColor primary = kit::theme().colors.primary;
    auto *videos = profile->findChild<QPushButton *>("sectionVideos");
    QVERIFY(videos && videos->isChecked());
    // A button filled with the primary colour would match over too much of its area and fail the
    // upper bound in readableIn.
    QVERIFY(readableIn(videos, primary));
    auto *followers = profile->findChild<QPushButton *>("followersCount");
    // The count may appear after the page does, and a hidden button would make the colour check
    // meaningless.
    TRY_VERIFY(followers->isVisible());
    QVERIFY(readableIn(followers, primary));
  }

  // A display name is stored in several places: the profile, its lower-case copy, the signed-in
  // account and the owner name on an active status. One save has to reach them all, trimmed.
  void savingTheNameWritesEveryCopy() {
    PeopleFixture f;
    kit::test::await(f.bed.admin().doc("userStories/s1").set({{"ownerId", f.ada}, {"ownerName", "Ada"}, {"active", true}}));
    auto *screen = f.open<ProfileScreen>([] { return new ProfileScreen(ProfileView::settings); });
    // The stored name must have arrived first; otherwise loading could overwrite the text set
    // next.
    TRY_COMPARE(screen->nameField()->text(), QString("Ada"));
    screen->nameField()->setText("   ");
    // Checked without waiting, because a blank name is turned down before any saving begins.
    screen->saveDisplayName();
    QVERIFY(!screen->isSaving());  // blank: nothing happens
    screen->nameField()->setText("  Ada Lovelace  ");
    screen->saveDisplayName();
    TRY_VERIFY(!screen->isSaving());
    TRY_COMPARE(f.stored("users/" + f.ada)["displayName"].asString(), QString("Ada Lovelace"));
    // The lower-case copy is made from the trimmed name, so it must change together with it.
    QCOMPARE(f.stored("users/" + f.ada)["displayNameLower"].asString(), QString("ada lovelace"));
    QCOMPARE(f.bed.auth().currentUser()->displayName, QString("Ada Lovelace"));
    QCOMPARE(f.stored("userStories/s1")["ownerName"].asString(), QString("Ada Lovelace"));
    QCOMPARE(f.snackText(), QString("Name updated!"));
    // The field holds no more than a name may be.
    QCOMPARE(screen->nameField()->maxLength(), AuthService::maxDisplayNameLength);
    bool refused = false;
    try {
      // This goes straight to the service, past the field's own length limit, so the service has
      // to refuse the 51 characters itself. The name read afterwards shows that nothing was
      // written before the refusal.
      kit::test::await(f.scope().auth().updateDisplayName(QString(51, QChar('x'))));
    } catch (const kit::UserError &) {
      refused = true;
    }
    QVERIFY(refused);
    QCOMPARE(f.stored("users/" + f.ada)["displayName"].asString(), QString("Ada Lovelace"));
  }

  void theSettingsHub() {
    PeopleFixture f;
    // The username becomes the subtitle of its entry, so it is stored before the screen opens.
    f.merge("users/" + f.ada, {{"username", "ada"}, {"phoneNumber", "+2348012345678"}});
    auto *screen = f.open<ProfileScreen>([] { return new ProfileScreen(ProfileView::settings); });
    ProfileSettingsList *list = screen->settingsList();
    TRY_VERIFY(list->entry("Talvik username"));
    QCOMPARE(list->entry("Talvik username")->subtitle(), QString("@ada"));
    for (const char *title : {"Invite friends to Talvik", "Account Security", "Get verified", "Data Protection", "Payment PIN", "Privacy",
                              "AdLaM", "Privacy Policy", "Account Data", "Appearance", "Data Saver"})
      QVERIFY2(list->entry(title), title);
    // Neither staff nor desk operator is set yet, so both work entries must be absent.
    QVERIFY(!list->entry("Admin Portal"));
    QVERIFY(!list->entry("POS desk"));
    // The way to the business directory sits between the account's security and its check mark.
    const QStringList titles = list->entryTitles();
    // Positions are compared relative to Account Security, so entries added above it do not break
    // the test.
    QCOMPARE(titles.indexOf("Businesses on Talvik"), titles.indexOf("Account Security") + 1);
    QCOMPARE(titles.indexOf("Get verified"), titles.indexOf("Account Security") + 2);
    QCOMPARE(list->entry("Businesses on Talvik")->subtitle(), QString("Find businesses to follow and buy from"));
    list->entry("Businesses on Talvik")->click();
    // The page is recognised by its class name, which spares this test the screen's header. The
    // current page and its widget are tested first because either may still be null while the page
    // opens.
    TRY_VERIFY(f.nav->current() && f.nav->current()->widget() &&
               f.nav->current()->widget()->metaObject()->className() == QByteArray("BusinessDirectoryScreen"));
    // Going back keeps the settings screen alive, so `list` remains valid for the next entry.
    f.nav->pop();
    QCOMPARE(list->entry("Learning Center")->subtitle(), QString("Learn Talvik step by step and earn certificates"));
    list->entry("Learning Center")->click();
    TRY_VERIFY(f.nav->current() && f.nav->current()->widget() &&
               f.nav->current()->widget()->metaObject()->className() == QByteArray("LearnHomeScreen"));
    f.nav->pop();
    // The chip's text ends with its state: the two-step sign-in is off here and reads pending,
    // while presence is shown by default and reads verified.
    QVERIFY(list->chipTexts().contains("Two-step PIN pending"));
    QVERIFY(list->chipTexts().contains("Presence visible verified"));
    // The two-step chips speak of the two-step sign-in switch, whose value they show.
    const QList<QLabel *> twoStep = [list] {
      QList<QLabel *> out;
      for (QLabel *chip : list->findChildren<QLabel *>("verificationChip"))
        if (chip->accessibleName().startsWith("Two-step PIN")) out << chip;
      return out;
    }();
    // They are matched by the start of their accessible name, so the state word at the end does
    // not matter.
    QCOMPARE(twoStep.size(), 2);
    for (QLabel *chip : twoStep) {
      QCOMPARE(chip->toolTip(), QString("Two-step sign-in. Require your Payment PIN after signing in on this account."));
      QCOMPARE(chip->accessibleDescription(), chip->toolTip());
    }
    // Not recoverable yet: the prompt shows until "Not now".
    TRY_VERIFY(list->nudge()->isShown());
    // Dismissing hides the prompt at once, with no round trip to wait for.
    list->nudge()->dismiss();
    QVERIFY(!list->nudge()->isShown());

    // Account Security opens from the list.
    list->entry("Account Security")->click();
    TRY_VERIFY(f.nav->current() && qobject_cast<AccountSecurityScreen *>(f.nav->current()->widget()));
    f.nav->pop();

    // Both flags are set on purpose: staff get the portal and not the desk, the same precedence
    // ProfileValues applies. The open list has to follow the change without being reopened.
    f.merge("users/" + f.ada, {{"isAdmin", true}, {"posOperator", true}});
    TRY_VERIFY(list->entry("Admin Portal"));
    QVERIFY(!list->entry("POS desk"));
    // Staff also get the shortcuts into the console's tools.
    QStringList shortcuts;
    // The comparison covers order as well as content, so moving a shortcut in the grid changes
    // this result.
    for (auto *b : list->findChildren<QToolButton *>("adminShortcut")) shortcuts << b->text();
    QCOMPARE(shortcuts, (QStringList{"Reports", "Users", "Business", "Groups", "Activity", "Audit", "Settings"}));
    // Three to a row from 420 wide, two below; a cell keeps its proportions.
    auto *grid = list->findChild<QWidget *>("adminShortcutGrid");
    QVERIFY(grid);
    // Width 419 gives two cells of (419 - 12) / 2 = 203, at most 84 high. Width 420 gives three of
    // (420 - 24) / 3 = 132, at most 48 high, and 700 gives three of 225, at most 83 high.
    for (const auto &[width, columns, ratio] : {std::tuple{419, 2, 2.4}, std::tuple{420, 3, 2.7}, std::tuple{700, 3, 2.7}}) {
      const QSize before = grid->size();
      grid->resize(width, grid->height());
      QResizeEvent resized(grid->size(), before);  // the page is not shown: Qt holds the event back
      // sendEvent delivers before it returns, so the new column count can be read on the next
      // line.
      QCoreApplication::sendEvent(grid, &resized);
      QCOMPARE(grid->property("columns").toInt(), columns);
      const int cell = (width - 12 * (columns - 1)) / columns;
      // The height follows from the cell's width and ratio but never drops below 44. The integer
      // divisions here must round as the grid's own do.
      QCOMPARE(list->findChild<QToolButton *>("adminShortcut")->maximumHeight(), std::max(44, int(cell / ratio)));
    }
    list->entry("Admin Portal")->click();
    TRY_VERIFY(f.nav->current() && f.nav->current()->widget()->objectName() == QLatin1String("AdminDashboardScreen"));
    f.nav->pop();
    // posOperator is still true from the earlier merge, so taking staff away alone is enough to
    // bring the desk entry back.
    f.merge("users/" + f.ada, {{"isAdmin", false}});
    TRY_VERIFY(list->entry("POS desk"));
    QVERIFY(!list->entry("Admin Portal"));
  }

  // The rows lie on either side of fourteen days. A dismissal stamped in the future, as after a
  // clock change, still counts as recent and keeps the prompt hidden.
  void thePromptStaysAwayFourteenDays_data() {
    QTest::addColumn<int>("daysAgo");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("13 days") << 13 << true;
    QTest::newRow("15 days") << 15 << false;
    QTest::newRow("in the future") << -1 << true;
  }
  void thePromptStaysAwayFourteenDays() {
    QFETCH(int, daysAgo);
    QFETCH(bool, hidden);
    const qint64 now = 1'800'000'000'000;
    // The day count is widened before multiplying: in a 32-bit int the milliseconds would overflow
    // from 25 days on. With -1 the dismissal lies one day after now.
    QCOMPARE(SecurityNudge::dismissedAt(now - qint64(daysAgo) * 86'400'000, now), hidden);
  }

  void signingOutOnce() {
    PeopleFixture f;
    auto *screen = f.open<ProfileScreen>([] { return new ProfileScreen(ProfileView::settings); });
    TRY_VERIFY(screen->settingsList());
    // An outlined button in the error colour, on the page's own ground.
    auto *button = screen->findChild<QPushButton *>("signOut");
    // Samples the middle of the button just below its top edge, inside the outline and above the
    // text, where the ground shows.
    const QColor ground = button->grab().toImage().pixelColor(button->width() / 2, 5);
    QVERIFY2(ground != kit::theme().colors.primary, qPrintable(ground.name()));
    QVERIFY(readableIn(button, kit::theme().colors.error));
    // It asks first; Cancel keeps the person signed in.
    screen->settingsList()->startSignOut();
    QPushButton *cancel = nullptr;
    // The assignment sits inside the condition so that each retry searches again and the found
    // button is kept for the click.
    TRY_VERIFY((cancel = talvik::test::buttonWithText(f.nav.get(), u"Cancel"_s)) != nullptr);
    QVERIFY(talvik::test::buttonWithText(f.nav.get(), u"Sign out"_s));
    cancel->click();
    // Cancelling must clear the running state; otherwise the next startSignOut would be ignored as
    // a repeat.
    TRY_VERIFY(!screen->settingsList()->isSigningOut());
    QVERIFY(f.bed.auth().currentUser().has_value());
    screen->settingsList()->startSignOut();
    // The running state begins with the question, not with the answer, which is what makes the
    // second call below a repeat.
    QVERIFY(screen->settingsList()->isSigningOut());
    screen->settingsList()->startSignOut();  // ignored while the first runs
    QPushButton *confirm = nullptr;
    TRY_VERIFY((confirm = talvik::test::buttonWithText(f.nav.get(), u"Sign out"_s)) != nullptr);
    confirm->click();
    // Signing out finishes some time after the click, so the account is polled until it is gone.
    TRY_VERIFY(!f.bed.auth().currentUser().has_value());
  }

  void editingTheProfile() {
    PeopleFixture f;
    // The state is stored in an older long form to show that loading maps it to the name in the
    // list.
    f.merge("users/" + f.ada, {{"phoneNumber", "+2348011111111"}, {"about", "Old line"}, {"state", "federal capital territory"}});
    // One active and one inactive status, both with the old name: the save should rename the first
    // and leave the second.
    kit::test::await(f.bed.admin().doc("userStories/live").set({{"ownerId", f.ada}, {"ownerName", "Ada"}, {"active", true}}));
    kit::test::await(f.bed.admin().doc("userStories/old").set({{"ownerId", f.ada}, {"ownerName", "Ada"}, {"active", false}}));
    auto *screen = f.open<EditProfileScreen>();
    // The fields are filled when loading ends; anything typed earlier could be replaced.
    TRY_VERIFY(!screen->isLoading());
    QCOMPARE(screen->stateBox()->currentText(), QString("FCT (Abuja)"));
    QCOMPARE(screen->aboutField()->toPlainText(), QString("Old line"));

    screen->nameField()->setText("   ");
    screen->startSave();
    QCOMPARE(screen->nameError(), QString("Enter your display name."));
    // The first key typed clears the message, without waiting for another attempt to save.
    QTest::keyClick(screen->nameField(), Qt::Key_A);
    QCOMPARE(screen->nameError(), QString());

    // Only the name and the about line change; the emptied phone keeps what is stored.
    screen->nameField()->setText(" Ada O ");
    screen->phoneField()->clear();
    // Emptying this field is a real change and is stored as empty text, unlike the phone field
    // emptied just above.
    screen->aboutField()->clear();
    // A picture is taken and given back before saving, so the save must upload nothing and write
    // no wall address.
    screen->takeWall(QByteArray::fromBase64(profile_screen_tests::pngBase64().toLatin1()));
    screen->undoWall();
    QVERIFY(!screen->hasNewWall());
    screen->startSave();
    // Saving closes the editor. The page is compared by address alone, because `screen` may be
    // destroyed by now and must not be used after this line.
    TRY_VERIFY(!f.nav->current() || f.nav->current()->widget() != screen);
    const kit::Map stored = f.stored("users/" + f.ada);
    QCOMPARE(stored["displayName"].asString(), QString("Ada O"));
    QCOMPARE(stored["phoneNumber"].asString(), QString("+2348011111111"));
    QCOMPARE(stored["about"].asString(), QString());
    // The list's spelling is saved although the state was never touched, so one save also tidies
    // the older form.
    QCOMPARE(stored["state"].asString(), QString("FCT (Abuja)"));
    QVERIFY(!stored.contains("wallPhotoURL"));
    QVERIFY(!stored.contains("photoPath"));
    // The editor saves through the same path as the name alone: the live status shows the new name.
    QCOMPARE(f.bed.auth().currentUser()->displayName, QString("Ada O"));
    // Waited for, since the copy on the status may be written after the profile itself.
    TRY_COMPARE(f.stored("userStories/live")["ownerName"].asString(), QString("Ada O"));
    // Checked last: once the active status has changed, an unchanged old one shows it was skipped
    // and not merely late.
    QCOMPARE(f.stored("userStories/old")["ownerName"].asString(), QString("Ada"));
  }

  // A new number goes on the profile only through the code sent to it: the one-time code page opens
  // over the editor, and the save goes on once the code comes back.
  void aNewNumberIsConfirmedByItsCode() {
    PeopleFixture f;
    f.merge("users/" + f.ada, {{"phoneNumber", "+2348011111111"}});
    auto *screen = f.open<EditProfileScreen>();
    TRY_VERIFY(!screen->isLoading());
    screen->phoneField()->setText("+2348022222222");
    screen->startSave();
    TRY_VERIFY(f.nav->current() && qobject_cast<OtpVerifyScreen *>(f.nav->current()->widget()));
    auto *page = qobject_cast<OtpVerifyScreen *>(f.nav->current()->widget());
    // The page masks the number: the country code and the last four digits stay, and the six
    // digits between become stars.
    TRY_VERIFY(page->description().contains("+234******2222"));
    // While the code is awaited the old number must still be stored, or leaving the page would
    // keep an unconfirmed one.
    QCOMPARE(f.stored("users/" + f.ada)["phoneNumber"].asString(), QString("+2348011111111"));
    QFile outbox(f.bed.cloud().outboxPath());
    QVERIFY(outbox.open(QIODevice::ReadOnly));
    // The outbox holds one message per line; the final line break would otherwise add an empty
    // entry and spoil the count.
    const QStringList sent = QString::fromUtf8(outbox.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(sent.size(), 1);
    // The tabs on both sides make the number match as a whole column and not as part of the
    // message text.
    QVERIFY(sent.first().contains("\t+2348022222222\t"));
    // The word boundaries ask for a run of exactly six digits, so the 13 digits of the phone
    // number cannot be taken for the code.
    const QString code = QRegularExpression("\\b(\\d{6})\\b").match(sent.first()).captured(1);
    // One digit goes into each box. No button is pressed afterwards: filling the last box is what
    // sends the code.
    for (int i = 0; i < code.size(); ++i) QTest::keyClicks(page->findChild<QLineEdit *>(QString("codeBox%1").arg(i)), code.mid(i, 1));
    // The page closes, then the editor with its save.
    TRY_VERIFY(!f.nav->current() || (f.nav->current()->widget() != screen && f.nav->current()->widget() != page));
    const kit::Map stored = f.stored("users/" + f.ada);
    QCOMPARE(stored["phoneNumber"].asString(), QString("+2348022222222"));
    // The confirmed number is stored beside the phone number, which ties the confirmation to that
    // very number. The country comes from the +234 prefix.
    QCOMPARE(stored["phoneVerifiedNumber"].asString(), QString("+2348022222222"));
    QCOMPARE(stored["countryCode"].asString(), QString("NG"));
  }

  void detectingTheState() {
    PeopleFixture f;
    auto *screen = f.open<EditProfileScreen>();
    TRY_VERIFY(!screen->isLoading());
    // The first two values are latitude and longitude; this point lies in Lagos.
    f.bed.geolocation().nextFix = kit::GeoFix{6.45, 3.39, 0, 0, 0, {}};
    screen->startDetectState();
    TRY_COMPARE(screen->chosenState(), std::optional<QString>("Lagos"));
    // A point outside the country matches no state. The person is told to choose by hand, and the
    // earlier choice is not cleared.
    f.bed.geolocation().nextFix = kit::GeoFix{51.5, -0.1, 0, 0, 0, {}};
    screen->startDetectState();
    TRY_VERIFY(f.snackText().contains("Could not detect your state automatically. Please pick it manually."));
    QCOMPARE(screen->chosenState(), std::optional<QString>("Lagos"));
    // Location services off: the detection says why, and the choice stays.
    f.clearSnacks();
    f.bed.geolocation().serviceEnabled = false;
    screen->startDetectState();
    // The fix is still the one outside the country, so the different wording shows that the
    // switched-off service was noticed before any position was matched.
    TRY_VERIFY(f.snackText().contains("Could not detect your state. Please pick it manually."));
    QCOMPARE(screen->chosenState(), std::optional<QString>("Lagos"));
  }
};

TALVIK_TEST(ProfileScreensTest)
#include "tst_profile_screens.moc"
