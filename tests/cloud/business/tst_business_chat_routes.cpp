// Business chats as the server keeps them: who may open one from which side, who is in it as the team
// changes, and who may write in it as the business. Called as an outside client would.
#include <QTest>

#include <algorithm>

#include "cloud/local/api/business/business_chats.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "team_bed.h"

using teamtest::TeamBed;
namespace business_chats = cloud::local::business_chats;

namespace {

// Ada's business is verified; Bola is her active staff, Carl only invited; Dayo is a customer.
struct ChatBed : TeamBed {
  ChatBed() {
    put("businessProfiles/" + ada, {{"businessName", "Ada Foods"}, {"status", "verified"}});
    giveSeats(5);
    invite(bola, "staff");
    respond(bola, true);
    invite(carl, "manager");
    talvik::test::runQueuedWork();
  }
  cloud::local::Response open(const QString &who, const QString &customer = {}, const QString &business = {}) {
    kit::Map body{{"businessId", business.isEmpty() ? ada : business}};
    if (!customer.isEmpty()) body.insert("customerId", customer);
    return post(who, "/api/business/chats/open", body);
  }
  QString chatIdOf(const cloud::local::Response &r) { return body(r).value("chatId").asString(); }
  // The customer and the owner first; the members after them in no set order, so sorted here.
  QStringList participants(const QString &chatId) {
    QStringList all = stored("chats/" + chatId).value("participants").asStringList();
    if (all.size() > 2) std::sort(all.begin() + 2, all.end());
    return all;
  }
  static QStringList chatOf(const QString &customer, const QString &owner, QStringList members) {
    members.sort();
    return QStringList{customer, owner} + members;
  }
  // A message from `who` under the business's name, as the app writes one from the business side.
  kit::Map asBusiness(const QString &who, const QString &name) {
    return {{"senderId", who}, {"text", "We have it"}, {"timestamp", "2026-01-15T10:00:00.000"}, {"type", "text"},
            {"status", "sent"}, {"senderIdentityType", "business"}, {"senderBusinessId", ada},
            {"senderDisplayName", "Ada Foods"}, {"senderBusinessVerified", true}, {"senderStaffName", name}};
  }
  QString send(const QString &name, const QString &chatId, const kit::Map &message) {
    return attempt(bed.client(name).firestore().collection("chats/" + chatId + "/messages").add(message));
  }
};

}  // namespace

class BusinessChatRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  void bothSidesMeetInOneChatOfTheWholeTeam() {
    ChatBed t;
    const auto fromCustomer = t.open(t.dayo);
    QCOMPARE(fromCustomer.status, 200);
    QCOMPARE(TeamBed::body(fromCustomer).value("status").optBool(), std::optional<bool>(true));
    const QString chatId = t.chatIdOf(fromCustomer);
    QVERIFY(chatId.startsWith(business_chats::idPrefix));
    const kit::Map chat = t.stored("chats/" + chatId);
    QCOMPARE(chat.value("kind").asString(), QStringLiteral("business"));
    QCOMPARE(chat.value("businessId").asString(), t.ada);
    QCOMPARE(chat.value("customerId").asString(), t.dayo);
    QCOMPARE(chat.value("groupName").asString(), QStringLiteral("Ada Foods"));
    // The customer, the owner and the active team; an invitation is not a seat at the table.
    QCOMPARE(t.participants(chatId), (QStringList{t.dayo, t.ada, t.bola}));

    // Asked again, or by the team naming the customer, it is the same chat.
    QCOMPARE(t.chatIdOf(t.open(t.dayo)), chatId);
    QCOMPARE(t.chatIdOf(t.open(t.bola, t.dayo)), chatId);
    QCOMPARE(t.chatIdOf(t.open(t.ada, t.dayo)), chatId);

    // The team and the customer read it; nobody else does.
    const QString path = "chats/" + chatId;
    QCOMPARE(t.attempt(t.bed.client("bola").firestore().doc(path).get()), QStringLiteral("no error"));
    QCOMPARE(t.attempt(t.bed.client("dayo").firestore().doc(path).get()), QStringLiteral("no error"));
    QCOMPARE(t.attempt(t.bed.client("carl").firestore().doc(path).get()), QStringLiteral("permission-denied"));
  }

  void openingsTheServerRefuses_data() {
    QTest::addColumn<QString>("case_");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("a path for a business") << "path" << 400 << "We could not find that business.";
    QTest::newRow("no such business") << "nobody" << 404 << "We could not find that business.";
    QTest::newRow("a business not verified") << "unverified" << 403 << "This business is not taking messages yet.";
    QTest::newRow("the owner as a customer") << "owner" << 400 << "You cannot message your own business.";
    QTest::newRow("a member as a customer") << "member" << 400 << "You cannot message your own business.";
    QTest::newRow("an outsider naming a customer") << "outsider" << 403 << "Only the business's team can message its customers.";
    QTest::newRow("an invitee naming a customer") << "invitee" << 403 << "Only the business's team can message its customers.";
    QTest::newRow("a removed member naming a customer") << "removed" << 403 << "Only the business's team can message its customers.";
    QTest::newRow("a team member as the customer") << "team customer" << 400 << "That person is on this business's team.";
    QTest::newRow("a customer id that is a path") << "customer path" << 400 << "We could not find that person.";
    QTest::newRow("a customer who blocked the business") << "blocked" << 403 << "This person cannot be messaged.";
    QTest::newRow("a business that blocked the customer") << "blocking" << 403 << "This business cannot be messaged.";
    QTest::newRow("an unverified team naming a stranger")
        << "unverified team" << 403 << "Your business can message new customers once Talvik has verified it.";
  }
  void openingsTheServerRefuses() {
    QFETCH(QString, case_);
    ChatBed t;
    cloud::local::Response r;
    if (case_ == "path") r = t.open(t.dayo, {}, "../" + t.ada);
    if (case_ == "nobody") r = t.open(t.dayo, {}, "noSuchBusiness");
    if (case_ == "unverified") {
      t.put("businessProfiles/" + t.ada, {{"status", "pending"}});
      r = t.open(t.dayo);
    }
    if (case_ == "owner") r = t.open(t.ada);
    if (case_ == "member") r = t.open(t.bola);
    if (case_ == "outsider") r = t.open(t.dayo, t.carl);
    if (case_ == "invitee") r = t.open(t.carl, t.dayo);
    if (case_ == "removed") {
      t.put("businessMembers/" + t.ada + "/roster/" + t.bola, {{"status", "removed"}});
      r = t.open(t.bola, t.dayo);
    }
    if (case_ == "team customer") r = t.open(t.ada, t.bola);
    if (case_ == "customer path") r = t.open(t.ada, "users/" + t.dayo);
    if (case_ == "blocked") {
      t.put("users/" + t.dayo, {{"blockedUserIds", kit::List{t.ada}}});
      r = t.open(t.bola, t.dayo);
    }
    if (case_ == "blocking") {
      t.put("users/" + t.ada, {{"blockedUserIds", kit::List{t.dayo}}});
      r = t.open(t.dayo);
    }
    if (case_ == "unverified team") {
      t.put("businessProfiles/" + t.ada, {{"status", "rejected"}});
      r = t.open(t.bola, t.dayo);
    }
    QTEST(r.status, "status");
    QTEST(TeamBed::message(r), "message");
    QVERIFY(!t.exists("chats/" + business_chats::chatIdFor(t.ada, t.dayo)));
    QCOMPARE(t.open({}).status, 401);  // and nobody signed in
  }

  // Before the platform has verified it, the team keeps to people the business already deals with: a
  // chat it has, and a customer in its credit book.
  void anUnverifiedTeamWritesOnlyToPeopleItKnows() {
    ChatBed t;
    const QString earlier = t.chatIdOf(t.open(t.dayo));  // while it was verified
    QVERIFY(!earlier.isEmpty());
    t.put("businessProfiles/" + t.ada, {{"status", "pending"}});
    QCOMPARE(t.chatIdOf(t.open(t.bola, t.dayo)), earlier);
    QCOMPARE(t.open(t.ada, t.carl).status, 403);
    t.put("businessProfiles/" + t.ada + "/customerBook/s1", {{"customerUid", t.carl}, {"amountKobo", qint64(50000)}});
    const auto reminder = t.open(t.ada, t.carl);
    QCOMPARE(reminder.status, 200);
    QCOMPARE(t.stored("chats/" + t.chatIdOf(reminder)).value("customerId").asString(), t.carl);
  }

  void theChatFollowsTheTeam() {
    ChatBed t;
    const QString chatId = t.chatIdOf(t.open(t.dayo));
    QCOMPARE(t.respond(t.carl, true).status, 200);
    talvik::test::runQueuedWork();
    QCOMPARE(t.participants(chatId), ChatBed::chatOf(t.dayo, t.ada, {t.bola, t.carl}));
    // Each member's profile names the business, as the server keeps it.
    const auto linksOf = [&](const QString &uid) { return t.stored("users/" + uid).value("businessLinks").asList(); };
    QCOMPARE(linksOf(t.carl), (kit::List{kit::Map{{"businessId", t.ada}, {"role", "manager"}}}));
    QCOMPARE(linksOf(t.bola), (kit::List{kit::Map{{"businessId", t.ada}, {"role", "staff"}}}));
    QCOMPARE(t.post(t.ada, "/api/business/team/remove", {{"businessId", t.ada}, {"uid", t.bola}}).status, 200);
    talvik::test::runQueuedWork();
    QCOMPARE(t.participants(chatId), (QStringList{t.dayo, t.ada, t.carl}));
    QCOMPARE(t.attempt(t.bed.client("bola").firestore().doc("chats/" + chatId).get()), QStringLiteral("permission-denied"));
    QVERIFY(linksOf(t.bola).empty());
    // Nobody writes their own links; hiding them is theirs.
    cloud::Firestore &dayo = t.bed.client("dayo").firestore();
    QCOMPARE(t.attempt(dayo.doc("users/" + t.dayo).update({{"businessLinks", kit::List{kit::Map{{"businessId", t.ada}, {"role", "manager"}}}}})),
             QStringLiteral("permission-denied"));
    QCOMPARE(t.attempt(dayo.doc("users/" + t.dayo).update({{"businessLinksHidden", true}})), QStringLiteral("no error"));
  }

  // The server decides who writes as the business: its team from the business side, nobody else.
  void onlyTheTeamWritesAsTheBusiness() {
    ChatBed t;
    const QString chatId = t.chatIdOf(t.open(t.dayo));
    QCOMPARE(t.send("bola", chatId, t.asBusiness(t.bola, "Bola O.")), QStringLiteral("no error"));
    QCOMPARE(t.send("ada", chatId, t.asBusiness(t.ada, "Ada O.")), QStringLiteral("no error"));
    // Under someone else's name, or as the customer, it is refused.
    QCOMPARE(t.send("bola", chatId, t.asBusiness(t.bola, "Ada O.")), QStringLiteral("permission-denied"));
    QCOMPARE(t.send("dayo", chatId, t.asBusiness(t.dayo, "Dayo O.")), QStringLiteral("permission-denied"));
    // The customer writes as themselves.
    kit::Map plain{{"senderId", t.dayo}, {"text", "Do you have rice?"}, {"timestamp", "2026-01-15T10:00:00.000"},
                   {"type", "text"}, {"status", "sent"}, {"senderDisplayName", "Dayo O."}};
    QCOMPARE(t.send("dayo", chatId, plain), QStringLiteral("no error"));

    // Bola's business identity holds in Ada's chats only: not in a chat between Bola and Dayo.
    const QString privateId = t.bola < t.dayo ? t.bola + "_" + t.dayo : t.dayo + "_" + t.bola;
    t.put("chats/" + privateId, {{"participants", kit::List{t.bola, t.dayo}}, {"isGroup", false}});
    QCOMPARE(t.send("bola", privateId, t.asBusiness(t.bola, "Bola O.")), QStringLiteral("permission-denied"));

    // Once off the team, Bola cannot write as the business (nor read) even before the chat drops her.
    t.put("businessMembers/" + t.ada + "/roster/" + t.bola, {{"status", "removed"}});
    QCOMPARE(t.send("bola", chatId, t.asBusiness(t.bola, "Bola O.")), QStringLiteral("permission-denied"));
  }

  void clientsNeitherMakeNorRearrangeBusinessChats() {
    ChatBed t;
    const QString chatId = t.chatIdOf(t.open(t.dayo));
    cloud::Firestore &dayo = t.bed.client("dayo").firestore();
    // Leaving, or adding someone, is the server's.
    QCOMPARE(t.attempt(dayo.doc("chats/" + chatId).update({{"participants", kit::List{t.dayo, t.ada, t.bola, t.carl}}})),
             QStringLiteral("permission-denied"));
    QCOMPARE(t.attempt(t.bed.client("bola").firestore().doc("chats/" + chatId).update({{"participants", kit::List{t.dayo, t.ada}}})),
             QStringLiteral("permission-denied"));
    QCOMPARE(t.attempt(t.bed.firestore().doc("chats/" + chatId).update({{"admins", kit::List{t.ada}}})),
             QStringLiteral("permission-denied"));
    // A chat without admins still takes its readers' own marks.
    QCOMPARE(t.attempt(dayo.doc("chats/" + chatId).update({{"unreadCounts." + t.dayo, 0}})), QStringLiteral("no error"));
    // Nobody takes a business chat's place with a group of their own.
    const QString squat = business_chats::chatIdFor(t.ada, t.carl);
    const kit::Map group{{"participants", kit::List{t.carl}}, {"isGroup", true}, {"createdBy", t.carl},
                         {"admins", kit::List{t.carl}}, {"groupName", "Ada Foods"}};
    QCOMPARE(t.attempt(t.bed.client("carl").firestore().doc("chats/" + squat).set(group)), QStringLiteral("permission-denied"));
  }
};

TALVIK_TEST(BusinessChatRoutesTest)
#include "tst_business_chat_routes.moc"
