// The businesses section of a profile: which businesses it lists and under which role, who sees it,
// the switch that hides it, and that a busy user document does not look businesses up again.
#include <QCheckBox>
#include <QTest>

#include "app/business/business_page_screen.h"
#include "app/business/profile_businesses_section.h"
#include "app/common/business_card.h"
#include "cloud/local/store/store.h"
#include "kit/ui/theme.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;

namespace profile_business_tests {

// Ada owns "Ada Foods"; Bola runs "Bola Bakes" and manages at Ada's.
struct ProfileFixture : talvik::test::AppScreenFixture {
  // Both ids are made before the constructor body runs, since members are initialised ahead of it,
  // so the documents below can be keyed by them.
  QString ada = bed.ensureAccount(u"ada"_s);
  QString bola = bed.ensureAccount(u"bola"_s);

  ProfileFixture() {
    // A business has the same id as the account that owns it. That is why Bola's link further down
    // names Ada's account id as its businessId, and why a profile's own business needs no link.
    put(u"businessProfiles/"_s + ada, {{"businessName", "Ada Foods"}, {"status", "verified"}});
    put(u"businessProfiles/"_s + bola, {{"businessName", "Bola Bakes"}, {"status", "verified"}});
    put(u"users/"_s + ada, {{"displayName", "Ada"}});
    // The link carries an id and a role but no name. The name and the verified status come from
    // the businessProfiles document, so a section has to look each linked business up.
    put(u"users/"_s + bola, {{"displayName", "Bola"}, {"businessLinks", kit::List{kit::Map{{"businessId", ada}, {"role", "manager"}}}}});
  }
  // Writes straight into the server's store with the server's rights, whoever is signed in. The
  // tests count on fields that are not named staying as they were: a put of lastSeen alone must
  // leave Bola's businessLinks in place.
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({cloud::local::Write::set(path, data, true)}, cloud::local::Caller::serverRights());
  }
  // Whether the view is the owner's is what the caller says, not worked out from the signed-in
  // account. The failed save test needs this, as it opens Bola's own view while Ada is signed in.
  ProfileBusinessesSection *section(const QString &uid, bool own) {
    return open<ProfileBusinessesSection>([uid, own] { return new ProfileBusinessesSection(uid, own); });
  }
};

using Links = QList<std::pair<QString, QString>>;

}  // namespace profile_business_tests

using profile_business_tests::Links;
using profile_business_tests::ProfileFixture;

// Each test slot that needs the cloud builds its own ProfileFixture, so no documents or sign-ins
// pass from one test to the next and their order does not matter.
class ProfileBusinessesTest : public QObject {
  Q_OBJECT
 private slots:
  void linksComeInOrderOnceEach_data() {
    QTest::addColumn<kit::Value>("links");
    QTest::addColumn<Links>("expected");
    // The person's own business comes first as owner even with no links at all, so each expected
    // list starts with the id handed to linksOf().
    QTest::newRow("none") << kit::Value() << Links{{"me", "owner"}};
    QTest::newRow("not a list") << kit::Value("b1") << Links{{"me", "owner"}};
    QTest::newRow("one") << kit::Value(kit::List{kit::Map{{"businessId", "b1"}, {"role", "manager"}}})
                         << Links{{"me", "owner"}, {"b1", "manager"}};
    // The owner entry is already in the list when the links are read, so a link to the same id
    // adds nothing and cannot lower the role. The next row is the same rule between two links: b1
    // stays manager.
    QTest::newRow("own business as staff stays owner")
        << kit::Value(kit::List{kit::Map{{"businessId", "me"}, {"role", "staff"}}}) << Links{{"me", "owner"}};
    QTest::newRow("the first of two links wins")
        << kit::Value(kit::List{kit::Map{{"businessId", "b1"}, {"role", "manager"}}, kit::Map{{"businessId", "b1"}, {"role", "staff"}}})
        << Links{{"me", "owner"}, {"b1", "manager"}};
    QTest::newRow("no role is staff") << kit::Value(kit::List{kit::Map{{"businessId", "b1"}}}) << Links{{"me", "owner"}, {"b1", "staff"}};
    // Three entries are dropped: a bare string, a map without an id and one with an empty id. The
    // good b2 after them must still come through, so one bad entry does not cost the rest of the
    // list.
    QTest::newRow("odd entries are skipped")
        << kit::Value(kit::List{kit::Value("b0"), kit::Map{{"role", "manager"}}, kit::Map{{"businessId", ""}}, kit::Map{{"businessId", "b2"}, {"role", "staff"}}})
        << Links{{"me", "owner"}, {"b2", "staff"}};
  }
  void linksComeInOrderOnceEach() {
    QFETCH(kit::Value, links);
    QFETCH(Links, expected);
    kit::Map doc;
    // For the "none" row the field is left out of the document altogether, which is how a user
    // without links looks, rather than stored as null.
    if (!links.isNull()) doc.insert("businessLinks", links);
    Links got;
    for (const auto &l : ProfileBusinessesSection::linksOf(u"me"_s, doc)) got.push_back({l.businessId, l.role});
    QCOMPARE(got, expected);
    QCOMPARE(ProfileBusinessesSection::roleLabel(u"staff"_s), u"Team member"_s);
  }

  void aPersonsVerifiedBusinessesShowWithTheirRoles() {
    ProfileFixture f;
    f.bed.signInAs(u"ada"_s);
    ProfileBusinessesSection *other = f.section(f.bola, false);
    // The businesses are looked up after the section opens, so the test waits for it to show
    // before the plain compares that follow.
    QTRY_VERIFY(other->isShown());
    QCOMPARE(other->title(), u"Businesses"_s);
    QCOMPARE(other->rowNames(), (QStringList{u"Bola Bakes"_s, u"Ada Foods"_s}));
    // Lines and names are in the same order: the own business first, then the links as stored, so
    // the second line belongs to Ada Foods.
    QCOMPARE(other->rowLines(), (QStringList{u"Owner · Verified business"_s, u"Manager · Verified business"_s}));
    // Someone else's view has no switch at all; the accessor gives null there, so callers must
    // check it before use.
    QVERIFY(!other->visibilitySwitch());
    // A tap on a row opens that business's page.
    QWidget *row = nullptr;
    // Rows are found by their object name and told apart by their accessible name. Changing either
    // in the section breaks this search.
    for (QWidget *w : other->findChildren<QWidget *>(u"profileBusiness"_s))
      if (w->accessibleName() == u"Ada Foods"_s) row = w;
    QVERIFY(row);
    QTest::mouseClick(row, Qt::LeftButton);
    BusinessPageScreen *page = nullptr;
    // The assignment sits inside the condition because QTRY_VERIFY evaluates it again on each try;
    // page is set by the try that succeeds.
    QTRY_VERIFY(f.nav->current() && (page = qobject_cast<BusinessPageScreen *>(f.nav->current()->widget())));
    QCOMPARE(page->business().id, f.ada);
    f.nav->pop();
    // Going back must reveal the same section widget, not a newly built one.
    QTRY_VERIFY(f.nav->current() && f.nav->current()->widget() == other);

    // A business not verified, or without a name, is left out; without any the section is absent.
    f.put(u"businessProfiles/"_s + f.bola, {{"status", "pending"}});
    f.put(u"businessProfiles/"_s + f.ada, {{"businessName", ""}});
    ProfileBusinessesSection *later = f.section(f.bola, true);
    // A section still waiting for its lookups might not be shown either, so queued work runs first
    // to give a wrong row the chance to appear.
    talvik::test::runQueuedWork();
    QTRY_VERIFY(!later->isShown());
    // isHidden() is QWidget's own flag. It is checked besides isShown() because a hidden widget
    // takes no room in its parent's layout.
    QVERIFY(later->isHidden());
  }

  void oneFailedLookupHidesTheWholeSection() {
    ProfileFixture f;
    f.bed.signInAs(u"bola"_s);
    ProfileBusinessesSection *section = f.section(f.bola, true);
    // Waiting here means both of Bola's businesses were looked up while online. After the change
    // below, "unseen" is the one business that was not read before.
    QTRY_VERIFY(section->isShown());
    // Offline, a business never read before cannot be looked up. The list changes on the device (a
    // write the server will refuse, shown at once all the same).
    kit::test::await(f.bed.firestore().disableNetwork());
    // Started without waiting for it: with the network off the server cannot answer, so awaiting
    // the write would hold the test up here.
    kit::detach(f.bed.firestore().doc(u"users/"_s + f.bola).update(
                    {{u"businessLinks"_s, kit::List{kit::Map{{"businessId", f.ada}, {"role", "manager"}},
                                                    kit::Map{{"businessId", "unseen"}, {"role", "staff"}}}}}),
                "test");
    QTRY_VERIFY(!section->isShown());
    QVERIFY(section->isHidden());
    // The network returns and queued work runs while the section and its cloud still exist, as the
    // refused write is still pending at this point.
    kit::test::await(f.bed.firestore().enableNetwork());
    talvik::test::runQueuedWork();
  }

  void aHiddenListShowsOnlyToItsOwner() {
    ProfileFixture f;
    f.put(u"users/"_s + f.bola, {{"businessLinksHidden", true}});
    f.bed.signInAs(u"bola"_s);
    ProfileBusinessesSection *own = f.section(f.bola, true);
    QTRY_VERIFY(own->isShown());
    QCOMPARE(own->title(), u"My businesses"_s);
    // The switch says "visible" while the stored field says "hidden", so the two are opposites:
    // businessLinksHidden true shows as unchecked, and clicking it on stores false.
    QVERIFY(!own->visibilitySwitch()->isChecked());
    QCOMPARE(own->hint(), u"Only you see this list. Turn it on to let customers and contacts find your businesses from your profile."_s);
    // Turned on, the stored flag follows and so do the switch and the hint.
    own->visibilitySwitch()->click();
    // Read from the server's store and not from the screen, so this passes once the change has
    // really been saved and not merely drawn.
    QTRY_COMPARE(f.bed.cloud().store().get(u"users/"_s + f.bola, cloud::local::Caller::serverRights())->data.value("businessLinksHidden").asBool(), false);
    QTRY_COMPARE(own->hint(), u"People who open your profile can see these and reach the business from here."_s);
    QVERIFY(own->visibilitySwitch()->isChecked());

    f.bed.signInAs(u"ada"_s);
    ProfileBusinessesSection *theirs = f.section(f.bola, false);
    QTRY_VERIFY(theirs->isShown());
    // The section is already open in Ada's view when the flag changes, so it has to follow the
    // document and hide without being opened again.
    f.put(u"users/"_s + f.bola, {{"businessLinksHidden", true}});
    QTRY_VERIFY(!theirs->isShown());
  }

  void aFailedSaveSaysSoAndShowsTheStoredValue() {
    ProfileFixture f;
    f.bed.signInAs(u"ada"_s);  // Bola's own view, but the switch is not Ada's to turn
    ProfileBusinessesSection *section = f.section(f.bola, true);
    QTRY_VERIFY(section->isShown());
    section->visibilitySwitch()->click();
    QTRY_VERIFY(f.snackText().contains(u"Could not change that setting."_s));
    // The click turned the switch off at once, but the server refused the save. Bola's document
    // holds no businessLinksHidden, which counts as visible, so the switch must come back to
    // checked.
    QTRY_VERIFY(section->visibilitySwitch() && section->visibilitySwitch()->isChecked());
    // A save that fails has to end the busy state just as one that succeeds.
    QVERIFY(!section->isBusy());
  }

  void aBusyUserDocumentLooksOnlyNewBusinessesUp() {
    ProfileFixture f;
    const QString cara = f.bed.ensureAccount(u"cara"_s);
    f.put(u"businessProfiles/"_s + cara, {{"businessName", "Cara Cuts"}, {"status", "verified"}});
    f.bed.signInAs(u"ada"_s);
    ProfileBusinessesSection *section = f.section(f.bola, false);
    // This wait lets both lookups finish, so the names are already known when Ada's business is
    // renamed.
    QTRY_COMPARE(section->rowNames(), (QStringList{u"Bola Bakes"_s, u"Ada Foods"_s}));
    // Renamed behind the section's back: a presence change shows what was looked up before.
    f.put(u"businessProfiles/"_s + f.ada, {{"businessName", "Ada's Kitchen"}});
    f.put(u"users/"_s + f.bola, {{"lastSeen", "2026-01-15T10:00:00.000Z"}});
    talvik::test::runQueuedWork();
    // A fixed wait, because the test expects nothing to change: QTRY_COMPARE would pass on its
    // first try, before a wrong second lookup could answer.
    QTest::qWait(200);
    QCOMPARE(section->rowNames(), (QStringList{u"Bola Bakes"_s, u"Ada Foods"_s}));
    // A new link is looked up; the ones before are not.
    f.put(u"users/"_s + f.bola, {{"businessLinks", kit::List{kit::Map{{"businessId", f.ada}, {"role", "manager"}},
                                                            kit::Map{{"businessId", cara}}}}});
    // "Ada Foods" stays although the store now says "Ada's Kitchen", which shows that the new link
    // caused a lookup for Cara's business alone.
    QTRY_COMPARE(section->rowNames(), (QStringList{u"Bola Bakes"_s, u"Ada Foods"_s, u"Cara Cuts"_s}));
    // Cara's link has no role, so it reads as staff, labelled "Team member". value(2) gives an
    // empty string if the row is missing, so the compare fails instead of the test crashing.
    QCOMPARE(section->rowLines().value(2), u"Team member · Verified business"_s);
  }

  // The business screens' shared look.
  void thePrimaryButtonActsOnlyWhenItCan() {
    int taps = 0;
    BusinessPrimaryButton busy(u"Create with Kesu"_s, u"auto_awesome"_s, [&] { ++taps; }, true);
    busy.resize(240, 48);
    busy.show();
    // The button has an action but is busy, so the click must not reach it. QTest delivers the
    // click before it returns, so the count can be compared at once.
    QTest::mouseClick(&busy, Qt::LeftButton);
    QCOMPARE(taps, 0);
    QCOMPARE(busy.drawnOpacity(), 0.5);
    QVERIFY(busy.findChild<QWidget *>() && busy.findChild<QWidget *>()->isVisible());  // the spinner
    // Without an action the button is just as faded as a busy one. The spinner tells them apart:
    // the child widget exists in both, but is visible only while busy.
    BusinessPrimaryButton idle(u"Create with Kesu"_s, u"auto_awesome"_s);
    idle.resize(240, 48);
    idle.show();
    QTest::mouseClick(&idle, Qt::LeftButton);
    QCOMPARE(idle.drawnOpacity(), 0.5);
    QVERIFY(!idle.findChild<QWidget *>()->isVisible());
    // The same button works once it is no longer busy; its action was held back, not lost.
    busy.setBusy(false);
    QTest::mouseClick(&busy, Qt::LeftButton);
    QCOMPARE(taps, 1);
    QCOMPARE(busy.drawnOpacity(), 1.0);

    BusinessTile still(new QWidget);
    still.show();
    QTest::mousePress(&still, Qt::LeftButton);
    QVERIFY(!still.isTappable() && !still.showsRipple());
    int tileTaps = 0;
    BusinessTile tappable(new QWidget, [&] { ++tileTaps; });
    tappable.show();
    // Press and release are sent apart because the ripple is checked while the button is down.
    // Together they count as one tap.
    QTest::mousePress(&tappable, Qt::LeftButton);
    QVERIFY(tappable.showsRipple());
    QTest::mouseRelease(&tappable, Qt::LeftButton);
    QCOMPARE(tileTaps, 1);
  }

  void cardsFollowTheThemeButTheHeroKeepsItsGreen() {
    kit::ThemeData light, dark;
    // The themes are plain values handed to surfaceOf(), so both looks are compared without
    // changing the theme the app runs with.
    dark.colors.dark = true;
    const BusinessSurface plainLight = BusinessCard::surfaceOf(light, false), plainDark = BusinessCard::surfaceOf(dark, false);
    QVERIFY(plainLight.top != plainDark.top && plainLight.edge != plainDark.edge);
    const BusinessSurface heroLight = BusinessCard::surfaceOf(light, true), heroDark = BusinessCard::surfaceOf(dark, true);
    QCOMPARE(heroLight.top, QColor(0xFF075E54));
    QCOMPARE(heroDark.top, heroLight.top);
    QCOMPARE(heroDark.bottom, QColor(0xFF04443D));
  }
};

TALVIK_TEST(ProfileBusinessesTest)
#include "tst_profile_businesses.moc"
