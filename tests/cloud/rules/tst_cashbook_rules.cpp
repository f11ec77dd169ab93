// Who may read and write a business's cash book, called as an outside client would.
#include <QTest>

#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore_error.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"

using kit::test::await;
using talvik::test::CloudTestbed;
using talvik::test::errorCodeOf;

namespace cashbook_rule_tests {

// A record that is accepted when `by` is the writer. The amount is a whole number of kobo, 100 to
// the naira, so 150050 is 1,500.50 naira. occurredAt comes from the client's clock, while
// createdAt is a marker the server replaces with its own time.
kit::Map entry(const QString &by) {
  return {{"type", "income"},
          {"amountKobo", 150050},
          {"category", "Cash sale"},
          {"note", "Rice"},
          {"occurredAt", kit::Timestamp::fromDateTime(QDateTime::currentDateTime())},
          {"createdBy", by},
          {"createdAt", cloud::FieldValue::serverTimestamp()}};
}

QString attempt(kit::Task<void> t) {
  return errorCodeOf<cloud::FirestoreError>([&] { await(std::move(t)); });
}

// For reads, whose tasks carry a result: the value is dropped and the error code is what remains.
template <class T>
QString outcome(kit::Task<T> t) {
  return errorCodeOf<cloud::FirestoreError>([&] { await(std::move(t)); });
}

}  // namespace cashbook_rule_tests

class CashbookRulesTest : public QObject {
  Q_OBJECT
 private slots:
  // One story told in order. The record e1 made first is what Bola fails to read and delete and
  // what Ada fails to update, and it is deleted at the very end.
  void theOwnerAndActiveMembersKeepTheBook() {
    using cashbook_rule_tests::attempt;
    using cashbook_rule_tests::outcome;
    const QString refused = QStringLiteral("permission-denied"), accepted = QStringLiteral("no error");
    CloudTestbed bed;
    const QString ada = bed.signInAs("ada");
    cloud::Firestore &mine = bed.firestore();
    cloud::Firestore &bola = bed.client("bola").firestore();
    const QString book = QStringLiteral("aiBusinessBooks/%1/entries").arg(ada);
    QCOMPARE(attempt(mine.doc(book + "/e1").set(cashbook_rule_tests::entry(ada))), accepted);
    // Source::server asks the cloud and not a local cache, which could otherwise answer a reader
    // who no longer has access.
    QCOMPARE(outcome(mine.collection(book).get(cloud::Source::server)), accepted);
    // Another person neither reads nor writes it; nor does someone only invited.
    const QString chidi = bed.ensureAccount("chidi");
    // Bola is on the roster, but as invited. The refusals below show that an entry there is not
    // enough without the active status.
    await(bed.admin().doc("businessMembers/" + ada + "/roster/" + bed.uidOf("bola")).set({{"uid", bed.uidOf("bola")}, {"role", "staff"}, {"status", "invited"}}));
    QCOMPARE(outcome(bola.collection(book).get(cloud::Source::server)), refused);
    QCOMPARE(outcome(bola.doc(book + "/e1").get(cloud::Source::server)), refused);
    // Signed with Bola's own uid, so the missing membership is what refuses it and not a false
    // createdBy.
    QCOMPARE(attempt(bola.doc(book + "/e2").set(cashbook_rule_tests::entry(bed.uidOf("bola")))), refused);
    QCOMPARE(attempt(bola.doc(book + "/e1").remove()), refused);
    // An active member of the business keeps it with the owner.
    await(bed.admin().doc("businessMembers/" + ada + "/roster/" + chidi).set({{"uid", chidi}, {"role", "staff"}, {"status", "active"}}));
    cloud::Firestore &staff = bed.client("chidi").firestore();
    QCOMPARE(outcome(staff.collection(book).get(cloud::Source::server)), accepted);
    QCOMPARE(attempt(staff.doc(book + "/e3").set(cashbook_rule_tests::entry(chidi))), accepted);
    // Each record names who made it: the writer, never the owner or nobody.
    QCOMPARE(attempt(staff.doc(book + "/e4").set(cashbook_rule_tests::entry(ada))), refused);
    kit::Map unsigned_ = cashbook_rule_tests::entry(chidi);
    unsigned_.remove("createdBy");
    // The id e4 is still free, as the attempt before it was refused; this too is judged as a new
    // record.
    QCOMPARE(attempt(staff.doc(book + "/e4").set(unsigned_)), refused);
    QCOMPARE(attempt(staff.doc(book + "/e3").remove()), accepted);
    // Changes the status and leaves the roster entry in place. The same client that could read the
    // book a moment ago is refused at once.
    await(bed.admin().doc("businessMembers/" + ada + "/roster/" + chidi).update({{"status", "removed"}}));
    QCOMPARE(outcome(staff.collection(book).get(cloud::Source::server)), refused);
    // A record is written whole, once, with the server's time and a whole positive number of kobo.
    QCOMPARE(attempt(mine.doc(book + "/e1").update({{"amountKobo", 99}})), refused);
    // Spoils one field of a good record; a null value means leave the field out. The id comes from
    // the key, so amountKobo gives amountKobo-forged.
    const auto forged = [&](const QString &key, const kit::Value &v) {
      kit::Map e = cashbook_rule_tests::entry(ada);
      if (v.isNull()) e.remove(key);
      else e.insert(key, v);
      return attempt(mine.doc(book + "/" + key + "-forged").set(e));
    };
    QCOMPARE(forged("createdAt", kit::Timestamp::fromDateTime(QDateTime::currentDateTime().addDays(-40))), refused);
    // A well-formed date, but text: createdAt has to be the server's time.
    QCOMPARE(forged("createdAt", "2026-12-01T10:00:00.000"), refused);
    QCOMPARE(forged("amountKobo", 0), refused);
    QCOMPARE(forged("amountKobo", -500), refused);
    QCOMPARE(forged("amountKobo", 1500.5), refused);
    QCOMPARE(forged("type", "refund"), refused);
    QCOMPARE(forged("occurredAt", "yesterday"), refused);
    // The empty braces make a null value, so this is a record without a note.
    QCOMPARE(forged("note", {}), refused);
    QCOMPARE(forged("walletCredit", true), refused);
    // One kobo is the least that is accepted. It reuses the id of the three refused amounts, which
    // is free because none of them was stored, and so it counts as a new record and not as an
    // update.
    QCOMPARE(forged("amountKobo", qint64(1)), accepted);
    // The book's parent document is nobody's to write.
    QCOMPARE(attempt(mine.doc("aiBusinessBooks/" + ada).set({{"owner", ada}})), refused);
    QCOMPARE(attempt(mine.doc(book + "/e1").remove()), accepted);
  }
};

TALVIK_TEST(CashbookRulesTest)
#include "tst_cashbook_rules.moc"
