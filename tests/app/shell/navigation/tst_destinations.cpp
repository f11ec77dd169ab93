// Destinations that features register when the module loads, and what an opener does when one is
// missing: nothing opens, the entry's failure is recorded, nothing crashes.

#include <QTest>

#include "app/shell/navigation/destinations.h"
#include "navigation_fixture.h"
#include "support/test_main.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

class DestinationsTest : public QObject {
  Q_OBJECT
 private slots:
  // Registered by the screens' own files as the module loads, before any test or app code runs.
  void everyDestinationIsRegisteredAtLoad() {
    const QStringList names{destination::chat,          destination::feedPost,       destination::explore,
                            destination::stories,       destination::kesu,           destination::kesuBusiness,
                            destination::paymentReceipt, destination::call,          destination::contactProfile,
                            destination::otpVerify,     destination::walletHistory,  destination::wallet,
                            destination::addMoney,      destination::chats,          destination::callHistory,
                            destination::notifications, destination::ride,           destination::driverMode,
                            destination::adminDashboard, destination::adminPos,      destination::adminDrive,
                            destination::walletAction,  destination::businessPage,   destination::discoverPeople,
                            destination::profile,       destination::paymentPin,     destination::chatsDuringCall,
                            destination::flowVideo,     destination::locationPicker, destination::locationView,
                            destination::kesuPlanner,   destination::kesuCashbook,   destination::learnHome};
    for (const QString &name : names) QVERIFY2(Destinations::has(name), qPrintable(name));
  }

  void unregisteredDestinationOpensNothing_data() {
    QTest::addColumn<QString>("withheld");
    QTest::addColumn<QString>("entry");
    QTest::newRow("plain page") << destination::chats << "openChats";
    QTest::newRow("page with arguments") << destination::kesu << "openKesu";
    QTest::newRow("page after a read") << destination::chat << "openChatById";
  }
  void unregisteredDestinationOpensNothing() {
    QFETCH(QString, withheld);
    QFETCH(QString, entry);
    NavigationFixture f;
    Destinations::Withheld gone(withheld);
    if (entry == "openChats") kit::test::await(NavigationService::openChats());
    if (entry == "openKesu") kit::test::await(NavigationService::openKesu(true));
    if (entry == "openChatById") kit::test::await(NavigationService::openChatById("chat1"));
    talvik::test::runQueuedWork();
    QCOMPARE(f.pages(), 0);
    QCOMPARE(f.recorded, QStringList{"NavigationService." + entry});
  }

  // Once the feature's registration is back, the same entry opens its page.
  void withheldDestinationComesBack() {
    NavigationFixture f;
    { Destinations::Withheld gone(destination::chats); }
    kit::test::await(NavigationService::openChats());
    talvik::test::runQueuedWork();
    QCOMPARE(f.pages(), 1);
    QVERIFY(f.recorded.isEmpty());
  }

  void argumentsOfAnotherTypeAreRefusedBeforeAnythingIsBuilt() {
    NavigationFixture f;
    QVERIFY_THROWS_EXCEPTION(UnknownDestination, Destinations::builder(destination::chat, destination::KesuPage{}));
    QVERIFY_THROWS_EXCEPTION(UnknownDestination, Destinations::builder(destination::kesu));
    QVERIFY(!Destinations::routeOrRecord("Opener.open", destination::chats, destination::KesuPage{}));
    QVERIFY(!Destinations::routeOrRecord("Opener.missing", "noSuchPage"));
    QCOMPARE(f.recorded, (QStringList{"Opener.open", "Opener.missing"}));
    QVERIFY(Destinations::routeOrRecord("Opener.fine", destination::chats));
  }

  // A view outside any navigator (a sheet's window) still opens its page, on the root navigator, and
  // hears what the page closes with; a page that cannot be built answers null with its failure recorded.
  void pushFallsBackToTheRootNavigatorAndAnswers() {
    NavigationFixture f;
    Destinations::add(u"answeringPage"_s, [] { return new QWidget; });
    QWidget loose;
    auto pushing = Destinations::push(&loose, u"Opener.push"_s, u"answeringPage"_s);
    QCOMPARE(f.pages(), 1);
    f.navigator->pop(kit::Value(7));
    QCOMPARE(kit::test::await(std::move(pushing)).asInt(), 7);
    QCOMPARE(kit::test::await(Destinations::push(&loose, u"Opener.missing"_s, u"noSuchPage"_s)).isNull(), true);
    QCOMPARE(f.pages(), 0);
    QCOMPARE(f.recorded, QStringList{u"Opener.missing"_s});
  }
};

TALVIK_TEST(DestinationsTest)
#include "tst_destinations.moc"
