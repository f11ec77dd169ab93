// The group oversight page on the local cloud as staff use it: the live lists of groups and join
// requests, search and filters over them, the detail of the picked group, and its changes made through
// the server (a member made admin, a rename, the invite switched off with a note).
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/admin/people/admin_group_detail.h"
#include "app/admin/people/admin_group_views.h"
#include "app/admin/people/admin_groups_screen.h"
#include "app/common/app_loading_states.h"
#include "cloud/local/local_cloud.h"
#include "kit/errors.h"
#include "kit/ui/controls.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using cloud::local::Caller;
using cloud::local::Write;
using talvik::test::AppScreenFixture;
using talvik::test::waitUntil;

namespace {

// Carol is staff. Family (3 members, invite on), Traders (25, invite off) and Chess (24, invite on, two
// people waiting to join), Traders the most recently active.
struct GroupsBed : AppScreenFixture {
  // Account ids as the test cloud hands them out, so stored fields such as `createdBy` and
  // `inviteDisabledBy` can be compared with them directly.
  QString carol, ada, bola, dayo;
  // Carol is signed in either way. With `staff` false she simply lacks the `isAdmin` mark, and the
  // page's failure can be tested over the same stored groups.
  explicit GroupsBed(bool staff = true) : AppScreenFixture({}, QSize(1200, 900)) {
    ada = bed.ensureAccount("ada");
    bola = bed.ensureAccount("bola");
    dayo = bed.ensureAccount("dayo");
    carol = bed.signInAs("carol");
    if (staff) put("users/" + carol, {{"isAdmin", true}});
    put("users/" + ada, {{"displayName", "Ada"}, {"username", "ada"}});
    put("users/" + bola, {{"displayName", "Bola"}});
    // Dayo's name is blank on purpose: the member list then falls back to the account id as title
    // and "?" as letter.
    put("users/" + dayo, {{"displayName", ""}});
    // Its last activity at 08:00 falls between Traders at 09:00 and Chess at 07:00, which fixes
    // the order Traders, Family, Chess that the tests expect.
    put("chats/family", {{"isGroup", true}, {"groupName", "Family"}, {"groupDescription", "Sunday lunch"}, {"createdBy", ada},
                         {"participants", kit::List{ada, bola, dayo}}, {"admins", kit::List{ada}}, {"inviteCode", "ABCD2345"},
                         {"inviteEnabled", true}, {"lastMessageTime", "2026-12-19T08:00:00Z"}});
    // The invite keeps its own copy of the group's name and its own `active` flag, so a rename or
    // a switch-off has to reach this document as well as the chat.
    put("groupInvites/ABCD2345", {{"chatId", "family"}, {"groupName", "Family"}, {"groupNameHidden", false},
                                  {"active", true}, {"createdBy", ada}, {"createdAt", "2026-12-01T10:00:00Z"}});
    // 25 and 24 members sit on either side of the "large" filter's limit: Traders passes it and
    // Chess just misses.
    put("chats/traders", group("Traders", 25, false, "2026-12-19T09:00:00Z"));
    put("chats/chess", group("Chess", 24, true, "2026-12-19T07:00:00Z"));
    put("groupJoinRequests/chess_a", {{"chatId", "chess"}, {"userId", "a"}, {"status", "pending"}, {"createdAt", "2026-12-19T06:00:00Z"}});
    put("groupJoinRequests/chess_b", {{"chatId", "chess"}, {"userId", "b"}, {"status", "pending"}, {"createdAt", "2026-12-19T06:30:00Z"}});
    // Already approved, so it must stay out of the pending totals: the page counts 2 pending, not
    // 3, and Family's detail shows 0 pending and 1 approved.
    put("groupJoinRequests/family_c", {{"chatId", "family"}, {"userId", "c"}, {"status", "approved"}, {"createdAt", "2026-12-18T06:00:00Z"}});
  }
  // Members are invented ids m0, m1 and so on, without accounts. The admins are m0 and m1 whatever
  // the size, so `members` should be at least 2 for them to be members too.
  kit::Map group(const QString &name, int members, bool invite, const QString &last) {
    kit::List people;
    for (int i = 0; i < members; ++i) people.push_back(u"m%1"_s.arg(i));
    return {{"isGroup", true}, {"groupName", name}, {"participants", people}, {"admins", kit::List{"m0", "m1"}},
            {"inviteEnabled", invite}, {"lastMessageTime", last}};
  }
  // Writes with the server's rights, whoever is signed in, and merges into what is stored: a call
  // may name one field and leave the others as they were. An open page hears of the change through
  // its live lists, so callers wait for it to show.
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({Write::set(path, data, true)}, Caller::serverRights());
  }
  // A document that does not exist reads as an empty map, so a check on its fields fails as a
  // comparison instead of dereferencing nothing.
  kit::Map doc(const QString &path) {
    const auto d = bed.cloud().store().get(path, Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  AdminGroupsScreen *openScreen(const QString &filter = u"all"_s) {
    return open<AdminGroupsScreen>([filter] { return new AdminGroupsScreen(filter); });
  }
  // Reads the groups left after search and filter, in the order listed, not everything the page
  // has loaded.
  static QStringList names(AdminGroupsScreen *s) {
    QStringList out;
    for (const AdminGroupRecord &g : s->listedGroups()) out << g.groupName;
    return out;
  }
  template <class W>
  static W *shown(const QString &name) {
    // Looks through the whole application rather than under the screen, so a dialog is found
    // whatever its parent. Hidden widgets are passed over, and null means nothing of that name and
    // type is showing yet, which is what the waits for a dialog rely on.
    for (QWidget *w : QApplication::allWidgets())
      if (w->objectName() == name && w->isVisible())
        if (auto *typed = qobject_cast<W *>(w)) return typed;
    return nullptr;
  }
  // A missing label gives an empty string, so waits can poll before the label has been built.
  static QString text(QWidget *root, const QString &name) {
    auto *label = root->findChild<QLabel *>(name);
    return label ? label->text() : QString();
  }
  static QString pill(QWidget *root, const QString &name) { return text(root, name); }
};

QString tileValue(GroupDetail *d, const QString &label) {
  auto *tile = d->findChild<admin_groups::DetailTile *>(u"groupFact:"_s + label);
  return tile ? tile->value() : QString();
}

// Reads the titles from the model, so rows scrolled out of view are included.
QStringList rowTitles(QListView *list) {
  QStringList out;
  for (int i = 0; i < list->model()->rowCount(); ++i) out << list->model()->index(i, 0).data(admin_groups::TitleRole).toString();
  return out;
}

}  // namespace

// Each case builds its own cloud and page, so changes do not carry over. What the page does by
// itself, such as searching or refusing a form, is checked at once; what has to come back from the
// cloud is waited for.
class AdminGroupsScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void listsSearchesAndFiltersGroupsLive() {
    GroupsBed b;
    AdminGroupsScreen *s = b.openScreen();
    QVERIFY(waitUntil([&] { return GroupsBed::names(s).size() == 3; }));
    QCOMPARE(GroupsBed::names(s), (QStringList{"Traders", "Family", "Chess"}));  // the server's newest first
    // Join requests are waited for separately, since the groups can be listed before the requests
    // are counted. Active invites are Family and Chess, the inactive one is Traders.
    QVERIFY(waitUntil([&] { return GroupsBed::text(s, u"groupCounts"_s).startsWith(u"2 pending"_s); }));
    QCOMPARE(GroupsBed::text(s, u"groupCounts"_s), u"2 pending join requests | 2 active invites | 1 inactive invites"_s);
    auto *list = s->findChild<QListView *>(u"groupList"_s);
    QCOMPARE(rowTitles(list), (QStringList{"Traders", "Family", "Chess"}));
    QCOMPARE(list->model()->index(2, 0).data(admin_groups::PillRole).toString(), u"2 pending"_s);
    QCOMPARE(list->model()->index(0, 0).data(admin_groups::SubtitleRole).toString(), u"25 members | 2 admins"_s);

    auto *search = s->findChild<QLineEdit *>(u"groupSearch"_s);
    QTest::keyClicks(search, u"  abcd "_s);  // the invite code, typed in lower case and with blanks
    QCOMPARE(GroupsBed::names(s), QStringList{"Family"});
    // Listed groups over loaded groups.
    QCOMPARE(GroupsBed::text(s, u"groupSearchCount"_s), u"1 / 3"_s);
    search->setText(b.ada);  // the creator's id
    QCOMPARE(GroupsBed::names(s), QStringList{"Family"});
    search->setText(u"nothing like it"_s);
    QVERIFY(s->findChild<AppEmptyState *>(u"groupNoMatch"_s)->isVisible());
    // The chips below are tried against the full list, so the text that matched nothing has to go
    // first.
    search->clear();

    struct Case {
      QString filter;
      QStringList listed;
    };
    // "pending" lists Chess alone because Family's request is approved. "all" comes last so that
    // the steps after the loop start from the whole list.
    for (const Case &c : {Case{"large", {"Traders"}}, Case{"pending", {"Chess"}}, Case{"active_invites", {"Family", "Chess"}},
                          Case{"inactive_invites", {"Traders"}}, Case{"all", {"Traders", "Family", "Chess"}}}) {
      auto *chip = s->findChild<kit::Chip *>(u"groupFilter:"_s + c.filter);
      QTest::mouseClick(chip, Qt::LeftButton);
      QVERIFY(chip->isSelected());
      QCOMPARE(GroupsBed::names(s), c.listed);
    }

    // A new group reaches the open page; the detail shows the first listed one until another is picked.
    b.put("chats/book", b.group("Book club", 4, true, "2026-12-19T10:00:00Z"));
    // Active at 10:00, an hour after Traders, the new group goes to the top and moves the others
    // down a row.
    QVERIFY(waitUntil([&] { return GroupsBed::names(s).value(0) == u"Book club"_s; }));
    QCOMPARE(s->shownGroup()->id, u"book"_s);
    // The rows are now Book club, Traders, Family, Chess, so row 3 is Chess. An item view takes
    // its clicks on the viewport, and `visualRect` is in the viewport's coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(3, 0)).center());
    QCOMPARE(s->shownGroup()->id, u"chess"_s);
    QVERIFY(list->model()->index(3, 0).data(admin_groups::HighlightRole).toBool());

    // Picked under "Active invites", a group whose invite goes off leaves the list and stays in the detail.
    QTest::mouseClick(s->findChild<kit::Chip *>(u"groupFilter:active_invites"_s), Qt::LeftButton);
    // Picked again after the chip is clicked, because changing the filter has just dropped the
    // earlier pick.
    s->pickGroup(u"chess"_s);
    b.put("chats/chess", {{"inviteEnabled", false}});
    QVERIFY(waitUntil([&] { return !GroupsBed::names(s).contains(u"Chess"_s); }));
    QCOMPARE(s->shownGroup()->id, u"chess"_s);
    // The list and the detail are checked apart: the row leaving does not by itself show that the
    // detail has taken in the new invite state.
    QVERIFY(waitUntil([&] { return GroupsBed::pill(s->detail(), u"groupInvitePill"_s) == u"Invite off"_s; }));
    QTest::mouseClick(s->findChild<kit::Chip *>(u"groupFilter:all"_s), Qt::LeftButton);
    QCOMPARE(s->shownGroup()->id, u"book"_s);  // a new filter drops the pick
  }

  // Carol is signed in but has no `isAdmin`. The page has to show its error state with no groups
  // listed, rather than look like a cloud without groups.
  void aPersonWhoIsNotStaffSeesTheFailure() {
    GroupsBed b(false);
    AdminGroupsScreen *s = b.openScreen(u"pending"_s);
    QVERIFY(waitUntil([&] { return s->findChild<AppErrorState *>() != nullptr; }));
    QCOMPARE(s->findChild<AppErrorState *>()->title(), u"Could not load groups"_s);
    QVERIFY(s->listedGroups().isEmpty());
  }

  void theDetailShowsTheGroupAndActsThroughTheServer() {
    GroupsBed b;
    AdminGroupsScreen *s = b.openScreen();
    QVERIFY(waitUntil([&] { return GroupsBed::names(s).size() == 3; }));
    // Without a pick the detail would show Traders, the first listed.
    s->pickGroup(u"family"_s);
    GroupDetail *d = s->detail();
    // The name comes with the group already loaded and needs no wait; the request counts below do.
    QCOMPARE(GroupsBed::text(d, u"groupDetailName"_s), u"Family"_s);
    QVERIFY(waitUntil([&] { return GroupsBed::text(d, u"groupSummary1"_s) == u"1 approved"_s; }));
    QCOMPARE(GroupsBed::text(d, u"groupSummary0"_s), u"0 pending"_s);
    QVERIFY(d->findChild<QLabel *>(u"groupSummary5"_s)->isVisible());  // a single admin
    QVERIFY(!d->findChild<QLabel *>(u"groupSummary4"_s)->isVisible());  // not large
    QCOMPARE(tileValue(d, u"Members"_s), u"3"_s);
    QCOMPARE(tileValue(d, u"Invite code"_s), u"ABCD2345"_s);
    // Family is stored with a `lastMessageTime` but no message, and the tile says so instead of
    // staying blank.
    QCOMPARE(tileValue(d, u"Last message"_s), u"Unavailable"_s);

    // The members as the server lists them.
    auto *members = d->findChild<QListView *>(u"groupMembers"_s);
    QVERIFY(waitUntil([&] { return members->isVisible() && members->model()->rowCount() == 3; }));
    QCOMPARE(rowTitles(members), (QStringList{"Ada", "Bola", b.dayo}));
    // Ada is both the group's creator and one of its admins, so both words follow her username.
    QCOMPARE(members->model()->index(0, 0).data(admin_groups::SubtitleRole).toString(), u"@ada · creator · admin"_s);
    QCOMPARE(members->model()->index(2, 0).data(admin_groups::LetterRole).toString(), u"?"_s);

    // Dayo made admin, with a reason the dialog insists on.
    GroupModerationPanel *panel = d->moderationPanel();
    // Row 2 is Dayo. The test owns the returned menu and triggers its action without popping it
    // up; the entries are checked first because the action is then taken by position.
    std::unique_ptr<QMenu> menu(panel->memberMenu(2));
    QStringList entries;
    for (QAction *a : menu->actions()) entries << a->text();
    QCOMPARE(entries, (QStringList{"Make admin", "Allow starting calls", "Remove from group"}));
    menu->actions().at(0)->trigger();
    QVERIFY(waitUntil([&] { return GroupsBed::shown<QPlainTextEdit>(u"groupChangeReason"_s) != nullptr; }));
    QCOMPARE(GroupsBed::shown<QLabel>(u"dialogTitle"_s)->text(), u"Make "_s + b.dayo + u" a group admin"_s);
    // Two letters are too short a reason. The dialog stays open with the error, and the same
    // fields are filled in again for the second try.
    GroupsBed::shown<QPlainTextEdit>(u"groupChangeReason"_s)->setPlainText(u"ok"_s);
    QTest::mouseClick(GroupsBed::shown<QPushButton>(u"groupChangeConfirm"_s), Qt::LeftButton);
    QCOMPARE(GroupsBed::shown<QLabel>(u"groupChangeReasonError"_s)->text(), u"Say why, in a few words."_s);
    GroupsBed::shown<QPlainTextEdit>(u"groupChangeReason"_s)->setPlainText(u"Runs the lunches"_s);
    QTest::mouseClick(GroupsBed::shown<QPushButton>(u"groupChangeConfirm"_s), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return b.doc("chats/family").value("admins").asStringList().contains(b.dayo); }));
    QVERIFY(waitUntil([&] { return b.snackText().contains(u"Group updated."_s); }));
    // The member list is fetched anew after the change and may be hidden or empty meanwhile, so
    // visibility and row count are tested before row 2 is read.
    QVERIFY(waitUntil([&] {
      return members->isVisible() && members->model()->rowCount() == 3 &&
             members->model()->index(2, 0).data(admin_groups::SubtitleRole).toString() == u"admin"_s;
    }));
    QVERIFY(waitUntil([&] { return tileValue(d, u"Admins"_s) == u"2"_s; }));  // the live list follows
    // Old messages are cleared so that a later check on the snack text cannot be met by this
    // change's message.
    b.clearSnacks();

    // A rename: a blank name is refused in the dialog; the new name reaches the page through the live list.
    QTest::mouseClick(d->findChild<QPushButton *>(u"groupRename"_s), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return GroupsBed::shown<QLineEdit>(u"groupChangeName"_s) != nullptr; }));
    auto *name = GroupsBed::shown<QLineEdit>(u"groupChangeName"_s);
    QCOMPARE(name->text(), u"Family"_s);
    name->setText(u"   "_s);
    // A valid reason is given here so that the blank name is the one thing left to refuse. It
    // stays in the dialog for the second confirm.
    GroupsBed::shown<QPlainTextEdit>(u"groupChangeReason"_s)->setPlainText(u"Members asked"_s);
    QTest::mouseClick(GroupsBed::shown<QPushButton>(u"groupChangeConfirm"_s), Qt::LeftButton);
    QCOMPARE(GroupsBed::shown<QLabel>(u"groupChangeNameError"_s)->text(), u"A name is needed."_s);
    // The blanks around the name are dropped before it is saved, as the exact comparisons below
    // show.
    name->setText(u" Family and friends "_s);
    QTest::mouseClick(GroupsBed::shown<QPushButton>(u"groupChangeConfirm"_s), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return GroupsBed::text(d, u"groupDetailName"_s) == u"Family and friends"_s; }));
    // Read without a wait: once the page shows the new name, the invite's copy must already have
    // it too.
    QCOMPARE(b.doc("groupInvites/ABCD2345").value("groupName").asString(), u"Family and friends"_s);

    // The invite switched off with an admin note.
    auto *disable = d->findChild<QPushButton *>(u"groupDisableInvite"_s);
    QVERIFY(disable->isEnabled());
    QTest::mouseClick(disable, Qt::LeftButton);
    QVERIFY(waitUntil([&] { return GroupsBed::shown<QPlainTextEdit>(u"groupInviteNote"_s) != nullptr; }));
    QTest::mouseClick(GroupsBed::shown<QPushButton>(u"groupInviteConfirm"_s), Qt::LeftButton);
    QCOMPARE(GroupsBed::shown<QLabel>(u"groupInviteNoteError"_s)->text(), u"Admin note is required."_s);
    // The note is held to 240 characters even when text is set in one go, so 300 letters leave 240
    // and the field never holds more than the limit.
    GroupsBed::shown<QPlainTextEdit>(u"groupInviteNote"_s)->setPlainText(QString(300, u'n'));
    QCOMPARE(GroupsBed::shown<QPlainTextEdit>(u"groupInviteNote"_s)->toPlainText().size(), 240);
    GroupsBed::shown<QPlainTextEdit>(u"groupInviteNote"_s)->setPlainText(u"Link shared in a spam channel"_s);
    QTest::mouseClick(GroupsBed::shown<QPushButton>(u"groupInviteConfirm"_s), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return b.snackText().contains(u"Group invite disabled."_s); }));
    QVERIFY(waitUntil([&] { return GroupsBed::pill(d, u"groupInvitePill"_s) == u"Invite off"_s; }));
    QVERIFY(!disable->isEnabled());
    // Switching off changes two documents: the invite stops being active, and the chat records
    // which member of staff did it.
    QVERIFY(!b.doc("groupInvites/ABCD2345").value("active").asBool());
    QCOMPARE(b.doc("chats/family").value("inviteDisabledBy").asString(), b.carol);
  }
};

// How the console reads stored groups and the server's member lists.
class AdminGroupRecordsTest : public QObject {
  Q_OBJECT

 private slots:
  // Calls the two readers directly on hand-made maps, with no cloud or page, to fix what they make
  // of missing and wrongly typed fields.
  void storedGroupsAndMemberRepliesRead() {
    const AdminGroupRecord g = AdminGroupRecord::fromDoc(
        u"G1"_s, {{"groupName", "Family"}, {"inviteCode", "ABCD2345"}, {"participants", kit::Map{{"a", true}}},
                  {"admins", kit::List{"a", "b"}}, {"inviteEnabled", "true"}});
    QCOMPARE(g.memberCount, 0);  // members stored as a map count none
    QCOMPARE(g.adminCount, 2);
    QVERIFY(!g.inviteEnabled);  // only the boolean true
    // The text is lower-cased, which lets a search ignore case. The three blanks come from two
    // empty fields between name and code: absent fields still take their place in the join.
    QCOMPARE(g.searchableText(), u"g1 family   abcd2345"_s);

    const AdminGroupMembers none = AdminGroupMembers::fromMap({});
    QVERIFY(none.inviteEnabled);  // on unless the server says false
    QVERIFY(none.members.isEmpty());
    // An entry that is not a map is skipped, so two entries give one member. Fields the server
    // left out take defaults: the account counts as active, but calls are not allowed.
    const AdminGroupMembers some = AdminGroupMembers::fromMap(
        {{"inviteEnabled", false}, {"members", kit::List{kit::Map{{"uid", "u1"}, {"isAdmin", true}}, "not a member"}}});
    QVERIFY(!some.inviteEnabled);
    QCOMPARE(some.members.size(), 1);
    QCOMPARE(some.members.front().accountStatus, u"active"_s);
    QVERIFY(some.members.front().isAdmin && !some.members.front().callAllowed);
    // A stray entry is tolerated, but `members` that is not a list at all is an error; otherwise a
    // malformed reply would pass for a group without members.
    QVERIFY_THROWS_EXCEPTION(kit::FormatError, AdminGroupMembers::fromMap({{"members", kit::Map{}}}));
  }
};

TALVIK_TEST(AdminGroupsScreenTest)
TALVIK_TEST(AdminGroupRecordsTest)
#include "tst_admin_groups_screen.moc"
