/*
 * Checks the rules for chats, messages, notification requests and message reports by acting as
 * different people and comparing each call's error code with an expected text. Each test or data
 * row starts from a new People, which signs everyone in and seeds a private chat, a group and a
 * few messages with server rights. Attempts go through the acting person's Firestore and are
 * judged by the rules, while put and stored go past them to prepare or inspect the data. The
 * attempts of one test share that store, so their order matters: accepted writes stay in place for
 * the lines after them.
 */
#include <QCryptographicHash>
#include <QTest>

#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore_error.h"
#include "kit/clock.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"
#include "support/wait.h"

using kit::test::await;
using talvik::test::CloudTestbed;

namespace messaging_rule_tests {

using cloud::FieldValue;
using cloud::local::Caller;
using cloud::local::Write;

// These are the texts errorCodeOf gives for a permission refusal and for success. A call that
// fails in another way equals neither, so it cannot pass for a refusal.
const QString sendRefused = QStringLiteral("permission-denied");
const QString sendOk = QStringLiteral("no error");

// UTC text is the form the time checks below accept; the same moment written as local text is
// refused.
QString nowText() { return kit::isoUtc(kit::Clock::nowUtc()); }

// Awaiting inside the callable lets errorCodeOf catch the failure and return its code, so a
// refused write is a value to compare and does not end the test.
QString outcome(kit::Task<void> t) {
  return talvik::test::errorCodeOf<cloud::FirestoreError>([&] { await(std::move(t)); });
}
// Asking the server puts the read before the rules; an answer from a local cache would prove
// nothing about them.
QString readOutcome(const cloud::DocumentReference &ref) {
  return talvik::test::errorCodeOf<cloud::FirestoreError>([&] { await(ref.get(cloud::Source::server)); });
}
QString listOutcome(const cloud::Query &q) {
  return talvik::test::errorCodeOf<cloud::FirestoreError>([&] { await(q.get(cloud::Source::server)); });
}

// Ada (the bed's user), Bola and Carl, each signed in with clients of their own; Dayo is in no chat.
struct People {
  People() {
    ada = bed.signInAs("ada");
    bola = bed.client("bola").uid();
    carl = bed.client("carl").uid();
    dayo = bed.client("dayo").uid();
    // The id p1 is not the one a pair's private chat gets from its two uids. oneFirstChatPerPair
    // relies on that to show that an existing chat counts wherever it is stored.
    put("chats/p1", {{"participants", kit::List{ada, bola}}, {"isGroup", false}, {"admins", kit::List{}}});
    // Ada is the only admin here, and Bola and Carl are plain members, so the group tests can tell
    // membership from admin rights.
    put("chats/g1", {{"participants", kit::List{ada, bola, carl}}, {"isGroup", true}, {"admins", kit::List{ada}},
                     {"groupName", "Family"}});
    put("chats/p1/messages/m1", message(ada, "hello"));
    put("chats/g1/messages/m2", message(bola, "hi all"));
    put("chats/g1/messages/poll", message(carl, "Lunch?", {{"type", "poll"}, {"pollOptions", kit::List{"rice", "beans"}}}));
  }
  // Builds a complete text message from a person, then lets extra replace or add keys. The poll,
  // for example, overrides type and adds pollOptions while the other defaults stay.
  static kit::Map message(const QString &from, const QString &text, const kit::Map &extra = {}) {
    kit::Map m{{"senderId", from}, {"senderIdentityType", "user"}, {"senderDisplayName", ""}, {"senderBusinessId", ""},
               {"senderBusinessVerified", false}, {"text", text}, {"timestamp", "2026-01-15T10:00:00.000"},
               {"type", "text"}, {"status", "sent"}, {"reactions", kit::Map{}}, {"starredBy", kit::Map{}}};
    for (const auto &e : extra) m.insert(e.key, e.value);
    return m;
  }
  // The last argument merges into an existing document. A put of only unreadCounts on chats/p1
  // therefore leaves its participants in place, and a put with a delete marker removes just that
  // field.
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({Write::set(path, data, true)}, Caller::serverRights());
  }
  // Reads with server rights, so it shows what is really stored whoever the test is acting as. A
  // missing document gives an empty map.
  kit::Map stored(const QString &path) {
    const auto d = bed.cloud().store().get(path, Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  // Ada uses the bed's own Firestore because she is signed in there; everyone else has a separate
  // client.
  cloud::Firestore &as(const QString &name) { return name == "ada" ? bed.firestore() : bed.client(name).firestore(); }
  QString add(const QString &name, const QString &collection, const kit::Map &data) {
    // The collection and the data are passed as parameters because a coroutine keeps its
    // parameters in its own frame. Captures would live in this temporary lambda and could be gone
    // when the task resumes. Wrapping add this way also drops its result, giving the Task<void>
    // that outcome takes.
    return outcome([](cloud::CollectionReference c, kit::Map d) -> kit::Task<void> {
      auto adding = c.add(d);
      co_await adding;
    }(as(name).collection(collection), data));
  }
  QString update(const QString &name, const QString &path, const kit::Map &fields) {
    return outcome(as(name).doc(path).update(fields));
  }

  CloudTestbed bed;
  QString ada, bola, carl, dayo;
};

}  // namespace messaging_rule_tests

using messaging_rule_tests::sendRefused;
using messaging_rule_tests::sendOk;
using messaging_rule_tests::People;
using cloud::FieldValue;

class MessagingRulesTest : public QObject {
  Q_OBJECT
 private slots:
  void outsidersReadNothingOfAChat() {
    People f;
    // Carl belongs to g1 but not to p1, so being signed in, or being in some other chat, must not
    // be enough.
    QCOMPARE(messaging_rule_tests::readOutcome(f.as("carl").doc("chats/p1")), sendRefused);
    QCOMPARE(messaging_rule_tests::readOutcome(f.as("carl").doc("chats/p1/messages/m1")), sendRefused);
    QCOMPARE(messaging_rule_tests::listOutcome(f.as("carl").collection("chats/p1/messages")), sendRefused);
    // The same query succeeds for a participant, which shows that Carl's refusal is about who asks
    // and not about the query.
    QCOMPARE(messaging_rule_tests::listOutcome(f.as("bola").collection("chats/p1/messages")), sendOk);
    QCOMPARE(f.add("carl", "chats/p1/messages", People::message(f.carl, "let me in")), sendRefused);
  }

  // The sender is who the server knows: the caller, under their own name, verified only as a verified
  // business they belong to.
  void sendersAreWhoTheServerKnows_data() {
    // The value "self" puts Ada's id in the message, "bare" uses a minimal message without
    // identity keys, and "bola" uses Bola's id. Ada makes the call in every row.
    QTest::addColumn<QString>("senderField");
    QTest::addColumn<kit::Map>("identity");
    QTest::addColumn<QString>("expected");
    QTest::newRow("own name") << "self" << kit::Map{{"senderDisplayName", "Ada"}} << sendOk;
    QTest::newRow("no name") << "self" << kit::Map{{"senderDisplayName", ""}} << sendOk;
    QTest::newRow("group's first message, sendRefused identity keys") << "bare" << kit::Map{} << sendOk;
    QTest::newRow("someone else's id") << "bola" << kit::Map{} << sendRefused;
    // Compare with the row "own name": the two differ in the display name alone.
    QTest::newRow("another name") << "self" << kit::Map{{"senderDisplayName", "Bank of Lagos"}} << sendRefused;
    QTest::newRow("person marked verified") << "self" << kit::Map{{"senderBusinessVerified", true}} << sendRefused;
    // ADA stands for a uid that does not exist until the test body builds its people; the body
    // swaps it in.
    QTest::newRow("own verified business") << "self"
        << kit::Map{{"senderIdentityType", "business"}, {"senderBusinessId", "ADA"}, {"senderDisplayName", "Ada Foods"},
                    {"senderBusinessVerified", true}, {"senderSignature", kit::Map{{"businessName", "Ada Foods"}}}}
        << sendOk;
    QTest::newRow("business under another name") << "self"
        << kit::Map{{"senderIdentityType", "business"}, {"senderBusinessId", "ADA"}, {"senderDisplayName", "Ada Bank"},
                    {"senderBusinessVerified", true}}
        << sendRefused;
    // The mark has to agree with the sender's standing in both directions: a verified business
    // sent as unverified is refused, just as a person sent as verified is.
    QTest::newRow("business not marked verified") << "self"
        << kit::Map{{"senderIdentityType", "business"}, {"senderBusinessId", "ADA"}, {"senderDisplayName", "Ada Foods"},
                    {"senderBusinessVerified", false}}
        << sendRefused;
    // A member writes as the business only in the business's own chats (tests/cloud/business).
    QTest::newRow("active member outside the business's chats") << "self"
        << kit::Map{{"senderIdentityType", "business"}, {"senderBusinessId", "CARL"}, {"senderDisplayName", "Carl Motors"},
                    {"senderBusinessVerified", true}, {"senderStaffName", "Ada"}}
        << sendRefused;
    QTest::newRow("invited member") << "self"
        << kit::Map{{"senderIdentityType", "business"}, {"senderBusinessId", "BOLA"}, {"senderDisplayName", "Bola Cakes"},
                    {"senderBusinessVerified", true}}
        << sendRefused;
    QTest::newRow("unverified business") << "self"
        << kit::Map{{"senderIdentityType", "business"}, {"senderBusinessId", "DAYO"}, {"senderDisplayName", "Dayo Ltd"},
                    {"senderBusinessVerified", true}}
        << sendRefused;
  }
  void sendersAreWhoTheServerKnows() {
    QFETCH(QString, senderField);
    QFETCH(kit::Map, identity);
    QFETCH(QString, expected);
    People f;
    // Any placeholder other than ADA, BOLA or CARL yields Dayo's uid, so a row about a further
    // person needs a branch of its own here.
    const auto idOf = [&](const QString &name) { return name == "ADA" ? f.ada : name == "BOLA" ? f.bola : name == "CARL" ? f.carl : f.dayo; };
    // The stored name ends in a space while the accepted row sends "Ada Foods" without one, so the
    // comparison must not count that space.
    f.put("businessProfiles/" + f.ada, {{"status", "verified"}, {"businessName", "Ada Foods "}});
    f.put("businessProfiles/" + f.carl, {{"status", "verified"}, {"businessName", "Carl Motors"}});
    f.put("businessProfiles/" + f.bola, {{"status", "verified"}, {"businessName", "Bola Cakes"}});
    f.put("businessProfiles/" + f.dayo, {{"status", "pending"}, {"businessName", "Dayo Ltd"}});
    // The path runs from the business owner's uid to the member's uid. Ada is thus an active
    // manager in Carl's business and merely invited to Bola's.
    f.put("businessMembers/" + f.carl + "/roster/" + f.ada, {{"uid", f.ada}, {"role", "manager"}, {"status", "active"}});
    f.put("businessMembers/" + f.bola + "/roster/" + f.ada, {{"uid", f.ada}, {"role", "staff"}, {"status", "invited"}});
    // The bare form has no senderIdentityType, display name or business keys at all, which is
    // different from sending them empty.
    kit::Map m = senderField == "bare" ? kit::Map{{"senderId", f.ada}, {"text", "Group \"Family\" created"}, {"type", "text"}, {"status", "sent"}}
                                       : People::message(senderField == "self" ? f.ada : f.bola, "hello");
    // The row's identity goes on top of the finished message, so it wins over the defaults. Only
    // senderBusinessId needs translating from placeholder to uid.
    for (const auto &e : identity) {
      kit::Value v = e.value;
      if (e.key == "senderBusinessId") v = idOf(e.value.asString());
      m.insert(e.key, v);
    }
    QCOMPARE(f.add("ada", "chats/p1/messages", m), expected);
  }

  // A dotted key such as "reactions." plus a uid addresses one entry of the map, so the rules can
  // tell whose mark is being changed while the other entries stay as they are.
  void participantsChangeOnlyTheirOwnMarks() {
    People f;
    const QString m1 = "chats/p1/messages/m1";  // Ada's
    // Bola reacts, stars and reads Ada's message, for herself only.
    QCOMPARE(f.update("bola", m1, {{"reactions." + f.bola, "👍"}, {"starredBy." + f.bola, "2026-01-15T10:01:00.000"}}), sendOk);
    // Reading a message moves the shared status and records the reader's own readBy entry in one
    // update.
    QCOMPARE(f.update("bola", m1, {{"status", "read"}, {"readAt", "2026-01-15T10:02:00.000"}, {"readBy." + f.bola, "2026-01-15T10:02:00.000"}}), sendOk);
    QCOMPARE(f.update("bola", m1, {{"reactions." + f.ada, "👎"}}), sendRefused);
    QCOMPARE(f.update("bola", m1, {{"readBy." + f.ada, "2026-01-15T10:02:00.000"}}), sendRefused);
    // A new message is needed because m1 is already "read" by now, and setting the same status
    // again would not show a change being refused.
    f.put("chats/p1/messages/m3", People::message(f.ada, "unread"));
    QCOMPARE(f.update("ada", "chats/p1/messages/m3", {{"status", "read"}}), sendRefused);  // a sender does not read her own message
    // The status does not go backwards: m1 became "read" above, so a return to "sent" is refused
    // even to the participant who read it.
    QCOMPARE(f.update("bola", m1, {{"status", "sent"}}), sendRefused);
    // Editing is the sender's, of text messages only.
    QCOMPARE(f.update("bola", m1, {{"text", "hello from Ada (not)"}, {"editedAt", "2026-01-15T10:03:00.000"}}), sendRefused);
    QCOMPARE(f.update("ada", m1, {{"text", "hello, edited"}, {"editedAt", "2026-01-15T10:03:00.000"}}), sendOk);
    // Carl sent this poll, so the refusal is due to the message's type and not to who edits it.
    QCOMPARE(f.update("carl", "chats/g1/messages/poll", {{"text", "Dinner?"}, {"editedAt", "2026-01-15T10:03:00.000"}}), sendRefused);
    QCOMPARE(f.update("bola", "chats/g1/messages/poll", {{"pollVotes." + f.bola, "rice"}}), sendOk);
    // A vote must equal one of the seeded options exactly. They are "rice" and "beans", so "Rice"
    // with a capital is not among them.
    QCOMPARE(f.update("bola", "chats/g1/messages/poll", {{"pollVotes." + f.bola, "Rice"}}), sendRefused);
    // Fields of the send and of the backend never change; no message is deleted by a client.
    QCOMPARE(f.update("ada", m1, {{"senderId", f.bola}}), sendRefused);
    QCOMPARE(f.update("ada", m1, {{"linkPreview", kit::Map{{"url", "https://x.test"}}}}), sendRefused);
    QCOMPARE(messaging_rule_tests::outcome(f.as("ada").doc(m1).remove()), sendRefused);
    // The stored text is still that of the one accepted edit, so none of the refused attempts
    // around it got through in part.
    QCOMPARE(f.stored(m1)["text"].asString(), QString("hello, edited"));
  }

  void recallIsTheSendersOrAGroupAdmins() {
    People f;
    // A recall is an update that replaces the text, stamps deletedAt and empties the marks; the
    // document itself stays. The delete marker for location is sent although these messages have
    // none, so one map serves messages with and without a place.
    const kit::Map recall{{"text", "This message was deleted"}, {"deletedAt", "2026-01-15T10:05:00.000"},
                          {"reactions", kit::Map{}}, {"starredBy", kit::Map{}}, {"location", FieldValue::deleteField()}};
    kit::Map byOther = recall;
    // Carl names himself correctly, so what stops him in the group is that he is no admin, not a
    // wrong recalledBy.
    byOther.insert("recalledBy", f.carl);
    QCOMPARE(f.update("bola", "chats/p1/messages/m1", recall), sendRefused);  // not hers, and no group admin
    QCOMPARE(f.update("carl", "chats/g1/messages/m2", byOther), sendRefused);  // a member, not an admin
    byOther.insert("recalledBy", f.ada);
    QCOMPARE(f.update("ada", "chats/g1/messages/m2", byOther), sendOk);  // the group's admin, named
    QCOMPARE(f.stored("chats/g1/messages/m2")["recalledBy"].asString(), f.ada);
    // The sender recalls her own message without recalledBy; that key goes with a recall of
    // somebody else's message.
    QCOMPARE(f.update("ada", "chats/p1/messages/m1", recall), sendOk);
    // Final: nothing brings it back.
    QCOMPARE(f.update("ada", "chats/p1/messages/m1", {{"text", "back"}, {"editedAt", "2026-01-15T10:06:00.000"}}), sendRefused);
    // Bola could react to this message before the recall. Afterwards even a participant's own mark
    // is refused.
    QCOMPARE(f.update("bola", "chats/p1/messages/m1", {{"reactions." + f.bola, "😮"}}), sendRefused);
  }

  void unreadCountersAndTypingAreOnesOwn() {
    People f;
    // The starting counts are 3 for Ada and 2 for Bola. The check near the end expects 3 and 0, so
    // just one of the counter attempts below may take effect.
    f.put("chats/p1", {{"unreadCounts", kit::Map{{f.ada, 3}, {f.bola, 2}}}});
    QCOMPARE(f.update("bola", "chats/p1", {{"unreadCounts." + f.ada, FieldValue::increment(1)}}), sendRefused);
    QCOMPARE(f.update("bola", "chats/p1", {{"unreadCounts." + f.ada, 0}}), sendRefused);
    // A person's own counter may be cleared but not set freely: going from 2 to 5 is refused,
    // going to 0 is accepted.
    QCOMPARE(f.update("bola", "chats/p1", {{"unreadCounts." + f.bola, 5}}), sendRefused);
    QCOMPARE(f.update("bola", "chats/p1", {{"unreadCounts." + f.bola, 0}}), sendOk);
    // Only the time varies between calls, so a different result can come only from updatedAt.
    const auto typing = [&](const kit::Value &at) {
      return f.update("bola", "chats/p1", {{"typing." + f.bola, kit::Map{{"isTyping", true}, {"updatedAt", at}}}});
    };
    QCOMPARE(typing(messaging_rule_tests::nowText()), sendOk);
    // Neither a time that keeps "typing..." up for good nor none at all.
    QCOMPARE(typing(kit::isoUtc(kit::Clock::nowUtc().addDays(1))), sendRefused);
    // This is the present moment too, but written as local text, so the form is checked as well as
    // the time.
    QCOMPARE(typing(kit::isoLocal(kit::Clock::now())), sendRefused);
    QCOMPARE(f.update("bola", "chats/p1", {{"typing." + f.bola, kit::Map{{"isTyping", true}}}}), sendRefused);
    QCOMPARE(f.update("bola", "chats/p1", {{"typing." + f.bola, FieldValue::deleteField()}}), sendOk);
    // This reaches into Ada's entry one level deeper than the updates above, so a nested path must
    // be traced back to its owner too.
    QCOMPARE(f.update("bola", "chats/p1", {{"typing." + f.ada + ".isTyping", true}}), sendRefused);
    QCOMPARE(f.update("bola", "chats/p1", {{"lastMessage", "hey"}, {"lastMessageTime", messaging_rule_tests::nowText()}, {"lastMessageSenderId", f.bola}}), sendOk);
    // Bola may describe the last message as her own, as in the line before, but not attribute it
    // to Ada.
    QCOMPARE(f.update("bola", "chats/p1", {{"lastMessageSenderId", f.ada}}), sendRefused);
    // Each key goes in an update of its own, so a refusal of one cannot hide that another would be
    // accepted. The failure message names the key.
    for (const auto &[key, value] : std::vector<std::pair<QString, kit::Value>>{
             {"kind", "business"}, {"rideOpen", true}, {"isGroup", true}, {"createdBy", f.bola}, {"participants", kit::List{f.bola, f.carl}}})
      QVERIFY2(f.update("bola", "chats/p1", {{key, value}}) == sendRefused, qPrintable(key));
    QCOMPARE(f.stored("chats/p1")["unreadCounts"].asMap(), (kit::Map{{f.ada, 3}, {f.bola, 0}}));
    QCOMPARE(messaging_rule_tests::outcome(f.as("ada").doc("chats/p1").remove()), sendRefused);
  }

  // Every inbox is ordered by its chats' last message times: a participant writes their present moment,
  // by the server's clock and in the stored form, never one that keeps the chat on top.
  void lastMessageTimeIsTheWritersNow() {
    People f;
    const QDateTime now = kit::Clock::nowUtc();
    // The four values are a year ahead, the present as local text, three days back, and the
    // present as a Timestamp. Two of them name the right moment in the wrong form, so checking the
    // time alone would let them pass.
    for (const kit::Value &forged : {kit::Value(kit::isoUtc(now.addDays(365))), kit::Value(kit::isoLocal(now)),
                                     kit::Value(kit::isoUtc(now.addDays(-3))), kit::Value(kit::Timestamp::fromDateTime(now))})
      QVERIFY2(f.update("bola", "chats/p1", {{"lastMessage", "hey"}, {"lastMessageTime", forged}}) == sendRefused,
               qPrintable(forged.asString()));
    // The same moment as two of the refused values, now as UTC text.
    QCOMPARE(f.update("bola", "chats/p1", {{"lastMessage", "hey"}, {"lastMessageTime", kit::isoUtc(now)}}), sendOk);
    // Creating a chat is checked as well as updating one. The group is sent twice and differs only
    // in lastMessageTime, so the time decides between refusal and success.
    kit::Map group{{"participants", kit::List{f.ada, f.bola}}, {"isGroup", true}, {"admins", kit::List{f.ada}},
                   {"createdBy", f.ada}, {"lastMessageTime", kit::isoUtc(now.addDays(365))}};
    QCOMPARE(f.add("ada", "chats", group), sendRefused);
    group.insert("lastMessageTime", kit::isoUtc(now));
    QCOMPARE(f.add("ada", "chats", group), sendOk);
  }

  // The steps build on one another: the admin list changes halfway, and the later departures
  // depend on who is admin by then.
  void groupKeysAreTheAdmins() {
    People f;
    QCOMPARE(f.update("bola", "chats/g1", {{"groupName", "Bola's"}}), sendRefused);
    QCOMPARE(f.update("ada", "chats/g1", {{"groupName", "Family & friends"}}), sendOk);
    // Bola is a member, but she cannot promote herself; the same kind of change is accepted
    // further down when Ada makes it.
    QCOMPARE(f.update("bola", "chats/g1", {{"admins", FieldValue::arrayUnion({f.bola})}}), sendRefused);
    QCOMPARE(f.update("ada", "chats/g1", {{"admins", FieldValue::arrayUnion({f.dayo})}}), sendRefused);  // not a member
    QCOMPARE(f.update("ada", "chats/g1", {{"participants", kit::List{f.ada, f.bola, f.carl, f.carl}}}), sendRefused);  // duplicate
    QCOMPARE(f.update("bola", "chats/g1", {{"participants", FieldValue::arrayUnion({f.dayo})}}), sendRefused);
    // The only admin cannot leave members without one; once Bola is an admin too, she can.
    QCOMPARE(f.update("ada", "chats/g1", {{"participants", FieldValue::arrayRemove({f.ada})}, {"admins", FieldValue::arrayRemove({f.ada})}}), sendRefused);
    // This is what makes Ada's departure possible: once she is gone, the admins are still Bola and
    // not an empty list.
    QCOMPARE(f.update("ada", "chats/g1", {{"admins", FieldValue::arrayUnion({f.bola})}}), sendOk);
    // Both lists change in one update. Dayo's refusal above shows that an admin has to be a
    // participant, so taking Ada off participants alone would leave an admin who is no member.
    QCOMPARE(f.update("ada", "chats/g1", {{"participants", FieldValue::arrayRemove({f.ada})}, {"admins", FieldValue::arrayRemove({f.ada})}}), sendOk);
    // Anyone leaves by themself, and takes nobody with them.
    QCOMPARE(f.update("carl", "chats/g1", {{"participants", kit::List{f.carl}}}), sendRefused);
    // At this point the participants are Bola and Carl. Removing only his own uid leaves Bola,
    // whereas the list written just before would have dropped her.
    QCOMPARE(f.update("carl", "chats/g1", {{"participants", FieldValue::arrayRemove({f.carl})}}), sendOk);
    QCOMPARE(f.stored("chats/g1")["participants"].asStringList(), QStringList{f.bola});
  }

  // A group's name, description and pinned announcement keep their lengths whoever writes them; a
  // group named at length before still takes messages.
  void groupTextsKeepTheirLengths_data() {
    // Each row names a chat field and the greatest length it may have; the test body tries that
    // length and one more.
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("limit");
    QTest::newRow("name") << "groupName" << 100;
    QTest::newRow("description") << "groupDescription" << 240;
    QTest::newRow("pinned announcement") << "pinnedAnnouncementText" << 500;
  }
  void groupTextsKeepTheirLengths() {
    QFETCH(QString, key);
    QFETCH(int, limit);
    People f;
    // Tests both sides of the limit. For groupName, 100 characters are accepted and 101 refused,
    // and the number 100 is refused because it is not text.
    QCOMPARE(f.update("ada", "chats/g1", {{key, QString(limit, u'x')}}), sendOk);
    QCOMPARE(f.update("ada", "chats/g1", {{key, QString(limit + 1, u'x')}}), sendRefused);
    QCOMPARE(f.update("ada", "chats/g1", {{key, limit}}), sendRefused);
    // The stored length still equals the limit, so neither refused write replaced the accepted
    // text.
    QCOMPARE(f.stored("chats/g1")[key].asString().size(), limit);
    // The limit has to hold at creation too, otherwise a new group could bring in a text that an
    // update may not.
    kit::Map group{{"participants", kit::List{f.ada, f.bola}}, {"isGroup", true}, {"admins", kit::List{f.ada}},
                   {"createdBy", f.ada}, {key, QString(limit + 1, u'x')}};
    QCOMPARE(f.add("ada", "chats", group), sendRefused);
    group.insert(key, QString(limit, u'x'));
    QCOMPARE(f.add("ada", "chats", group), sendOk);
    // Server rights store what no client may write here: a name of 150 characters against a limit
    // of 100.
    f.put("chats/g1", {{key, QString(limit + 50, u'x')}});
    // This update leaves the overlong text alone and must pass. The limit therefore applies when
    // the text is written, not whenever the chat is.
    QCOMPARE(f.update("bola", "chats/g1", {{"lastMessage", "hi"}, {"lastMessageTime", messaging_rule_tests::nowText()}, {"lastMessageSenderId", f.bola}}),
             sendOk);
  }

  // Once the trip is over its chat takes no more messages; what was said stays readable and markable.
  void aFinishedRidesChatTakesNoMessages() {
    People f;
    // Server rights are needed because clients may not set kind or rideOpen on a chat, as
    // unreadCountersAndTypingAreOnesOwn checks.
    f.put("chats/trip", {{"participants", kit::List{f.ada, f.bola}}, {"isGroup", false}, {"kind", "ride"}, {"rideOpen", true},
                         {"unreadCounts", kit::Map{{f.ada, 1}}}});
    const kit::Map summary{{"lastMessage", "Outside"}, {"lastMessageTime", messaging_rule_tests::nowText()}, {"lastMessageSenderId", f.bola}};
    // While the ride is open, the message and the summary after it are accepted, so the refusals
    // in the loop can be put down to rideOpen.
    QCOMPARE(f.add("bola", "chats/trip/messages", People::message(f.bola, "Outside")), sendOk);
    QCOMPARE(f.update("bola", "chats/trip", summary), sendOk);
    // Stored before the chat closes, so that there is an earlier message left to read and mark
    // afterwards.
    f.put("chats/trip/messages/said", People::message(f.bola, "Here"));
    // Only the boolean true keeps the chat open. The cases are false, the text "true", and a null
    // that stands for the field being absent.
    for (const kit::Value &closed : {kit::Value(false), kit::Value("true"), kit::Value()}) {
      // A null case becomes a delete marker, and since put merges, the participants and the other
      // fields survive each round.
      f.put("chats/trip", {{"rideOpen", closed.isNull() ? kit::Value(FieldValue::deleteField()) : closed}});
      QCOMPARE(f.add("bola", "chats/trip/messages", People::message(f.bola, "Still here?")), sendRefused);
      QCOMPARE(f.update("bola", "chats/trip", {{"lastMessage", "Still here?"}, {"lastMessageTime", messaging_rule_tests::nowText()}}),
               sendRefused);
    }
    // After the loop rideOpen is absent altogether, and Ada can still clear her counter, mark the
    // message as read, react to it and read it.
    QCOMPARE(f.update("ada", "chats/trip", {{"unreadCounts." + f.ada, 0}}), sendOk);
    QCOMPARE(f.update("ada", "chats/trip/messages/said", {{"status", "read"}, {"reactions." + f.ada, "👍"}}), sendOk);
    QCOMPARE(messaging_rule_tests::readOutcome(f.as("ada").doc("chats/trip/messages/said")), sendOk);
  }

  // One private chat per pair, at the id made of the two and made by one of them; every other chat at an
  // id that no pair's chat can have.
  void oneFirstChatPerPair() {
    People f;
    // The participants are stored in sorted order whoever creates the chat, while createdBy keeps
    // the actual creator.
    const auto chat = [&](const QString &creator, const QString &other) {
      QStringList pair{creator, other};
      pair.sort();
      return kit::Map{{"participants", kit::List{pair[0], pair[1]}}, {"lastMessage", ""}, {"lastMessageTime", messaging_rule_tests::nowText()},
                      {"lastMessageSenderId", ""}, {"unreadCount", 0}, {"isGroup", false}, {"groupName", ""},
                      {"groupDescription", ""}, {"groupImage", ""}, {"createdBy", creator}, {"admins", kit::List{}}};
    };
    // The smaller uid comes first, so both argument orders give one id: for "a1" and "b2", either
    // way round, it is chats/a1_b2.
    const auto idOf = [](QString a, QString b) { return "chats/" + (a < b ? a + "_" + b : b + "_" + a); };
    const auto setAs = [&](const QString &name, const QString &path, const kit::Map &data) {
      return messaging_rule_tests::outcome(f.as(name).doc(path).set(data));
    };
    QCOMPARE(f.add("carl", "chats", chat(f.carl, f.dayo)), sendRefused);  // an automatic id is no pair's
    // One extra character after the two uids is enough for a refusal, so the id must match the
    // pair exactly and not just begin with it.
    QCOMPARE(setAs("carl", "chats/" + f.carl + "_" + f.dayo + "x", chat(f.carl, f.dayo)), sendRefused);
    QCOMPARE(setAs("carl", idOf(f.carl, f.dayo), chat(f.carl, f.dayo)), sendOk);
    // Dayo is in the pair and the data is valid for him to create, but the document exists
    // already. The next line confirms that Carl is still its creator.
    QCOMPARE(setAs("dayo", idOf(f.carl, f.dayo), chat(f.dayo, f.carl)), sendRefused);  // no overwrite
    QCOMPARE(f.stored(idOf(f.carl, f.dayo))["createdBy"].asString(), f.carl);
    // The pair's own id is free, since p1 is stored under another name. The rule must therefore
    // look for an existing chat of the two and not just at the id.
    QCOMPARE(setAs("ada", idOf(f.ada, f.bola), chat(f.ada, f.bola)), sendRefused);  // the pair has p1 already
    // Not for others, not as a backend chat, not with a person who blocked the creator.
    QCOMPARE(setAs("ada", idOf(f.bola, f.dayo), chat(f.bola, f.dayo)), sendRefused);
    // Ada and Dayo share no chat so far, so an earlier chat cannot be the reason for the refusals
    // that follow.
    kit::Map business = chat(f.ada, f.dayo);
    business.insert("kind", "business");
    QCOMPARE(setAs("ada", idOf(f.ada, f.dayo), business), sendRefused);
    // The block is in the other person's user document, so creating a chat makes the rules consult
    // more than the data being written.
    f.put("users/" + f.dayo, {{"blockedUserIds", kit::List{f.ada}}});
    QCOMPARE(setAs("ada", idOf(f.ada, f.dayo), chat(f.ada, f.dayo)), sendRefused);
    // A group takes an automatic id, never a pair's.
    kit::Map group = chat(f.ada, f.dayo);
    group.insert("isGroup", true);
    group.insert("admins", kit::List{f.ada});
    // The same group is accepted at an automatic id in the next line, so it is the pair's id that
    // is refused here.
    QCOMPARE(setAs("ada", idOf(f.ada, f.carl), group), sendRefused);
    QCOMPARE(f.add("ada", "chats", group), sendOk);
  }

  void chatNotificationsComeFromTheSender() {
    People f;
    // The defaults describe a valid request from Ada about chat p1; each attempt below changes one
    // thing about it.
    const auto request = [&](const QString &to, const QString &messageId, bool sent = false) {
      return kit::Map{{"to", to}, {"from", f.ada}, {"chatId", "p1"}, {"messageId", messageId}, {"title", "Ada"},
                      {"body", "hello"}, {"type", "chat_message"}, {"createdAt", "2026-01-15T10:00:00.000"}, {"sent", sent}};
    };
    QCOMPARE(f.add("ada", "notifications", request(f.bola, "m1")), sendOk);
    QCOMPARE(f.add("ada", "notifications", request(f.carl, "m1")), sendRefused);  // not in the chat
    // The message named must exist in the chat; here it does not.
    QCOMPARE(f.add("ada", "notifications", request(f.bola, "nope")), sendRefused);
    // A client may not file a request that already counts as delivered.
    QCOMPARE(f.add("ada", "notifications", request(f.bola, "m1", true)), sendRefused);
    f.put("chats/p1/messages/b1", People::message(f.bola, "Bola's"));
    QCOMPARE(f.add("ada", "notifications", request(f.bola, "b1")), sendRefused);  // not her message
    // The message expired one millisecond ago but its document is still there, so the refusal
    // rests on the time and not on a missing message.
    f.put("chats/p1/messages/gone", People::message(f.ada, "brief", {{"expiresAt", kit::Timestamp::fromMillis(kit::Clock::nowMs() - 1)}}));
    QCOMPARE(f.add("ada", "notifications", request(f.bola, "gone")), sendRefused);  // disappeared already
    // Delivery is the backend's mark.
    f.put("notifications/n1", request(f.bola, "m1"));
    // Delivery happens in queued work, so the flag is read only after that work has run.
    talvik::test::runQueuedWork();
    QCOMPARE(f.stored("notifications/n1")["sent"].optBool(), std::optional<bool>(true));
    QCOMPARE(f.update("bola", "notifications/n1", {{"sent", false}}), sendRefused);
  }

  // A request speaks as its chat or its sender and says what the message says; nothing else rides on it.
  void chatNotificationsSayWhatTheMessageSays_data() {
    QTest::addColumn<QString>("chat");
    QTest::addColumn<QString>("messageId");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("extraKey");
    QTest::addColumn<bool>("accepted");
    // This emoji is one character but two UTF-16 units in a QString. A cut that counted units
    // would fall at a different place from one that counts characters.
    const QString emoji = QString::fromUtf8("\U0001F600");
    // Here accepted comes before extra so that extra can have a default. The stream below must
    // still follow the order of the columns, with accepted last.
    const auto row = [](const char *name, const char *chat, const char *message, const QString &title, const QString &body,
                        bool accepted, const char *extra = "") {
      QTest::newRow(name) << QString(chat) << QString(message) << title << body << QString(extra) << accepted;
    };
    row("the sender's name and words", "p1", "m1", "Ada", "hello", true);
    // "Someone" is accepted as the title when no name is given, while any other name than the
    // sender's, as in the next row, is not.
    row("no name", "p1", "m1", "Someone", "hello", true);
    row("another name", "p1", "m1", "Talvik Security", "hello", false);
    row("other words", "p1", "m1", "Ada", "Your account is locked. Open the link.", false);
    row("a key that routes the click", "p1", "m1", "Ada", "hello", false, "action");
    // In a group the title is the chat's groupName, here "Family"; the next row sends the same
    // message under Ada's name and is refused.
    row("a group under its name", "g1", "a1", "Family", "see you", true);
    row("a group under the sender's name", "g1", "a1", "Ada", "see you", false);
    row("a picture's caption", "p1", "pic", "Ada", "Sunset", true);
    // The stored picture has the text "Photo" and the caption "Sunset", and either is accepted as
    // the body.
    row("a picture without one", "p1", "pic", "Ada", "Photo", true);
    row("a document's name", "p1", "doc", "Ada", "Document: plan.pdf", true);
    // The body uses the name from the location map. The second line of the message's text, which
    // holds a link, does not appear in it.
    row("a place", "p1", "loc", "Ada", "Location: Tafawa Balewa Square", true);
    // The message has 141 emoji, one more than the 140 that are kept, so the body is 140 of them
    // followed by "...". The next row sends all 141 and is refused.
    row("a long text, cut", "p1", "long", "Ada", emoji.repeated(140) + "...", true);
    row("a long text, whole", "p1", "long", "Ada", emoji.repeated(141), false);
    row("an empty text", "p1", "empty", "Ada", "New message", true);
  }
  void chatNotificationsSayWhatTheMessageSays() {
    QFETCH(QString, chat);
    QFETCH(QString, messageId);
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(QString, extraKey);
    QFETCH(bool, accepted);
    People f;
    // The messages for all rows are stored each time, and the row's messageId picks the one it is
    // about. All of them are Ada's, so the sender is not what a refusal turns on.
    f.put("chats/g1/messages/a1", People::message(f.ada, "see you"));
    f.put("chats/p1/messages/pic", People::message(f.ada, "Photo", {{"type", "image"}, {"caption", "Sunset"}}));
    f.put("chats/p1/messages/doc", People::message(f.ada, "plan.pdf", {{"type", "document"}}));
    f.put("chats/p1/messages/loc", People::message(f.ada, "Tafawa Balewa Square\nhttps://maps.example/x",
                                                   {{"type", "location"},
                                                    {"location", kit::Map{{"kind", "place"}, {"name", "Tafawa Balewa Square"}}}}));
    f.put("chats/p1/messages/long", People::message(f.ada, QString::fromUtf8("\U0001F600").repeated(141)));
    f.put("chats/p1/messages/empty", People::message(f.ada, ""));
    // Bola is in both p1 and g1, so she is a valid recipient whichever chat the row names.
    kit::Map request{{"to", f.bola}, {"from", f.ada}, {"chatId", chat}, {"messageId", messageId}, {"title", title},
                     {"body", body}, {"type", "chat_message"}, {"createdAt", "2026-01-15T10:00:00.000"}, {"sent", false}};
    // The title and body are those of the accepted first row, so it is the added key that causes
    // the refusal.
    if (!extraKey.isEmpty()) request.insert(extraKey, "openWallet");
    QCOMPARE(f.add("ada", "notifications", request), accepted ? sendOk : sendRefused);
  }

  void reportsComeFromTheChatAndStayWithStaff() {
    People f;
    // The given sender fills both messageSenderId and reportedUserId. The messageId is m1 until a
    // caller replaces it, so it has to be kept in step with the id the report is filed under.
    const auto report = [&](const QString &by, const QString &chatId, const QString &sender) {
      return kit::Map{{"type", "message"}, {"chatId", chatId}, {"messageId", "m1"}, {"messageSenderId", sender},
                      {"reportedUserId", sender}, {"reason", "spam"}, {"details", ""}, {"messagePreview", "hello"},
                      {"messageType", "text"}, {"reporterId", by}, {"status", "open"}, {"createdAt", "2026-01-15T10:00:00.000"}};
    };
    // A message report sits under the id of its reporter and message, as an outside client computes it.
    const auto idOf = [](const QString &by, const QString &chatId, const QString &messageId) {
      // The chat and message ids are joined as "p1/m1" and hashed, and the first 32 of the 64 hex
      // digits are kept. The same reporter and message always give the same id, so a second report
      // meets the first one.
      return QStringLiteral("reports/msg_") + by + u'_' +
             QString::fromLatin1(QCryptographicHash::hash((chatId + u'/' + messageId).toUtf8(), QCryptographicHash::Sha256)
                                     .toHex()
                                     .left(32));
    };
    const auto file = [&](const QString &who, const QString &path, const kit::Map &data) {
      return messaging_rule_tests::outcome(f.as(who).doc(path).set(data));
    };
    const QString bolasReport = idOf(f.bola, "p1", "m1");
    // The content is the same as in the accepted report below; only the automatic id differs.
    QCOMPARE(f.add("bola", "reports", report(f.bola, "p1", f.ada)), sendRefused);  // under any other id
    QCOMPARE(file("bola", idOf(f.bola, "p1", "m2"), report(f.bola, "p1", f.ada)), sendRefused);  // another message's id
    QCOMPARE(file("bola", bolasReport, report(f.bola, "p1", f.ada)), sendOk);
    // The same message reported again: the document exists, and nobody changes a report.
    kit::Map again = report(f.bola, "p1", f.ada);
    again.insert("reason", "harassment");
    QCOMPARE(file("bola", bolasReport, again), sendRefused);
    // The reason is still "spam", so the second filing neither replaced nor merged into the first.
    QCOMPARE(f.stored(bolasReport).value("reason").asString(), QStringLiteral("spam"));
    // The reporter may see that their report is there; nobody else may, and a report of a person stays
    // free of that id.
    QCOMPARE(messaging_rule_tests::readOutcome(f.as("bola").doc(bolasReport)), sendOk);
    // No report was filed for m9, yet the read is allowed: the id begins with Bola's own uid, so
    // she may learn that nothing is there.
    QCOMPARE(messaging_rule_tests::readOutcome(f.as("bola").doc(idOf(f.bola, "p1", "m9"))), sendOk);
    // Ada is the person reported and is in the chat, but she must not find out that the report
    // exists.
    QCOMPARE(messaging_rule_tests::readOutcome(f.as("ada").doc(bolasReport)), sendRefused);
    QCOMPARE(file("carl", idOf(f.carl, "p1", "m1"), report(f.carl, "p1", f.ada)), sendRefused);  // not in that chat
    QCOMPARE(file("bola", bolasReport, report(f.bola, "p1", f.carl)), sendRefused);  // not the message's sender
    // Bola files under Ada's id and in Ada's name. The id and the data agree with each other, but
    // not with the caller.
    QCOMPARE(file("bola", idOf(f.ada, "p1", "m1"), report(f.ada, "p1", f.ada)), sendRefused);
    kit::Map resolved = report(f.bola, "p1", f.ada);
    resolved.insert("status", "resolved");
    // Bola's id for m1 is taken, so a new message is needed; otherwise the refusal could come from
    // the existing document and not from the "resolved" status.
    f.put("chats/p1/messages/m3", People::message(f.ada, "again"));
    resolved.insert("messageId", "m3");
    QCOMPARE(file("bola", idOf(f.bola, "p1", "m3"), resolved), sendRefused);
    // The previous attempt was refused and left m3's id free, so here the unknown reason "abuse"
    // is what is being tested.
    kit::Map odd = report(f.bola, "p1", f.ada);
    odd.insert("reason", "abuse");
    odd.insert("messageId", "m3");
    QCOMPARE(file("bola", idOf(f.bola, "p1", "m3"), odd), sendRefused);
    // Bola may read her own report by its id, but she cannot list the collection, which would show
    // other people's.
    QCOMPARE(messaging_rule_tests::listOutcome(f.as("bola").collection("reports")), sendRefused);
    // Dayo is in no chat, so it is isAdmin on the user document that opens the list.
    f.put("users/" + f.dayo, {{"isAdmin", true}});
    QCOMPARE(messaging_rule_tests::listOutcome(f.as("dayo").collection("reports")), sendOk);
  }
};

TALVIK_TEST(MessagingRulesTest)
#include "tst_messaging_rules.moc"
