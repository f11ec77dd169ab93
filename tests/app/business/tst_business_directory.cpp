/*
 * Checks the business directory, the business record and the follow service against a test cloud,
 * looking both at what the services return and at what ends up in the store. Tests that need a
 * cloud build a fresh Town, which seeds documents with server rights and then makes one signed-in
 * client the app's cloud through AppCloud. The services are created without arguments right where
 * they are used, so whoever Town::as() named last is the user they act for. Values that arrive
 * through a subscription are polled with QTRY macros, while results of awaited calls are mostly
 * compared at once.
 */
#include <QTest>

#include "app/business/business_directory_service.h"
#include "app/business/business_follow_service.h"
#include "app/common/app_cloud.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/local/store/store.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "support/cloud_testbed.h"
#include "support/kit_metatypes.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using talvik::test::CloudTestbed;

namespace business_directory_tests {

using cloud::local::Caller;
using cloud::local::Write;

// A cloud with Shola's verified shop; the app signed in as Ada.
struct Town {
  // Stays the first member: the account ids below are initialised by calling it, and members are
  // initialised in the order they are declared.
  CloudTestbed bed;
  QString ada = bed.ensureAccount(u"ada"_s);
  QString shola = bed.ensureAccount(u"shola"_s);

  // Ada's display name and the shop's business name are both needed later, as the follow notice is
  // put together from them.
  Town() {
    put(u"users/"_s + ada, {{"displayName", "Ada Obi"}});
    put(u"businessProfiles/"_s + shola, {{"status", "verified"}, {"businessName", "Mama's Shop"}});
    as(u"ada"_s);
  }
  // The body of a destructor runs before the members go, so AppCloud lets go of its pointers while
  // the clients in bed still exist.
  ~Town() { AppCloud::clear(); }
  // Hands AppCloud the addresses of one client's four services. A test may call it again halfway
  // to go on as another user.
  void as(const QString &name) {
    talvik::test::CloudClient &c = bed.client(name);
    AppCloud::use({&c.firestore(), &c.auth(), &c.storage(), &c.api()});
  }
  // Writes straight to the store with server rights, so seeding works whoever is signed in and
  // does not pass through the services under test.
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({Write::set(path, data, true)}, Caller::serverRights());
  }
  // Gives a copy of the document's data as it is now, or nullopt if there is none. A test that
  // waits for a change has to call it again each time.
  std::optional<kit::Map> stored(const QString &path) {
    const auto d = bed.cloud().store().get(path, Caller::serverRights());
    return d ? std::optional<kit::Map>(d->data) : std::nullopt;
  }
  // Reads the whole collection, whoever a notice is addressed to, so a count of one also rules out
  // a stray notice to someone else.
  std::vector<cloud::local::Document> notices() {
    cloud::local::QuerySpec spec;
    spec.collectionPath = u"notifications"_s;
    return bed.cloud().store().query(spec, Caller::serverRights());
  }
};

}  // namespace business_directory_tests

using business_directory_tests::Town;
using cloud::local::Caller;
using cloud::local::Write;

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data supplies rows. Each run builds its own Town, or needs none, so no test depends on what
// another left behind.
class BusinessDirectoryTest : public QObject {
  Q_OBJECT
 private slots:
  // 450 verified businesses: every one is listed, however many pages they take, sorted by name without
  // regard to case; the unverified, the wrongly cased and the nameless are not.
  void theDirectoryListsEveryVerifiedBusiness() {
    Town t;
    // The loop gives b000 the name "shop 999" and b449 the name "shop 550", so the lowest id holds
    // the last name. All the numbers have three digits, which makes text order the same as number
    // order.
    std::vector<cloud::local::Write> writes;
    // Ids run against the names, so a first page by id is not a first page by name.
    for (int i = 0; i < 450; ++i)
      writes.push_back(Write::set(u"businessProfiles/b%1"_s.arg(i, 3, 10, QChar(u'0')),
                                  {{"status", "verified"}, {"businessName", u"shop %1"_s.arg(999 - i)}}));
    writes.push_back(Write::set(u"businessProfiles/pending"_s, {{"status", "pending"}, {"businessName", "Almost"}}));
    writes.push_back(Write::set(u"businessProfiles/capital"_s, {{"status", "Verified"}, {"businessName", "Big V"}}));
    writes.push_back(Write::set(u"businessProfiles/nameless"_s, {{"status", "verified"}}));
    writes.push_back(Write::set(u"businessProfiles/spaced"_s, {{"status", "verified"}, {"businessName", "  Apex Store  "}}));
    t.bed.cloud().store().commit(writes, Caller::serverRights());

    const QList<PayableBusiness> list = kit::test::await(BusinessDirectoryService().loadVerifiedBusinesses());
    QCOMPARE(list.size(), 452);  // the 450, Mama's Shop and Apex Store
    QCOMPARE(list.first().businessName, u"Apex Store"_s);
    QCOMPARE(list.at(1).businessName, u"Mama's Shop"_s);
    QCOMPARE(list.at(2).businessName, u"shop 550"_s);
    QCOMPARE(list.last().businessName, u"shop 999"_s);
    // A business returned by two pages would lengthen the list but not this set, so equal sizes
    // prove that nothing is listed twice.
    QSet<QString> ids;
    for (const PayableBusiness &b : list) ids.insert(b.id);
    QCOMPARE(ids.size(), 452);
    for (const char *gone : {"pending", "capital", "nameless"}) QVERIFY(!ids.contains(QString::fromLatin1(gone)));
  }

  // An empty profile means that no document is written. A verified business without a name is
  // found here with an empty name, although the directory list leaves it out.
  void loadGivesAVerifiedBusinessOnly_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<kit::Map>("profile");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("name");
    QTest::newRow("verified, trimmed") << "shop" << kit::Map{{"status", "verified"}, {"businessName", "  Iya Basira  "}} << true << "Iya Basira";
    QTest::newRow("verified without a name") << "shop" << kit::Map{{"status", "verified"}} << true << "";
    QTest::newRow("pending") << "shop" << kit::Map{{"status", "pending"}, {"businessName", "Iya Basira"}} << false << "";
    QTest::newRow("capital V") << "shop" << kit::Map{{"status", "Verified"}, {"businessName", "Iya Basira"}} << false << "";
    QTest::newRow("status not text") << "shop" << kit::Map{{"status", true}, {"businessName", "Iya Basira"}} << false << "";
    QTest::newRow("missing") << "nobody" << kit::Map{} << false << "";
    QTest::newRow("empty id") << "" << kit::Map{} << false << "";
  }

  // An id that is a path is a failed lookup, not a business that is gone, nor a read of another document.
  void aPathIsNoBusinessId() {
    Town t;
    // Simply joined to "businessProfiles/", the id below spells the path of this very document. It
    // is verified and named, so a careless lookup would succeed and the test would notice.
    t.put(u"businessProfiles/shop/menu/x"_s, {{"status", "verified"}, {"businessName", "Rice"}});
    QVERIFY_THROWS_EXCEPTION(cloud::FirestoreError, kit::test::await(BusinessDirectoryService().load(u"shop/menu/x"_s)));
  }
  void loadGivesAVerifiedBusinessOnly() {
    QFETCH(QString, id);
    QFETCH(kit::Map, profile);
    QFETCH(bool, found);
    Town t;
    if (!profile.isEmpty()) t.put(u"businessProfiles/shop"_s, profile);
    const std::optional<PayableBusiness> b = kit::test::await(BusinessDirectoryService().load(id));
    QCOMPARE(b.has_value(), found);
    // QTEST compares with the "name" column of the current row; rows that expect no business have
    // no name to check.
    if (b) QTEST(b->businessName, "name");
  }

  // The phone number is stored as a number here and comes out as its digits, the absent address
  // becomes an empty string, and blanks around texts are trimmed.
  void aRecordTakesEveryValueAsText() {
    const PayableBusiness b = PayableBusiness::fromDoc(
        u"shop"_s, {{"businessName", " Iya Basira "}, {"phoneNumber", qint64(8031234567)}, {"logoUrl", " https://x/l.png "}});
    QCOMPARE(b.id, u"shop"_s);
    QCOMPARE(b.businessName, u"Iya Basira"_s);
    QCOMPARE(b.address, QString());
    QCOMPARE(b.phoneNumber, u"8031234567"_s);
    QCOMPARE(b.logoUrl, u"https://x/l.png"_s);
  }

  // Blanks around the query do not count, so one made of blanks alone matches everything. "0803"
  // does begin the phone number of the record below, but the phone is not searched.
  void theSearchLooksAtNameThenAddress_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("matches");
    QTest::newRow("blanks") << "   " << true;
    QTest::newRow("name, any case") << "BASIRA" << true;
    QTest::newRow("address in capitals") << "  ADEOLA " << true;
    QTest::newRow("phone only") << "0803" << false;
    QTest::newRow("elsewhere") << "kano" << false;
  }
  void theSearchLooksAtNameThenAddress() {
    QFETCH(QString, query);
    const PayableBusiness b{u"shop"_s, u"Iya Basira"_s, u"12 Adeola Odeku St, Lagos"_s, u"08031234567"_s, {}};
    QTEST(b.matches(query), "matches");
  }

  // One follow is two edges with one time, the server's; following again writes nothing and tells the
  // owner nothing more, also after an unfollow; unfollowing takes both edges away.
  void aFollowIsTwoEdgesAndOneNotice() {
    Town t;
    QList<bool> seen;
    // The callback writes to seen, so seen is declared before the subscription and outlives it.
    kit::Subscription watch =
        BusinessFollowService().watchFollowing(t.shola).listen(nullptr, [&](bool v) { seen << v; });
    // The first value has to arrive before the follow, so that the later true is a change seen by
    // a running watch and not its opening value.
    QTRY_COMPARE(seen, QList<bool>{false});
    kit::test::await(BusinessFollowService().setFollowing(t.shola, true));
    QTRY_COMPARE(seen.last(), true);
    const QString follower = u"businessProfiles/%1/followers/%2"_s.arg(t.shola, t.ada);
    const QString following = u"users/%1/followingBusinesses/%2"_s.arg(t.ada, t.shola);
    QVERIFY(t.stored(follower) && t.stored(following));
    QCOMPARE(t.stored(follower)->value(u"followerId"_s).asString(), t.ada);
    QCOMPARE(t.stored(following)->value(u"businessId"_s).asString(), t.shola);
    // Polled, because the notice may land after the awaited follow has returned.
    QTRY_COMPARE(t.notices().size(), size_t(1));
    const kit::Map notice = t.notices().front().data;
    QCOMPARE(notice.value(u"to"_s).asString(), t.shola);
    QCOMPARE(notice.value(u"body"_s).asString(), u"Ada Obi started following Mama's Shop."_s);
    QTRY_COMPARE(t.stored(follower)->value(u"createdAt"_s), t.stored(following)->value(u"createdAt"_s));

    kit::test::await(BusinessFollowService().setFollowing(t.shola, true));
    kit::test::await(BusinessFollowService().setFollowing(t.shola, false));
    QTRY_COMPARE(seen.last(), false);
    QVERIFY(!t.stored(follower) && !t.stored(following));
    kit::test::await(BusinessFollowService().setFollowing(t.shola, true));
    QTRY_COMPARE(seen.last(), true);
    // Nothing signals that a notice was not sent. The pause keeps the event loop running so that a
    // second one would have time to show up before the count.
    QTest::qWait(50);
    QCOMPARE(t.notices().size(), size_t(1));
  }

  // The follower writes both halves and nothing else; the time is of now, and stays what it was.
  void onlyTheFollowerWritesTheirFollowAsItHappens() {
    Town t;
    cloud::Firestore &ada = t.bed.client(u"ada"_s).firestore();
    cloud::Firestore &bola = t.bed.client(u"bola"_s).firestore();
    // Writes to the database directly, past the follow service, so the answer is the server's own.
    // Only a FirestoreError counts as a refusal; any other exception leaves the lambda and fails
    // the test.
    const auto attempt = [](cloud::Firestore &db, const QString &path, const kit::Map &data) {
      try {
        kit::test::await(db.doc(path).set(data));
        return true;
      } catch (const cloud::FirestoreError &) {
        return false;
      }
    };
    const QString edge = u"users/%1/followingBusinesses/%2"_s.arg(t.ada, t.shola);
    const QString lastWeek = kit::isoLocal(kit::Clock::now().addDays(-7));
    // The refusals come first because the accepted write creates the edge. Bola's attempt has the
    // same shape as the accepted one and differs in who sends it; the last attempt differs in that
    // the edge already exists.
    QVERIFY(!attempt(ada, edge, {{"businessId", t.shola}, {"createdAt", lastWeek}}));
    QVERIFY(!attempt(bola, edge, {{"businessId", t.shola}, {"createdAt", kit::isoUtc(kit::Clock::nowUtc())}}));
    QVERIFY(attempt(ada, edge, {{"businessId", t.shola}, {"createdAt", kit::isoUtc(kit::Clock::nowUtc())}}));
    QVERIFY(!attempt(ada, edge, {{"businessId", t.shola}, {"createdAt", kit::isoUtc(kit::Clock::nowUtc())}}));  // a rewrite
    // Who has been announced is the server's memory alone.
    QVERIFY(!attempt(ada, u"businessProfiles/%1/followerNotices/%2"_s.arg(t.shola, t.ada), {{"at", "x"}}));
  }

  void followingNeedsASignedInUser() {
    Town t;
    kit::test::await(t.bed.client(u"ada"_s).auth().signOut());
    // The sign-in check comes before the check for an empty id: signed in, an empty id is quietly
    // ignored, but signed out it gets the same error as a real one.
    for (const QString &id : {t.shola, QString()}) {
      try {
        kit::test::await(BusinessFollowService().setFollowing(id, true));
        QFAIL("followed while signed out");
      } catch (const kit::UserError &e) {
        QCOMPARE(QString::fromUtf8(e.what()), u"Sign in again to follow this business."_s);
      }
    }
    QCOMPARE(kit::test::await(BusinessFollowService().followerCount(t.shola)), 0);
    // Starts with a made-up entry, so the list can only become empty if the watch really delivers
    // an empty list.
    QStringList ids{u"x"_s};
    kit::Subscription s = BusinessFollowService().watchFollowedBusinessIds().listen(nullptr, [&](const QStringList &l) { ids = l; });
    QTRY_VERIFY(ids.isEmpty());
  }

  void anEmptyIdFollowsNothing() {
    Town t;
    kit::test::await(BusinessFollowService().setFollowing(QString(), true));
    QCOMPARE(kit::test::await(BusinessFollowService().followerCount(QString())), 0);
    // Looks in the store itself, since a count of 0 for an empty id would not show whether an edge
    // was written under Ada.
    cloud::local::QuerySpec spec;
    spec.collectionPath = u"users/%1/followingBusinesses"_s.arg(t.ada);
    QVERIFY(t.bed.cloud().store().query(spec, Caller::serverRights()).empty());
  }

  // Counted by the server; the ids come by id, not in the order they were followed.
  void countsAndTheFollowedList() {
    Town t;
    t.put(u"businessProfiles/zz"_s, {{"status", "verified"}, {"businessName", "Zed"}});
    t.put(u"businessProfiles/aa"_s, {{"status", "verified"}, {"businessName", "Aye"}});
    QCOMPARE(kit::test::await(BusinessFollowService().followerCount(t.shola)), 0);
    QStringList ids;
    kit::Subscription s = BusinessFollowService().watchFollowedBusinessIds().listen(nullptr, [&](const QStringList &l) { ids = l; });
    // Followed in the order zz, aa, so a list kept in order of following would not match the
    // expected one.
    for (const char *b : {"zz", "aa"}) kit::test::await(BusinessFollowService().setFollowing(QString::fromLatin1(b), true));
    kit::test::await(BusinessFollowService().setFollowing(t.shola, true));
    QStringList expected{u"aa"_s, u"zz"_s, t.shola};
    // The shop's id comes from the test cloud, so its place between the others is worked out by
    // sorting.
    std::sort(expected.begin(), expected.end());
    QTRY_COMPARE(ids, expected);
    // A second account follows the shop, which makes two with Ada. "aa" still counts one although
    // Bola, who is now asking, does not follow it.
    t.as(u"bola"_s);
    kit::test::await(BusinessFollowService().setFollowing(t.shola, true));
    QCOMPARE(kit::test::await(BusinessFollowService().followerCount(t.shola)), 2);
    QCOMPARE(kit::test::await(BusinessFollowService().followerCount(u"aa"_s)), 1);
  }
};

// The class with Q_OBJECT is defined in this .cpp, so the generated .moc file has to be included
// after it.
TALVIK_TEST(BusinessDirectoryTest)
#include "tst_business_directory.moc"
