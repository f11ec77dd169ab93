// Drivers and operators as outside clients call them: a person's own-car application and staff's
// decision, an operator's application, its drivers and share, and who may do each of these.
#include <QTest>

#include "app/rides/drive_service.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/local/api/rides/drive_drivers.h"
#include "cloud/local/local_cloud.h"
#include "kit/clock.h"
#include "support/app_testbed.h"
#include "support/kit_metatypes.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using kit::test::await;
using talvik::test::AppTestbed;

namespace drive_operator_tests {

namespace dd = cloud::local::drive_drivers;

// The car that most requests here reuse. The plate is in small letters on purpose: the first test
// reads it back as "ABJ-123-XY", which shows that the server puts it in capitals. The year is
// text, not a number.
const kit::Map corolla{{"make", "Toyota"}, {"model", "Corolla"}, {"colour", "Silver"}, {"plate", "abj-123-xy"}, {"year", "2015"}};

// Bola owns "Bola Cabs"; Mary manages it, Sam is on its staff; Dayo and Efe have the verified mark,
// Femi has not; Tolu is staff of the platform.
struct Fleet {
  // Must stay the first member. The uid fields below call bed.ensureAccount in their initialisers,
  // and members are built in the order they are declared.
  AppTestbed bed;
  QString bola = bed.ensureAccount(u"bola"_s), mary = bed.ensureAccount(u"mary"_s), sam = bed.ensureAccount(u"sam"_s);
  QString dayo = bed.ensureAccount(u"dayo"_s), efe = bed.ensureAccount(u"efe"_s), femi = bed.ensureAccount(u"femi"_s);
  QString tolu = bed.ensureAccount(u"tolu"_s);

  // Writes the starting state straight into the store with server rights, so no route has to work
  // before a test begins. Nothing is written under the drive paths here; a test that needs an
  // operator or a driver row creates it itself.
  Fleet() {
    // The first element spells out std::pair, and the range takes its element type from it; the
    // bare braces after it convert to that type.
    for (const auto &[uid, name] : {std::pair{bola, "bola"}, {mary, "mary"}, {sam, "sam"}, {dayo, "dayo"}, {efe, "efe"},
                                    {femi, "femi"}, {tolu, "tolu"}}) {
      put(u"users/"_s + uid, {{"displayName", QString::fromLatin1(name).toUpper()}, {"username", name}});
      // Maps the name back to the uid, in step with the username above. The tests list drivers by
      // such names, as in "@dayo" or plain "dayo".
      put(u"usernames/"_s + QString::fromLatin1(name), {{"uid", uid}});
    }
    // A second write to documents that already hold a name. It leaves displayName and username in
    // place because put() merges. Femi is left out, so he is the one applicant without the mark.
    for (const QString &uid : {dayo, efe}) put(u"users/"_s + uid, {{"userVerified", true}});
    put(u"users/"_s + tolu, {{"isAdmin", true}});
    put(u"businessProfiles/"_s + bola, {{"businessName", "Bola Cabs"}});
    // The business is keyed by its owner's uid, so Bola needs no roster entry: the view still
    // reports his role as "owner". Mary and Sam get their rights from the role field here, and the
    // tests expect different answers for "manager" and "staff".
    put(u"businessMembers/%1/roster/%2"_s.arg(bola, mary), {{"uid", mary}, {"role", "manager"}, {"status", "active"}});
    put(u"businessMembers/%1/roster/%2"_s.arg(bola, sam), {{"uid", sam}, {"role", "staff"}, {"status", "active"}});
  }

  cloud::local::Store &store() { return bed.cloud().store(); }
  // Writes with server rights and with merging on (the last argument). Tests depend on both:
  // putting {"online", true} on a presence changes that one field and stands in for a driver going
  // online.
  void put(const QString &path, const kit::Map &data) {
    store().commit({cloud::local::Write::set(path, data, true)}, cloud::Caller::serverRights());
  }
  // Reads with server rights, so a test sees what is stored even where the signed-in person would
  // be refused. The result is empty when there is no document, which is how tests show that a
  // refused request stored nothing.
  std::optional<kit::Map> doc(const QString &path) {
    const auto d = store().get(path, cloud::Caller::serverRights());
    return d ? std::optional<kit::Map>(d->data) : std::nullopt;
  }
  // Signs in and stays signed in as that person. A DriveService call after it therefore runs as
  // whoever as() named last, which is why the tests call signInAs again before they go back to the
  // service. Methods other than GET are sent as POST, and a GET drops the body.
  cloud::ApiReply as(const QString &who, const QByteArray &method, const QString &path, const kit::Map &body = {}) {
    bed.signInAs(who);
    return method == "GET" ? await(bed.api().get(path)) : await(bed.api().post(path, body));
  }
  // The text the person would read. Tests compare it where one status, such as 409, can have more
  // than one cause.
  QString sentence(const cloud::ApiReply &reply) { return reply.body.asMap().value("message").asString(); }
  // The operator Bola runs, approved by staff.
  void approvedOperator() {
    // Goes through the two real routes instead of writing the document, so the operator gets the
    // server's own starting shares (80 for the driver, 5 for the operator) and the approval's
    // notification, both of which later tests check.
    QCOMPARE(as(u"bola"_s, "POST", u"/drive/operators/apply"_s, {{"businessId", bola}, {"cities", kit::List{"Abuja"}}}).status, 200);
    QCOMPARE(as(u"tolu"_s, "POST", u"/admin/drive/operators/"_s + bola, {{"action", "approve"}, {"note", ""}}).status, 200);
  }
  // A body that is valid apart from whom it names, so a refusal can be put down to the identifier
  // or the caller. The blank expiry is accepted: listing with this body answers 200.
  kit::Map listBody(const QString &identifier) {
    return {{"identifier", identifier}, {"licenceNumber", "abc12345"}, {"licenceExpiry", ""}, {"vehicle", corolla}};
  }
};

}  // namespace drive_operator_tests

using drive_operator_tests::corolla;
using drive_operator_tests::Fleet;
namespace dd = drive_operator_tests::dd;

// Each test builds its own Fleet, so no state passes from one to the next and they can run in any
// order. Requests go out either through DriveService, as the app sends them, or through Fleet::as
// when the status code matters; the outcome is then read from the store. A slot ending in _data
// supplies the rows for the slot of the same name.
class DriveOperatorRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  // Follows one application through its whole life: sent, refused a second time, seen and approved
  // by staff, then suspended. The steps build on each other, so their order matters.
  void anOwnCarApplicationWaitsForStaffAndApprovalOpensThePresence() {
    Fleet f;
    f.bed.signInAs(u"dayo"_s);
    DriveService drive;
    // The spaces and small letters are deliberate: " abc123 " must be stored as "ABC123".
    await(drive.applyToDrive(u" abc123 "_s, QString(), corolla, u"Abuja"_s));
    const auto row = f.doc(dd::rowPath(dd::ownCar, f.dayo));
    QVERIFY(row);
    // An own-car application starts as "accepted", not "invited": the person asked for it, so
    // there is no invitation to answer and staff's decision is the one step left.
    QCOMPARE(row->value("status").asString(), u"accepted"_s);
    QCOMPARE(row->value("licenceNumber").asString(), u"ABC123"_s);
    QCOMPARE(row->value("vehicle").asMap().value("plate").asString(), u"ABJ-123-XY"_s);
    const QList<DriveDriver> rows = await(drive.myDriverRows());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().businessId, u"talvik"_s);
    // The row alone gives no right to drive. Terms appear after approval, as checked further down.
    QVERIFY(!dd::termsOf(f.store(), f.dayo));

    // One open application per person.
    const auto again = f.as(u"dayo"_s, "POST", u"/drive/driver/apply"_s,
                            {{"licenceNumber", "X1"}, {"licenceExpiry", ""}, {"vehicle", corolla}, {"city", ""}});
    QCOMPARE(again.status, 409);
    // Compared by its words because a 409 also answers someone who already drives; that case has
    // another sentence, checked after the approval.
    QCOMPARE(f.sentence(again), u"Your application is with Talvik already."_s);

    // Only staff decide; staff see the application with the mark.
    QCOMPARE(f.as(u"dayo"_s, "POST", u"/admin/drive/drivers/"_s + f.dayo, {{"action", "approve"}}).status, 403);
    // Reading the list is closed to Dayo too, not just deciding, although the list holds his own
    // application.
    QCOMPARE(f.as(u"dayo"_s, "GET", u"/admin/drive/drivers"_s).status, 403);
    const auto listed = f.as(u"tolu"_s, "GET", u"/admin/drive/drivers"_s);
    QCOMPARE(listed.status, 200);
    const kit::Map application = listed.body.asMap().value("drivers").asList().at(0).asMap();
    QCOMPARE(application.value("uid").asString(), f.dayo);
    QCOMPARE(application.value("city").asString(), u"Abuja"_s);
    QCOMPARE(application.value("verified").asBool(), true);

    // Approval needs no note; the body leaves it out and still gets 200. Suspending, below, does
    // need one.
    QCOMPARE(f.as(u"tolu"_s, "POST", u"/admin/drive/drivers/"_s + f.dayo, {{"action", "approve"}}).status, 200);
    // Approval creates the presence document. It starts offline, so an approved driver takes no
    // rides until they go online, and it carries a copy of the car from the application.
    const auto presence = f.doc(dd::presencePath(f.dayo));
    QVERIFY(presence);
    QCOMPARE(presence->value("online").asBool(), false);
    QCOMPARE(presence->value("operatorId").asString(), u"talvik"_s);
    QCOMPARE(presence->value("vehicle").asMap().value("model").asString(), u"Corolla"_s);
    const auto terms = dd::termsOf(f.store(), f.dayo);
    QVERIFY(terms);
    // The three parts share out the whole fare: 85 + 0 + 15 = 100. With their own car there is no
    // operator between driver and platform, so the operator's part is 0.
    QCOMPARE(terms->driverSharePercent, 85.0);
    QCOMPARE(terms->operatorSharePercent, 0.0);
    QCOMPARE(terms->talvikFeePercent, 15.0);
    QCOMPARE(f.sentence(f.as(u"dayo"_s, "POST", u"/drive/driver/apply"_s,
                             {{"licenceNumber", "X1"}, {"vehicle", corolla}})),
             u"You already drive with Talvik Ride."_s);

    // Suspended by staff: offline and out of dispatch.
    f.put(dd::presencePath(f.dayo), {{"online", true}});
    // A suspension without a note is refused with 400 and must change nothing, because the same
    // request with a note has to succeed next.
    QCOMPARE(f.as(u"tolu"_s, "POST", u"/admin/drive/drivers/"_s + f.dayo, {{"action", "suspend"}}).status, 400);  // no note
    QCOMPARE(f.as(u"tolu"_s, "POST", u"/admin/drive/drivers/"_s + f.dayo, {{"action", "suspend"}, {"note", "Expired papers"}}).status,
             200);
    // The presence was set online just before, so false here can come only from the suspension.
    QCOMPARE(f.doc(dd::presencePath(f.dayo))->value("online").asBool(), false);
    // The terms go too, so a suspended driver has no shares to be paid by even though the row
    // remains.
    QVERIFY(!dd::termsOf(f.store(), f.dayo));
  }

  // The mark is checked when staff approve, not when the person applies: Femi's application is
  // taken with 200 and the approval is refused with 409.
  void staffApproveOnlyAVerifiedApplicant() {
    Fleet f;
    QCOMPARE(f.as(u"femi"_s, "POST", u"/drive/driver/apply"_s, {{"licenceNumber", "F1"}, {"vehicle", corolla}}).status, 200);
    const auto refused = f.as(u"tolu"_s, "POST", u"/admin/drive/drivers/"_s + f.femi, {{"action", "approve"}});
    QCOMPARE(refused.status, 409);
    QCOMPARE(f.sentence(refused), u"This driver needs the Talvik verification mark (BVN) first."_s);
    // The refused approval must not leave half its work behind: there is no presence document.
    QVERIFY(!f.doc(dd::presencePath(f.femi)));
    // Declined, the person may apply again.
    QCOMPARE(f.as(u"tolu"_s, "POST", u"/admin/drive/drivers/"_s + f.femi, {{"action", "decline"}, {"note", "Get the mark first"}}).status,
             200);
    // The same body as at the start. It would be a 409 while an application is open; after the
    // decline it is accepted again.
    QCOMPARE(f.as(u"femi"_s, "POST", u"/drive/driver/apply"_s, {{"licenceNumber", "F1"}, {"vehicle", corolla}}).status, 200);
  }

  // Each row pairs a faulty body with the exact sentence expected. The sentence shows which check
  // answered, where the status alone would be 400 for them all.
  void applicationRefusals_data() {
    QTest::addColumn<kit::Map>("body");
    QTest::addColumn<QString>("sentence");
    // Copies the valid car and replaces one field, so a row built with it has that one fault and
    // the sentence cannot come from another.
    const auto with = [](const char *key, const kit::Value &v) {
      kit::Map car = corolla;
      car.insert(QString::fromLatin1(key), v);
      return kit::Map{{"licenceNumber", "L1"}, {"licenceExpiry", ""}, {"vehicle", car}, {"city", "Abuja"}};
    };
    QTest::newRow("blank licence") << kit::Map{{"licenceNumber", "   "}, {"vehicle", corolla}} << u"Enter your licence number."_s;
    // With no vehicle at all the answer is about the make, so a missing car is treated as a car
    // whose first field is blank.
    QTest::newRow("no car") << kit::Map{{"licenceNumber", "L1"}} << u"Enter the make."_s;
    // A number where text is expected counts as blank: 5 gets the same sentence as an empty colour
    // would.
    QTest::newRow("number as colour") << with("colour", 5) << u"Enter the colour."_s;
    QTest::newRow("no plate") << with("plate", " ") << u"Enter the plate number."_s;
    QTest::newRow("year in words") << with("year", "new") << u"Enter the car's year, for example 2015."_s;
    QTest::newRow("year ahead") << with("year", "2090") << u"Enter the car's year, for example 2015."_s;
    // The blank year is itself allowed, so the request gets past the car and the refusal concerns
    // the expiry date.
    kit::Map expired = with("year", "");
    expired.insert(u"licenceExpiry"_s, u"2001-01-31"_s);
    QTest::newRow("expired") << expired << u"This driving licence has expired."_s;
    kit::Map garbled = with("year", "");
    // The day named is well after 2001-01-31, the date in the row above; it is refused for its
    // form, with a sentence of its own.
    garbled.insert(u"licenceExpiry"_s, u"31/01/2030"_s);
    QTest::newRow("not a date") << garbled << u"Enter the licence expiry as YYYY-MM-DD."_s;
  }
  // Besides the 400 and the sentence, checks that no row was stored, so validation has to finish
  // before anything is written.
  void applicationRefusals() {
    QFETCH(kit::Map, body);
    QFETCH(QString, sentence);
    Fleet f;
    const auto reply = f.as(u"dayo"_s, "POST", u"/drive/driver/apply"_s, body);
    QCOMPARE(reply.status, 400);
    QCOMPARE(f.sentence(reply), sentence);
    QVERIFY(!f.doc(dd::rowPath(dd::ownCar, f.dayo)));
  }

  // The longest path: the operator applies and is approved, lists two drivers, one accepts and is
  // approved while the other declines, then the driver is paused and at last the operator itself.
  // Later steps need the rows left by earlier ones.
  void anOperatorListsItsDriverWhoAcceptsAndIsApproved() {
    Fleet f;
    // Not an operator yet: nothing to list under.
    QCOMPARE(f.as(u"bola"_s, "POST", u"/drive/operators/%1/drivers"_s.arg(f.bola), f.listBody(u"@dayo"_s)).status, 409);
    // A manager may apply on the business's behalf. The cities are untidy on purpose: {" Abuja",
    // "", "kano "} must be stored as {"Abuja", "kano"}, trimmed, without the blank one and with
    // the letters' case kept.
    QCOMPARE(f.as(u"mary"_s, "POST", u"/drive/operators/apply"_s, {{"businessId", f.bola}, {"cities", kit::List{" Abuja", "", "kano "}}})
                 .status,
             200);
    // The owner is refused because the manager's application is already open: there is one
    // application per business, not one per person.
    QCOMPARE(f.as(u"bola"_s, "POST", u"/drive/operators/apply"_s, {{"businessId", f.bola}, {"cities", kit::List{"Abuja"}}}).status,
             409);
    QCOMPARE(f.as(u"tolu"_s, "POST", u"/admin/drive/operators/"_s + f.bola, {{"action", "approve"}, {"note", ""}}).status, 200);
    QCOMPARE(f.doc(dd::operatorPath(f.bola))->value("cities").asList(), (kit::List{"Abuja", "kano"}));

    f.bed.signInAs(u"mary"_s);
    DriveService drive;
    // "@Dayo" with a capital must find the account named "dayo"; the rows read further down are
    // under his uid.
    await(drive.listDriver(f.bola, u"@Dayo"_s, u"lic-1"_s, u"2030-05-01"_s, corolla));
    // The verified mark is needed, and nobody is listed twice. Someone without the mark gets the very
    // answer of an account that does not exist, so the form finds out nothing about who has one.
    const auto unverified = f.as(u"mary"_s, "POST", u"/drive/operators/%1/drivers"_s.arg(f.bola), f.listBody(u"femi"_s));
    const auto unknown = f.as(u"mary"_s, "POST", u"/drive/operators/%1/drivers"_s.arg(f.bola), f.listBody(u"@nobody"_s));
    QCOMPARE(unverified.status, 404);
    QCOMPARE(unknown.status, unverified.status);
    // The whole bodies are compared, not just the sentence, so that no extra field can tell an
    // unverified account from a missing one.
    QCOMPARE(unknown.body, unverified.body);
    QCOMPARE(f.sentence(unknown), u"We could not find a verified Talvik account for that. Drivers need the Talvik verification mark."_s);
    QVERIFY(!f.doc(dd::rowPath(f.bola, f.femi)));
    // Dayo is named without the @ this time and is still recognised as listed already.
    QCOMPARE(f.as(u"mary"_s, "POST", u"/drive/operators/%1/drivers"_s.arg(f.bola), f.listBody(u"dayo"_s)).status, 409);
    // An account's email address works as the identifier too.
    QCOMPARE(f.as(u"mary"_s, "POST", u"/drive/operators/%1/drivers"_s.arg(f.bola), f.listBody(u"efe@test.talvik"_s)).status, 200);

    // Dayo sees only his own row; approving waits for his answer.
    f.bed.signInAs(u"dayo"_s);
    DriveOperatorView asDriver = await(drive.operatorView(f.bola));
    QVERIFY(asDriver.isDriver);
    QVERIFY(!asDriver.canManage());
    // Two rows exist by now, Dayo's and Efe's, so a size of 1 shows that the view was narrowed to
    // the caller's own row.
    QCOMPARE(asDriver.drivers.size(), 1);
    QCOMPARE(asDriver.drivers.first().status, u"invited"_s);
    // Approval is refused while the row is still "invited": the manager cannot put someone on the
    // road who has not agreed.
    QCOMPARE(f.as(u"mary"_s, "POST", u"/drive/operators/%1/drivers/%2"_s.arg(f.bola, f.dayo), {{"action", "approve"}}).status, 409);
    // The call above left Mary signed in, and the answer to the invitation has to come from Dayo.
    f.bed.signInAs(u"dayo"_s);
    await(drive.respondToInvite(f.bola, true));
    // The first answer used up the invitation. A second finds none to answer, hence 404 and not
    // another 200.
    QCOMPARE(f.as(u"dayo"_s, "POST", u"/drive/driver/respond"_s, {{"businessId", f.bola}, {"accept", true}}).status, 404);
    f.bed.signInAs(u"mary"_s);
    await(drive.driverAction(f.bola, f.dayo, u"approve"_s, QString()));
    const auto terms = dd::termsOf(f.store(), f.dayo);
    QVERIFY(terms);
    QCOMPARE(terms->operatorId, f.bola);
    QCOMPARE(terms->operatorName, u"Bola Cabs"_s);
    // The starting split for an operator's driver: 80 + 5 + 15 = 100. The platform's part is the
    // same as for a driver with their own car.
    QCOMPARE(terms->driverSharePercent, 80.0);
    QCOMPARE(terms->operatorSharePercent, 5.0);
    QCOMPARE(f.doc(dd::presencePath(f.dayo))->value("operatorName").asString(), u"Bola Cabs"_s);

    // The manager's view lists both rows; Efe declines his.
    const DriveOperatorView asManager = await(drive.operatorView(f.bola));
    QCOMPARE(asManager.role, u"manager"_s);
    QCOMPARE(asManager.status, u"approved"_s);
    QCOMPARE(asManager.talvikFeePercent, 15);
    QCOMPARE(asManager.drivers.size(), 2);
    QCOMPARE(f.as(u"efe"_s, "POST", u"/drive/driver/respond"_s, {{"businessId", f.bola}, {"accept", false}}).status, 200);
    // Declining keeps the row and marks it "removed". The view leaves such rows out, so the
    // manager's count falls from 2 to 1 below.
    QCOMPARE(f.doc(dd::rowPath(f.bola, f.efe))->value("status").asString(), u"removed"_s);
    f.bed.signInAs(u"mary"_s);
    QCOMPARE(await(drive.operatorView(f.bola)).drivers.size(), 1);

    // A driver drives for one business at a time.
    QCOMPARE(f.as(u"dayo"_s, "POST", u"/drive/driver/apply"_s, {{"licenceNumber", "L"}, {"vehicle", corolla}}).status, 200);
    // Dayo may apply with his own car while he drives for Bola; it is the approval that is
    // refused. The one-business rule is thus applied at the moment he would get a second set of
    // terms.
    QCOMPARE(f.sentence(f.as(u"tolu"_s, "POST", u"/admin/drive/drivers/"_s + f.dayo, {{"action", "approve"}})),
             u"This driver already drives for another business."_s);

    // Paused: offline with the note; a paused operator takes its drivers off the road.
    f.put(dd::presencePath(f.dayo), {{"online", true}});
    QCOMPARE(f.as(u"mary"_s, "POST", u"/drive/operators/%1/drivers/%2"_s.arg(f.bola, f.dayo), {{"action", "suspend"}}).status, 400);
    QCOMPARE(f.as(u"mary"_s, "POST", u"/drive/operators/%1/drivers/%2"_s.arg(f.bola, f.dayo),
                  {{"action", "suspend"}, {"note", "Late twice"}})
                 .status,
             200);
    QCOMPARE(f.doc(dd::rowPath(f.bola, f.dayo))->value("note").asString(), u"Late twice"_s);
    QCOMPARE(f.doc(dd::presencePath(f.dayo))->value("online").asBool(), false);
    // Reinstating undoes the pause. The presence is set online again right after, so that the
    // operator's suspension below has something to switch off.
    QCOMPARE(f.as(u"mary"_s, "POST", u"/drive/operators/%1/drivers/%2"_s.arg(f.bola, f.dayo), {{"action", "reinstate"}}).status, 200);
    f.put(dd::presencePath(f.dayo), {{"online", true}});
    QCOMPARE(f.as(u"tolu"_s, "POST", u"/admin/drive/operators/"_s + f.bola, {{"action", "suspend"}, {"note", "Complaints"}}).status,
             200);
    QCOMPARE(f.doc(dd::presencePath(f.dayo))->value("online").asBool(), false);
    // Nobody paused Dayo himself this time. His terms go because they depend on the operator being
    // approved as well as on his own row.
    QVERIFY(!dd::termsOf(f.store(), f.dayo));
  }

  // Runs one listing from start to finish and compares the complete set of notifications, so an
  // extra one fails the test just as a missing one does. Mary, a manager who took no part, gets
  // none.
  void decisionsReachThePeopleTheyConcern() {
    Fleet f;
    f.approvedOperator();
    QCOMPARE(f.as(u"bola"_s, "POST", u"/drive/operators/%1/drivers"_s.arg(f.bola), f.listBody(u"@dayo"_s)).status, 200);
    QCOMPARE(f.as(u"dayo"_s, "POST", u"/drive/driver/respond"_s, {{"businessId", f.bola}, {"accept", true}}).status, 200);
    QCOMPARE(f.as(u"bola"_s, "POST", u"/drive/operators/%1/drivers/%2"_s.arg(f.bola, f.dayo), {{"action", "approve"}}).status, 200);
    cloud::QuerySpec spec;
    spec.collectionPath = u"notifications"_s;
    QStringList seen;
    // Each entry becomes a short "recipient:action" text, with the first four characters of the
    // uid for the recipient. Both lists are sorted before comparing, since the order of the query
    // and of the uids is not what is being tested.
    for (const auto &d : f.store().query(spec, cloud::Caller::serverRights()))
      seen << d.data.value("to").asString().left(4) + u":"_s + d.data.value("action").asString();
    QStringList expected{f.bola.left(4) + u":drive_driver_accepted"_s, f.bola.left(4) + u":drive_operator"_s,
                         f.dayo.left(4) + u":drive_driver_approved"_s, f.dayo.left(4) + u":drive_invite"_s};
    seen.sort();
    expected.sort();
    QCOMPARE(seen, expected);
  }

  // Sets up a small amount of each kind of record and checks every count against it. The rides and
  // presences are written directly because only their stored fields matter here.
  void staffReadTheOverview() {
    Fleet f;
    f.approvedOperator();
    // Applying for an approved operator is refused and must not reopen it: further down
    // operatorsApplied is 0 and the status is still "approved".
    QCOMPARE(f.as(u"mary"_s, "POST", u"/drive/operators/apply"_s, {{"businessId", f.bola}, {"cities", kit::List{"Abuja"}}}).status,
             409);
    QCOMPARE(f.as(u"femi"_s, "POST", u"/drive/driver/apply"_s, {{"licenceNumber", "F1"}, {"vehicle", corolla}}).status, 200);
    const QString now = kit::isoUtc(kit::Clock::nowUtc());
    // Three rides requested now make ridesDay 3. One falls under each outcome: r1 completed, r2
    // found no driver, and r3, still under way, is the one in ridesActive. Only r1 has a fare, so
    // the day's total is 120000.
    f.put(u"rides/r1"_s, {{"status", "completed"}, {"fareKobo", 120000}, {"requestedAt", now}});
    f.put(u"rides/r2"_s, {{"status", "no_drivers"}, {"requestedAt", now}});
    f.put(u"rides/r3"_s, {{"status", "started"}, {"requestedAt", now}});
    f.put(dd::presencePath(f.dayo), {{"online", true}, {"updatedAt", now}, {"seenAtMs", kit::Clock::nowMs()}});
    // Says online but was last updated long ago and has no seenAtMs. It must not count, which is
    // why driversOnline is 1 and not 2.
    f.put(dd::presencePath(f.efe), {{"online", true}, {"updatedAt", "2020-01-01T00:00:00Z"}});
    // Owning an operator does not make someone staff of the platform.
    QCOMPARE(f.as(u"bola"_s, "GET", u"/admin/drive/overview"_s).status, 403);
    const kit::Map o = f.as(u"tolu"_s, "GET", u"/admin/drive/overview"_s).body.asMap();
    const kit::Map c = o.value("counts").asMap();
    QCOMPARE(c.value("driversOnline").asInt(), 1);
    QCOMPARE(c.value("ridesActive").asInt(), 1);
    QCOMPARE(c.value("driversApplied").asInt(), 1);
    QCOMPARE(c.value("operatorsApplied").asInt(), 0);
    QCOMPARE(c.value("ridesDay").asInt(), 3);
    QCOMPARE(c.value("completedDay").asInt(), 1);
    QCOMPARE(c.value("noDriversDay").asInt(), 1);
    QCOMPARE(c.value("fareDayKobo").asInt(), 120000);
    const kit::Map op = o.value("operators").asList().at(0).asMap();
    QCOMPARE(op.value("id").asString(), f.bola);
    QCOMPARE(op.value("status").asString(), u"approved"_s);
  }

  // The kept column is the driver's share stored after the request. For a refused one that is 80,
  // the share the operator started with.
  void theOwnerAloneSetsTheShareWithinBounds_data() {
    QTest::addColumn<QString>("who");
    QTest::addColumn<kit::Value>("percent");
    QTest::addColumn<int>("status");
    QTest::addColumn<double>("kept");
    QTest::newRow("owner 75.5") << u"bola"_s << kit::Value(75.5) << 200 << 75.5;
    // A whole number arrives as an integer value, not a double, and has to be accepted all the
    // same.
    QTest::newRow("owner, whole number") << u"bola"_s << kit::Value(qint64(60)) << 200 << 60.0;
    QTest::newRow("owner at the top") << u"bola"_s << kit::Value(85.0) << 200 << 85.0;
    // With the platform's 15, a share of 86 would come to 101, so 85 is the highest that fits;
    // there the operator keeps nothing.
    QTest::newRow("above the fee's room") << u"bola"_s << kit::Value(86.0) << 400 << 80.0;
    QTest::newRow("below half") << u"bola"_s << kit::Value(49.9) << 400 << 80.0;
    // The text "75" is refused although it reads as a number within bounds: the type must be
    // numeric.
    QTest::newRow("text") << u"bola"_s << kit::Value(u"75"_s) << 400 << 80.0;
    // A manager may list and approve drivers, but the share is the owner's alone.
    QTest::newRow("manager") << u"mary"_s << kit::Value(70.0) << 403 << 80.0;
    QTest::newRow("outsider") << u"dayo"_s << kit::Value(70.0) << 403 << 80.0;
  }
  void theOwnerAloneSetsTheShareWithinBounds() {
    QFETCH(QString, who);
    QFETCH(kit::Value, percent);
    QFETCH(int, status);
    QFETCH(double, kept);
    Fleet f;
    f.approvedOperator();
    QCOMPARE(f.as(who, "POST", u"/drive/operators/%1/share"_s.arg(f.bola), {{"driverSharePercent", percent}}).status, status);
    const auto op = f.doc(dd::operatorPath(f.bola));
    QCOMPARE(op->value("driverSharePercent").asDouble(), kept);
    // The operator's part is whatever the fee and the driver leave: 100 - 15 - 75.5 = 9.5 for the
    // first row, and 5 wherever the request was refused.
    QCOMPARE(op->value("operatorSharePercent").asDouble(), 100 - 15 - kept);
  }

  // The paths hold {b} and {dayo} because the uids do not exist yet when the rows are made; the
  // test fills them in from its own Fleet.
  void whoMayRunTheOperator_data() {
    QTest::addColumn<QString>("who");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<kit::Map>("body");
    QTest::addColumn<int>("status");
    const QString b = u"{b}"_s;
    // Names Efe, not Dayo, whom the test has already listed. A listing let through by mistake
    // would leave a new row, and the last check looks for it.
    const kit::Map list{{"identifier", "@efe"}, {"licenceNumber", "L"}, {"vehicle", corolla}};
    QTest::newRow("outsider reads") << u"efe"_s << QByteArray("GET") << u"/drive/operators/{b}"_s << kit::Map{} << 403;
    // Sam may look but not act: the same person gets 200 here and 403 in the row below.
    QTest::newRow("team staff reads") << u"sam"_s << QByteArray("GET") << u"/drive/operators/{b}"_s << kit::Map{} << 200;
    QTest::newRow("team staff lists") << u"sam"_s << QByteArray("POST") << u"/drive/operators/{b}/drivers"_s << list << 403;
    QTest::newRow("outsider lists") << u"efe"_s << QByteArray("POST") << u"/drive/operators/{b}/drivers"_s << list << 403;
    QTest::newRow("team staff applies") << u"sam"_s << QByteArray("POST") << u"/drive/operators/apply"_s
                                        << kit::Map{{"businessId", b}, {"cities", kit::List{"Abuja"}}} << 403;
    // The body is complete, with a note, so the 403 is about the caller and not about a missing
    // field.
    QTest::newRow("outsider pauses") << u"efe"_s << QByteArray("POST") << u"/drive/operators/{b}/drivers/{dayo}"_s
                                     << kit::Map{{"action", "suspend"}, {"note", "x"}} << 403;
    QTest::newRow("owner approves an operator") << u"bola"_s << QByteArray("POST") << u"/admin/drive/operators/{b}"_s
                                                << kit::Map{{"action", "reinstate"}, {"note", ""}} << 403;
    // The encoded slash keeps "../users" within one path segment, so it reaches the route as an id
    // and is refused there with 400.
    QTest::newRow("a path in the id") << u"bola"_s << QByteArray("GET") << u"/drive/operators/..%2Fusers"_s << kit::Map{} << 400;
    // Asked by platform staff, so rights are not the reason: the id used for own-car drivers is
    // not an operator that can be opened.
    QTest::newRow("the own-car fleet") << u"tolu"_s << QByteArray("GET") << u"/drive/operators/talvik"_s << kit::Map{} << 404;
    // The owner may act on this driver, so the request gets as far as the action itself, and an
    // unknown one is a 400.
    QTest::newRow("owner's unknown action") << u"bola"_s << QByteArray("POST") << u"/drive/operators/{b}/drivers/{dayo}"_s
                                            << kit::Map{{"action", "promote"}} << 400;
  }
  void whoMayRunTheOperator() {
    QFETCH(QString, who);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(kit::Map, body);
    QFETCH(int, status);
    Fleet f;
    f.approvedOperator();
    QCOMPARE(f.as(u"bola"_s, "POST", u"/drive/operators/%1/drivers"_s.arg(f.bola), f.listBody(u"@dayo"_s)).status, 200);
    path.replace(u"{b}"_s, f.bola).replace(u"{dayo}"_s, f.dayo);
    // The body can carry the placeholder as well; this fills it in for the row that applies on
    // behalf of the business.
    if (body.value("businessId").asString() == u"{b}"_s) body.insert(u"businessId"_s, f.bola);
    const auto reply = f.as(who, method, path, body);
    QCOMPARE(reply.status, status);
    // Whatever the row tried, Dayo must still be "invited" and Efe unlisted. This holds for the
    // one allowed row too, since it only reads.
    QCOMPARE(f.doc(dd::rowPath(f.bola, f.dayo))->value("status").asString(), u"invited"_s);
    QVERIFY(!f.doc(dd::rowPath(f.bola, f.efe)));
  }

  // A decline is not final: the note reaches the owner through the view, and the next application
  // is accepted instead of getting the 409 of an open one.
  void aDeclinedOperatorMayApplyAgainAndSeesTheNote() {
    Fleet f;
    QCOMPARE(f.as(u"bola"_s, "POST", u"/drive/operators/apply"_s, {{"businessId", f.bola}, {"cities", kit::List{}}}).status, 400);
    QCOMPARE(f.as(u"bola"_s, "POST", u"/drive/operators/apply"_s, {{"businessId", f.bola}, {"cities", kit::List{"Abuja"}}}).status, 200);
    // Declining demands a reason, while approving with the same blank note is accepted elsewhere
    // in these tests.
    QCOMPARE(f.as(u"tolu"_s, "POST", u"/admin/drive/operators/"_s + f.bola, {{"action", "decline"}, {"note", ""}}).status, 400);
    QCOMPARE(f.as(u"tolu"_s, "POST", u"/admin/drive/operators/"_s + f.bola, {{"action", "decline"}, {"note", "Add your CAC number"}})
                 .status,
             200);
    f.bed.signInAs(u"bola"_s);
    DriveService drive;
    const DriveOperatorView v = await(drive.operatorView(f.bola));
    QCOMPARE(v.status, u"declined"_s);
    QCOMPARE(v.decisionNote, u"Add your CAC number"_s);
    QCOMPARE(v.role, u"owner"_s);
    QCOMPARE(f.as(u"bola"_s, "POST", u"/drive/operators/apply"_s, {{"businessId", f.bola}, {"cities", kit::List{"Kano"}}}).status, 200);
  }

  // Goes to the database directly, past the routes, to check that its access rules hold by
  // themselves. If they did not, a client could approve itself or change a share without the
  // server's checks.
  void clientsNeitherWriteNorReadOthersRows() {
    Fleet f;
    f.approvedOperator();
    QCOMPARE(f.as(u"bola"_s, "POST", u"/drive/operators/%1/drivers"_s.arg(f.bola), f.listBody(u"@dayo"_s)).status, 200);
    // Signs in, then writes when given data and reads otherwise. The thrown error becomes its code
    // and success becomes "ok", so each case below is one comparison.
    const auto code = [&](const QString &who, const QString &path, std::optional<kit::Map> write) -> QString {
      f.bed.signInAs(who);
      try {
        if (write) await(f.bed.firestore().doc(path).set(*write, cloud::SetOptions::mergeAll()));
        else await(f.bed.firestore().doc(path).get());
      } catch (const cloud::FirestoreError &e) {
        return e.code();
      }
      return u"ok"_s;
    };
    const QString row = dd::rowPath(f.bola, f.dayo);
    // The single access that is allowed: a driver reading their own row.
    QCOMPARE(code(u"dayo"_s, row, std::nullopt), u"ok"_s);
    QCOMPARE(code(u"efe"_s, row, std::nullopt), u"permission-denied"_s);
    QCOMPARE(code(u"dayo"_s, row, kit::Map{{"status", "approved"}}), u"permission-denied"_s);
    QCOMPARE(code(u"bola"_s, row, kit::Map{{"status", "approved"}}), u"permission-denied"_s);
    // Even the owner cannot read the operator document directly; the app gets its contents through
    // operatorView.
    QCOMPARE(code(u"bola"_s, dd::operatorPath(f.bola), std::nullopt), u"permission-denied"_s);
    QCOMPARE(code(u"bola"_s, dd::operatorPath(f.bola), kit::Map{{"driverSharePercent", 99}}), u"permission-denied"_s);
    // This row does not exist yet, so it covers creating one: nobody can skip the application by
    // writing its result.
    QCOMPARE(code(u"dayo"_s, dd::rowPath(dd::ownCar, f.dayo), kit::Map{{"status", "accepted"}}), u"permission-denied"_s);
  }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in this source
// file and not in a header.
TALVIK_TEST(DriveOperatorRoutesTest)
#include "tst_drive_operator_routes.moc"
