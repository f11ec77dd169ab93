// The owner line of a Flow item: a person or a verified business, the repost line, and the follow pill.
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/common/verified_tick.h"
#include "app/flows/flow_author_bar.h"
#include "app/flows/flow_face.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using kit::test::await;
using namespace talvik::test;

namespace flow_author_tests {

// The shared setup of these tests: two accounts, and helpers that write businesses as the admin
// and open bars on the fixture's page.
struct Bars {
  // Neither account is signed in here, so each test picks its viewer; a test that picks none runs
  // signed out.
  Bars() {
    ada = f.bed.ensureAccount(u"ada"_s);
    bola = f.bed.ensureAccount(u"bola"_s);
  }
  // The business cache lasts the whole run: each test names its own businesses.
  void business(const QString &id, const QString &status, const QString &logo = {}) {
    await(f.bed.admin().doc(u"businessProfiles/"_s + id).set({{"status", status}, {"businessName", "Ada Foods"}, {"logoUrl", logo}}));
  }
  // The values of a FlowAuthor are, in order: owner uid, owner name, owner photo, business id,
  // business name, then the name and uid of the person a repost came from. The author is captured
  // by value because the factory builds the bar from its own copy.
  FlowAuthorBar *open(FlowAuthor author) {
    return f.open<FlowAuthorBar>([author] { return new FlowAuthorBar(author); });
  }
  bool stored(const QString &path) { return await(f.bed.admin().doc(path).get()).exists(); }
  AppScreenFixture f;
  QString ada, bola;
};

}  // namespace flow_author_tests

using flow_author_tests::Bars;

class FlowAuthorBarTest : public QObject {
  Q_OBJECT
 private slots:
  void aBusinessIdWithoutANameIsAPersonalVideo() {
    Bars b;
    b.f.bed.signInAs(u"bola"_s);
    // A business name of two spaces counts as no name, so the id "shopBlank" alone does not make
    // this a business post. The owner's name is trimmed as well: " Ada " is shown as "Ada".
    FlowAuthorBar *bar = b.open({b.ada, u" Ada "_s, {}, u"shopBlank"_s, u"  "_s, {}, {}});
    QVERIFY(!bar->isBusinessPost());
    QCOMPARE(bar->nameButton()->text(), u"Ada"_s);
    QVERIFY(!bar->shopMark()->isVisible());
    // On a personal video the tick belongs to the person, so it follows the owner's uid.
    QCOMPARE(bar->ownerTick()->uid(), b.ada);
    QVERIFY(bar->followPill()->isVisible());
    QCOMPARE(bar->followPill()->text(), u"Follow"_s);
    QCOMPARE(bar->followPill()->accessibleName(), u"Follow this person"_s);
    QVERIFY(!bar->repostLine()->isVisible());
    // With no owner name at all the bar falls back to a general name instead of showing an empty
    // button.
    QCOMPARE(FlowAuthorBarTest::nameOf(b, {}), u"Talvik user"_s);
  }

  // Two quick taps write once, and the pill turns only when the follow is stored.
  void followingAPersonWritesOnce() {
    Bars b;
    b.f.bed.signInAs(u"bola"_s);
    FlowAuthorBar *bar = b.open({b.ada, u"Ada"_s, {}, {}, {}, {}, {}});
    bar->followPill()->click();
    // The busy state is set within the click itself, before any event runs, which is what shuts
    // out a second tap.
    QVERIFY(bar->isBusy() && !bar->followPill()->isEnabled());
    QCOMPARE(bar->followPill()->text(), u"Follow"_s);
    kit::test::await(bar->toggleFollow(false));  // ignored while the first runs
    TRY_COMPARE(bar->followPill()->text(), u"Following"_s);
    // A disabled button ignores click(), so the unfollow below has to wait until the first write
    // has fully ended.
    TRY_VERIFY(!bar->isBusy());
    QVERIFY(b.stored(u"users/%1/following/%2"_s.arg(b.bola, b.ada)));
    QCOMPARE(bar->followPill()->accessibleName(), u"Unfollow this person"_s);
    bar->followPill()->click();
    TRY_COMPARE(bar->followPill()->text(), u"Follow"_s);
    // No retry is needed: the pill has already turned back, and it does so only after the stored
    // follow is gone.
    QVERIFY(!b.stored(u"users/%1/following/%2"_s.arg(b.bola, b.ada)));
  }

  void ownPersonalVideoHasNoPillButOwnBusinessVideoFollowsTheBusiness() {
    Bars b;
    b.business(u"shopOwn"_s, u"verified"_s);
    b.f.bed.signInAs(u"ada"_s);
    FlowAuthorBar *own = b.open({b.ada, u"Ada"_s, {}, {}, {}, {}, {}});
    QVERIFY(own->isSelf() && !own->followPill()->isVisible());
    // The same bar is given a new author. Ada still owns the video, but the follow target is now
    // the business, so she is no longer "self" and the pill appears.
    own->setAuthor({b.ada, u"Ada"_s, {}, u"shopOwn"_s, u"Ada Foods"_s, {}, {}});
    QVERIFY(!own->isSelf() && own->followPill()->isVisible());
    QCOMPARE(own->nameButton()->text(), u"Ada Foods"_s);
    QVERIFY(own->shopMark()->isVisible() && !own->ownerTick()->isVisible());
    own->followPill()->click();
    TRY_COMPARE(own->followPill()->text(), u"Following"_s);
    // A business follow is kept on both sides: in the follower's own list and among the followers
    // of the business.
    QVERIFY(b.stored(u"users/%1/followingBusinesses/shopOwn"_s.arg(b.ada)));
    QVERIFY(b.stored(u"businessProfiles/shopOwn/followers/"_s + b.ada));
  }

  // A verified business shows its logo and opens its page; one that is not shows its initial.
  void onlyAVerifiedBusinessIsLoaded() {
    Bars b;
    b.business(u"shopPending"_s, u"pending"_s, u"https://logo.test/p.png"_s);
    b.business(u"shopVerified"_s, u"verified"_s, u"https://logo.test/v.png"_s);
    b.f.bed.signInAs(u"bola"_s);
    FlowAuthorBar *bar = b.open({b.ada, u"Ada"_s, u"https://me.test/a.png"_s, u"shopPending"_s, u"Ada Foods"_s, {}, {}});
    // Gives a load the chance to start and finish, so that the missing business below means it was
    // refused and not merely late.
    runQueuedWork();
    QVERIFY(!bar->loadedBusiness());
    // Neither the pending business's logo nor Ada's own photo is shown, which leaves the initial.
    QCOMPARE(bar->avatar()->photoUrl(), QString());
    QCOMPARE(bar->avatar()->letter(), u"A"_s);
    // The shop mark depends on the post being a business post, not on the business being verified.
    QVERIFY(bar->shopMark()->isVisible());
    bar->setAuthor({b.ada, u"Ada"_s, {}, u"shopVerified"_s, u"Ada Foods"_s, {}, {}});
    TRY_VERIFY(bar->loadedBusiness().has_value());
    QCOMPARE(bar->loadedBusiness()->id, u"shopVerified"_s);
    QCOMPARE(bar->avatar()->photoUrl(), u"https://logo.test/v.png"_s);
  }

  // Bars paging over the same business share one directory read for the run.
  void barsOfOneBusinessReadItOnce() {
    Bars b;
    b.business(u"shopShared"_s, u"verified"_s);
    b.f.bed.signInAs(u"bola"_s);
    // The counter covers the whole run and includes loads from earlier tests, so only its growth
    // is compared.
    const int before = FlowAuthorBar::businessLoadsStarted();
    FlowAuthorBar *first = b.open({b.ada, u"Ada"_s, {}, u"shopShared"_s, u"Ada Foods"_s, {}, {}});
    // The spaces around the id are trimmed before the lookup; otherwise " shopShared " would count
    // as another business and cause a second read.
    FlowAuthorBar *second = b.open({b.ada, u"Ada"_s, {}, u" shopShared "_s, u"Ada Foods"_s, {}, {}});
    TRY_VERIFY(first->loadedBusiness() && second->loadedBusiness());
    QCOMPARE(FlowAuthorBar::businessLoadsStarted() - before, 1);
  }

  void aRepostNamesWhoItIsFrom() {
    Bars b;
    const QString carl = b.f.bed.ensureAccount(u"carl"_s);
    b.f.bed.signInAs(u"bola"_s);
    // The sixth and seventh values make this a repost. The name is trimmed for the line, and the
    // tick beside it follows Carl's uid, not Ada's.
    FlowAuthorBar *bar = b.open({b.ada, u"Ada"_s, {}, {}, {}, u" Carl "_s, carl});
    QVERIFY(bar->repostLine()->isVisible());
    QCOMPARE(bar->repostText()->text(), u"Reposted from Carl"_s);
    QCOMPARE(bar->repostTick()->uid(), carl);
  }

  void aFailedFollowIsShownAndThePillComesBack() {
    Bars b;
    FlowAuthorBar *bar = b.open({b.ada, u"Ada"_s, {}, {}, {}, {}, {}});  // signed out
    await(bar->toggleFollow(false));
    TRY_VERIFY(!b.f.snackText().isEmpty());
    // Either message will do, depending on whether the missing sign-in is noticed up front or the
    // write fails.
    QVERIFY2(b.f.snackText().contains(u"Could not follow."_s) || b.f.snackText().contains(u"Sign in again to follow people."_s),
             qPrintable(b.f.snackText()));
    QVERIFY(!bar->isBusy() && bar->followPill()->isEnabled());
    QCOMPARE(bar->followPill()->text(), u"Follow"_s);
  }

 private:
  // Opens a personal bar just to read the name it settles on for the given owner name.
  static QString nameOf(Bars &b, const QString &ownerName) {
    FlowAuthorBar *bar = b.open({b.ada, ownerName, {}, {}, {}, {}, {}});
    return bar->shownName();
  }
};

TALVIK_TEST(FlowAuthorBarTest)
#include "tst_flow_author_bar.moc"
