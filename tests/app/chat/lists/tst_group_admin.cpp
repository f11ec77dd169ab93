/*
 * Checks what admins and plain members may do to a group through ChatService: change roles and
 * members, leave, edit texts and pictures, pin an announcement, and mute. Each test gets a new bed
 * and three people, and most start from one group, "g", which seedGroup() writes straight into the
 * database. The test then chooses who acts, calls the service and reads the stored document back,
 * so both the answer and the saved data are checked. failureOf() gives the sentence of a refused
 * call, and an empty text when the call succeeds.
 */
#include <QTest>

#include "chats_fixture.h"
#include "cloud/local/store/store.h"
#include "kit/clock.h"
#include "support/test_main.h"

using chatstest::ChatsBed;
using chatstest::failureOf;

class GroupAdminTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ChatsBed> bed;
  ChatService service;
  // Ids, not names. init() fills them again for each test, since they belong to that test's bed.
  QString ada, bola, chidi;

  // A group of Ada, Bola and Chidi; `admins` by name.
  void seedGroup(const QStringList &adminNames, const kit::Map &extra = {}) {
    // Admins are not checked against the participants, so a test can name Dayo as admin of a group
    // he is not in.
    QStringList admins;
    for (const QString &n : adminNames) admins << bed->uid(n);
    kit::Map group{{"participants", kit::Value(QStringList{ada, bola, chidi})},
                   {"admins", kit::Value(admins)},
                   {"isGroup", true},
                   {"groupName", "Family"}};
    // Extra fields go in last and replace the defaults, which lets removingAndLeaving bring its
    // own participants.
    for (const auto &e : extra) group.insert(e.key, e.value);
    bed->write("chats/g", group);
  }
  // Reads the document anew at each call, so it shows what the service has written since.
  QStringList listOf(const char *key) { return bed->doc("chats/g")[key].asStringList(); }

 private slots:
  void init() {
    bed = std::make_unique<ChatsBed>();
    ada = bed->uid("ada");
    bola = bed->uid("bola");
    chidi = bed->uid("chidi");
  }
  void cleanup() { bed.reset(); }

  void roleChangesCheckTheUsersRole_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("admins");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("sentence");
    // Two rules would refuse this, as Ada is also the only admin. The one about oneself has to
    // answer first.
    QTest::newRow("demote self first") << "demote" << QStringList{"ada"} << "ada" << "You cannot remove your own admin access.";
    // Bola is no admin at all, yet the count decides: with a single admin, no demotion is
    // accepted.
    QTest::newRow("demote the only admin's peer") << "demote" << QStringList{"ada"} << "bola"
                                                  << "A group must have at least one admin.";
    // Ada acts here and in the other "by a member" rows, where Bola alone is the admin.
    QTest::newRow("demote by a member") << "demote" << QStringList{"bola"} << "bola" << "Only group admins can demote admins.";
    QTest::newRow("promote by a member") << "promote" << QStringList{"bola"} << "chidi"
                                         << "Only group admins can promote members.";
    // Dayo has an id but is not among the three participants.
    QTest::newRow("promote a stranger") << "promote" << QStringList{"ada"} << "dayo" << "This user is not a group member.";
    QTest::newRow("calls by a member") << "calls" << QStringList{"bola"} << "chidi"
                                       << "Only group admins can decide who starts calls.";
    QTest::newRow("calls for a stranger") << "calls" << QStringList{"ada"} << "dayo" << "This user is not a group member.";
    QTest::newRow("add from outside") << "add" << QStringList{"dayo"} << "dayo" << "Only group admins can add members.";
    QTest::newRow("remove from outside") << "remove" << QStringList{"dayo"} << "bola" << "Only group admins can remove members.";
  }
  void roleChangesCheckTheUsersRole() {
    QFETCH(QString, operation);
    QFETCH(QStringList, admins);
    QFETCH(QString, target);
    QFETCH(QString, sentence);
    seedGroup(admins);
    // Kept to compare the whole document afterwards, so a refused call that wrote to any field
    // would show.
    const kit::Map before = bed->doc("chats/g");
    // The admin list also decides who acts: Dayo where it holds just him, otherwise Ada.
    bed->actAs(admins == QStringList{"dayo"} ? "dayo" : "ada");
    const QString id = bed->uid(target);
    // Dayo is in no group: he reads none and administers none, even where the list names him.
    const QString failure = operation == "demote"    ? failureOf(service.demoteGroupAdmin("g", id))
                            : operation == "promote" ? failureOf(service.promoteGroupAdmin("g", id))
                            : operation == "calls"   ? failureOf(service.setMemberCanStartCalls("g", id, true))
                            : operation == "add"     ? failureOf(service.addMembersToGroup("g", {id}))
                                                     : failureOf(service.removeMemberFromGroup("g", id));
    QCOMPARE(failure, sentence);
    QCOMPARE(kit::Value(bed->doc("chats/g")), kit::Value(before));
  }

  void rolesChange() {
    seedGroup({"ada"});
    bed->actAs("ada");
    kit::test::await(service.promoteGroupAdmin("g", bola));
    // Promoting an admin again must succeed and must not list Bola twice.
    kit::test::await(service.promoteGroupAdmin("g", bola));
    QCOMPARE(listOf("admins"), (QStringList{ada, bola}));
    // The seeded group has no callAllowed list, so the first grant has to create it. Ada, an
    // admin, grants it to Chidi, who stays a plain member.
    kit::test::await(service.setMemberCanStartCalls("g", chidi, true));
    QCOMPARE(listOf("callAllowed"), QStringList{chidi});
    kit::test::await(service.setMemberCanStartCalls("g", chidi, false));
    QVERIFY(listOf("callAllowed").isEmpty());
    // Accepted this time: of two admins one remains.
    kit::test::await(service.demoteGroupAdmin("g", bola));
    QCOMPARE(listOf("admins"), QStringList{ada});
  }

  void addingMembersKeepsEachOnceInOrder() {
    seedGroup({"ada"});
    bed->actAs("bola");
    // The right to add is checked against whoever acts, and Bola is only a member.
    QCOMPARE(failureOf(service.addMembersToGroup("g", {"x1"})), QStringLiteral("Only group admins can add members."));
    bed->actAs("ada");
    // Five entries bring two new members: "zz" comes twice, Bola is already in, and the empty id
    // is dropped. Three and two make five.
    kit::test::await(service.addMembersToGroup("g", {"zz", bola, "aa", "zz", ""}));
    QStringList expected{ada, bola, chidi, "aa", "zz"};
    // The stored list is sorted as a whole; new ids are not just added at the end.
    std::sort(expected.begin(), expected.end());
    QCOMPARE(listOf("participants"), expected);
  }

  // Both read the group before either writes: the members an admin adds and the member who leaves
  // at the same moment must both count.
  void concurrentMemberChangesKeepEachOther() {
    seedGroup({"ada"});
    auto &adaSide = bed->person("ada");
    auto &chidiSide = bed->person("chidi");
    // Held before either call starts, so that both work from the same three members.
    adaSide.probe->holdGets();
    chidiSide.probe->holdGets();
    bed->actAs("ada");
    auto adding = service.addMembersToGroup("g", {"newcomer"});
    bed->actAs("chidi");
    auto leaving = service.leaveGroup("g");
    // Both reads must have begun before the release. Otherwise one change could be finished before
    // the other reads the group, and the two would never meet.
    QVERIFY(talvik::test::waitUntil([&] { return adaSide.probe->gets > 0 && chidiSide.probe->gets > 0; }));
    adaSide.probe->release();
    chidiSide.probe->release();
    kit::test::await(std::move(adding));
    kit::test::await(std::move(leaving));
    const QStringList members = listOf("participants");
    // If each side wrote back the list it had read, the later write would undo the earlier: either
    // the newcomer would be missing or Chidi would be back.
    QVERIFY(members.contains("newcomer"));
    QVERIFY(!members.contains(chidi));
  }

  void removingAndLeaving() {
    seedGroup({"ada"}, {{"participants", kit::Value(QStringList{ada, bola, chidi, bola})}});
    bed->actAs("bola");
    // Being a member is enough to leave, as the next step shows, but not to remove someone else.
    QCOMPARE(failureOf(service.removeMemberFromGroup("g", chidi)), QStringLiteral("Only group admins can remove members."));
    kit::test::await(service.leaveGroup("g"));
    QCOMPARE(listOf("participants"), (QStringList{ada, chidi}));  // every copy of the id goes

    bed->actAs("ada");
    // Ada is the only admin and Chidi would stay behind without one. After Chidi's promotion the
    // same call goes through.
    QCOMPARE(failureOf(service.leaveGroup("g")), QStringLiteral("Make another member an admin before you leave the group."));
    kit::test::await(service.promoteGroupAdmin("g", chidi));
    kit::test::await(service.leaveGroup("g"));
    QCOMPARE(listOf("participants"), QStringList{chidi});
    // Leaving takes Ada off both lists, not only off the participants.
    QCOMPARE(listOf("admins"), QStringList{chidi});

    // The last member may go, admin or not.
    bed->actAs("chidi");
    // Chidi is now the only admin too, so the rule that stopped Ada may hold only while others
    // remain.
    kit::test::await(service.leaveGroup("g"));
    QVERIFY(listOf("participants").isEmpty());
  }

  void namesAndDescriptionsAreChecked_data() {
    QTest::addColumn<bool>("isName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sentence");
    // 103 characters as typed, 100 once the spaces at both ends are gone: the limit counts the
    // trimmed text.
    QTest::newRow("name of 100") << true << ("  " + QString(100, 'n') + " ") << "";
    QTest::newRow("name of 101") << true << QString(101, 'n') << "Group name must be 100 characters or less.";
    QTest::newRow("name of spaces") << true << "   " << "Group name cannot be empty.";
    QTest::newRow("description of 240") << false << QString(240, 'd') << "";
    QTest::newRow("description of 241") << false << QString(241, 'd') << "Group description must be 240 characters or less.";
    // A description may be blank, while a name of spaces is refused.
    QTest::newRow("empty description") << false << "  " << "";
  }
  void namesAndDescriptionsAreChecked() {
    QFETCH(bool, isName);
    QFETCH(QString, text);
    QFETCH(QString, sentence);
    seedGroup({"ada"});
    bed->actAs("ada");
    // An empty sentence in the table means that the change must be accepted.
    QCOMPARE(isName ? failureOf(service.updateGroupName("g", text)) : failureOf(service.updateGroupDescription("g", text)),
             sentence);
    // Only accepted texts are read back, and they must be stored trimmed.
    if (sentence.isEmpty())
      QCOMPARE(bed->doc("chats/g")[isName ? "groupName" : "groupDescription"].asString(), text.trimmed());
    // Runs for each data row with a text that is valid, so only Bola's missing role can be the
    // reason for the refusal.
    bed->actAs("bola");
    QCOMPARE(isName ? failureOf(service.updateGroupName("g", "Ours")) : failureOf(service.updateGroupDescription("g", "Ours")),
             isName ? QStringLiteral("Only group admins can update the group name.")
                    : QStringLiteral("Only group admins can update the description."));
  }

  void renamingMirrorsTheInvite() {
    // Invites have rules of their own elsewhere; here any signed-in person may change one.
    bed->cloud.cloud().store().rules().allow(QStringLiteral("groupInvites/{code}"),
                                             [](const cloud::local::AccessRequest &r) { return !r.uid.isEmpty(); });
    // groupNameHidden is what decides here: the rename must take the name out of the invite
    // instead of copying the new one into it.
    seedGroup({"ada"}, {{"inviteCode", "ABCD2345"}, {"groupNameHidden", true}});
    // The invite starts with a name, so its absence below can only come from the update.
    bed->write("groupInvites/ABCD2345", {{"chatId", "g"}, {"groupName", "Family"}, {"active", true}});
    bed->actAs("ada");
    kit::test::await(service.updateGroupName("g", " Kin "));
    QCOMPARE(bed->doc("chats/g")["groupName"].asString(), QStringLiteral("Kin"));
    const kit::Map invite = bed->doc("groupInvites/ABCD2345");
    QVERIFY(!invite.contains("groupName"));
    // The rest of the invite has to survive the change.
    QCOMPARE(invite["chatId"].asString(), QStringLiteral("g"));
  }

  void pictures() {
    seedGroup({"ada"});
    auto &probe = *bed->actAs("ada").probe;
    // Counted from this point, so reads made while signing in do not matter.
    const int reads = probe.gets;
    // With neither picture given there is nothing to change, and the service must return without
    // even reading the group.
    kit::test::await(service.updateGroupImages("g", std::nullopt, std::nullopt));
    QCOMPARE(probe.gets, reads);
    // nullopt means "leave as it is": the picture not given must not appear as an empty field
    // either.
    kit::test::await(service.updateGroupImages("g", std::nullopt, QString("https://wall")));
    QCOMPARE(bed->doc("chats/g")["groupWallImage"].asString(), QStringLiteral("https://wall"));
    QVERIFY(!bed->doc("chats/g").contains("groupImage"));
    bed->actAs("bola");
    QCOMPARE(failureOf(service.updateGroupImages("g", QString("https://x"), std::nullopt)),
             QStringLiteral("Only group admins can change the group picture."));
    bed->signOut();
    QCOMPARE(failureOf(service.updateGroupImages("g", QString("https://x"), std::nullopt)), QStringLiteral("Sign in again."));
  }

  void pinningAnAnnouncement() {
    seedGroup({"ada"});
    // After trimming, the emoji takes UTF-16 units 500 and 501, behind 499 letters. A cut at 500
    // would fall inside it, so the text has to end at 499.
    MessageModel message("m1", bola, "  " + QString(499, 'a') + QString::fromUtf8("😀") + QString(99, 'b'), kit::Clock::now());
    bed->actAs("bola");
    QCOMPARE(failureOf(service.pinGroupAnnouncement("g", message)), QStringLiteral("Only group admins can pin announcements."));
    bed->actAs("ada");
    kit::test::await(service.pinGroupAnnouncement("g", message));
    const kit::Map group = bed->doc("chats/g");
    QCOMPARE(group["pinnedAnnouncementText"].asString(), QString(499, 'a'));  // never half an emoji
    QCOMPARE(group["pinnedAnnouncementMessageId"].asString(), QStringLiteral("m1"));
    // The writer of the message and the admin who pinned it are stored apart: Bola and Ada.
    QCOMPARE(group["pinnedAnnouncementSenderId"].asString(), bola);
    QCOMPARE(group["pinnedAnnouncementPinnedBy"].asString(), ada);
    QVERIFY(kit::parseIso(group["pinnedAnnouncementPinnedAt"].asString()).has_value());

    // Each of these copies differs in one field from the message just accepted, so that field
    // alone must cause the refusal.
    MessageModel poll = message;
    poll.type = MessageType::poll;
    QCOMPARE(failureOf(service.pinGroupAnnouncement("g", poll)), QStringLiteral("Only active text messages can be pinned."));
    MessageModel recalled = message;
    recalled.deletedAt = kit::Clock::now();
    QCOMPARE(failureOf(service.pinGroupAnnouncement("g", recalled)), QStringLiteral("Only active text messages can be pinned."));
    MessageModel blank = message;
    // Still an active text message, so it passes the check on the kind and fails on the trimmed
    // text.
    blank.text = "   ";
    QCOMPARE(failureOf(service.pinGroupAnnouncement("g", blank)), QStringLiteral("Announcement cannot be empty."));
  }

  void clearingTheAnnouncement() {
    // Pinned by someone else, yet Ada may clear it: being an admin is enough. Only two of the five
    // fields exist before.
    seedGroup({"ada"}, {{"pinnedAnnouncementText", "Meet at 6"}, {"pinnedAnnouncementPinnedBy", "someone"}});
    bed->actAs("bola");
    QCOMPARE(failureOf(service.clearGroupAnnouncement("g")), QStringLiteral("Only group admins can clear announcements."));
    bed->actAs("ada");
    kit::test::await(service.clearGroupAnnouncement("g"));
    const kit::Map group = bed->doc("chats/g");
    // All five must be present and empty afterwards, including the three that the seed did not
    // have.
    for (const char *key : {"pinnedAnnouncementText", "pinnedAnnouncementMessageId", "pinnedAnnouncementSenderId",
                            "pinnedAnnouncementPinnedBy", "pinnedAnnouncementPinnedAt"})
      QCOMPARE(group[key].optString(), std::optional<QString>(QString()));
  }

  void mutingTouchesOnlyThatGroup() {
    // Muting is kept in the user's own document. The second group and the name are there to show
    // if a write replaced the whole map or the whole document.
    bed->write("users/" + ada, {{"displayName", "Ada"}, {"mutedGroupChats", kit::Map{{"other", true}}}});
    bed->actAs("ada");
    // A group that is not in the map counts as not muted.
    QVERIFY(!kit::test::await(service.isGroupNotificationsMuted("g")));
    kit::test::await(service.setGroupNotificationsMuted("g", true));
    QCOMPARE(bed->doc("users/" + ada)["mutedGroupChats"].asMap().keys(), (QStringList{"other", "g"}));
    QVERIFY(kit::test::await(service.isGroupNotificationsMuted("g")));
    kit::test::await(service.setGroupNotificationsMuted("g", false));
    // Unmuting removes the entry; it does not leave a false behind.
    QCOMPARE(bed->doc("users/" + ada)["mutedGroupChats"].asMap().keys(), QStringList{"other"});
    QCOMPARE(bed->doc("users/" + ada)["displayName"].asString(), QStringLiteral("Ada"));
    QVERIFY(!kit::test::await(service.isGroupNotificationsMuted("g")));
    bed->signOut();
    QCOMPARE(failureOf(service.setGroupNotificationsMuted("g", true)), QStringLiteral("No authenticated user"));
  }
};

TALVIK_TEST(GroupAdminTest)
#include "tst_group_admin.moc"
