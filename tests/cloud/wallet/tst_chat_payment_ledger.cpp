/*
 * Plays payments through the in-process cloud and checks that chat messages agree with the wallet
 * ledger. PaymentChats builds three people, two chats and funded wallets. Its write() and update()
 * act as a person's own client and return an error code, transfer() sends money through the wallet
 * API, and put() and stored() go to the store with server rights to set up or inspect documents. A
 * typical test writes a payment message, pays it by passing chatId and messageId with the
 * transfer, then compares the stored message and the balances. API amounts are in naira, balances
 * and shares in kobo, 100 to the naira.
 */
#include <QTest>

#include "cloud/firestore/firestore_error.h"
#include "cloud/local/api/wallet/chat_payments.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "wallet_driver.h"

using kit::test::await;
using talvik::test::CloudTestbed;
using wallettest::Driver;
namespace chat_payments = cloud::local::chat_payments;

namespace chat_payment_tests {

using cloud::local::Caller;
using cloud::local::Write;

// The two answers that write() and update() are compared with: the code of the refusal, or the
// text errorCodeOf gives when nothing was thrown.
const QString denied = QStringLiteral("permission-denied");
const QString fine = QStringLiteral("no error");

// Ada (₦5,000 in her wallet), Bola and Carl: a private chat of Ada and Bola, a group of all three.
struct PaymentChats {
  // Members are built in the order they are declared: drive takes its cloud from bed, and the
  // three uids come from clients of bed, so bed has to stay first.
  CloudTestbed bed;
  Driver drive{bed.cloud()};
  QString ada = bed.signInAs("ada");
  QString bola = bed.client("bola").uid();
  QString carl = bed.client("carl").uid();

  // Bola stands twice in g1 on purpose, so that split tests can tell three people from four list
  // entries. Ada ends up with 500000 kobo, Bola with 100000 and Carl with nothing. qFatal ends the
  // whole run, because without the funding the later statuses would mean something else.
  PaymentChats() {
    put("chats/p1", {{"participants", kit::List{ada, bola}}, {"isGroup", false}, {"admins", kit::List{}}});
    put("chats/g1", {{"participants", kit::List{ada, bola, carl, bola}}, {"isGroup", true}, {"admins", kit::List{ada}}});
    if (drive.bankSend(drive.accountNumberOf(ada), 5000).status != 200) qFatal("funding failed");
    if (drive.bankSend(drive.accountNumberOf(bola), 1000).status != 200) qFatal("funding failed");
  }
  // Commits with the server's rights, past the rules that refuse a person's own write, so a test
  // can set up states no client could write itself.
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({Write::set(path, data, true)}, Caller::serverRights());
  }
  // Gives an empty map for a missing document, so a check on one of its fields fails as a
  // comparison and does not dereference nothing.
  kit::Map stored(const QString &path) {
    const auto d = bed.cloud().store().get(path, Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  // Any uid other than Ada's or Bola's gets Carl's client, so a new person in these tests needs a
  // branch here.
  cloud::Firestore &as(const QString &uid) { return uid == ada ? bed.firestore() : uid == bola ? bed.client("bola").firestore() : bed.client("carl").firestore(); }

  // Builds a complete chat message and lays the given fields over it, so a test names only the
  // payment fields it is about. The defaults hold no amount and no payment fields; leaving one out
  // of `fields` really leaves it out of the message.
  static kit::Map payment(const QString &from, const kit::Map &fields) {
    kit::Map m{{"senderId", from}, {"senderIdentityType", "user"}, {"senderDisplayName", ""}, {"senderBusinessId", ""},
               {"senderBusinessVerified", false}, {"text", "money"}, {"timestamp", "2026-01-15T10:00:00.000"},
               {"type", "payment"}, {"status", "sent"}, {"reactions", kit::Map{}}, {"starredBy", kit::Map{}}};
    // Inserted after the defaults, so that a field given by the test wins over the default of the
    // same name.
    for (const auto &e : fields) m.insert(e.key, e.value);
    return m;
  }
  // Writes the message as `from` under `id`; the error code, or "no error".
  QString write(const QString &from, const QString &chat, const QString &id, const kit::Map &fields) {
    // The client's refusal comes out of await as a FirestoreError, and errorCodeOf turns it into
    // its code. The message is written through the sender's own client, so senderId and the
    // signed-in person agree.
    return talvik::test::errorCodeOf<cloud::FirestoreError>(
        [&] { await(as(from).doc("chats/" + chat + "/messages/" + id).set(payment(from, fields))); });
  }
  // Changes only the given fields of an existing document, as the person `who`; the answer reads
  // like that of write().
  QString update(const QString &who, const QString &path, const kit::Map &fields) {
    return talvik::test::errorCodeOf<cloud::FirestoreError>([&] { await(as(who).doc(path).update(fields)); });
  }
  // The default key is made anew at each call, so two plain calls are two separate payments. To
  // replay a payment, pass the key of the first one. `extra` ties the transfer to a chat message
  // through chatId and messageId.
  cloud::local::Response transfer(const QString &from, const QString &to, const kit::Value &naira,
                                  const kit::Map &extra = {}, const QString &key = Driver::newKey()) {
    // A fresh PIN token is fetched for each call, since a token pays once; a status seen by a test
    // is then about the payment and not about a used-up token.
    kit::Map body{{"pinClient", "2"}, {"pinToken", drive.pinToken(from)}, {"recipientUid", to}, {"amount", naira},
                  {"idempotencyKey", key}};
    for (const auto &e : extra) body.insert(e.key, e.value);
    return drive.call(from, "POST", QStringLiteral("/api/wallet/transfer"), body);
  }
  // Empty when the answer has no JSON or no reference, as with a refused transfer.
  QString referenceOf(const cloud::local::Response &r) { return r.json ? r.json->asMap().value("reference").asString() : QString(); }
};

// Reads the machine-readable code of a refusal; empty when the answer carries none.
QString codeOf(const cloud::local::Response &r) { return r.json ? r.json->asMap().value("code").asString() : QString(); }

}  // namespace chat_payment_tests

using chat_payment_tests::PaymentChats;
using chat_payment_tests::denied;
using chat_payment_tests::fine;

// The tests that need chats each build their own PaymentChats, so balances, messages and
// references do not carry over from one test or data row to the next.
class ChatPaymentsTest : public QObject {
  Q_OBJECT
 private slots:
  // Totals and shares are in kobo. Dividing leaves spare kobo that are handed out one at a time:
  // 10000 among 3 is 3333 each with 1 over, so the sender has 3334; 10001 leaves 2 over, so one
  // more person has 3334 and the last still has 3333.
  void splitSharesAddUpExactly_data() {
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("people");
    QTest::addColumn<qint64>("senderShare");
    QTest::addColumn<qint64>("lastShare");
    QTest::newRow("₦100 among 3") << qint64(10000) << 3 << qint64(3334) << qint64(3333);
    QTest::newRow("divides") << qint64(9000) << 3 << qint64(3000) << qint64(3000);
    QTest::newRow("two kobo over") << qint64(10001) << 3 << qint64(3334) << qint64(3333);
    QTest::newRow("one kobo each") << qint64(4) << 4 << qint64(1) << qint64(1);
  }
  // With three people the list is u0, u1, u2 and the sender is u2. The shares are dealt from the
  // sender on and then in list order: for 10001 that gives u2 3334, u0 3334 and u1 3333.
  void splitSharesAddUpExactly() {
    QFETCH(qint64, total);
    QFETCH(int, people);
    QFETCH(qint64, senderShare);
    QFETCH(qint64, lastShare);
    QStringList members;
    for (int i = 0; i < people; ++i) members << QStringLiteral("u%1").arg(i);
    // The sender is not first in the chat's list: the rule still starts with them.
    const QHash<QString, qint64> shares = chat_payments::splitShares(total, members.last(), members);
    // The sum is what matters most: rounding each share on its own would give 9999 for 10000 among
    // 3 and lose a kobo.
    qint64 sum = 0;
    for (qint64 s : shares) sum += s;
    QCOMPARE(sum, total);
    QCOMPARE(shares.size(), people);
    QCOMPARE(shares.value(members.last()), senderShare);
    // As the sender is the last member, the one before is the last to be dealt a share and so gets
    // the smallest.
    QCOMPARE(shares.value(members.at(people - 2)), lastShare);
  }

  // "Sent you money" only with a transfer the ledger holds from that sender to that chat, of that
  // amount, cited by no other message.
  void transferMessagesNeedTheLedger() {
    // The refused messages each get an id of their own and come before the accepted one. The
    // transfer is therefore still uncited when they are tried, and each refusal is due to its own
    // fields.
    PaymentChats f;
    const QString paid = f.referenceOf(f.transfer(f.ada, f.bola, 500));
    // Without a real reference the refusals below would pass for the wrong reason.
    QVERIFY(!paid.isEmpty());
    // A message that claims a finished transfer. Only the reference and the amount vary, so each
    // check changes one thing.
    auto sent = [](const QString &reference, const kit::Value &amount) {
      return kit::Map{{"amount", amount}, {"paymentKind", "transfer"}, {"paymentStatus", "completed"},
                      {"paymentReference", reference}};
    };
    QCOMPARE(f.write(f.bola, "p1", "fake", sent(paid, 500)), denied);  // Bola did not pay
    QCOMPARE(f.write(f.ada, "p1", "made-up", sent("TLV-0000000000000000", 500)), denied);
    // The reference is real, but it stands for ₦500 and the message says ₦5,000.
    QCOMPARE(f.write(f.ada, "p1", "more", sent(paid, 5000)), denied);
    QCOMPARE(f.write(f.ada, "p1", "no-ref", kit::Map{{"amount", 500}, {"paymentKind", "transfer"}, {"paymentStatus", "completed"}}), denied);
    // Even with the right reference and amount, a client may not write a transfer message as
    // pending; verifyTellsOnlyThePeoplePaid has to put such a message in with server rights.
    QCOMPARE(f.write(f.ada, "p1", "pending", kit::Map{{"amount", 500}, {"paymentKind", "transfer"}, {"paymentStatus", "pending"},
                                                       {"paymentReference", paid}}), denied);
    QCOMPARE(f.write(f.ada, "p1", "real", sent(paid, 500)), fine);
    QCOMPARE(f.write(f.ada, "p1", "again", sent(paid, 500)), denied);  // one transfer, one message

    // Many people at once: the message's amount is the total the chat's members received.
    const kit::Map body{{"pinClient", "2"}, {"pinToken", f.drive.pinToken(f.ada)},
                        {"recipientUids", kit::List{f.bola, f.carl}}, {"amount", 90}, {"idempotencyKey", Driver::newKey()}};
    const QString many = f.referenceOf(f.drive.call(f.ada, "POST", QStringLiteral("/api/wallet/transfer-many"), body));
    QCOMPARE(f.write(f.ada, "p1", "many-in-private", sent(many, 90)), denied);  // Carl is not in it
    // ₦45 is what each person got, but the group as a whole received ₦90, and that is the figure
    // the message has to give.
    QCOMPARE(f.write(f.ada, "g1", "many-share", sent(many, 45)), denied);
    QCOMPARE(f.write(f.ada, "g1", "many", sent(many, 90)), fine);
  }

  // The chat rules are tried without moving any money. Uids exist only once PaymentChats is built,
  // so the split rows carry the words "shares" and "even", which the test swaps for real maps.
  void requestsAskWholeKobo_data() {
    QTest::addColumn<QString>("chat");
    QTest::addColumn<kit::Map>("fields");
    QTest::addColumn<QString>("expected");
    // `share` is the naira figure shown per person and may be a fraction such as 33.333…; `shares`
    // holds the exact kobo by uid. The rows vary one of the four arguments at a time.
    auto split = [](const kit::Value &total, const kit::Value &share, qint64 count, const kit::Value &shares) {
      return kit::Map{{"amount", share}, {"paymentKind", "split"}, {"paymentStatus", "pending"},
                      {"paymentTotalAmount", total}, {"paymentSplitCount", count}, {"paymentSharesKobo", shares}};
    };
    // ₦250.50 is 25050 kobo, a whole number, so a fraction of a naira is fine. The next row's
    // ₦1.234 would be 123.4 kobo and is refused.
    QTest::newRow("request") << "p1" << kit::Map{{"amount", 250.5}, {"paymentKind", "request"}, {"paymentStatus", "pending"}} << fine;
    QTest::newRow("request of a kobo fraction") << "p1" << kit::Map{{"amount", 1.234}, {"paymentKind", "request"}} << denied;
    // A request becomes paid through the server's transfer, so its sender cannot create it as
    // completed, whatever reference it names.
    QTest::newRow("request written as paid") << "p1"
        << kit::Map{{"amount", 500}, {"paymentKind", "request"}, {"paymentStatus", "completed"}, {"paymentReference", "TLV-1"}} << denied;
    // Shares by name belong to a split; a plain request that carries them is refused even though
    // its other fields are good.
    QTest::newRow("request with named shares") << "p1"
        << kit::Map{{"amount", 500}, {"paymentKind", "request"}, {"paymentSharesKobo", kit::Map{{"x", 1}}}} << denied;
    QTest::newRow("request with a note") << "p1"
        << kit::Map{{"amount", 500}, {"paymentKind", "request"}, {"paymentNote", "Rent for October"}} << fine;
    // The note is 141 characters long, which is already too many.
    QTest::newRow("request with a long note") << "p1"
        << kit::Map{{"amount", 500}, {"paymentKind", "request"}, {"paymentNote", QString(141, u'x')}} << denied;
    QTest::newRow("request with a note that is no text") << "p1"
        << kit::Map{{"amount", 500}, {"paymentKind", "request"}, {"paymentNote", kit::List{"Rent"}}} << denied;
    // The group lists Bola twice: three people.
    QTest::newRow("split with the server's shares") << "g1" << split(100, 100.0 / 3, 3, "shares") << fine;
    // Three times 3333 is 9999, one kobo short of the 10000 asked for. The rule wants the very
    // shares splitShares gives, with the spare kobo on the sender.
    QTest::newRow("split, shares of an even rounding") << "g1" << split(100, 100.0 / 3, 3, "even") << denied;
    // Counting list entries would give four people and ₦25 each; with Bola counted once it has to
    // be three.
    QTest::newRow("split counting a duplicate") << "g1" << split(100, 25, 4, "shares") << denied;
    // ₦100 among three is ₦33.33, not ₦40. The shares map is right here, so the refusal is about
    // the amount shown.
    QTest::newRow("split, share not the total's part") << "g1" << split(100, 40, 3, "shares") << denied;
    QTest::newRow("split, no shares") << "g1" << split(100, 100.0 / 3, 3, kit::Value()) << denied;
  }
  void requestsAskWholeKobo() {
    QFETCH(QString, chat);
    QFETCH(kit::Map, fields);
    QFETCH(QString, expected);
    PaymentChats f;
    // Rows whose field is absent, null or already a map match neither word and go through
    // unchanged. Ada writes the message, so the spare kobo is hers: 3334 + 3333 + 3333 = 10000.
    if (fields.value("paymentSharesKobo").asString() == "shares")
      fields.insert("paymentSharesKobo", kit::Map{{f.ada, 3334}, {f.bola, 3333}, {f.carl, 3333}});
    else if (fields.value("paymentSharesKobo").asString() == "even")
      fields.insert("paymentSharesKobo", kit::Map{{f.ada, 3333}, {f.bola, 3333}, {f.carl, 3333}});
    QCOMPARE(f.write(f.ada, chat, "ask", fields), expected);
  }

  // A request is paid through the server once, for the amount it confirms, to its sender; the chat
  // shows it paid in the same commit, and a replay of the same payment is answered, not paid again.
  void aRequestIsPaidOnce() {
    PaymentChats f;
    QCOMPARE(f.write(f.ada, "p1", "req", kit::Map{{"amount", 500}, {"paymentKind", "request"}, {"paymentStatus", "pending"}}), fine);
    // Sent along with a transfer, this makes it the payment of that request and not a plain
    // transfer between two people.
    const kit::Map ofRequest{{"chatId", "p1"}, {"messageId", "req"}};
    QCOMPARE(f.transfer(f.ada, f.bola, 500, ofRequest).status, 403);   // the asker does not pay herself
    QCOMPARE(f.transfer(f.bola, f.carl, 500, ofRequest).status, 403);  // it is Ada's to receive
    // The payer confirmed ₦400 while the request says ₦500. The server answers 409 with a code and
    // does not take the smaller sum.
    const auto less = f.transfer(f.bola, f.ada, 400, ofRequest);
    QCOMPARE(less.status, 409);
    QCOMPARE(chat_payment_tests::codeOf(less), QString("AMOUNT_CHANGED"));
    // Bola is the one who should pay, yet he cannot mark the request as paid himself with a
    // reference the ledger does not know.
    QCOMPARE(f.update(f.bola, "chats/p1/messages/req", {{"paymentStatus", "completed"}, {"paymentReference", "TLV-0000000000000000"}}), denied);

    // Kept in a variable because the replay further down has to send this same key.
    const QString key = Driver::newKey();
    const auto paid = f.transfer(f.bola, f.ada, 500, ofRequest, key);
    QCOMPARE(paid.status, 200);
    // Read straight after the transfer, with no client write in between: the completed status and
    // the reference were put there by the server.
    const kit::Map message = f.stored("chats/p1/messages/req");
    QCOMPARE(message["paymentStatus"].asString(), QString("completed"));
    QCOMPARE(message["paymentReference"].asString(), f.referenceOf(paid));
    // Ada's 500000 plus the 50000 kobo of the request. The refused attempts before it moved
    // nothing.
    QCOMPARE(f.drive.balanceOf(f.ada), 550000);
    // The app's own marking after the transfer changes nothing and is let through; undoing it is not.
    QCOMPARE(f.update(f.bola, "chats/p1/messages/req", {{"paymentStatus", "completed"}, {"paymentReference", f.referenceOf(paid)},
                                                        {"paymentFailureReason", ""}}), fine);
    // Neither side can take a paid request back to failed or pending, which would open it to a
    // second payment.
    QCOMPARE(f.update(f.bola, "chats/p1/messages/req", {{"paymentStatus", "failed"}, {"paymentReference", ""}}), denied);
    QCOMPARE(f.update(f.ada, "chats/p1/messages/req", {{"paymentStatus", "pending"}}), denied);

    // The same payment again (a time-out's reconciliation) gets the first answer; a new one is refused.
    const auto replay = f.transfer(f.bola, f.ada, 500, ofRequest, key);
    // Same key, same payment: the status and reference are those of the first answer, though the
    // request is already paid.
    QCOMPARE(replay.status, 200);
    QCOMPARE(f.referenceOf(replay), f.referenceOf(paid));
    // No key is given, so transfer() makes a new one. That makes it a second payment, which is
    // stopped by the state of the request.
    const auto second = f.transfer(f.bola, f.ada, 500, ofRequest);
    QCOMPARE(second.status, 409);
    QCOMPARE(chat_payment_tests::codeOf(second), QString("ALREADY_PAID"));
    // Unchanged since the one payment: Ada holds 500000 + 50000 and Bola 100000 - 50000.
    QCOMPARE(f.drive.balanceOf(f.ada), 550000);
    QCOMPARE(f.drive.balanceOf(f.bola), 50000);
  }

  // A split bill collects every share: each member pays their own named share once, the message
  // keeps who has paid, and it is paid when the last share is.
  void aSplitCollectsEveryShare() {
    PaymentChats f;
    // The fixture leaves Carl without money, and here he has a share to pay.
    if (f.drive.bankSend(f.drive.accountNumberOf(f.carl), 1000).status != 200) QFAIL("funding failed");
    const kit::Map shares{{f.ada, 3334}, {f.bola, 3333}, {f.carl, 3333}};
    // The amount is only the naira figure for display, 33.333…; what each member owes is read from
    // the kobo map.
    QCOMPARE(f.write(f.ada, "g1", "bill", kit::Map{{"amount", 100.0 / 3}, {"paymentKind", "split"}, {"paymentStatus", "pending"},
                                                    {"paymentTotalAmount", 100}, {"paymentSplitCount", 3},
                                                    {"paymentSharesKobo", shares}}), fine);
    const kit::Map ofBill{{"chatId", "g1"}, {"messageId", "bill"}};
    // ₦33.34 is Ada's share, one kobo more than Bola's, so it is refused as not his amount.
    QCOMPARE(f.transfer(f.bola, f.ada, 33.34, ofBill).status, 409);
    const auto bola = f.transfer(f.bola, f.ada, 33.33, ofBill);
    QCOMPARE(bola.status, 200);
    // stored() returns the document as it was at that moment, so the bill is read again after each
    // payment.
    kit::Map bill = f.stored("chats/g1/messages/bill");
    QCOMPARE(bill["paymentStatus"].asString(), QString("pending"));  // Carl has not paid yet
    QCOMPARE(bill["paymentPaidBy"][f.bola]["reference"].asString(), f.referenceOf(bola));
    QCOMPARE(bill["paymentPaidBy"][f.bola]["name"].asString(), QString("Bola"));
    // A new key, so this is not a replay: Bola's own share is settled even though the bill as a
    // whole is still pending.
    const auto again = f.transfer(f.bola, f.ada, 33.33, ofBill);
    QCOMPARE(again.status, 409);
    QCOMPARE(chat_payment_tests::codeOf(again), QString("ALREADY_PAID"));

    const auto carl = f.transfer(f.carl, f.ada, 33.33, ofBill);
    QCOMPARE(carl.status, 200);
    bill = f.stored("chats/g1/messages/bill");
    QCOMPARE(bill["paymentStatus"].asString(), QString("completed"));
    // Two payers complete a bill among three, because the asker's share counts as hers already and
    // is not recorded as a payment.
    QCOMPARE(bill["paymentPaidBy"].asMap().size(), 2);
    QCOMPARE(bill["paymentPaidBy"][f.carl]["reference"].asString(), f.referenceOf(carl));
    // Two shares of 3333 kobo arrive, 506666 in all. Ada's 3334 never leaves her wallet.
    QCOMPARE(f.drive.balanceOf(f.ada), 500000 + 2 * 3333);
    QCOMPARE(f.drive.balanceOf(f.carl), 100000 - 3333);
    // The asker's own share is never asked for, and nobody writes a payer in.
    QCOMPARE(f.transfer(f.ada, f.ada, 33.34, ofBill).status, 400);
    // Emptying the list of payers would let a paid share be collected again, so a client may not
    // touch it; nor may a new bill, below, start with a payer filled in.
    QCOMPARE(f.update(f.bola, "chats/g1/messages/bill", {{"paymentPaidBy", kit::Map{}}}), denied);
    QCOMPARE(f.write(f.ada, "g1", "claimed", kit::Map{{"amount", 100.0 / 3}, {"paymentKind", "split"}, {"paymentStatus", "pending"},
                                                       {"paymentTotalAmount", 100}, {"paymentSplitCount", 3},
                                                       {"paymentSharesKobo", shares},
                                                       {"paymentPaidBy", kit::Map{{f.bola, kit::Map{{"reference", "x"}}}}}}),
             denied);
  }

  // Why a payment did not go through is what the server said when it refused it, recorded with the
  // refusal; the payer's app cannot write a reason of its own. A split keeps it with that payer.
  void aFailureIsTheServersRecord() {
    PaymentChats f;
    // ₦2,000 is more than the ₦1,000 Bola has, so paying it must fail for lack of money.
    QCOMPARE(f.write(f.ada, "p1", "req", kit::Map{{"amount", 2000}, {"paymentKind", "request"}, {"paymentStatus", "pending"}}), fine);
    const auto poor = f.transfer(f.bola, f.ada, 2000, {{"chatId", "p1"}, {"messageId", "req"}});
    QCOMPARE(poor.status, 402);
    // The refused transfer moved no money but did change the message: its status and reason were
    // written by the server.
    kit::Map request = f.stored("chats/p1/messages/req");
    QCOMPARE(request["paymentStatus"].asString(), QString("failed"));
    QCOMPARE(request["paymentFailureReason"].asString(), QString("Your wallet balance is not enough for this payment."));
    QCOMPARE(f.update(f.bola, "chats/p1/messages/req", {{"paymentFailureReason", "Ada owes me anyway"}}), denied);
    // Bola cannot clear the failure either; setting the request back to pending is refused like
    // writing a reason.
    QCOMPARE(f.update(f.bola, "chats/p1/messages/req", {{"paymentStatus", "pending"}, {"paymentFailureReason", ""}}), denied);
    QCOMPARE(f.drive.balanceOf(f.ada), 500000);

    const kit::Map shares{{f.ada, 3334}, {f.bola, 3333}, {f.carl, 3333}};
    QCOMPARE(f.write(f.ada, "g1", "bill", kit::Map{{"amount", 100.0 / 3}, {"paymentKind", "split"}, {"paymentStatus", "pending"},
                                                    {"paymentTotalAmount", 100}, {"paymentSplitCount", 3},
                                                    {"paymentSharesKobo", shares}}), fine);
    const kit::Map ofBill{{"chatId", "g1"}, {"messageId", "bill"}};
    // The split stays pending after this refusal, since the others can still pay. Only Carl's
    // entry in paymentFailures tells of it.
    QCOMPARE(f.transfer(f.carl, f.ada, 33.33, ofBill).status, 402);  // Carl has nothing yet
    QCOMPARE(f.update(f.carl, "chats/g1/messages/bill", {{"paymentStatus", "failed"}, {"paymentFailureReason", "no"}}), denied);
    // The dotted name addresses Carl's single entry inside the map; even his own entry is not his
    // to write.
    QCOMPARE(f.update(f.carl, "chats/g1/messages/bill", {{"paymentFailures." + f.carl, "no"}}), denied);
    kit::Map bill = f.stored("chats/g1/messages/bill");
    QCOMPARE(bill["paymentStatus"].asString(), QString("pending"));  // nothing of Bola's part changed
    QCOMPARE(bill["paymentFailures"][f.carl].asString(), QString("Your wallet balance is not enough for this payment."));
    QVERIFY(bill["paymentFailures"][f.bola].isNull());
    // A later success clears the payer's failure.
    if (f.drive.bankSend(f.drive.accountNumberOf(f.carl), 1000).status != 200) QFAIL("funding failed");
    // A new key makes this a new attempt and not a replay of the refusal, so it can succeed now
    // that Carl has ₦1,000.
    QCOMPARE(f.transfer(f.carl, f.ada, 33.33, ofBill).status, 200);
    bill = f.stored("chats/g1/messages/bill");
    QVERIFY(bill["paymentFailures"][f.carl].isNull());
    QVERIFY(bill["paymentPaidBy"].asMap().contains(f.carl));
  }

  // The ledger's word on a payment goes to its payer and payees only; a pending message citing it is
  // completed only when it says what the ledger holds.
  void verifyTellsOnlyThePeoplePaid() {
    // First the plain lookup by reference is checked, for the two people of the payment and then
    // for others. After that the same route is given a chat message to settle.
    PaymentChats f;
    const QString paid = f.referenceOf(f.transfer(f.ada, f.bola, 500));
    // Asks as `who`; an empty uid stands for nobody signed in, which is answered with 401 below.
    auto ask = [&](const QString &who, const QString &query) { return f.drive.call(who, "GET", "/api/verify?" + query); };
    auto dataOf = [](const cloud::local::Response &r) { return r.json ? r.json->asMap().value("data").asMap() : kit::Map{}; };

    for (const QString &who : {f.ada, f.bola}) {
      const auto answer = ask(who, "reference=" + paid);
      QCOMPARE(answer.status, 200);
      const kit::Map data = dataOf(answer);
      QCOMPARE(data["payerUid"].asString(), f.ada);
      QCOMPARE(data["payeeUids"].asStringList(), QStringList{f.bola});
      QCOMPARE(data["amountKobo"].asInt(), 50000);
      QCOMPARE(data["status"].asString(), QString("completed"));
    }
    // A stranger is told what an unknown reference gets, so nothing about it leaks.
    const auto stranger = ask(f.carl, "reference=" + paid);
    const auto unknown = ask(f.ada, "reference=TLV-0000000000000000");
    QCOMPARE(stranger.status, 404);
    QCOMPARE(unknown.status, 404);
    // The two bodies are compared as a whole, so even a different wording for the stranger would
    // fail the test.
    QCOMPARE(*stranger.json, *unknown.json);
    QVERIFY(!stranger.json->asMap().contains("data"));
    QCOMPARE(ask(f.ada, "reference=").status, 400);
    QCOMPARE(ask({}, "reference=" + paid).status, 401);

    // A pending message that cites it (written before the money was confirmed) is settled by either side.
    auto pending = [&](const QString &chat, const QString &id, const kit::Value &amount, const QString &reference) {
      // A client is refused when it writes a pending transfer message, so this one goes in through
      // put().
      kit::Map m = PaymentChats::payment(f.ada, {{"amount", amount}, {"paymentKind", "transfer"}, {"paymentStatus", "pending"},
                                          {"paymentReference", reference}});
      f.put("chats/" + chat + "/messages/" + id, m);
    };
    // The message claims ₦400 where the ledger holds ₦500, so asking about it gives 409 and leaves
    // it pending.
    pending("p1", "wrong", 400, paid);
    const auto mismatched = ask(f.bola, "reference=" + paid + "&chatId=p1&messageId=wrong");
    QCOMPARE(mismatched.status, 409);
    QCOMPARE(chat_payment_tests::codeOf(mismatched), QString("PAYMENT_MISMATCH"));
    QCOMPARE(f.stored("chats/p1/messages/wrong")["paymentStatus"].asString(), QString("pending"));
    // Takes the reference out of this message again, so that m1 is the only one citing the
    // transfer when it is settled next.
    f.put("chats/p1/messages/wrong", {{"paymentReference", ""}});

    pending("p1", "m1", 500, paid);
    // Carl is no party to the payment, so naming a real message gets him no further than 404. For
    // Bola, a message id that does not exist gives 404 too.
    QCOMPARE(ask(f.carl, "reference=" + paid + "&chatId=p1&messageId=m1").status, 404);
    QCOMPARE(ask(f.bola, "reference=" + paid + "&chatId=p1&messageId=other").status, 404);
    QCOMPARE(f.stored("chats/p1/messages/m1")["paymentStatus"].asString(), QString("pending"));
    // Bola settles it although Ada wrote the message: asking as the payee is enough to have it
    // completed.
    const auto settled = ask(f.bola, "reference=" + paid + "&chatId=p1&messageId=m1");
    QCOMPARE(settled.status, 200);
    QCOMPARE(dataOf(settled)["messageStatus"].asString(), QString("completed"));
    QCOMPARE(f.stored("chats/p1/messages/m1")["paymentStatus"].asString(), QString("completed"));
    QCOMPARE(ask(f.ada, "reference=" + paid + "&chatId=p1&messageId=m1").status, 200);  // asking again is harmless

    // One transfer, one message: a second message citing the same money is not backed by it.
    pending("g1", "copy", 500, paid);
    // Ada is the payer and the amount is right, but m1 already stands for this transfer, so the
    // copy in the other chat cannot be completed with it.
    QCOMPARE(ask(f.ada, "reference=" + paid + "&chatId=g1&messageId=copy").status, 409);
    QCOMPARE(f.stored("chats/g1/messages/copy")["paymentStatus"].asString(), QString("pending"));
  }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included after it; its
// name follows that of the source file.
TALVIK_TEST(ChatPaymentsTest)
#include "tst_chat_payment_ledger.moc"
