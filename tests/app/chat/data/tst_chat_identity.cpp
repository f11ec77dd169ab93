/*
 * Checks under whose name a message is sent: the person, the business the chat belongs to, or the
 * sender's own business. Tests set business profiles and roster entries through the backend, send
 * with sentAs, and examine the identity fields and signature of the stored document. One
 * ChatService lives through a whole test and keeps a business identity between sends, so what an
 * earlier send loaded can show in a later one. The two tests about kept identities depend on that
 * order.
 */
#include "chat_test_support.h"
#include "support/test_main.h"

#include <QTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using chat_test::ChatBed;
using chat_test::chatRefusalOf;

// Ada runs "Ada Foods" (her business id is her uid); Bola is on its team; Cem is a customer.
class ChatIdentityTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ChatBed> f;
  // Also the id of Cem's own business, since a business is known by its owner's uid.
  QString cem;
  QString businessChat;

  // A plain set without the merge option that seedUser uses, so each call has to give the whole
  // profile.
  void setProfile(const QString &businessId, kit::Map fields) {
    kit::test::await(f->admin().doc("businessProfiles/" + businessId).set(fields));
  }
  void setRoster(const QString &uid, const QString &role, const QString &status) {
    kit::test::await(f->admin()
                         .doc(u"businessMembers/%1/roster/%2"_s.arg(f->ada, uid))
                         .set({{"uid", uid}, {"role", role}, {"status", status}}));
  }
  // Leaves the person acting after it returns, and answers the stored document rather than the
  // model the service returned.
  kit::Map sentAs(const QString &person, const QString &chat, bool asBusiness = false) {
    f->actAs(person);
    SendMessageOptions options;
    options.sendAsBusiness = asBusiness;
    const MessageModel sent = kit::test::await(f->service.sendMessage(chat, "Your order is ready", options));
    return f->read(u"chats/%1/messages/%2"_s.arg(chat, sent.id));
  }

 private slots:
  void init() {
    f = std::make_unique<ChatBed>();
    // The team reads its own roster entries.
    f->tb().cloud().store().rules().allow("businessMembers/{businessId}/roster/{uid}", [](const cloud::local::AccessRequest &r) {
      // Allows a single get of the caller's own entry and no listing, so a member can find out
      // only their own standing.
      return (r.operation == cloud::local::Operation::Get) && r.uid == r.params.value("uid");
    });
    cem = f->tb().client("cem").uid();
    f->seedUser(cem, {{"displayName", "Cem"}});
    // The blanks are deliberate inputs: an address of spaces counts as none, and the phone number
    // and name have spaces to trim.
    setProfile(f->ada, {{"status", "verified"}, {"businessName", "Ada Foods "}, {"address", "   "},
                        {"phoneNumber", " 0801 "}, {"email", "shop@ada.test"}, {"industry", "Food"}});
    // Ada's uid is the businessId and Cem is the customerId, so Ada and Bola are on the business
    // side of this chat.
    businessChat = f->seedChat({f->ada, f->bola, cem},
                               {{"kind", "business"}, {"businessId", f->ada}, {"customerId", cem}});
  }
  void cleanup() { f.reset(); }

  void teamMemberWritesAsTheBusiness() {
    setRoster(f->bola, "manager", "active");
    const kit::Map doc = sentAs("bola", businessChat);
    QCOMPARE(doc["senderIdentityType"].toString(), u"business"_s);
    QCOMPARE(doc["senderBusinessId"].toString(), f->ada);
    // The display name keeps the profile's trailing space, while the signature below has the name
    // trimmed.
    QCOMPARE(doc["senderDisplayName"].toString(), u"Ada Foods "_s);
    QCOMPARE(doc["senderBusinessVerified"], kit::Value(true));
    QCOMPARE(doc["senderStaffName"].toString(), u"Bola"_s);
    const kit::Map signature = doc["senderSignature"].toMap();
    // The exact list of keys, in order. The address is missing because it was only spaces.
    QCOMPARE(signature.keys(), (QStringList{"businessName", "staffName", "role", "phone", "email", "industry"}));
    QCOMPARE(signature["businessName"].toString(), u"Ada Foods"_s);
    QCOMPARE(signature["role"].toString(), u"Manager"_s);
    QCOMPARE(signature["phone"].toString(), u"0801"_s);
  }

  // Ada has no roster entry; she counts as the owner because the business id is her uid.
  void ownerSignsAsOwner() {
    const kit::Map doc = sentAs("ada", businessChat);
    QCOMPARE(doc["senderIdentityType"].toString(), u"business"_s);
    QCOMPARE(doc["senderStaffName"].toString(), u"Ada"_s);
    QCOMPARE(doc["senderSignature"]["role"].toString(), u"Owner"_s);
  }

  void outsidersOfTheTeamWriteAsThemselves_data() {
    QTest::addColumn<QString>("status");  // empty: no roster entry
    QTest::newRow("not on the roster") << "";
    QTest::newRow("invited") << "invited";
    QTest::newRow("removed") << "removed";
  }
  void outsidersOfTheTeamWriteAsThemselves() {
    QFETCH(QString, status);
    // The role is the same in each row, so the status alone decides: "invited" and "removed" do
    // not speak for the business, as "active" does above.
    if (!status.isEmpty()) setRoster(f->bola, "staff", status);
    const kit::Map doc = sentAs("bola", businessChat);
    QCOMPARE(doc["senderIdentityType"].toString(), u"user"_s);
    QCOMPARE(doc["senderDisplayName"].toString(), u"Bola"_s);
    QCOMPARE(doc["senderBusinessVerified"], kit::Value(false));
    QVERIFY(!doc.contains("senderSignature"));
  }

  void customerWritesAsThemselvesOrTheirOwnBusiness() {
    // Without the option, a customer writes as a person even in a business chat.
    QCOMPARE(sentAs("cem", businessChat)["senderIdentityType"].toString(), u"user"_s);
    setProfile(cem, {{"status", "verified"}, {"businessName", "  Cem Logistics "}});
    // With sendAsBusiness, Cem writes for his own business, not for the one that owns the chat.
    const kit::Map doc = sentAs("cem", businessChat, true);
    QCOMPARE(doc["senderBusinessId"].toString(), cem);
    QCOMPARE(doc["senderDisplayName"].toString(), u"Cem Logistics"_s);
    QCOMPARE(doc["senderStaffName"].asString(), QString());
    QCOMPARE(doc["senderSignature"].toMap(),
             (kit::Map{{"businessName", "Cem Logistics"}, {"staffName", "Cem"}, {"role", "Owner"}}));
  }

  void unverifiedBusinessesSendAsThePerson() {
    // With a profile that is still pending, the automatic business identity falls back to the
    // person without an error; asking for it explicitly, as below, is refused.
    setProfile(f->ada, {{"status", "pending"}, {"businessName", "Ada Foods"}});
    QCOMPARE(sentAs("ada", businessChat)["senderIdentityType"].toString(), u"user"_s);
    const QString privateChat = f->seedChat({f->ada, f->bola});
    f->actAs("ada");
    SendMessageOptions asBusiness;
    asBusiness.sendAsBusiness = true;
    QCOMPARE(chatRefusalOf(f->service.sendMessage(privateChat, "hi", asBusiness)),
             u"Your business profile must be verified first."_s);
    setProfile(f->ada, {{"status", "verified"}, {"businessName", "  "}});
    QCOMPARE(chatRefusalOf(f->service.sendMessage(privateChat, "hi", asBusiness)),
             u"Your verified business profile needs a business name."_s);
    // Neither refused send left a message behind.
    QVERIFY(f->all(u"chats/%1/messages"_s.arg(privateChat)).empty());
  }

  void businessIdentityIsReusedForFiveMinutes() {
    QVERIFY(!sentAs("ada", businessChat)["senderSignature"].toMap().contains("address"));
    // Only the address changes. The name stays the same because a rename would be noticed at once,
    // as the next test shows, and would hide the effect of age.
    setProfile(f->ada, {{"status", "verified"}, {"businessName", "Ada Foods "}, {"address", "12 Marina"}});
    f->tb().clock()->advance(299s);
    QVERIFY(!sentAs("ada", businessChat)["senderSignature"].toMap().contains("address"));
    // 299 s plus 1 s makes 300 s, the five minutes at which the profile is read again.
    f->tb().clock()->advance(1s);
    QCOMPARE(sentAs("ada", businessChat)["senderSignature"]["address"].toString(), u"12 Marina"_s);
  }

  void aKeptIdentityThatNoLongerHoldsIsAskedForAgain() {
    QCOMPARE(sentAs("ada", businessChat)["senderDisplayName"].toString(), u"Ada Foods "_s);
    // No time passes here, yet the next send must already carry the new name in both the display
    // name and the signature.
    setProfile(f->ada, {{"status", "verified"}, {"businessName", "Ada Kitchen"}});
    const kit::Map renamed = sentAs("ada", businessChat);
    QCOMPARE(renamed["senderDisplayName"].toString(), u"Ada Kitchen"_s);
    QCOMPARE(renamed["senderSignature"]["businessName"].toString(), u"Ada Kitchen"_s);
  }

  // Ada, as the owner, gets an identity with a trimmed logo url; the customer and someone off the
  // roster get none, which is an empty result and not an error.
  void callIdentityOfTheBusinessSide() {
    setProfile(f->ada, {{"status", "verified"}, {"businessName", "Ada Foods"}, {"photoURL", " https://p "}});
    f->actAs("ada");
    const auto identity = kit::test::await(f->service.businessCallIdentity(businessChat));
    QVERIFY(identity);
    QCOMPARE(identity->businessId, f->ada);
    QCOMPARE(identity->logoUrl, u"https://p"_s);
    QCOMPARE(identity->staffName, u"Ada"_s);
    f->actAs("cem");
    QVERIFY(!kit::test::await(f->service.businessCallIdentity(businessChat)));
    f->actAs("bola");  // not on the team
    QVERIFY(!kit::test::await(f->service.businessCallIdentity(businessChat)));
  }
};

TALVIK_TEST(ChatIdentityTest)
#include "tst_chat_identity.moc"
