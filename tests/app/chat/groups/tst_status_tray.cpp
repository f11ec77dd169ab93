/*
 * Checks the row of statuses and the two action buttons of the home screen. Tray replaces the
 * status source and both openers with hooks, so a test pushes a list in, taps an item and reads
 * from "opened" what would have been shown. Profiles and chats go through the test bed's database
 * instead, and their effects are polled for. Hooks and remembered statuses are static, so they
 * must be reset around each test.
 */
#include <QLabel>
#include <QAbstractButton>
#include <QTest>
#include <QToolButton>

#include "app/chat/inbox/home_actions.h"
#include "app/common/media/app_network_image.h"
#include "app/stories/status_avatar.h"
#include "app/stories/status_tray.h"
#include "kit/preferences.h"
#include "kit/ui/motion.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using kit::test::await;
using talvik::test::AppScreenFixture;

namespace status_tray_tests {

// Records the last opener called. start is an index into the author's statuses and stays -1 for
// the composer, which has none.
struct Opened {
  QString what;  // "composer" or "viewer"
  int start = -1;
  QString author;
};

// The tray over a controller of statuses, with the openers recorded.
struct Tray {
  AppScreenFixture f;
  QString ada, bola, chidi;
  kit::StreamController<QList<StoryRecord>> statuses{{.broadcast = true, .replayLast = true}};
  Opened opened;
  Tray() {
    ChatService::resetSharedState();
    // The tray remembers its last list across instances, so without this a test would start with
    // the statuses of the one before.
    StatusTray::resetLastStatuses();
    ada = f.bed.signInAs("ada");
    bola = f.bed.ensureAccount("bola");
    chidi = f.bed.ensureAccount("chidi");
    // A name of spaces only, so that the label has to fall back to something else.
    await(f.bed.admin().doc("users/" + bola).set({{"displayName", "  "}}));
    // In order: where statuses come from, what opens the viewer, what opens the composer. The
    // lambdas capture this, so the destructor has to remove them before the fixture's members go.
    StatusTray::setHooks({[this] { return statuses.stream(); },
                          [this](QWidget *, QList<StoryRecord>, int start, QString author) { opened = {"viewer", start, author}; },
                          [this](QWidget *) { opened = {"composer", -1, {}}; }});
  }
  ~Tray() {
    StatusTray::setHooks({});
    ChatService::resetSharedState();
  }
  // at is an "HH:MM" time. All stories share one day, so the time alone decides their order.
  StoryRecord story(const QString &id, const QString &owner, const QString &at, bool viewed, const QString &name = {}) {
    return {.id = id, .ownerId = owner, .ownerName = name, .createdAt = "2026-12-16T" + at + ":00", .viewedByMe = viewed};
  }
};

}  // namespace status_tray_tests

using status_tray_tests::Tray;

// Covers the tray's items, rings and taps, then the bell and profile buttons.
class StatusTrayTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }

  void myStatusAloneOpensTheComposer() {
    Tray t;
    auto *tray = t.f.open<StatusTray>([] { return new StatusTray; });
    // Nothing is awaited after this, so the tray has to take the list in before add() returns.
    // Even an empty list leaves one's own item.
    t.statuses.add({});
    QCOMPARE(tray->items().size(), 1);
    QCOMPARE(tray->items()[0].label, QString("My status"));
    QVERIFY(!tray->items()[0].hasStatuses);
    tray->tap(t.ada);
    QCOMPARE(t.opened.what, QString("composer"));
  }

  void myOwnItemShowsMyPhotoInsideTheRingWithTheAddBadge() {
    Tray t;
    // The spaces around the address are deliberate: the photo widget is looked up below under the
    // trimmed address.
    await(t.f.bed.admin().doc("users/" + t.ada).set({{"displayName", "Ada"}, {"photoURL", " https://x.test/ada.jpg "}}));
    auto *tray = t.f.open<StatusTray>([] { return new StatusTray; });
    t.statuses.add({});
    // The profile is read asynchronously, so the photo may arrive after the item itself.
    TRY_VERIFY(tray->itemWidget(t.ada) && !tray->itemWidget(t.ada)->look().photoUrl.isEmpty());
    StoryTrayItem *mine = tray->itemWidget(t.ada);
    QCOMPARE(mine->labelText(), QString("My status"));
    QVERIFY(mine->findChild<AppNetworkImage *>("status-photo:" + t.ada + ":https://x.test/ada.jpg"));
    QCOMPARE(mine->ring()->size(), QSize(62, 62));
    QCOMPARE(mine->ring()->ringWidth(), 1.5);  // no statuses: the thin ring
    QVERIFY(mine->ring()->addBadge());
    // The badge stands 2 px past the ring's square, right and down, and shows whole.
    QWidget *ring = mine->ring();
    QAbstractButton *badge = mine->ring()->addBadge();
    TRY_VERIFY(badge->isVisible());
    // Both corners are mapped to window coordinates, since positions inside different parents
    // can't be subtracted from each other.
    const QPoint ringCorner = ring->mapTo(ring->window(), QPoint(ring->width(), ring->height()));
    const QPoint badgeCorner = badge->mapTo(badge->window(), QPoint(badge->width(), badge->height()));
    QCOMPARE(badgeCorner - ringCorner, QPoint(StatusAvatar::badgeOverhang, StatusAvatar::badgeOverhang));
    // A child widget is clipped to its parent, so the badge shows whole only if its geometry lies
    // inside the parent's rectangle.
    QVERIFY(badge->parentWidget()->rect().contains(badge->geometry()));
    mine->ring()->addBadge()->click();
    QCOMPARE(t.opened.what, QString("composer"));
  }

  void ownersNewestFirstOpenAtTheirFirstUnseen() {
    Tray t;
    auto *tray = t.f.open<StatusTray>([] { return new StatusTray; });
    // Bola's newest status is b3 at 09:30, which carries no name; "Bola A." stands on the older b1
    // and must not be used. Ada's 07:00 is the oldest of all, yet her item still comes first.
    t.statuses.add({t.story("b1", t.bola, "08:00", true, "Bola A."), t.story("b2", t.bola, "09:00", false),
                    t.story("b3", t.bola, "09:30", true), t.story("c1", t.chidi, "10:00", true),
                    t.story("a1", t.ada, "07:00", true)});
    QCOMPARE(tray->items().size(), 3);
    QCOMPARE(tray->items()[1].key, t.chidi);  // 10:00 before 09:30
    QCOMPARE(tray->items()[2].key, t.bola);
    QVERIFY(!tray->items()[2].allSeen);  // one unseen: the strong ring
    // The ring's width tells the state: 3.5 with something unseen, 2.5 when everything is seen,
    // and 1.5 in the test above, without statuses.
    QCOMPARE(tray->itemWidget(t.bola)->ring()->ringWidth(), 3.5);
    QCOMPARE(tray->itemWidget(t.chidi)->ring()->ringWidth(), 2.5);
    // A blank display name falls back to the name kept on the newest status, then "Status"; without a
    // photo the picture is the label's initial.
    TRY_COMPARE(tray->items()[2].label, QString("Status"));
    QCOMPARE(tray->itemWidget(t.bola)->findChild<QLabel *>("statusFallback")->text(), QString("S"));
    tray->tap(t.bola);
    // Bola's statuses run oldest first: b1 seen, b2 unseen, b3 seen. The first unseen one is b2,
    // at index 1.
    QCOMPARE(t.opened.start, 1);
    QCOMPARE(t.opened.author, t.bola);
    QVERIFY(tray->items()[1].allSeen);
    tray->tap(t.chidi);
    // With nothing left unseen the viewer starts from the beginning.
    QCOMPARE(t.opened.start, 0);
    tray->tap(t.ada);  // one's own viewed statuses open in the viewer
    QCOMPARE(t.opened.what, QString("viewer"));
    QCOMPARE(t.opened.start, 0);
    // A tray made later starts from the last list.
    StatusTray later;
    // This tray is never opened or given a list, so its three items can only come from the
    // remembered one.
    QCOMPARE(later.items().size(), 3);
  }

  // The badge is the sum of both counts: 2 + 3 gives "5", while 4 + 7 = 11 is shortened to "9+"
  // and the tooltip keeps the exact number. At zero both the badge and the tooltip's count are
  // left out.
  void theBellCountsUnseenChatsAndInvites_data() {
    QTest::addColumn<int>("invites");
    QTest::addColumn<int>("unseen");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("5") << 2 << 3 << "5" << "Notifications, 5 unread";
    QTest::newRow("9+") << 4 << 7 << "9+" << "Notifications, 11 unread";
    QTest::newRow("none") << 0 << 0 << "" << "Notifications";
  }
  void theBellCountsUnseenChatsAndInvites() {
    QFETCH(int, invites);
    QFETCH(int, unseen);
    QFETCH(QString, badge);
    QFETCH(QString, tooltip);
    Tray t;
    const QString now = kit::isoUtc(kit::Clock::nowUtc());
    // Bola sent the last message in each of these chats, which makes it unseen for Ada.
    for (int i = 0; i < unseen; ++i)
      await(t.f.bed.admin().doc(QString("chats/c%1").arg(i)).set(
          {{"participants", kit::List{t.ada, t.bola}}, {"lastMessage", "hi"}, {"lastMessageSenderId", t.bola},
           {"lastMessageTime", now}}));
    // Neither one's own last message nor a blank one counts.
    await(t.f.bed.admin().doc("chats/mine").set({{"participants", kit::List{t.ada, t.bola}}, {"lastMessage", "yo"},
                                                 {"lastMessageSenderId", t.ada}, {"lastMessageTime", now}}));
    await(t.f.bed.admin().doc("chats/blank").set({{"participants", kit::List{t.ada, t.bola}}, {"lastMessage", "  "},
                                                  {"lastMessageSenderId", t.bola}, {"lastMessageTime", now}}));
    // Replaces the invite count with a stream of one fixed value. The source is static, so it is
    // put back at the end of the test.
    HomeNotificationsAction::setPendingInvitesSource([invites] { return kit::Stream<int>::value(invites); });
    auto *bell = t.f.open<HomeNotificationsAction>([] { return new HomeNotificationsAction(ChatService(), {}); });
    TRY_COMPARE(bell->badgeText(), badge);
    QCOMPARE(bell->button()->toolTip(), tooltip);
    HomeNotificationsAction::setPendingInvitesSource({});
  }

  // Compares two buttons, one built before and one after signing out, so it doesn't depend on a
  // button that is already open changing.
  void theProfileButtonShowsWhoIsSignedIn() {
    Tray t;
    auto *signedIn = t.f.open<HomeProfileAction>([] { return new HomeProfileAction({}); });
    // The account's uid is exposed as a property on the button, so the test can tell whose avatar
    // it is without comparing pixels.
    TRY_COMPARE(signedIn->button()->property("avatarFor").toString(), t.ada);
    t.f.bed.signOut();
    auto *signedOut = t.f.open<HomeProfileAction>([] { return new HomeProfileAction({}); });
    QCOMPARE(signedOut->button()->text(), QString("👤"));
    QCOMPARE(signedOut->button()->toolTip(), QString("Profile"));
  }
};

TALVIK_TEST(StatusTrayTest)
#include "tst_status_tray.moc"
