// One person at the app in two processes over one cloud folder: in the first she opens the cash book
// from Kesu's tools, records a sale and some spending through the sheet and reads the month's result;
// the second, open on the same month, shows each record as it lands. Another person, calling the
// cloud as an outside client, can neither read her book nor slip a record into it.
#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "app/assistant/talvik_ai_screen.h"
#include "app/business/cashbook/kesu_cashbook_screen.h"
#include "app/shell/navigation/destinations.h"
#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore_error.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/peer_process.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;

namespace cashbook_journey {

KesuCashbookScreen *cashbook() { return onScreen<KesuCashbookScreen>(); }

// open: Kesu from the home, then "Simple cashbook" from its tools; "ok open <month>".
kit::Task<QString> openFromKesu() {
  auto home = until([] { return onScreen<AuthenticatedHome>() != nullptr; });
  if (!co_await home) co_return fail(u"no home"_s);
  Destinations::open(onScreen<AuthenticatedHome>(), u"cashbookPeer"_s, destination::kesu, destination::KesuPage{});
  auto kesu = until([] { return onScreen<TalvikAiScreen>() != nullptr; });
  if (!co_await kesu) co_return fail(u"no assistant"_s);
  auto *more = onScreen<TalvikAiScreen>()->findChild<QToolButton *>(u"kesuMoreTools"_s);
  QAction *entry = nullptr;
  for (QAction *a : more->menu()->actions())
    if (a->data().toString() == u"cashbook"_s) entry = a;
  if (!entry) co_return fail(u"no cash book in Kesu's tools"_s);
  entry->trigger();
  auto shown = until([] { return cashbook() && cashbook()->state() == KesuCashbookScreen::State::shown; });
  if (!co_await shown) co_return fail(u"the cash book did not open"_s);
  co_return ok(u"open "_s + cashbook()->monthTitle());
}

// in|out <amount>|<what for>|<note>: through the entry sheet; "ok recorded" once the sheet has closed.
kit::Task<QString> record(bool in, QStringList fields) {
  KesuCashbookScreen *book = cashbook();
  if (!book) co_return fail(u"no cash book"_s);
  auto tapping = tap(in ? book->moneyInButton() : book->moneyOutButton());
  if (!co_await tapping) co_return fail(u"cannot tap the button"_s);
  auto opened = until([] { return onScreen<KesuCashEntrySheet>() != nullptr; });
  if (!co_await opened) co_return fail(u"no sheet"_s);
  QPointer<KesuCashEntrySheet> sheet = onScreen<KesuCashEntrySheet>();
  QTest::keyClicks(sheet->amountField(), fields.value(0));
  QTest::keyClicks(sheet->categoryField(), fields.value(1));
  QTest::keyClicks(sheet->noteField(), fields.value(2));
  auto saving = tap(sheet->saveButton());
  if (!co_await saving) co_return fail(u"cannot tap save"_s);
  auto closed = until([sheet] { return !sheet || !sheet->isVisible(); });
  if (!co_await closed) co_return fail(u"the sheet stays open"_s);
  co_return ok(u"recorded"_s);
}

// sees <title>: the record shows; "ok <totals>|<result>".
kit::Task<QString> sees(QString title) {
  auto shown = until([title] { return cashbook() && cashbook()->entryTitles().contains(title); });
  if (!co_await shown) co_return fail(u"never saw "_s + title);
  co_return ok(cashbook()->totalsLine() + u"|"_s + cashbook()->resultLine());
}

kit::Task<QString> answer(QString line) {
  const QStringList words = line.split(u' ');
  auto common = commonStep(words);
  if (std::optional<QString> done = co_await common) co_return *done;
  const QString verb = words.value(0);
  const QString rest = line.section(u' ', 1);
  if (verb == u"open"_s) {
    auto opening = openFromKesu();
    co_return co_await opening;
  }
  if (verb == u"in"_s || verb == u"out"_s) {
    auto recording = record(verb == u"in"_s, rest.split(u'|'));
    co_return co_await recording;
  }
  if (verb == u"sees"_s) {
    auto seeing = sees(rest);
    co_return co_await seeing;
  }
  co_return fail(u"unknown step "_s + verb);
}

int cashbookMain() { return servePeer(peerPlatform(), answer); }

}  // namespace cashbook_journey

TALVIK_TEST_CHILD(cashbookPerson, cashbook_journey::cashbookMain)

class CashbookJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void oneBookOverTwoProcesses() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, "ada", "Ada", "ada");
    signedUpPerson(bed, "bola", "Bola", "bola_b");

    PeerProcess first({bed.folder(), "cashbookPerson", {}, {}, {}});
    PeerProcess second({bed.folder(), "cashbookPerson", {}, {}, {}});
    QVERIFY(first.start());
    QVERIFY(second.start());
    QCOMPARE(atHome(first, "ada"), "ok " + ada);
    QCOMPARE(atHome(second, "ada"), "ok " + ada);
    const QString month = QLocale(QLocale::English).toString(QDate::currentDate(), u"MMMM yyyy"_s);
    QCOMPARE(told(first, "open"), "ok open " + month);
    QCOMPARE(told(second, "open"), "ok open " + month);

    QCOMPARE(told(first, "in 1,500.50|Cash sale|Rice"), u"ok recorded"_s);
    QCOMPARE(told(first, "sees Rice"), u"ok Recorded here: ₦1,501 in  •  ₦0 out|You made ₦1,501 this month."_s);
    QCOMPARE(told(second, "sees Rice"), u"ok Recorded here: ₦1,501 in  •  ₦0 out|You made ₦1,501 this month."_s);
    QCOMPARE(told(first, "out 3,500.50|Transport|Bus to the market"), u"ok recorded"_s);
    QCOMPARE(told(second, "sees Bus to the market"),
             u"ok Recorded here: ₦1,501 in  •  ₦3,501 out|You spent ₦2,000 more than you earned."_s);

    // The cloud holds the two records in kobo, stamped by the server.
    const auto stored = kit::test::await(bed.admin().collection("aiBusinessBooks/" + ada + "/entries").get());
    QCOMPARE(int(stored.docs().size()), 2);
    for (const auto &d : stored.docs()) QVERIFY(d.data().value("createdAt").isTimestamp());

    // Bola, as an outside client, reads nothing of it and adds nothing to it.
    cloud::Firestore &outsider = bed.client("bola").firestore();
    const QString refused = QStringLiteral("permission-denied");
    QCOMPARE(talvik::test::errorCodeOf<cloud::FirestoreError>([&] {
               kit::test::await(outsider.collection("aiBusinessBooks/" + ada + "/entries").get(cloud::Source::server));
             }),
             refused);
    QCOMPARE(talvik::test::errorCodeOf<cloud::FirestoreError>([&] {
               kit::test::await(outsider.collection("aiBusinessBooks/" + ada + "/entries")
                                    .add({{"type", "expense"}, {"amountKobo", 9900000}, {"category", "Fake"}, {"note", ""},
                                          {"occurredAt", kit::Timestamp::fromDateTime(QDateTime::currentDateTime())},
                                          {"createdAt", cloud::FieldValue::serverTimestamp()}}));
             }),
             refused);
    QCOMPARE(int(kit::test::await(bed.admin().collection("aiBusinessBooks/" + ada + "/entries").get()).docs().size()), 2);

    QVERIFY(first.finish());
    QVERIFY(second.finish());
  }
};

TALVIK_TEST(CashbookJourneyTest)
#include "tst_cashbook_journey.moc"
