/*
 * Checks the staff's user lookup from its data records up to the working screen. The service tests
 * read maps into records, check the wording of status lines and compare HTTP requests and errors
 * against a scripted server. The screen tests sign in a staff account, store user documents
 * through the test bed's admin handle, and only then open the screen and drive it by typing and
 * clicking. What they expect is read back from widgets, snack texts and stored documents, with
 * polling where it arrives later. Two of them pass in a service subclass that logs its calls and
 * can fail on demand.
 */
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QTest>

#include "app/admin/admin_service.h"
#include "app/common/app_loading_states.h"
#include "app/admin/people/admin_user_detail.h"
#include "app/admin/people/admin_user_moderation.h"
#include "app/admin/people/admin_users_screen.h"
#include "kit/errors.h"
#include "support/app_screen.h"
#include "support/scripted_http_server.h"
#include "support/test_main.h"
#include "support/wait.h"

using kit::test::await;
using talvik::test::ScriptedReply;
using namespace Qt::StringLiterals;

namespace {

// Runs the task to its end and gives back the text of whatever it threw. A task that succeeds
// gives a fixed phrase instead, so an expected failure that never came shows up as a plain
// mismatch of texts.
QString failureOf(kit::Task<void> task) {
  try {
    await(std::move(task));
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  }
  return u"(no failure)"_s;
}

// The staff routes another part of the cloud answers, and failures a test wants, as the test says.
class ScriptedAdmin : public AdminService {
 public:
  // Calls in the order they came: "search " and the query as typed, or the uid, status, reason and
  // days joined by bars.
  QStringList asked;
  bool searchFails = false;
  kit::Task<QList<AdminUserProfile>> searchUsers(QString query) override {
    // Logged before the failure check, so a search that is made to fail still leaves its entry.
    asked << u"search "_s + query;
    if (searchFails) throw kit::UserError(u"The search service is down."_s);
    // The class name is needed: a plain searchUsers call would come back to this override and
    // never end.
    auto real = AdminService::searchUsers(query);
    co_return co_await real;
  }
  kit::Task<void> setUserAccountStatus(QString uid, QString status, QString reason, qint64 days) override {
    // Nothing is sent to a server; the log entry is the whole effect, and the task then completes
    // as a success.
    asked << QStringList{uid, status, reason, QString::number(days)}.join(u'|');
    co_return;
  }
};

// The tests read a null result as "no such button is shown", so absence is checked with the same
// call as presence.
QPushButton *button(QWidget *root, const QString &name) { return talvik::test::visibleButton(root, name); }

}  // namespace

class AdminUsersServiceTest : public QObject {
  Q_OBJECT
 private slots:
  void recordsReadAsTheConsoleExpects() {
    // A uid of blanks counts as missing, and the document id takes its place. Of the blocked users
    // the test reads only their number.
    const AdminUserProfile bare = AdminUserProfile::fromMap({{"uid", "  "}, {"blockedUserIds", kit::List{"a", "b"}}}, u"doc1"_s);
    QCOMPARE(bare.uid, u"doc1"_s);
    QCOMPARE(bare.accountStatus, u"active"_s);
    // Presence counts as shown when the field is absent; the stored false two lines on is what
    // turns it off.
    QVERIFY(bare.privacyShowPresence);
    QCOMPARE(bare.blockedCount, 2);
    QVERIFY(!AdminUserProfile::fromMap({{"privacyShowPresence", false}}, u"d"_s).privacyShowPresence);
    QVERIFY(AdminUserProfile::fromMap({{"accountStatus", "banned"}}, u"d"_s).isRestricted());

    const AdminUserOverview empty = AdminUserOverview::fromJson({{"posts", kit::Map{{"a", 1}}}});
    QCOMPARE(empty.accountStatus, u"active"_s);
    QCOMPARE(empty.moderationWarnings, 0);
    // An unset optional keeps "not known" apart from false, so code that reads this field must
    // handle three cases.
    QVERIFY(!empty.signInDisabled.has_value());
    QVERIFY(empty.posts.isEmpty());
    QVERIFY(!empty.business);
    // A missing account falls back to defaults, as above, but one of the wrong type throws. So
    // does a count written as the text "2": numbers are not read out of strings.
    QVERIFY_THROWS_EXCEPTION(kit::FormatError, AdminUserOverview::fromJson({{"account", "x"}}));
    QVERIFY_THROWS_EXCEPTION(kit::FormatError, AdminUserOverview::fromJson({{"account", kit::Map{{"moderationWarnings", "2"}}}}));

    // Of the three items, the one with empty text and the bare string, which is not a map, are
    // dropped without an error. One is left.
    const AdminKesuProfile kesu = AdminKesuProfile::fromMap(
        {{"memory", kit::Map{{"items", kit::List{kit::Map{{"text", ""}}, kit::Map{{"text", "Sells shoes"}}, "plain"}}}}});
    QCOMPARE(kesu.memoryItems, QStringList{u"Sells shoes"_s});

    const AdminUserSummary nameless = AdminUserSummary::fromData({{"displayName", " "}, {"country", " "}});
    QCOMPARE(nameless.displayName, u"Talvik user"_s);
    QCOMPARE(nameless.country, u"Not collected"_s);
  }

  void standingLinesAreWorded() {
    AdminUserOverview o;
    o.signupFlags = {u"clock_skew"_s};
    // 129600000 ms is 36 hours, or 1.5 days, and the line says 2: the value is rounded, not cut
    // off. A positive skew reads as "ahead".
    o.clockSkewMs = 129600000;
    o.createdAtClient = u"2026-03-01T10:00:00Z"_s;
    QCOMPARE(AdminUserModerationPanel::signupFlagText(o), u"clock_skew - phone clock 2 day(s) ahead (phone said 2026-03-01)"_s);
    // Zero falls on the "behind" side of the wording. The phone's time is shown by its date part,
    // the first ten characters, and a shorter text such as "2026" is shown whole.
    o.clockSkewMs = 0;
    o.createdAtClient = u"2026"_s;
    QCOMPARE(AdminUserModerationPanel::signupFlagText(o), u"clock_skew - phone clock 0 day(s) behind (phone said 2026)"_s);
    // The amount is in kobo, a hundredth of a naira, so 150000 becomes 1500.00, without a
    // thousands separator. The type loses its underscore and has each word capitalised.
    QCOMPARE(AdminUserModerationPanel::transactionText({{"type", "wallet_funding"}, {"amountKobo", 150000}}),
             u"Wallet Funding ₦1500.00"_s);
    // Unlike the transaction type above, only the first word gets a capital here. An empty status
    // reads as a draft.
    QCOMPARE(AdminUserBusinessPanel::statusLabel(u"in_review"_s), u"In review"_s);
    QCOMPARE(AdminUserBusinessPanel::statusLabel(QString()), u"Draft"_s);
  }

  // The status and admin-rights routes are the staff part's; their wire contract is checked here.
  void statusAndRightsFollowTheWireContract() {
    talvik::test::AppTestbed bed;
    bed.signInAs(u"carol"_s);
    talvik::test::ScriptedHttpServer api;
    bed.api().setBaseUrl(api.baseUrl() + u"/api"_s);
    AdminService admin;
    // Each reply is queued before the call it answers. The route is written with a plain space
    // here, while the raw path below shows it sent as %20, so an id cannot break the path.
    api.replyOnce("POST", u"/api/admin/users/a b/status"_s, ScriptedReply::ofJson(kit::Map{{"status", true}}));
    await(admin.setUserAccountStatus(u"a b"_s, u"suspended"_s, u"spam"_s, 7));
    QCOMPARE(api.last().rawPath, QByteArray("/api/admin/users/a%20b/status"));
    // The names are compared as a whole list, so a field added to the body or dropped from it
    // fails as well.
    QCOMPARE(kit::Value(api.last().json().asMap().keys()), kit::Value(QStringList{u"status"_s, u"reason"_s, u"days"_s}));
    QCOMPARE(api.last().json()[u"days"_s].asInt(), 7);
    QVERIFY(api.last().header("authorization").startsWith("Bearer "));

    api.replyOnce("POST", u"/api/admin/users/u1/admin"_s,
                  ScriptedReply::ofJson(kit::Map{{"status", false}, {"message", "Only a super administrator can do this."}}, 403));
    // The server's own message reaches the caller unchanged, in place of the general text seen in
    // the next case.
    QCOMPARE(failureOf(admin.setUserAdminRights(u"u1"_s, true, u"trusted"_s)), u"Only a super administrator can do this."_s);
    QCOMPARE(api.last().json()[u"isAdmin"_s].optBool(), std::optional<bool>(true));
    // The text "true" is not a success, and with no message in the reply the error is the call's
    // own fallback. The 201 further down fails in the same way, with the text of the status call.
    api.replyOnce("POST", u"/api/admin/users/u1/admin"_s, ScriptedReply::ofJson(kit::Map{{"status", "true"}}));
    QCOMPARE(failureOf(admin.setUserAdminRights(u"u1"_s, false, u"left"_s)), u"Could not change admin rights."_s);
    api.replyOnce("POST", u"/api/admin/users/u1/status"_s, ScriptedReply::ofJson(kit::Map{{"status", true}}, 201));
    QCOMPARE(failureOf(admin.setUserAccountStatus(u"u1"_s, u"active"_s, u"ok"_s, 0)), u"Could not change this account's status."_s);

    api.replyOnce("POST", u"/api/admin/users/u1/details"_s, ScriptedReply::ofJson(kit::Map{{"status", true}}));
    AdminUserDetails details;
    details.displayName = u"Ada"_s;
    QCOMPARE(await(admin.updateUserDetails(u"u1"_s, details)), QStringList{});
    // Only the display name was set. Fields left unset must stay out of the body altogether, not
    // go out as empty values.
    QVERIFY(!api.last().json().asMap().contains(u"email"_s));
    QVERIFY(!api.last().json().asMap().contains(u"username"_s));

    // The count is taken so that the next two calls can be shown to end without any request being
    // sent.
    const auto before = api.requests().size();
    // Trimmed, the query is one letter, below the two a search needs, so the answer is an empty
    // list and not an error.
    QCOMPARE(await(admin.searchUsers(u" a "_s)).size(), 0);
    QCOMPARE(api.requests().size(), before);
    // 241 characters is one over the limit, the smallest length that must be refused.
    QCOMPARE(failureOf(admin.resetUserSecurityRecovery(AdminUserProfile{}, QString(241, u'x'))),
             u"Admin note must be 240 characters or less."_s);
    QCOMPARE(api.requests().size(), before);
  }
};

class AdminUsersScreenTest : public QObject {
  Q_OBJECT
 private slots:
  // The steps build on one another: the audit count near the end, for one, holds only if exactly
  // one verification and one opening came before it.
  void staffFindAPersonAndVerifyThem() {
    // At 1300 wide the person is shown beside the list and s->detail() returns that pane. At 700
    // wide, in the next test, it is null and the person opens as a page.
    talvik::test::AppScreenFixture f({}, QSize(1300, 1000));
    const QString ada = f.bed.ensureAccount(u"ada"_s);
    const QString bola = f.bed.ensureAccount(u"bola"_s);
    const QString carol = f.bed.signInAs(u"carol"_s);
    // isAdmin is what lets Carol read the list; a later test clears it and the read is refused.
    // The createdAt values matter too, since the list goes by the newest accounts.
    await(f.bed.admin().doc(u"users/"_s + carol).set({{"isAdmin", true}, {"displayName", "Carol"}, {"createdAt", "2026-01-01"}},
                                                    cloud::SetOptions::mergeAll()));
    await(f.bed.admin().doc(u"users/"_s + ada).set(
        {{"displayName", "Adaeze"}, {"email", "ada@mail.test"}, {"createdAt", "2026-01-03"}, {"appLockEnabled", true}},
        cloud::SetOptions::mergeAll()));
    await(f.bed.admin().doc(u"users/"_s + bola).set({{"displayName", "Bola"}, {"createdAt", "2026-01-02"}}, cloud::SetOptions::mergeAll()));
    auto *s = f.open<AdminUsersScreen>([] { return new AdminUsersScreen(); });
    QCOMPARE(s->title(), u"User Lookup"_s);
    TRY_COMPARE(s->listedUids().size(), 3);
    QCOMPARE(s->caption(), u"Showing the 3 newest accounts. Type two letters to search all of them."_s);

    QTest::keyClicks(s->searchField(), u"a"_s);
    QCOMPARE(s->caption(), u"Showing the 3 newest accounts. Type two letters to search all of them."_s);
    QVERIFY(!s->isSearching());
    // keyClicks adds to what is in the field, which now holds "ada". Searching starts with the
    // typing and not with the first result, so the next two checks do not wait.
    QTest::keyClicks(s->searchField(), u"da"_s);
    QVERIFY(s->isSearching());
    QCOMPARE(s->caption(), u"0 matches, searched across every account"_s);  // the first search counts what it has
    TRY_COMPARE(s->listedUids(), QStringList{ada});
    QCOMPARE(s->caption(), u"1 match, searched across every account"_s);
    AdminUserDetail *detail = nullptr;
    // Nothing is clicked: the wide layout opens a person by itself. The pointer is read anew on
    // each try because it can be null at first or show someone else.
    TRY_VERIFY((detail = s->detail()) != nullptr && detail->shown().uid == ada);
    TRY_VERIFY(detail->findChild<QWidget *>(u"standingGrid"_s) != nullptr);

    QPushButton *verify = button(detail, u"verifyUser"_s);
    QVERIFY(verify);
    verify->click();
    QPlainTextEdit *note = nullptr;
    // The note dialog belongs to the navigator and not to the detail pane, so it is looked up from
    // f.nav.
    TRY_VERIFY((note = f.nav->findChild<QPlainTextEdit *>(u"adminNote"_s)) != nullptr);
    QVERIFY(note->minimumHeight() >= 3 * note->fontMetrics().lineSpacing());  // a few lines, not one
    // Confirming without a note leaves the dialog open with its error, which is why the same note
    // field can be filled in afterwards.
    button(f.nav.get(), u"adminNoteConfirm"_s)->click();
    QCOMPARE(f.nav->findChild<QLabel *>(u"adminNoteError"_s)->text(), u"Admin note is required."_s);
    note->setPlainText(u"ID checked"_s);
    button(f.nav.get(), u"adminNoteConfirm"_s)->click();
    TRY_VERIFY(f.snackText().contains(u"User verified."_s));
    // Read back from the stored document, which holds the uid of the staff member who verified,
    // not a name.
    QCOMPARE(await(f.bed.admin().doc(u"users/"_s + ada).get()).data().value(u"userVerifiedBy"_s).asString(), carol);

    // The reset needs app lock or two-step sign-in: Adaeze has app lock on.
    QVERIFY(button(detail, u"resetSecurity"_s)->isEnabled());
    TRY_VERIFY(detail->findChild<AppEmptyState *>() != nullptr);
    QCOMPARE(detail->findChild<AppEmptyState *>()->title(), u"No business profile"_s);

    // Kesu's picture opens only when asked, and the opening is on the record.
    button(detail, u"kesuShow"_s)->click();
    TRY_VERIFY(detail->findChild<QLabel *>(u"kesuNoMemory"_s) != nullptr);  // no memory kept: said in words
    QVERIFY(!detail->findChild<QLabel *>(u"kesuNothing"_s));
    QVERIFY(!button(detail, u"kesuShow"_s));
    const auto audits = await(f.bed.admin().collection(u"adminAudit"_s).whereEqualTo(u"targetId"_s, ada).get());
    QCOMPARE(audits.size(), 2);  // the verification and the opening
    s->searchField()->clear();
    TRY_COMPARE(s->listedUids().size(), 3);
  }

  void aNarrowWindowOpensThePersonOnAPage() {
    talvik::test::AppScreenFixture f({}, QSize(700, 900));
    const QString carol = f.bed.signInAs(u"carol"_s);
    await(f.bed.admin().doc(u"users/"_s + carol).set({{"isAdmin", true}, {"displayName", "Carol"}, {"createdAt", "2026-01-01"}},
                                                    cloud::SetOptions::mergeAll()));
    auto *s = f.open<AdminUsersScreen>([] { return new AdminUsersScreen(); });
    TRY_COMPARE(s->listedUids(), QStringList{carol});
    QVERIFY(!s->detail());
    QListView *list = s->userList();
    // Item views take their mouse events on the viewport, and visualRect is given in its
    // coordinates, so the click has to go there and not to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    AdminUserDetail *page = nullptr;
    TRY_VERIFY((page = f.nav->findChild<AdminUserDetail *>()) != nullptr && page->isVisible());
    QCOMPARE(page->shown().uid, carol);
    // The activity tiles stand two to a row from 560 wide, one below.
    const auto shownTiles = [page]() -> QWidget * {
      // More than one widget can bear this name, so the one on view is picked.
      for (QWidget *w : page->findChildren<QWidget *>(u"activityTiles"_s))
        if (w->isVisible()) return w;
      return nullptr;
    };
    QWidget *tiles = nullptr;
    TRY_VERIFY((tiles = shownTiles()) != nullptr);
    // 559 and 560 lie on either side of the switch. The 400 that follows shows that two columns go
    // back to one when the space shrinks.
    for (const auto &[width, columns] : {std::pair{559, 1}, std::pair{560, 2}, std::pair{400, 1}}) {
      // A widget on view gets its resize event within this call, so the column count can be read
      // straight after.
      tiles->resize(width, tiles->height());
      QCOMPARE(tiles->property("columns").toInt(), columns);
    }
  }

  void aFailedSearchSaysSo() {
    talvik::test::AppScreenFixture f({}, QSize(1300, 1000));
    const QString carol = f.bed.signInAs(u"carol"_s);
    await(f.bed.admin().doc(u"users/"_s + carol).set({{"isAdmin", true}, {"createdAt", "2026-01-01"}}, cloud::SetOptions::mergeAll()));
    // The pointer is shared with the screen, so the test can change the flag and read the log
    // while the screen is using the service.
    auto admin = std::make_shared<ScriptedAdmin>();
    admin->searchFails = true;
    auto *s = f.open<AdminUsersScreen>([admin] { return new AdminUsersScreen(admin); });
    // This first list does not come from searchUsers: the log at the end holds only the two typed
    // searches.
    TRY_COMPARE(s->listedUids().size(), 1);
    QTest::keyClicks(s->searchField(), u"zz"_s);
    TRY_COMPARE(s->stateTitle(), u"Could not search users"_s);
    QVERIFY(!s->isSearching());
    // The flag is read when a search runs, so the change takes effect with the next one, for
    // "zzz".
    admin->searchFails = false;
    QTest::keyClicks(s->searchField(), u"z"_s);
    TRY_COMPARE(s->stateTitle(), u"No matching users"_s);
    QCOMPARE(admin->asked, (QStringList{u"search zz"_s, u"search zzz"_s}));  // one search per pause in typing
  }

  // A live list that fails after it has shown a list stands for the page in words, in place of the list.
  void aLiveListThatFailsLaterSaysSo() {
    talvik::test::AppScreenFixture f({}, QSize(1300, 1000));
    const QString carol = f.bed.signInAs(u"carol"_s);
    await(f.bed.admin().doc(u"users/"_s + carol).set({{"isAdmin", true}, {"createdAt", "2026-01-01"}}, cloud::SetOptions::mergeAll()));
    auto *s = f.open<AdminUsersScreen>([] { return new AdminUsersScreen(); });
    TRY_COMPARE(s->listedUids(), QStringList{carol});
    // Carol is no longer staff: the next read of the whole list is refused.
    await(f.bed.admin().doc(u"users/"_s + carol).set({{"isAdmin", false}}, cloud::SetOptions::mergeAll()));
    TRY_COMPARE(s->stateTitle(), u"Could not load users"_s);
    // isVisibleTo looks only at hiding between the widget and the screen, so the answer does not
    // depend on whether the window itself is on view.
    QVERIFY(!s->userList()->isVisibleTo(s));
    AppErrorState *error = nullptr;
    // The screen can hold several error widgets, so the one not hidden is the one whose words are
    // checked.
    for (auto *e : s->findChildren<AppErrorState *>())
      if (e->isVisibleTo(s)) error = e;
    QVERIFY(error);
    QCOMPARE(error->title(), u"Could not load users"_s);
    QCOMPARE(error->message(), u"Your account does not have access to this item. Go back and make sure you are signed into "
                               u"the correct Talvik account."_s);
    QVERIFY(!error->retryButton());
  }

  void aSuspensionAsksWhyAndForHowLong() {
    talvik::test::AppScreenFixture f({}, QSize(1300, 1000));
    const QString ada = f.bed.ensureAccount(u"ada"_s);
    const QString carol = f.bed.signInAs(u"carol"_s);
    await(f.bed.admin().doc(u"users/"_s + carol).set({{"isAdmin", true}, {"createdAt", "2026-01-01"}}, cloud::SetOptions::mergeAll()));
    await(f.bed.admin().doc(u"users/"_s + ada).set({{"displayName", "Ada"}, {"createdAt", "2026-01-05"}}, cloud::SetOptions::mergeAll()));
    auto admin = std::make_shared<ScriptedAdmin>();
    auto *s = f.open<AdminUsersScreen>([admin] { return new AdminUsersScreen(admin); });
    AdminUserDetail *detail = nullptr;
    // Ada's date, 5 January, is later than Carol's, so she heads the list and is opened without a
    // click.
    TRY_VERIFY((detail = s->detail()) != nullptr && detail->shown().uid == ada);
    TRY_VERIFY(button(detail, u"suspend"_s) != nullptr);
    QVERIFY(!button(detail, u"reinstate"_s));
    QVERIFY(button(detail, u"ban"_s));
    QCOMPARE(button(detail, u"adminRights"_s)->text(), u"Make admin"_s);
    button(detail, u"suspend"_s)->click();
    QPlainTextEdit *reason = nullptr;
    TRY_VERIFY((reason = f.nav->findChild<QPlainTextEdit *>(u"moderationReason"_s)) != nullptr);
    QLineEdit *days = f.nav->findChild<QLineEdit *>(u"moderationDays"_s);
    QCOMPARE(days->text(), u"7"_s);
    // Both fields are wrong at once, and a single click must report both: "ab" is too short a
    // reason and "a week" is not a number.
    reason->setPlainText(u"ab"_s);
    days->setText(u"a week"_s);
    button(f.nav.get(), u"moderationConfirm"_s)->click();
    QCOMPARE(f.nav->findChild<QLabel *>(u"moderationReasonError"_s)->text(), u"Say why, in a few words."_s);
    QCOMPARE(f.nav->findChild<QLabel *>(u"moderationDaysError"_s)->text(), u"A whole number of days."_s);
    // A negative length, which the server refuses, is refused here first.
    reason->setPlainText(u"spam"_s);
    days->setText(u"-3"_s);
    button(f.nav.get(), u"moderationConfirm"_s)->click();
    // A hidden label keeps its text, so the text alone would not show that the message can be
    // seen.
    QVERIFY(f.nav->findChild<QLabel *>(u"moderationDaysError"_s)->isVisible());
    QCOMPARE(f.nav->findChild<QLabel *>(u"moderationDaysError"_s)->text(), u"A whole number of days."_s);
    // Zero is accepted where -3 was not, and it reaches the service as 0, as the log entry below
    // shows.
    days->setText(u"0"_s);
    button(f.nav.get(), u"moderationConfirm"_s)->click();
    TRY_VERIFY(f.snackText().contains(u"Account suspended."_s));
    QCOMPARE(admin->asked.last(), ada + u"|suspended|spam|0"_s);
  }
};

TALVIK_TEST(AdminUsersServiceTest)
TALVIK_TEST(AdminUsersScreenTest)
#include "tst_admin_users.moc"
