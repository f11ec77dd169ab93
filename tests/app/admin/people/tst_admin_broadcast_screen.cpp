// The broadcast accounts screen against the cloud: the list, the cap and the log as the server keeps
// them, an account added by its @username and one removed after the confirmation.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/admin/people/admin_broadcast_screen.h"
#include "app/common/app_loading_states.h"
#include "kit/clock.h"
#include "kit/ui/motion.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using kit::test::await;

// Runs the broadcast accounts screen against a test cloud and compares its lines and messages with
// the records on the server. Each test builds its own fixture, signs in, opens the screen and
// waits for the body state to settle before reading anything. The two tests that change accounts
// first seed a staff user and the records they need, and the last signs in without staff rights to
// get the refusal. Screen actions finish in the event loop, so their results are polled with the
// TRY_ macros, while direct server reads block in await.
class AdminBroadcastScreenTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }

  void listsTheAccountsAndTheLogAndChangesThem() {
    talvik::test::AppScreenFixture f;
    const QString carol = f.bed.signInAs(u"carol"_s);
    const QString ada = f.bed.ensureAccount(u"ada"_s);
    const QString bola = f.bed.ensureAccount(u"bola"_s);
    // Waits for each write to finish, so the records are on the server before the screen opens and
    // loads them.
    auto seed = [&f](const QString &path, const kit::Map &data) { await(f.bed.admin().doc(path).set(data)); };
    seed(u"users/"_s + carol, {{"displayName", "Carol"}, {"isAdmin", true}});
    seed(u"users/"_s + ada, {{"displayName", "Ada"}});
    seed(u"users/"_s + bola, {{"displayName", "Bola"}, {"username", "bola"}});
    seed(u"usernames/bola"_s, {{"uid", bola}, {"username", "bola"}});
    seed(u"broadcastAccounts/"_s + ada, {{"kind", "person"}, {"name", "Ada"}, {"addedAt", "2026-12-01T10:00:00Z"}});
    // The later addedAt puts shop1 above Ada in the expected list, and the empty name makes its id
    // stand in for the name.
    seed(u"broadcastAccounts/shop1"_s, {{"kind", "business"}, {"name", ""}, {"addedAt", "2026-12-02T10:00:00Z"}});
    // The empty title makes the source label fill both places, giving "Flow video | Flow video".
    // The optedOut of 0 drops the "switched off" part from the line.
    seed(u"broadcastLog/b1"_s, {{"source", "flow"}, {"title", ""}, {"body", "Watch this"}, {"status", "sent"},
                                {"startedAt", "2026-12-18T09:30:00Z"}, {"recipients", 120}, {"delivered", 98},
                                {"failed", 2}, {"cappedToday", 5}, {"optedOut", 0}});
    // A run still sending shows "Sending…" in place of its counts, so the 10 recipients do not
    // appear. It started later than b1 and is expected first.
    seed(u"broadcastLog/b2"_s, {{"source", "post"}, {"title", "Big news"}, {"status", "sending"},
                                {"startedAt", "2026-12-18T11:00:00Z"}, {"recipients", 10}, {"optedOut", 3}});

    auto *screen = f.open<AdminBroadcastScreen>();
    TRY_COMPARE(screen->bodyState(), u"loaded"_s);
    QVERIFY(screen->explanationText().contains(u"at most 2 a day each, and never anyone who switched off \"Updates from Talvik\"."_s));
    QCOMPARE(screen->accountLines(), (QStringList{u"shop1 | Business · shop1"_s, u"Ada | Person · "_s + ada}));
    // The expected times are converted to local time, so the comparison holds in whatever time
    // zone the test runs.
    const QString started = kit::parseIso(u"2026-12-18T09:30:00Z"_s)->toLocalTime().toString(u"MMM d, HH:mm"_s);
    const QString later = kit::parseIso(u"2026-12-18T11:00:00Z"_s)->toLocalTime().toString(u"MMM d, HH:mm"_s);
    QCOMPARE(screen->logLines(),
             (QStringList{u"Big news | Feed post · "_s + later + u" · Sending… · 3 switched off"_s,
                          u"Flow video | Flow video · "_s + started + u" · 120 people · 98 devices reached · 2 failed · 5 at today's limit"_s}));

    // An empty identifier never reaches the server.
    QTest::mouseClick(screen->addButton(), Qt::LeftButton);
    TRY_VERIFY(f.snackText().contains(u"Enter the account's @username, user id or email."_s));
    // Clearing the messages keeps a later check from matching an old one.
    f.clearSnacks();

    screen->identifierField()->setText(u"@bola"_s);
    QTest::mouseClick(screen->addButton(), Qt::LeftButton);
    TRY_VERIFY(f.snackText().contains(u"Added."_s));
    QVERIFY(screen->identifierField()->text().isEmpty());
    // The list refreshes after the message, so the new length is polled first and the line is then
    // read directly.
    TRY_COMPARE(screen->accountLines().size(), 3);
    QVERIFY(screen->accountLines().contains(u"Bola | Person · "_s + bola));
    // The record is stored under the account's uid, not under the typed username.
    QVERIFY(await(f.bed.admin().doc(u"broadcastAccounts/"_s + bola).get()).exists());

    // Removing asks first; "Cancel" keeps the account.
    QTest::mouseClick(screen->removeButtonOf(ada), Qt::LeftButton);
    QPushButton *cancel = nullptr;
    // The macro evaluates the assignment again on each poll, so the pointer is filled once the
    // dialog is up.
    TRY_VERIFY((cancel = talvik::test::buttonWithText(f.nav.get(), u"Cancel"_s)));
    QVERIFY(talvik::test::buttonWithText(f.nav.get(), u"Remove"_s));
    QTest::mouseClick(cancel, Qt::LeftButton);
    // Lets queued work run before the server is read, so a removal wrongly started by "Cancel" has
    // a chance to show.
    talvik::test::runQueuedWork();
    QVERIFY(await(f.bed.admin().doc(u"broadcastAccounts/"_s + ada).get()).exists());

    QTest::mouseClick(screen->removeButtonOf(ada), Qt::LeftButton);
    QPushButton *remove = nullptr;
    TRY_VERIFY((remove = talvik::test::buttonWithText(f.nav.get(), u"Remove"_s)));
    QTest::mouseClick(remove, Qt::LeftButton);
    TRY_COMPARE(screen->accountLines().size(), 2);
    QVERIFY(!screen->accountLines().contains(u"Ada | Person · "_s + ada));
    QVERIFY(!await(f.bed.admin().doc(u"broadcastAccounts/"_s + ada).get()).exists());
  }

  void suggestsPeopleForWhatIsTypedAndAddsThePickedOne() {
    talvik::test::AppScreenFixture f;
    const QString carol = f.bed.signInAs(u"carol"_s);
    const QString bola = f.bed.ensureAccount(u"bola"_s);
    await(f.bed.admin().doc(u"users/"_s + carol).set({{"displayName", "Carol"}, {"isAdmin", true}}));
    await(f.bed.admin().doc(u"users/"_s + bola).set({{"displayName", "Bola Ade"}, {"username", "bola"}, {"usernameLower", "bola"}}));
    await(f.bed.admin().doc(u"usernames/bola"_s).set({{"uid", bola}, {"username", "bola"}}));
    auto *screen = f.open<AdminBroadcastScreen>();
    TRY_COMPARE(screen->bodyState(), u"loaded"_s);
    QLineEdit *field = screen->identifierField();

    QTest::keyClicks(field, u"@bo"_s);
    TRY_COMPARE(screen->suggestions().size(), 1);
    // Only Bola matches "@bo", although Carol is a user too, and the leading @ does not get in the
    // way.
    QCOMPARE(screen->suggestions().front().uid, bola);
    // One letter, or an address, asks for nothing and clears what was shown.
    field->selectAll();
    // The selected text is replaced, leaving just "b". The check follows without a wait, so the
    // old suggestions must go at once.
    QTest::keyClicks(field, u"b"_s);
    QVERIFY(screen->suggestions().isEmpty());
    QTest::keyClicks(field, u"o@mail.ng"_s);
    QTest::qWait(400);
    talvik::test::runQueuedWork();
    QVERIFY(screen->suggestions().isEmpty());

    field->selectAll();
    QTest::keyClicks(field, u"bol"_s);
    QPushButton *row = nullptr;
    // findChild also returns hidden widgets, so the row must be visible as well before it can be
    // clicked.
    TRY_VERIFY((row = screen->findChild<QPushButton *>(u"broadcastSuggestion"_s)) && row->isVisible());
    QTest::mouseClick(row, Qt::LeftButton);
    // Picking a suggestion adds the account by itself, without a click on the add button, and
    // empties the field.
    TRY_VERIFY(f.snackText().contains(u"Added."_s));
    QVERIFY(field->text().isEmpty());
    TRY_VERIFY(screen->accountLines().contains(u"Bola Ade | Person · "_s + bola));
  }

  void aRefusedLoadShowsItsError() {
    talvik::test::AppScreenFixture f;
    // This user is never given isAdmin, so the server refuses the load.
    f.bed.signInAs(u"bola"_s);
    auto *screen = f.open<AdminBroadcastScreen>();
    TRY_COMPARE(screen->bodyState(), u"error"_s);
    auto *error = screen->findChild<AppErrorState *>();
    QVERIFY(error);
    QCOMPARE(error->title(), u"Could not load broadcasts"_s);
    QCOMPARE(error->message(), u"Only Talvik staff can do this."_s);
  }
};

TALVIK_TEST(AdminBroadcastScreenTest)
#include "tst_admin_broadcast_screen.moc"
