/*
 * Checks ChatService's group invite and join request calls against a ChatsBed, comparing returned
 * values, failure sentences and stored documents. A typical test seeds chats/g, has an admin
 * switch the invite on to get a code, acts as another account with that code, then reads chats,
 * groupInvites and groupJoinRequests back from the bed. actAs decides which account the following
 * service calls run as, so its place between the calls matters. failureOf turns a call's outcome
 * into text, and an empty string means the call succeeded.
 */
#include <QRegularExpression>
#include <QTest>

#include "app/chat/groups/group_invite_link.h"
#include "chats_fixture.h"
#include "support/test_main.h"

using chatstest::ChatsBed;
using chatstest::failureOf;

// Qt Test runs the private slots as tests, in the order they are declared; the helpers above them
// stay outside that section so that they are not run as tests themselves.
class GroupInvitesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ChatsBed> bed;
  // One service serves the whole run, because Qt Test uses a single object of this class, while
  // init() replaces the bed for each test.
  ChatService service;
  QString ada, bola, dayo;

  // "Family": Ada (admin) and Bola.
  void seedGroup(const QStringList &adminNames = {"ada"}, const kit::Map &extra = {}) {
    QStringList admins;
    for (const QString &n : adminNames) admins << bed->uid(n);
    kit::Map group{{"participants", kit::Value(QStringList{ada, bola})}, {"admins", kit::Value(admins)},
                   {"isGroup", true},  {"groupName", "Family"},
                   {"inviteCode", ""}, {"inviteEnabled", false},
                   {"inviteCreatedAt", ""}};
    // Extra fields go in after the defaults, so a test can hand in its own value for a field
    // listed above, as joinTextsFindTheirCode does with inviteCode.
    for (const auto &e : extra) group.insert(e.key, e.value);
    bed->write("chats/g", group);
  }
  // Leaves Ada as the acting account, so a test that goes on as someone else must call actAs
  // again. Ada has to be among the seeded admins for the call to succeed.
  QString enabledCode() {
    bed->actAs("ada");
    return kit::test::await(service.createOrEnableGroupInvite("g")).inviteCode;
  }
  // Lists requests as whichever account is acting, so callers switch to an admin first. Without a
  // match it returns a default request, which the id comparison in declineLeavesTheGroupAlone
  // would catch.
  GroupJoinRequest pendingOf(const QString &uid) {
    for (const GroupJoinRequest &r : kit::test::await(service.getPendingGroupJoinRequests("g")))
      if (r.user.uid == uid) return r;
    return {};
  }

 private slots:
  // Runs before every test function and every data row. The uids are looked up again here because
  // they come from the new bed.
  void init() {
    bed = std::make_unique<ChatsBed>();
    ada = bed->uid("ada");
    bola = bed->uid("bola");
    dayo = bed->uid("dayo");
  }
  void cleanup() { bed.reset(); }

  void theInviteKeepsItsCodeThroughOffAndOn() {
    // Bola has to be an admin as well, since he switches the invite back on further down.
    seedGroup({"ada", "bola"});
    bed->actAs("dayo");
    QCOMPARE(failureOf(service.createOrEnableGroupInvite("g")), QStringLiteral("Only group admins can create invite links."));
    // Before a code exists the link is an empty string, not a link with an empty code at its end.
    QCOMPARE(kit::test::await(service.getGroupInvite("g")).link(), QString());

    const QString code = enabledCode();
    // Eight characters from capitals and digits without I, O, 0 and 1, which are easily mistaken
    // for one another when a code is read out or typed.
    QVERIFY(QRegularExpression("^[ABCDEFGHJKLMNPQRSTUVWXYZ23456789]{8}$").match(code).hasMatch());
    const kit::Map chat = bed->doc("chats/g");
    QCOMPARE(chat["inviteEnabled"].optBool(), std::optional<bool>(true));
    const QString createdAt = chat["inviteCreatedAt"].asString();
    QVERIFY(!createdAt.isEmpty());
    // The code itself is the document's id, so a join request can look the invite up directly from
    // the code.
    kit::Map invite = bed->doc("groupInvites/" + code);
    QCOMPARE(invite["chatId"].asString(), QStringLiteral("g"));
    QCOMPARE(invite["groupName"].asString(), QStringLiteral("Family"));
    QCOMPARE(invite["active"].optBool(), std::optional<bool>(true));
    QCOMPARE(invite["createdBy"].asString(), ada);

    // Switching off clears the active flag but keeps both the document and the code, so links
    // already shared work again once the invite is back on.
    kit::test::await(service.disableGroupInvite("g"));
    QCOMPARE(bed->doc("groupInvites/" + code)["active"].optBool(), std::optional<bool>(false));
    GroupInviteInfo info = kit::test::await(service.getGroupInvite("g"));
    QCOMPARE(info.inviteCode, code);
    QVERIFY(!info.inviteEnabled);

    bed->actAs("bola");  // the other admin switches it on again: same code, same creation time
    info = kit::test::await(service.createOrEnableGroupInvite("g"));
    QCOMPARE(info.inviteCode, code);
    QVERIFY(info.link().startsWith("https://") && info.link().endsWith("/join/" + code));
    QVERIFY(!groupInviteCodeFromUrl(info.link()).isEmpty());
    QCOMPARE(bed->doc("chats/g")["inviteCreatedAt"].asString(), createdAt);
    invite = bed->doc("groupInvites/" + code);
    // createdBy moves to the admin who enabled the invite last, while createdAt keeps the first
    // time. A maintainer who rewrites the whole document on enabling must carry createdAt over.
    QCOMPARE(invite["createdBy"].asString(), bola);
    QCOMPARE(invite["createdAt"].asString(), createdAt);
  }

  void aHiddenNameStaysOffTheInvite() {
    seedGroup();
    const QString code = enabledCode();
    bed->actAs("bola");
    // Bola is a participant but not an admin in the default seed, so this shows that membership
    // alone is not enough.
    QCOMPARE(failureOf(service.setGroupNameHidden("g", true)), QStringLiteral("Only group admins can change this."));
    bed->actAs("ada");
    kit::test::await(service.setGroupNameHidden("g", true));
    QVERIFY(!bed->doc("groupInvites/" + code).contains("groupName"));
    QVERIFY(kit::test::await(service.getGroupInvite("g")).groupNameHidden);
    bed->actAs("dayo");
    QCOMPARE(kit::test::await(service.requestToJoinGroup(code)).groupName, QStringLiteral("Group"));
    bed->actAs("ada");
    kit::test::await(service.setGroupNameHidden("g", false));
    // The chat document still holds the real name, so showing it again can restore the field on
    // the invite.
    QCOMPARE(bed->doc("groupInvites/" + code)["groupName"].asString(), QStringLiteral("Family"));
  }

  // An empty sentence marks a row whose request must succeed. The first three texts hold the same
  // code in different surroundings, and the full stop after the web link must not become part of
  // it. "abc" fails because it is too short to be a code, whereas ZZZZ2222 has the right form but
  // no invite document.
  void joinTextsFindTheirCode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("a sentence in lower case") << "please add me: abcd2345 thanks" << "";
    QTest::newRow("the app's link in lower case") << "talvik://group-invite/abcd2345" << "";
    QTest::newRow("the web link in a sentence") << "Join us at " + GroupInviteInfo{"ABCD2345"}.link() + "." << "";
    QTest::newRow("too short") << "abc" << "Enter a valid group invite code.";
    QTest::newRow("never issued") << "ZZZZ2222" << "This invite link is not active.";
  }
  void joinTextsFindTheirCode() {
    QFETCH(QString, text);
    QFETCH(QString, sentence);
    // The code is written by hand, because the data rows have to name it before any service call
    // could generate one.
    seedGroup({"ada"}, {{"inviteCode", "ABCD2345"}});
    bed->write("groupInvites/ABCD2345", {{"chatId", "g"}, {"groupName", "Family"}, {"active", true}});
    bed->actAs("dayo");
    QCOMPARE(failureOf(service.requestToJoinGroup(text)), sentence);
    // In the failing rows the sentence is the whole check; there is no request document to read.
    if (!sentence.isEmpty()) return;
    // The request's id is the chat id, an underscore and the uid, so one person has at most one
    // request document per group.
    const kit::Map request = bed->doc("groupJoinRequests/g_" + dayo);
    QCOMPARE(request["inviteCode"].asString(), QStringLiteral("ABCD2345"));
    QCOMPARE(request["status"].asString(), QStringLiteral("pending"));
    QCOMPARE(request["userId"].asString(), dayo);
  }

  void aSwitchedOffInviteTakesNoRequests() {
    seedGroup();
    const QString code = enabledCode();
    kit::test::await(service.disableGroupInvite("g"));
    bed->actAs("dayo");
    // The sentence is the same as for a code that was never issued, so the answer does not tell
    // the two cases apart.
    QCOMPARE(failureOf(service.requestToJoinGroup(code)), QStringLiteral("This invite link is not active."));
    QVERIFY(!bed->exists("groupJoinRequests/g_" + dayo));
  }

  void adminsAnswerWaitingRequestsOnce() {
    seedGroup();
    const QString code = enabledCode();
    bed->actAs("dayo");
    QCOMPARE(kit::test::await(service.requestToJoinGroup(code)).groupName, QStringLiteral("Family"));
    // A request from an account that is gone is not listed.
    bed->write("groupJoinRequests/g_gone", {{"chatId", "g"}, {"userId", "gone"}, {"status", "pending"},
                                            {"createdAt", "2026-01-01T09:00:00"}});
    bed->actAs("ada");
    const QList<GroupJoinRequest> pending = kit::test::await(service.getPendingGroupJoinRequests("g"));
    QCOMPARE(pending.size(), 1);
    // This copy is taken while the request is pending and used again after it has been answered,
    // so the later refusals have to come from the stored status and not from the object passed in.
    const GroupJoinRequest request = pending.first();
    QCOMPARE(request.id, "g_" + dayo);
    QCOMPARE(request.user.uid, dayo);

    bed->actAs("bola");
    QCOMPARE(failureOf(service.approveGroupJoinRequest(request)), QStringLiteral("Only group admins can approve join requests."));
    QCOMPARE(failureOf(service.declineGroupJoinRequest(request)), QStringLiteral("Only group admins can decline join requests."));
    bed->actAs("ada");
    kit::test::await(service.approveGroupJoinRequest(request));
    // The new member is appended, and the order of the existing participants is kept.
    QCOMPARE(bed->doc("chats/g")["participants"].asStringList(), (QStringList{ada, bola, dayo}));
    const kit::Map answered = bed->doc("groupJoinRequests/g_" + dayo);
    QCOMPARE(answered["status"].asString(), QStringLiteral("approved"));
    QCOMPARE(answered["resolvedBy"].asString(), ada);
    // Answered is answered: neither a second approval nor a late decline changes anything.
    QCOMPARE(failureOf(service.approveGroupJoinRequest(request)), QStringLiteral("This request was already answered."));
    QCOMPARE(failureOf(service.declineGroupJoinRequest(request)), QStringLiteral("This request was already answered."));
    QCOMPARE(bed->doc("chats/g")["participants"].asStringList(), (QStringList{ada, bola, dayo}));
    QCOMPARE(bed->doc("groupJoinRequests/g_" + dayo)["status"].asString(), QStringLiteral("approved"));
    QVERIFY(kit::test::await(service.getPendingGroupJoinRequests("g")).isEmpty());
  }

  // Either admin may win, so the test fixes no winner. It requires one success, and a participant
  // list that agrees with the stored status.
  void twoAdminsAnsweringAtOnceAnswerOnce() {
    seedGroup({"ada", "bola"});
    const QString code = enabledCode();
    bed->actAs("dayo");
    kit::test::await(service.requestToJoinGroup(code));
    bed->actAs("ada");
    const GroupJoinRequest request = pendingOf(dayo);
    auto approving = service.approveGroupJoinRequest(request);  // runs as Ada up to its first wait
    bed->actAs("bola");
    auto declining = service.declineGroupJoinRequest(request);
    // Both calls have been started before either is waited for; waiting for the approval before
    // starting the decline would leave no overlap to test.
    const QString approved = failureOf(std::move(approving));
    const QString declined = failureOf(std::move(declining));
    // Counts the empty strings, that is the successes. If the approval wins, the list is {"", a
    // failure sentence}, the count is 1, the status is "approved" and Dayo is a participant.
    QCOMPARE(QStringList({approved, declined}).count(QString()), 1);
    const QString status = bed->doc("groupJoinRequests/g_" + dayo)["status"].asString();
    QCOMPARE(bed->doc("chats/g")["participants"].asStringList().contains(dayo), status == QLatin1String("approved"));
  }

  void declineLeavesTheGroupAlone() {
    seedGroup();
    const QString code = enabledCode();
    bed->actAs("dayo");
    kit::test::await(service.requestToJoinGroup(code));
    bed->actAs("ada");
    kit::test::await(service.declineGroupJoinRequest(pendingOf(dayo)));
    QCOMPARE(bed->doc("groupJoinRequests/g_" + dayo)["status"].asString(), QStringLiteral("declined"));
    QCOMPARE(bed->doc("chats/g")["participants"].asStringList(), (QStringList{ada, bola}));
    // Asking again makes a new pending request.
    bed->actAs("dayo");
    kit::test::await(service.requestToJoinGroup(code));
    bed->actAs("ada");
    // The id is the same as before the decline: the one document goes from declined back to
    // pending.
    QCOMPARE(pendingOf(dayo).id, "g_" + dayo);
  }
};

TALVIK_TEST(GroupInvitesTest)
#include "tst_group_invites.moc"
