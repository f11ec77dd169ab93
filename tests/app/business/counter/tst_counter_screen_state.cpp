/*
 * Runs the counter's screen state against a test cloud: its banner and title texts, the sending of
 * queued sales when it opens, and the idle sign-out of a shared device. Each test makes a
 * CounterPage, which signs Shola in, stores the business profile and opens a bare widget, then
 * asks it for a CounterScreenState over the page's own queue and preferences. Results are read
 * from the state, the snack bar, the store and the signed-in user. The page has to outlive the
 * states made from it, because they are given pointers to its members.
 */
#include <QTemporaryDir>
#include <QTest>

#include "app/business/counter/counter_screen_state.h"
#include "app/common/app_cloud.h"
#include "cloud/auth/auth.h"
#include "cloud/local/store/store.h"
#include "kit/clock.h"
#include "kit/preferences.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;

namespace counter_state_tests {

// Shola's counter on a page of the app, with a queue and preferences of its own.
struct CounterPage : talvik::test::AppScreenFixture {
  // The order of these three matters: the preferences file lies in dir and the queue works on
  // prefs. They are built downwards and destroyed upwards, so the queue goes first and the
  // directory last.
  QTemporaryDir dir;
  std::unique_ptr<kit::Preferences> prefs = kit::Preferences::open(dir.filePath(u"p.sqlite"_s));
  CounterQueue queue{*prefs};
  QString shola;
  QWidget *screen = nullptr;
  // Signing in comes first because the uid it returns names the profile document and is the
  // business id of the counter and its sales.
  explicit CounterPage(bool fakeClock) : AppScreenFixture({.fakeClock = fakeClock}) {
    shola = bed.signInAs(u"shola"_s);
    scope();
    bed.cloud().store().commit({cloud::local::Write::set(u"businessProfiles/"_s + shola, kit::Map{{u"businessName"_s, u"Mama's Shop"_s}})},
                               cloud::local::Caller::serverRights());
    screen = open<QWidget>();
  }
  // Each call makes a new state over the same queue and preferences, so what one test puts in the
  // queue beforehand is there when the counter opens.
  std::unique_ptr<CounterScreenState> counter(const QString &name = {}) {
    return std::make_unique<CounterScreenState>(screen, shola, name, true,
                                                CounterScreenState::Options{.prefs = prefs.get(), .queue = &queue});
  }
  // Only builds the sale, one line of 60000 kobo sold a minute ago; the test adds it to the queue
  // itself. The business is Shola's whoever the actor is.
  QueuedSale cash(const QString &id, const QString &actor) {
    QueuedSale s;
    s.clientSaleId = id;
    s.businessId = shola;
    s.lines = {CounterLine{u""_s, u"Bread"_s, 60000, 1}};
    s.soldAt = QDateTime::currentDateTime().addSecs(-60);
    s.actorUid = actor;
    return s;
  }
};

}  // namespace counter_state_tests

using counter_state_tests::CounterPage;

class CounterScreenStateTest : public QObject {
  Q_OBJECT
 private slots:
  void bannerAndTitleTexts() {
    // A name of blanks counts as no name, so the e-mail address is used; with neither, the text
    // falls back to "this account".
    QCOMPARE(CounterScreenState::signedInText(u"  "_s, u"shola@example.com"_s), u"Signed in as shola@example.com"_s);
    QCOMPARE(CounterScreenState::signedInText(u" Shola "_s, u"s@x"_s), u"Signed in as Shola"_s);
    QCOMPARE(CounterScreenState::signedInText(std::nullopt, u""_s), u"Signed in as this account"_s);
    CounterPage p(false);
    QCOMPARE(p.counter()->title(), u"Counter"_s);
    QCOMPARE(p.counter(u"Mama's Shop"_s)->title(), u"Counter · Mama's Shop"_s);
  }

  // Opening the counter sends what waits at once, as the member signed in, and says so; another
  // member's sale waits for them.
  void openingTheCounterSendsWhatWaits() {
    CounterPage p(false);
    p.queue.add(p.cash(u"shola1_a"_s, p.shola));
    p.queue.add(p.cash(u"tunde1_a"_s, u"tundeUid"_s));
    auto counter = p.counter();
    // Nothing here asks for the sending: making the counter starts it. The wait lets it finish
    // before the queue is counted.
    QTRY_VERIFY(!counter->flushing);
    QTRY_COMPARE(p.snackText(), u"1 waiting sale sent."_s);
    // Two were added and one was sent. The count takes in the other member's sale as well.
    QCOMPARE(counter->queued, 1);
    QCOMPARE(p.queue.pending(p.shola).first().clientSaleId, u"tunde1_a"_s);
    cloud::local::QuerySpec sales;
    sales.collectionPath = u"counterSales"_s;
    // Looks in the cloud store itself, so a sale that only left the queue without arriving would
    // fail here.
    const auto stored = p.bed.cloud().store().query(sales, cloud::local::Caller::serverRights());
    QCOMPARE(stored.size(), size_t(1));
    QCOMPARE(stored.front().data.value(u"actorUid"_s).asString(), p.shola);
  }

  // A shared device signs out after five idle minutes, not while an unpaid sale is shown.
  void aSharedDeviceSignsOutWhenIdle() {
    // A fake clock lets the five minutes pass at once; advance moves it and qWait then runs the
    // event loop so that timers can act.
    CounterPage p(true);
    auto counter = p.counter();
    QVERIFY(!counter->idleTimerRunning());
    counter->setShared(true);
    QVERIFY(counter->idleTimerRunning());
    QVERIFY(p.prefs->getBool(CounterScreenState::sharedKey));
    // The unpaid sale is placed straight into the state. 301 seconds is past the limit of 300, yet
    // the member must stay signed in and the timer must keep running.
    counter->sale = CounterSale::fromMap(u"s1"_s, kit::Map{{u"status"_s, u"awaiting_payment"_s}});
    p.bed.clock()->advance(std::chrono::seconds(301));
    QTest::qWait(20);
    QVERIFY(p.bed.auth().currentUser().has_value());
    QVERIFY(counter->idleTimerRunning());
    counter->sale.reset();
    // Starts the idle time afresh, so the 299 seconds that follow stop one short of the limit.
    counter->touch();
    p.bed.clock()->advance(std::chrono::seconds(299));
    QTest::qWait(20);
    QVERIFY(p.bed.auth().currentUser().has_value());
    // The first step reaches 300 seconds. The further steps, each with a short real wait, give the
    // sign-out time to complete; the loop ends as soon as the user is gone.
    for (int i = 0; i < 50 && p.bed.auth().currentUser(); ++i) {
      p.bed.clock()->advance(std::chrono::seconds(1));
      QTest::qWait(10);
    }
    QVERIFY(!p.bed.auth().currentUser().has_value());
    counter->setShared(false);
    QVERIFY(!counter->idleTimerRunning());
  }
};

TALVIK_TEST(CounterScreenStateTest)
#include "tst_counter_screen_state.moc"
