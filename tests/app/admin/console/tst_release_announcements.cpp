// The release announcement from the console's editor to the card on another person's chat list: it
// appears live, stays away once dismissed on the device, and a push goes out once after its dry run.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/admin/admin_service.h"
#include "app/admin/console/release_announcement_card.h"
#include "app/admin/console/release_announcement_panel.h"
#include "app/admin/console/release_announcement_service.h"
#include "app/chat/inbox/chat_list_screen.h"
#include "app/people/user_model.h"
#include "cloud/api_client.h"
#include "kit/preferences.h"
#include "kit/ui/controls.h"
#include "kit/ui/motion.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using kit::test::await;

namespace release_announcement_tests {

// The merge keeps what the account's record already holds. Call this before saveAsCarol, which
// posts to the admin endpoint under Carol's own account.
void makeStaff(talvik::test::CloudTestbed &bed, const QString &uid) {
  await(bed.admin().doc(u"users/"_s + uid).set({{"displayName", "Carol"}, {"isAdmin", true}}, cloud::SetOptions::mergeAll()));
}

// Carol, staff, saves an announcement from her own app as the editor does.
QString saveAsCarol(talvik::test::CloudTestbed &bed, const QString &title, const QString &body, const QString &audience = u"all"_s) {
  // The request goes through Carol's own client, so the person signed in on the device under test
  // stays the same. This is how a test can publish while Bola's screen is open.
  const cloud::ApiReply reply = await(bed.client(u"carol"_s).api().post(
      u"/admin/releases"_s,
      kit::Value(kit::Map{{"version", "1.6.0"}, {"title", title}, {"body", body}, {"active", true}, {"audience", audience}})));
  // The id is the one the server gave the release; tests use it to find the stored document and to
  // compare it with the dismissed one.
  return reply.body.asMap().value(u"release"_s).asMap().value(u"id"_s).asString();
}

// Gives null when the screen holds no card, so callers check the result first.
ReleaseAnnouncementCard *cardOf(QWidget *screen) { return screen->findChild<ReleaseAnnouncementCard *>(); }

}  // namespace release_announcement_tests

using namespace release_announcement_tests;

class ReleaseAnnouncementsTest : public QObject {
  Q_OBJECT
 private slots:
  // With motion off the card shows and hides without a transition, which lets a test check its
  // visibility right after a click.
  void initTestCase() { kit::Motion::setEnabled(false); }
  // The dismissal is kept in the device's preferences, which are shared by the whole run. Qt Test
  // calls this before each test and each data row, so one test's dismissal cannot hide another's
  // card.
  void init() { await(kit::AsyncPreferences::instance().remove(ReleaseAnnouncementService::dismissedKey)); }

  // Two people take part: the fixture's device belongs to Bola, while Carol has only an account
  // and publishes through her own client.
  void theCardOnAnotherPersonsChatListAppearsLiveAndStaysDismissed() {
    talvik::test::AppScreenFixture f;
    makeStaff(f.bed, f.bed.ensureAccount(u"carol"_s));
    f.bed.signInAs(u"bola"_s);
    auto *list = f.open<ChatListScreen>();
    ReleaseAnnouncementCard *card = cardOf(list);
    QVERIFY(card);
    talvik::test::runQueuedWork();
    QVERIFY(!card->isVisible());  // nothing active: no gap

    const QString first = saveAsCarol(f.bed, u"Talvik just got better"_s, u"Faster chats."_s);
    TRY_VERIFY(card->isVisible());
    QCOMPARE(card->titleText(), u"Talvik just got better"_s);
    QCOMPARE(card->bodyText(), u"Faster chats."_s);
    QCOMPARE(card->dismissButton()->accessibleName(), u"Dismiss what's new"_s);

    QTest::mouseClick(card->dismissButton(), Qt::LeftButton);
    // The card hides at once, while the id is written to the preferences in the background; that
    // is why the stored value below is polled for and this is not.
    QVERIFY(!card->isVisible());
    TRY_COMPARE(await(kit::AsyncPreferences::instance().getString(ReleaseAnnouncementService::dismissedKey)).value_or(QString()), first);
    // A change of the same announcement reaches the running card, which keeps it hidden.
    await(f.bed.admin().doc(u"releaseAnnouncements/"_s + first).update({{"body", "Faster chats, and more."}}));
    // The dismissal is held by id and not by content, so a new body under the same id must not
    // bring the card back. Queued work is run first, to let the change arrive before the check.
    talvik::test::runQueuedWork();
    QVERIFY(!card->isVisible());

    // The chat list opened again (as after a restart) leaves the dismissed one out...
    f.nav->pop();
    auto *again = f.open<ChatListScreen>();
    ReleaseAnnouncementCard *fresh = cardOf(again);
    // That something does not appear cannot be polled for, so the screen gets a fixed time in
    // which a wrong card could show up.
    QTest::qWait(300);
    talvik::test::runQueuedWork();
    QVERIFY(!fresh->isVisible());
    // The card holds no announcement at all here; it is not merely a hidden widget with the
    // dismissed one inside.
    QVERIFY(!fresh->shown());
    // ...and shows the next one staff save, live.
    saveAsCarol(f.bed, u"Voice notes"_s, u"Hold to record."_s);
    TRY_VERIFY(fresh->isVisible());
    QCOMPARE(fresh->titleText(), u"Voice notes"_s);
  }

  // Each row stores one announcement and one email for Bola, and says whether the card should
  // show. All rows store the announcement as active, so the outcome depends on the text, the
  // audience and the address.
  void whatReachesTheCard_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("audience");
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("shown");
    // A title of spaces does not stop the card, while the empty body in the next row does.
    QTest::newRow("a title of spaces") << u"   "_s << u"Body"_s << u"all"_s << u"bola@test.talvik"_s << true;
    QTest::newRow("an empty body") << u"New"_s << QString() << u"all"_s << u"bola@test.talvik"_s << false;
    QTest::newRow("no email yet, real address") << u"New"_s << u"Add one"_s << u"no_email"_s << u"bola@test.talvik"_s << false;
    QTest::newRow("no email yet, none") << u"New"_s << u"Add one"_s << u"no_email"_s << QString() << true;
    // An address on the phone-account domain counts as having no email. The domain is put in
    // capitals to show that case does not matter in the comparison.
    QTest::newRow("no email yet, phone account") << u"New"_s << u"Add one"_s << u"no_email"_s
                                                 << u"phone-2348011112222@"_s + phoneAccountDomain().toUpper() << true;
    // An audience value other than the known ones does not narrow anything, so Bola sees the card
    // although he is not staff.
    QTest::newRow("another audience is everyone") << u"New"_s << u"Hi"_s << u"staff"_s << u"bola@test.talvik"_s << true;
  }
  void whatReachesTheCard() {
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(QString, audience);
    QFETCH(QString, email);
    QFETCH(bool, shown);
    talvik::test::AppScreenFixture f;
    const QString bola = f.bed.signInAs(u"bola"_s);
    // Written without a merge, so the record holds just these two fields and the email is exactly
    // the row's, empty text included.
    await(f.bed.admin().doc(u"users/"_s + bola).set({{"displayName", "Bola"}, {"email", email}}));
    await(f.bed.admin().doc(u"releaseAnnouncements/a1"_s).set({{"title", title}, {"body", body}, {"audience", audience}, {"active", true}}));
    ReleaseAnnouncementCard *card = nullptr;
    // The card is tested alone on a bare page, without the chat list around it. The factory stores
    // the pointer for the checks below, and the stretch keeps the card from being pulled to the
    // full height.
    f.open<QWidget>([&card] {
      auto *page = new QWidget;
      auto *column = new QVBoxLayout(page);
      column->addWidget(card = new ReleaseAnnouncementCard(page));
      column->addStretch(1);
      return page;
    });
    if (shown) {
      TRY_VERIFY(card->isVisible());
      QCOMPARE(card->shown()->id, u"a1"_s);
      return;
    }
    QTest::qWait(300);
    talvik::test::runQueuedWork();
    QVERIFY(!card->isVisible());
    // The card is live: the next announcement that passes shows.
    await(f.bed.admin().doc(u"releaseAnnouncements/a1"_s).update({{"active", false}}));
    // This one names no audience and must still show. Without this last step a card that never
    // received anything would pass the hidden rows too.
    await(f.bed.admin().doc(u"releaseAnnouncements/z9"_s).set({{"title", "Marker"}, {"body", "M"}, {"active", true}}));
    TRY_VERIFY(card->isVisible());
    QCOMPARE(card->shown()->id, u"z9"_s);
  }

  void theEditorPublishesAndPushesOnce() {
    talvik::test::AppScreenFixture f;
    const QString carol = f.bed.signInAs(u"carol"_s);
    makeStaff(f.bed, carol);
    const QString ada = f.bed.ensureAccount(u"ada"_s);
    await(f.bed.admin().doc(u"users/"_s + ada).set({{"displayName", "Ada"}, {"email", "ada@test.talvik"}}));
    await(f.bed.admin().doc(u"users/%1/devices/d1"_s.arg(ada)).set({{"deviceLabel", "Laptop"}}));
    AdminService service;
    auto *panel = f.open<ReleaseAnnouncementPanel>([&service] { return new ReleaseAnnouncementPanel(service); });
    // The empty state appears once the first load is done, so the form is filled in only after
    // that.
    TRY_COMPARE(panel->listState(), u"empty"_s);

    // A message of spaces is refused before anything is sent.
    panel->versionField()->setText(u"1.6.0"_s);
    panel->titleField()->setText(u"Talvik just got better"_s);
    panel->messageField()->setPlainText(u"   "_s);
    QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
    TRY_VERIFY(f.snackText().contains(u"A version, a title and a message are all required."_s));
    // A refused save keeps what was typed, so only the message needs correcting.
    QCOMPARE(panel->titleField()->text(), u"Talvik just got better"_s);

    // Old messages are cleared so that the next check can only be met by a new one.
    f.clearSnacks();
    panel->messageField()->setPlainText(u"Faster chats."_s);
    // Position 1 of the control stands for the audience stored as "no_email", as the saved release
    // shows below.
    panel->audienceControl()->setSelected(1);
    QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
    TRY_VERIFY(f.snackText().contains(u"Card is now showing in the app"_s));
    TRY_COMPARE(panel->listState(), u"list"_s);
    QCOMPARE(panel->releases().size(), 1);
    const AdminRelease saved = panel->releases().front();
    QVERIFY(saved.active);
    QCOMPARE(saved.audience, u"no_email"_s);
    QCOMPARE(panel->subtitleOf(saved.id), u"No email yet · not pushed"_s);
    QVERIFY(panel->titleField()->text().isEmpty() && panel->versionField()->text().isEmpty() &&
            panel->messageField()->toPlainText().isEmpty());
    // A successful save empties the three text fields but leaves the chosen audience as it was.
    QCOMPARE(panel->audienceControl()->selected(), 1);
    // Read from the cloud with admin access, so the check covers what was stored and not just what
    // the panel shows.
    const auto stored = await(f.bed.admin().doc(u"releaseAnnouncements/"_s + saved.id).get()).data();
    QCOMPARE(stored.value(u"title"_s).asString(), u"Talvik just got better"_s);
    QCOMPARE(stored.value(u"body"_s).asString(), u"Faster chats."_s);
    QCOMPARE(stored.value(u"version"_s).asString(), u"1.6.0"_s);
  }

  void aPushAsksWithItsDryRunAndGoesOutOnce() {
    talvik::test::AppScreenFixture f;
    const QString carol = f.bed.signInAs(u"carol"_s);
    makeStaff(f.bed, carol);
    const QString ada = f.bed.ensureAccount(u"ada"_s);
    await(f.bed.admin().doc(u"users/"_s + ada).set({{"displayName", "Ada"}, {"email", "ada@test.talvik"}}));
    // Ada has the only registered device and Carol has none, which gives the dialog its figures: 1
    // person out of 2 accounts.
    await(f.bed.admin().doc(u"users/%1/devices/d1"_s.arg(ada)).set({{"deviceLabel", "Laptop"}}));
    const QString id = saveAsCarol(f.bed, u"New"_s, u"Faster chats."_s);
    AdminService service;
    auto *panel = f.open<ReleaseAnnouncementPanel>([&service] { return new ReleaseAnnouncementPanel(service); });
    // Clicked only once its row has been shown.
    TRY_VERIFY(panel->pushButtonOf(id) && panel->pushButtonOf(id)->isVisible());
    QCOMPARE(panel->subtitleOf(id), u"Everyone · not pushed"_s);

    // The dialog is looked up by name on each call, under the navigator and not under the panel,
    // and is null while none is open. The push is asked for twice, so a kept pointer could outlive
    // the first dialog.
    auto dialog = [&f] { return f.nav->findChild<QWidget *>(u"pushReleaseDialog"_s); };
    QTest::mouseClick(panel->pushButtonOf(id), Qt::LeftButton);
    TRY_VERIFY(dialog() && dialog()->isVisible());
    // The panel counts as busy for as long as the question is open, and Cancel has to free it
    // again.
    QVERIFY(panel->isBusy());
    QStringList lines;
    for (auto *label : dialog()->findChildren<QLabel *>()) lines << label->text();
    QCOMPARE(lines, (QStringList{u"Send this notification?"_s, u"1 people will get a push notification."_s,
                                 u"Out of 2 accounts - the rest have notifications off or no registered device."_s,
                                 u"This cannot be undone."_s}));
    QTest::mouseClick(talvik::test::buttonWithText(dialog(), u"Cancel"_s), Qt::LeftButton);
    TRY_VERIFY(!panel->isBusy());
    QVERIFY(panel->pushButtonOf(id)->isEnabled());
    // Neither the dry run nor the cancelled question may leave a notification behind.
    QCOMPARE(await(f.bed.admin().collection(u"notifications"_s).whereEqualTo(u"releaseId"_s, id).get()).size(), 0);

    QTest::mouseClick(panel->pushButtonOf(id), Qt::LeftButton);
    TRY_VERIFY(dialog() && dialog()->isVisible());
    QTest::mouseClick(talvik::test::buttonWithText(dialog(), u"Send"_s), Qt::LeftButton);
    TRY_VERIFY(f.snackText().contains(u"Sent to 1 devices"_s));
    QVERIFY(!f.snackText().contains(u"failed"_s));
    // Once pushed, the release stays in the list but loses its button, so it cannot be sent again
    // from this row.
    TRY_VERIFY(!panel->pushButtonOf(id) && panel->listState() == u"list"_s);
    QCOMPARE(panel->subtitleOf(id), u"Everyone · pushed to 1 devices"_s);
    QCOMPARE(await(f.bed.admin().collection(u"notifications"_s).whereEqualTo(u"releaseId"_s, id).get()).size(), 1);
    // A second console pressing "Push" on its stale row is told, and sends nothing.
    QVERIFY_THROWS_EXCEPTION(kit::UserError, await(service.pushRelease(id, false)));
    // The count is still one, so the refused second push was stopped before a notification was
    // written.
    QCOMPARE(await(f.bed.admin().collection(u"notifications"_s).whereEqualTo(u"releaseId"_s, id).get()).size(), 1);
  }
};

TALVIK_TEST(ReleaseAnnouncementsTest)
#include "tst_release_announcements.moc"
