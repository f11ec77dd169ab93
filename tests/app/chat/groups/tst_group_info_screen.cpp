/*
 * Opens the group page on a seeded chat as an admin, a member or an outsider, works its controls,
 * then compares the page, the snack message and the stored documents. Family stores the data with
 * admin access before it signs the viewer in, and its lookup helpers need a page, so open() comes
 * first. The page loads and rebuilds on its own time, which is why the tests wait with the TRY_
 * macros and look widgets up again instead of keeping pointers. The second class uses the same
 * data to follow an invite link from outside the group.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <QBuffer>
#include <QImage>

#include "app/chat/groups/group_avatar.h"
#include "app/chat/groups/group_info_screen.h"
#include "app/chat/chat_service.h"
#include "app/chat/groups/group_invite_link.h"
#include "app/common/app_loading_states.h"
#include "kit/ui/motion.h"
#include "support/app_screen.h"
#include "support/scripted_http_server.h"
#include "support/test_main.h"
#include "support/wait.h"

using kit::test::await;
using talvik::test::AppScreenFixture;

namespace group_info_tests {

// "Family" of Ada (admin), Bola and Chidi; the page opened by `viewer`.
struct Family {
  AppScreenFixture f;
  QString ada, bola, chidi, dayo;
  // Null until open() or a test sets it; shown() and textOf() read it without a check.
  GroupInfoScreen *page = nullptr;

  // Entries in extra replace the chat's default fields of the same name, so a test names only what
  // differs.
  explicit Family(const QString &viewer = "ada", const kit::Map &extra = {}) {
    // ChatService keeps state shared between its instances. It is cleared here and again in the
    // destructor, so one test's data does not reach the next.
    ChatService::resetSharedState();
    ada = f.bed.ensureAccount("ada");
    bola = f.bed.ensureAccount("bola");
    chidi = f.bed.ensureAccount("chidi");
    dayo = f.bed.ensureAccount("dayo");
    // Dayo gets an account and a profile but is left out of the participants, which gives the
    // tests an outsider to add.
    for (const auto &[name, uid] : {std::pair{"Ada", ada}, {"Bola", bola}, {"Chidi", chidi}, {"Dayo", dayo}})
      put("users/" + uid, {{"displayName", QString(name)}, {"lastSeen", "2026-12-01T10:00:00.000"}});
    kit::Map chat{{"participants", kit::List{ada, bola, chidi}}, {"admins", kit::List{ada}}, {"isGroup", true},
                  {"groupName", "Family"}, {"groupDescription", "  "}, {"inviteCode", ""}, {"inviteEnabled", false}};
    for (const auto &e : extra) chat.insert(e.key, e.value);
    put("chats/g", chat);
    // Signing in comes last, when the profiles and the chat are already stored.
    f.bed.signInAs(viewer);
  }
  ~Family() { ChatService::resetSharedState(); }
  void put(const QString &path, const kit::Map &data) { await(f.bed.admin().doc(path).set(data)); }
  kit::Map doc(const QString &path) { return await(f.bed.admin().doc(path).get()).data(); }
  void open() {
    // The page is handed its members and admins up front, as they stand in the default chat.
    // Fields from extra reach it only through its own load.
    page = f.open<GroupInfoScreen>([this] {
      return new GroupInfoScreen("g", "Family", "  ", {ada, bola, chidi}, {ada});
    });
  }
  // The visible label's text; empty while the page is between two builds.
  QString textOf(const QString &name) {
    auto *label = shown<QLabel>(name);
    return label ? label->text() : QString();
  }
  template <class W = QWidget>
  W *shown(const QString &name = QString()) {
    // Finds by type and name, then takes the first visible match, so a hidden widget is passed
    // over. With the name left out, the null string matches by type alone.
    for (W *w : page->findChildren<W *>(name))
      if (w->isVisible()) return w;
    return nullptr;
  }
};

}  // namespace group_info_tests

using group_info_tests::Family;

namespace {

// The default 90x30 has the wall's own shape of three to one.
QByteArray groupPng(QColor fill, QSize size = {90, 30}) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(fill);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The colour at the centre of `w` as it is painted now.
QColor paintedCentre(QWidget *w) {
  // The centre is taken from the grabbed image's own size, since on a scaled display that differs
  // from the widget's.
  const QImage shot = w->grab().toImage();
  return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

}  // namespace

class GroupInfoScreenTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }

  void membersSeeTheGroupReadOnly() {
    Family g("bola");
    g.open();
    TRY_VERIFY(g.shown<QLabel>("membersHeading"));
    TRY_COMPARE(g.textOf("membersHeading"), QString("Members (3)"));
    // The stored description is two blanks, which counts as none.
    QCOMPARE(g.textOf("descriptionText"), QString("No description yet"));
    // The admin controls are missing for Bola, not merely disabled, while leaving the group stays
    // possible.
    QVERIFY(!g.shown("inviteCard"));
    QVERIFY(!g.shown("editGroupName"));
    QVERIFY(!g.shown("memberActions"));
    QVERIFY(!g.shown("addMembers"));
    QVERIFY(g.shown("leaveGroup"));
    QVERIFY(g.shown<QLabel>("membersHint")->text().startsWith("Only admins, and members"));
    // Tapping the picture does nothing for a member.
    g.shown<QToolButton>("groupPicture")->click();
    // No file dialog was asked for, so the click on the picture had no effect.
    QVERIFY(g.f.bed.fileDialogs().openRequests.isEmpty());
  }

  // The wall and the round picture show the stored pictures to every member; without them, a member sees
  // no wall and the name's initial, an admin the wall's invitation and the camera badge.
  void theWallAndThePictureShow() {
    // Lives outside the blocks below so that it still answers while a page is loading its
    // pictures.
    talvik::test::ScriptedHttpServer site;
    site.reply("GET", "/picture.png", talvik::test::ScriptedReply::ofBytes(groupPng(Qt::red, {40, 40}), "image/png"));
    site.reply("GET", "/wall.png", talvik::test::ScriptedReply::ofBytes(groupPng(Qt::blue), "image/png"));
    {
      Family g("bola", {{"groupImage", site.baseUrl() + "/picture.png"}, {"groupWallImage", site.baseUrl() + "/wall.png"}});
      g.open();
      GroupAvatar *face = nullptr;
      TRY_VERIFY((face = g.shown<GroupAvatar>("groupPictureFace")) && face->address().endsWith("/picture.png"));
      // The address is known before the picture has arrived, so this waits separately and looks
      // the widget up afresh.
      TRY_VERIFY(g.shown<GroupAvatar>("groupPictureFace")->showsPicture());
      // An exact match is possible because the picture is a lossless PNG of one flat colour.
      QCOMPARE(paintedCentre(g.shown<GroupAvatar>("groupPictureFace")), QColor(Qt::red));
      QWidget *wall = nullptr;
      TRY_VERIFY((wall = g.shown("groupWall")));
      QCOMPARE(wall->height(), wall->width() / 3);
      // The wall has its place and height before its picture is loaded, so the colour is waited
      // for.
      TRY_COMPARE(paintedCentre(g.shown("groupWall")), QColor(Qt::blue));
      QCOMPARE(g.shown("groupWall")->accessibleName(), QString("Group wall picture"));
      QVERIFY(!g.shown("groupPictureBadge"));
    }
    {
      Family g("bola");
      g.open();
      TRY_VERIFY(g.shown<GroupAvatar>("groupPictureFace"));
      QVERIFY(!g.shown("groupWall"));
      QVERIFY(!g.shown<GroupAvatar>("groupPictureFace")->showsPicture());
      QCOMPARE(GroupAvatar::initialFor("Family"), QString("F"));
    }
    {
      Family g("ada");
      g.open();
      // An admin sees the wall area even without a picture, because it is the button for choosing
      // one. Bola, above, sees nothing there.
      TRY_VERIFY(g.shown("groupWall"));
      QCOMPARE(g.shown("groupWall")->accessibleName(), QString("Change group wall picture"));
      QVERIFY(g.shown("groupPictureBadge"));
    }
    // An empty name uses the first letter of "Group", while a name of blanks has no letter to show
    // and gives a question mark.
    QCOMPARE(GroupAvatar::initialFor(""), QString("G"));
    QCOMPARE(GroupAvatar::initialFor("   "), QString("?"));
  }

  void aFailedMemberLoadOffersARetry() {
    Family g("dayo");  // not in the group: the chat cannot be read
    // Opened with empty lists instead of through Family::open(), so the members have to come from
    // the load that fails.
    auto *page = g.f.open<GroupInfoScreen>([&] { return new GroupInfoScreen("g", "Family", "", {}, {}); });
    g.page = page;
    TRY_VERIFY(g.shown<AppErrorState>("groupInfoError"));
    QVERIFY(!g.shown<AppLoadingState>());
    // Now Dayo takes part, so the same page can read the chat when it tries again. Two
    // participants are stored, hence "Members (2)".
    g.put("chats/g", {{"participants", kit::List{g.ada, g.dayo}}, {"admins", kit::List{g.ada}}, {"isGroup", true}});
    g.shown<AppErrorState>("groupInfoError")->retryButton()->click();
    TRY_VERIFY(g.shown<QLabel>("membersHeading"));
    QCOMPARE(g.textOf("membersHeading"), QString("Members (2)"));
  }

  void theInviteSwitchRunsTheLink() {
    Family g;
    g.open();
    // Ada is the default viewer, and as an admin she gets the switch. The code starts out empty,
    // so turning it on has to create one.
    TRY_VERIFY(g.shown<QCheckBox>("inviteSwitch"));
    QCOMPARE(g.textOf("inviteLink"), QString("Create a link to let people join this group."));
    g.shown<QCheckBox>("inviteSwitch")->click();
    TRY_VERIFY(g.f.snackText().contains("Invite link copied"));
    const QString code = g.doc("chats/g")["inviteCode"].asString();
    QCOMPARE(code.size(), 8);
    // The clipboard receives the whole link, built from the code that was really stored, while the
    // copy button shows the bare code.
    QCOMPARE(g.f.bed.clipboard().textValue, GroupInviteInfo{code}.link());
    TRY_COMPARE(g.textOf("inviteLink"), GroupInviteInfo{code}.link());
    QCOMPARE(g.shown<QPushButton>("copyInviteCode")->text(), code);

    g.shown<QCheckBox>("hideNameSwitch")->click();
    TRY_VERIFY(g.f.snackText().contains("Group name is now private"));
    // Hiding removes the name from the invite document altogether, since that is what a person
    // outside the group is shown.
    QVERIFY(!g.doc("groupInvites/" + code).contains("groupName"));
    g.shown<QCheckBox>("inviteSwitch")->click();
    TRY_VERIFY(g.f.snackText().contains("Invite link disabled"));
    // Off keeps the hidden name as stored and shows no link.
    TRY_VERIFY(g.shown<QCheckBox>("hideNameSwitch") && g.shown<QCheckBox>("hideNameSwitch")->isChecked());
    QVERIFY(!g.shown("copyInviteLink"));
    // Switching off keeps the invite document and marks it inactive, so the old code still leads
    // to a clear answer.
    QCOMPARE(g.doc("groupInvites/" + code)["active"].optBool(), std::optional<bool>(false));
  }

  void approvingARequestAddsTheMember() {
    Family g("ada", {{"inviteCode", "ABCD2345"}, {"inviteEnabled", true}});
    g.put("groupInvites/ABCD2345", {{"chatId", "g"}, {"groupName", "Family"}, {"active", true}});
    // The request's id is the chat id and the uid joined by an underscore, so each person has one
    // request per group.
    g.put("groupJoinRequests/g_" + g.dayo, {{"chatId", "g"}, {"inviteCode", "ABCD2345"}, {"userId", g.dayo},
                                           {"status", "pending"}, {"createdAt", "2026-12-01T10:00:00"},
                                           {"resolvedAt", ""}, {"resolvedBy", ""}});
    g.open();
    TRY_VERIFY(g.shown("joinRequest:g_" + g.dayo));
    QCOMPARE(g.shown("joinRequest:g_" + g.dayo)->accessibleName(), QString("Join request from Dayo"));
    g.shown("joinRequest:g_" + g.dayo)->findChild<QToolButton *>("approveRequest")->click();
    TRY_VERIFY(g.f.snackText().contains("Request approved"));
    TRY_COMPARE(g.textOf("membersHeading"), QString("Members (4)"));
    // The card goes away with its last request.
    QVERIFY(!g.shown("joinRequestsCard"));
    // The stored chat is checked too, since the heading shows only what the page believes.
    QVERIFY(g.doc("chats/g")["participants"].asStringList().contains(g.dayo));
  }

  void failedLoadsOfTheAdminsPartsAreShown() {
    // A request the page cannot read fails the whole list: the admin is told and may read it again.
    Family g("ada", {{"inviteCode", "ABCD2345"}, {"inviteEnabled", true}});
    // createdAt is a number where the other requests hold text, which makes this one unreadable.
    const kit::Map request{{"chatId", "g"}, {"inviteCode", "ABCD2345"}, {"userId", g.dayo}, {"status", "pending"},
                           {"createdAt", 5}, {"resolvedAt", ""}, {"resolvedBy", ""}};
    g.put("groupJoinRequests/g_" + g.dayo, request);
    g.open();
    TRY_COMPARE(g.textOf("joinRequestsError"), QString("Could not load join requests."));
    QVERIFY(!g.shown("joinRequest:g_" + g.dayo));
    // The copy differs in one field only, so the success after the retry is due to that field.
    kit::Map mended = request;
    mended.insert("createdAt", "2026-12-01T10:00:00");
    g.put("groupJoinRequests/g_" + g.dayo, mended);
    g.shown<QPushButton>("retryJoinRequests")->click();
    TRY_VERIFY(g.shown("joinRequest:g_" + g.dayo));
    QVERIFY(!g.shown("joinRequestsError"));

    // An invite code the page cannot read would show the link as off.
    Family h("ada", {{"inviteCode", 7}});
    h.open();
    TRY_VERIFY(h.f.snackText().contains("Could not load the invite link."));
  }

  void memberActionsFollowTheRoles() {
    Family g;
    g.open();
    TRY_VERIFY(g.shown("member:" + g.bola));
    // No menu on one's own row; an ordinary member's menu offers the admin, call and removal choices.
    QVERIFY(!g.shown("member:" + g.ada)->findChild<QToolButton *>("memberActions"));
    QStringList offered;
    for (QAction *a : g.shown("member:" + g.bola)->findChild<QToolButton *>("memberActions")->menu()->actions())
      offered << a->objectName();
    // The comparison includes the order of the choices, not just which ones are there.
    QCOMPARE(offered, (QStringList{"make_admin", "allow_calls", "remove"}));

    // Calls the page's handler directly, because opening a menu would block the test. Awaiting it
    // means the change is finished before the checks.
    await(g.page->handleMemberAction("allow_calls", await(ChatService().getUser(g.bola)).value()));
    TRY_VERIFY(g.f.snackText().contains("Bola can now start group calls."));
    QCOMPARE(g.page->callAllowedIds(), QStringList{g.bola});
    await(g.page->handleMemberAction("make_admin", await(ChatService().getUser(g.bola)).value()));
    QVERIFY(g.page->adminIds().contains(g.bola));
    offered.clear();
    // The row is rebuilt after the change. Waiting for the badge ensures that the menu read next
    // belongs to the new row.
    TRY_VERIFY(g.shown("member:" + g.bola) && g.shown("member:" + g.bola)->findChild<QLabel *>("adminBadge"));
    for (QAction *a : g.shown("member:" + g.bola)->findChild<QToolButton *>("memberActions")->menu()->actions())
      offered << a->objectName();
    // An admin is not offered the call choice, although Bola was given that permission just
    // before.
    QCOMPARE(offered, (QStringList{"remove_admin", "remove"}));
  }

  void refusedActionsLeaveThePageAsItWas() {
    Family g;
    g.open();
    TRY_VERIFY(g.shown("member:" + g.bola));
    // Someone else demoted Ada meanwhile: the page still thinks she is an admin, the service knows better.
    g.put("chats/g", {{"participants", kit::List{g.ada, g.bola, g.chidi}}, {"admins", kit::List{g.chidi}},
                      {"isGroup", true}, {"groupName", "Family"}});
    // The handler catches the refusal and reports it in a snack, so this await does not throw.
    await(g.page->handleMemberAction("make_admin", await(ChatService().getUser(g.bola)).value()));
    QVERIFY2(g.f.snackText().contains("Could not update member."), qPrintable(g.f.snackText()));
    // Bola was not added ahead of the service's answer, so nothing has to be taken back.
    QCOMPARE(g.page->adminIds(), QStringList{g.ada});
  }

  void addingAMemberSearchesOutsideTheGroup() {
    Family g;
    g.open();
    TRY_VERIFY(g.shown<QPushButton>("addMembers"));
    g.shown<QPushButton>("addMembers")->click();
    QWidget *dialog = nullptr;
    // The dialog is a child of the navigator and not of the page, so the page's lookup helper
    // would miss it.
    TRY_VERIFY((dialog = g.f.nav->findChild<QWidget *>("AddMembersDialog")));
    auto *field = dialog->findChild<QLineEdit *>("addMemberSearch");
    auto *status = dialog->findChild<QLabel *>("addMemberStatus");
    QTest::keyClicks(field, "D");
    // One letter is below the minimum for a search. The hint is there at once, so no waiting is
    // needed.
    QCOMPARE(status->text(), QString("Type a name to search."));
    field->setText("Bo");  // a member: never offered
    TRY_COMPARE(status->text(), QString("No available users found."));
    // Dayo is the one seeded account outside the group, so the first result must be him.
    field->setText("Da");
    TRY_VERIFY(dialog->findChild<QPushButton *>("addMemberResult"));
    dialog->findChild<QPushButton *>("addMemberResult")->click();
    TRY_VERIFY(g.f.snackText().contains("Member added"));
    TRY_COMPARE(g.textOf("membersHeading"), QString("Members (4)"));
  }
};


class GroupInviteLinkTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }

  void aLinkAsksBeforeItFilesTheRequest() {
    // Dayo is signed in but not a member, the position of someone who was sent a link.
    Family g("dayo", {{"inviteCode", "ABCD2345"}, {"groupNameHidden", true}});
    g.put("groupInvites/ABCD2345", {{"chatId", "g"}, {"groupNameHidden", true}, {"active", true}});
    g.put("groupInvites/OFFF2345", {{"chatId", "g"}, {"active", false}});
    // A blank widget is enough: the invite opens over whatever screen is showing.
    QWidget *here = g.f.open<QWidget>([] { return new QWidget; });

    // Detached because the call waits for an answer in its dialog; awaiting it would stop the test
    // before it could click. The link's lower-case "offf2345" must still find the document
    // OFFF2345.
    kit::detach(openGroupInvite(here, groupInviteCodeFromUrl("talvik://group-invite/offf2345")), "test");
    TRY_VERIFY(g.f.snackText().contains("This invite link is not active any more. Ask the group for a new one."));
    QVERIFY(!talvik::test::buttonWithText(g.f.nav.get(), "Ask to join"));
    // Without this, the next wait could be looking at the refusal from the first link.
    g.f.clearSnacks();

    kit::detach(openGroupInvite(here, "ABCD2345"), "test");
    TRY_VERIFY(talvik::test::buttonWithText(g.f.nav.get(), "Ask to join"));
    QVERIFY(g.f.nav->findChild<QLabel *>() != nullptr);
    // The heading has no object name to search for, so the labels are scanned for its text.
    bool titled = false;
    for (QLabel *l : g.f.nav->findChildren<QLabel *>()) titled = titled || l->text() == "Join this group?";
    QVERIFY(titled);
    talvik::test::buttonWithText(g.f.nav.get(), "Ask to join")->click();
    // The group's name is hidden, so the message says "Group" and does not give "Family" away.
    TRY_VERIFY(g.f.snackText().contains("Request sent to Group. An admin will let you in."));
    // Asking only files a pending request; an admin still has to approve it before Dayo becomes a
    // member.
    QCOMPARE(g.doc("groupJoinRequests/g_" + g.dayo)["status"].asString(), QString("pending"));
  }
};

TALVIK_TEST(GroupInfoScreenTest)
TALVIK_TEST(GroupInviteLinkTest)
#include "tst_group_info_screen.moc"
