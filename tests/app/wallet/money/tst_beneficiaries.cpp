/*
 * Checks saved payees at three levels: the SavedBeneficiary value itself, the BeneficiaryService
 * that stores it in Firestore, and the strip of chips that shows it. The value cases need no
 * backend; they build entries with transferTo and billFor, or from a raw map, and compare ids and
 * texts. The service cases create a moneytest::Fixture before the service, save through the
 * service and then read back what the server holds under the user's beneficiaries collection. A
 * stored document is named by the entry's identityId, so the document ids expected there follow
 * the rules that identityIds pins down. The strip case hands its entries straight to the widget
 * and stores nothing.
 */
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include "app/wallet/saved_beneficiary.h"
#include "app/wallet/beneficiary_service.h"
#include "app/wallet/saved_beneficiary_strip.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "money_fixture.h"

using namespace Qt::StringLiterals;

// Makes the type known to Qt's metatype system, so that identityIds_data can use it as a column of
// its data table and QFETCH can take it out again.
Q_DECLARE_METATYPE(SavedBeneficiary)

namespace {

// The bank name is derived from the code, so code 058 gives "Bank 058", the text the subtitle
// checks below expect. Leaving out the name gives an entry without a confirmed account name.
SavedBeneficiary transferTo(const QString &bankCode, const QString &number, const QString &name = {}) {
  SavedBeneficiary b;
  b.kind = SavedBeneficiary::transferKind;
  b.bankCode = bankCode;
  b.bankName = u"Bank "_s + bankCode;
  b.value = number;
  b.resolvedName = name;
  return b;
}

// One string serves as both the biller's id and its name, which keeps the expected ids easy to
// read off the call.
SavedBeneficiary billFor(const QString &category, const QString &biller, const QString &number) {
  SavedBeneficiary b;
  b.kind = SavedBeneficiary::billKind;
  b.categoryKey = category;
  b.billerId = biller;
  b.billerName = biller;
  b.value = number;
  return b;
}

}  // namespace

class BeneficiariesTest : public QObject {
  Q_OBJECT

  QString collection(const moneytest::Fixture &f) const { return u"users/"_s + f.uid + u"/beneficiaries"_s; }

 private slots:
  // A transfer's id is kind, bank code and number joined by underscores; a bill's is kind,
  // category, biller and number. Spaces inside a number vanish, and the biller is lowercased and
  // loses its hyphen, so "AB-9" becomes "ab9". In the last row plain joining would give
  // "bill_tv___X___7", and the runs of underscores shrink to one each. Changing these rules would
  // give stored entries new document names, so a repeated save would no longer find its old
  // document.
  void identityIds_data() {
    QTest::addColumn<SavedBeneficiary>("entry");
    QTest::addColumn<QString>("id");
    QTest::newRow("transfer") << transferTo(u"058"_s, u"123"_s) << u"transfer_058_123"_s;
    QTest::newRow("spaces dropped") << transferTo(u"058"_s, u"01 23"_s) << u"transfer_058_0123"_s;
    QTest::newRow("bill, case and hyphen") << billFor(u"electricity"_s, u"AB-9"_s, u"456"_s)
                                           << u"bill_electricity_ab9_456"_s;
    QTest::newRow("runs of underscores") << billFor(u"tv"_s, u"__X__"_s, u"7"_s) << u"bill_tv_x_7"_s;
  }
  void identityIds() {
    QFETCH(SavedBeneficiary, entry);
    QFETCH(QString, id);
    QCOMPARE(entry.identityId(), id);
  }

  void readsAndNames() {
    // An empty map must still give a usable entry: the kind falls back to bill, the count to 0,
    // and the last use stays unset.
    const SavedBeneficiary empty = SavedBeneficiary::fromMap(u"x"_s, {});
    QCOMPARE(empty.kind, SavedBeneficiary::billKind);
    QCOMPARE(empty.useCount, 0);
    QVERIFY(!empty.lastUsedAt);
    QCOMPARE(empty.displayName(), QString());

    // Fields of unexpected types are converted, not refused: the number 1234567890 becomes text,
    // and a use count of 3.9 is cut to 3, not rounded to 4.
    const SavedBeneficiary read = SavedBeneficiary::fromMap(
        u"y"_s, {{"kind", "transfer"}, {"value", 1234567890}, {"resolvedName", "   "}, {"useCount", 3.9},
                 {"lastUsedAt", "2026-01-02T03:04:05.678"}, {"bankName", ""}});
    QCOMPARE(read.value, u"1234567890"_s);
    QCOMPARE(read.useCount, 3);
    QCOMPARE(read.displayName(), u"1234567890"_s);  // a blank confirmed name falls through
    QCOMPARE(read.subtitle(), u"1234567890"_s);      // no bank name: the number alone
    QVERIFY(read.lastUsedAt);

    SavedBeneficiary labelled = transferTo(u"058"_s, u"0123456789"_s, u"Ada Obi"_s);
    QCOMPARE(labelled.displayName(), u"Ada Obi"_s);
    QCOMPARE(labelled.subtitle(), u"Bank 058 · 0123456789"_s);
    // The label goes before the confirmed name and is trimmed first, so " Mum " wins over "Ada
    // Obi" and shows as "Mum".
    labelled.label = u" Mum "_s;
    QCOMPARE(labelled.displayName(), u"Mum"_s);
  }

  void savingAgainCountsOneEntry() {
    moneytest::Fixture f;
    BeneficiaryService service;
    // The two saves spell one number differently, with and without a space. Both give the id
    // transfer_058_0123456789, so the second save lands on the first one's document and raises its
    // count from 1 to 2.
    kit::test::await(service.save(transferTo(u"058"_s, u"01234 56789"_s, u"Ada Obi"_s)));
    kit::test::await(service.save(transferTo(u"058"_s, u"0123456789"_s)));
    QCOMPARE(f.serverIds(collection(f)), QStringList{u"transfer_058_0123456789"_s});
    const kit::Map stored = f.serverGet(collection(f) + u"/transfer_058_0123456789"_s);
    QCOMPARE(stored["useCount"].asInt(), 2);
    QCOMPARE(stored["value"].asString(), u"0123456789"_s);  // the value saved last
    QCOMPARE(stored["resolvedName"].asString(), QString());  // an empty confirmed name replaces the stored one
    QVERIFY(kit::parseIso(stored["lastUsedAt"].asString()));
  }

  void eachKindKeepsItsTwentyNewest() {
    moneytest::Fixture f;
    BeneficiaryService service;
    // The three bills go in first and are therefore older than the transfers that follow. A limit
    // counted over both kinds together would drop them first, which the last check of this case
    // would notice.
    for (int i = 0; i < 3; ++i) kit::test::await(service.save(billFor(u"airtime"_s, u"mtn"_s, QString::number(i))));
    for (int i = 0; i < 20; ++i) {
      // Pads the counter with zeros to ten digits, so 7 becomes "0000000007" and the twenty
      // numbers stay distinct.
      kit::test::await(service.save(transferTo(u"058"_s, u"%1"_s.arg(i, 10, 10, QChar(u'0')))));
      QTest::qWait(2);  // distinct lastUsedAt texts
    }
    QCOMPARE(f.serverIds(collection(f)).size(), 23);  // exactly 20 of a kind: nothing trimmed
    // This is the twenty-first transfer. Saving it pushes one transfer out, so the total stays at
    // 20 transfers and 3 bills, 23 in all.
    kit::test::await(service.save(transferTo(u"058"_s, u"9999999999"_s)));
    const QStringList ids = f.serverIds(collection(f));
    QCOMPARE(ids.size(), 23);
    QVERIFY(!ids.contains(u"transfer_058_0000000000"_s));  // the one used longest ago
    QVERIFY(ids.contains(u"transfer_058_9999999999"_s));
    QVERIFY(ids.contains(u"bill_airtime_mtn_0"_s));  // the other kind is left alone
  }

  void watchMarkAndRemove() {
    moneytest::Fixture f;
    BeneficiaryService service;
    kit::test::await(service.save(billFor(u"tv"_s, u"dstv"_s, u"111"_s)));
    kit::test::await(service.save(transferTo(u"044"_s, u"2222222222"_s)));
    QList<SavedBeneficiary> all, transfers;
    auto a = service.watchAll().listen(nullptr, [&all](const QList<SavedBeneficiary> &l) { all = l; });
    auto t = service.watchTransfers().listen(nullptr, [&transfers](const QList<SavedBeneficiary> &l) { transfers = l; });
    TRY_COMPARE(all.size(), 2);
    QCOMPARE(all.first().kind, SavedBeneficiary::transferKind);  // newest first
    TRY_COMPARE(transfers.size(), 1);

    // Lets the clock move on, so that the time written by markUsed differs from the one the
    // transfer was saved with and the new order is certain.
    QTest::qWait(2);
    // The last entry is the bill, being the older of the two. Marking it used renews its time and
    // raises its count from 1 to 2, so the live list must bring it to the front.
    kit::test::await(service.markUsed(all.last()));
    TRY_COMPARE(all.first().value, u"111"_s);
    QCOMPARE(all.first().useCount, 2);

    kit::test::await(service.remove(QString()));  // nothing
    kit::test::await(service.remove(u"transfer_044_2222222222"_s));
    TRY_COMPARE(transfers.size(), 0);
    QCOMPARE(all.size(), 1);
  }

  void signedOutDoesNothing() {
    moneytest::Fixture f;
    f.bed.signOut();
    BeneficiaryService service;
    // The optional tells "an empty list arrived" from "nothing arrived", which a plain list could
    // not.
    std::optional<QList<SavedBeneficiary>> first;
    bool ended = false;
    auto s = service.watchAll().listen(
        nullptr, [&first](const QList<SavedBeneficiary> &l) { first = l; }, {}, [&ended] { ended = true; });
    // Checked straight after listen without running the event loop: when signed out, the stream
    // has to give its one empty list and end before listen returns.
    QVERIFY(first && first->isEmpty());
    QVERIFY(ended);
    kit::test::await(service.save(transferTo(u"058"_s, u"1"_s)));
    kit::test::await(service.remove(u"transfer_058_1"_s));
    // The fixture still knows the uid after signing out, so this looks in the collection of the
    // user who was signed in and shows that the save left nothing there.
    QCOMPARE(f.serverIds(collection(f)), QStringList());
  }

  void othersCannotReadOrWrite() {
    moneytest::Fixture f;
    BeneficiaryService service;
    // The entry is really stored first, so the refusals below concern a document that exists and
    // not a missing one.
    kit::test::await(service.save(transferTo(u"058"_s, u"0123456789"_s)));
    // A second client signed in as someone else. The path still names the first user's collection,
    // and both reading and writing there must fail with FirestoreError.
    cloud::Firestore &bola = f.bed.client(u"bola"_s).firestore();
    const QString path = collection(f) + u"/transfer_058_0123456789"_s;
    QVERIFY_THROWS_EXCEPTION(cloud::FirestoreError, kit::test::await(bola.doc(path).get()));
    QVERIFY_THROWS_EXCEPTION(cloud::FirestoreError, kit::test::await(bola.doc(path).set({{"kind", "transfer"}})));
  }

  void stripShowsPicksAndRemoves() {
    moneytest::Fixture f;
    // One list per callback: picked collects entries chosen by a click, held those for which a
    // context menu was asked. Keeping them apart shows that neither gesture fires the other's
    // callback.
    QList<SavedBeneficiary> picked, held;
    auto *strip = new SavedBeneficiaryStrip([&picked](const SavedBeneficiary &b) { picked << b; },
                                            [&held](const SavedBeneficiary &b) { held << b; });
    f.open<QWidget>([strip] {
      auto *page = new QWidget;
      (new QVBoxLayout(page))->addWidget(strip);
      return page;
    });
    QVERIFY(strip->isHidden());  // an empty list takes no space

    SavedBeneficiary a = transferTo(u"058"_s, u"0123456789"_s, u"Ada Obi"_s);
    SavedBeneficiary b = transferTo(u"044"_s, u"9876543210"_s);
    // The second argument is the text now in the number field. A chip is checked when its entry's
    // value equals that text, so here the second one is.
    strip->setEntries({a, b}, u"9876543210"_s);
    QVERIFY(strip->isVisible());
    const auto chips = strip->findChildren<QAbstractButton *>(u"beneficiaryChip"_s);
    QCOMPARE(chips.size(), 2);
    // The accessible name joins display name and subtitle with a comma, so a screen reader hears
    // both the person and the account.
    QCOMPARE(chips[0]->accessibleName(), u"Ada Obi, Bank 058 · 0123456789"_s);
    QVERIFY(!chips[0]->isChecked());
    QVERIFY(chips[1]->isChecked());  // its value is the field's text
    QTest::mouseClick(chips[0], Qt::LeftButton);
    QCOMPARE(picked.size(), 1);
    QCOMPARE(picked.first().value, a.value);
    QVERIFY(!chips[0]->isChecked());  // selection follows the field, not the click

    // The event carries the same point twice, in the chip's own coordinates and in global ones.
    // sendEvent delivers it at once, so the held list can be checked on the next line.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(4, 4), chips[1]->mapToGlobal(QPoint(4, 4)));
    QCoreApplication::sendEvent(chips[1], &menu);
    QCOMPARE(held.size(), 1);
    QCOMPARE(held.first().value, b.value);
  }
};

TALVIK_TEST(BeneficiariesTest)
#include "tst_beneficiaries.moc"
