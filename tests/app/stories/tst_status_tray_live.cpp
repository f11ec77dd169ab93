// The inbox's status strip over the live list of the statuses each person is shown.
#include <QTest>

#include "app/chat/chat_service.h"
#include "app/stories/status_avatar.h"
#include "app/stories/status_rings.h"
#include "app/stories/status_tray.h"
#include "app/stories/stories_screen.h"
#include "app/stories/story_service.h"
#include "kit/ui/motion.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using kit::test::await;
using talvik::test::AppScreenFixture;

class StatusTrayLiveTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }
  void init() {
    ChatService::resetSharedState();
    StatusTray::resetLastStatuses();
    StoryService::forgetSeen();
  }
  void cleanup() { ChatService::resetSharedState(); }

  void theStripShowsWhatEachAccountIsShown() {
    AppScreenFixture f;
    const QString bola = f.bed.ensureAccount("bola");
    const QString chidi = f.bed.ensureAccount("chidi");
    const QString ada = f.bed.signInAs("ada");
    // Bola's name on his document is a phone account's: the strip never shows it.
    await(f.bed.admin().doc("users/" + bola).set({{"uid", bola}, {"displayName", "phone-2348012345678"}}));
    await(f.bed.admin().doc("users/" + ada + "/following/" + bola).set({{"followerId", ada}, {"followedId", bola}}));
    await(f.bed.admin().doc("userStories/b1").set({{"ownerId", bola}, {"ownerName", "Bola"}, {"createdAt", "2026-12-17T08:00:00.000"},
                                                   {"active", true}}));
    auto *tray = f.open<StatusTray>([] { return new StatusTray; });
    TRY_COMPARE(tray->items().size(), 2);
    TRY_COMPARE(tray->items()[1].label, QString("Bola"));
    QCOMPARE(tray->itemWidget(bola)->ring()->ringWidth(), 3.5);
    // A tap opens the viewer on the status the strip holds, with no wait for a list of its own.
    tray->tap(bola);
    auto *viewer = f.nav->findChild<StoriesScreen *>();
    QVERIFY(viewer);
    QCOMPARE(viewer->state(), StoriesScreen::State::viewing);
    QCOMPARE(viewer->currentStory()->id, QString("b1"));
    f.nav->pop();
    // Avatars outside the strip ring Bola while a view listens; nobody else is ringed.
    QObject view;
    int told = 0;
    StatusRings::listen(&view, [&] { ++told; });
    TRY_VERIFY(StatusRings::instance().of(bola).has_value());
    QVERIFY(told > 0);
    QVERIFY(!StatusRings::instance().of(chidi));
    QVERIFY(!StatusRings::instance().of(ada));

    // Chidi, signed in on the same app afterwards, follows nobody: a new strip starts from his own list.
    f.bed.signInAs("chidi");
    auto *theirs = f.open<StatusTray>([] { return new StatusTray; });
    QCOMPARE(theirs->items().size(), 1);
    QCOMPARE(theirs->items()[0].key, chidi);
  }
};

TALVIK_TEST(StatusTrayLiveTest)
#include "tst_status_tray_live.moc"
