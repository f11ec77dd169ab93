/*
 * Tests the badge that shows the user's unread total on the dock icon and copies it to the app
 * icon. The tests write chat documents, the badge adds up the user's own entries in unreadCounts,
 * and total(), the pill and the app icon hook follow. Changes arrive some time after the write, so
 * a test waits for the total first and then reads the pill at once.
 */
#include <QLabel>
#include <QTest>

#include "app/chat/inbox/unread_dock_badge.h"
#include "kit/clock.h"
#include "cloud/firestore/firestore.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

class UnreadBadgeTest : public QObject {
  Q_OBJECT
 private slots:
  // Counts up to 99 are shown as they are and larger ones as "99+"; 99 and 100 pin the border.
  void pillLabels_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("label");
    QTest::newRow("1") << 1 << "1";
    QTest::newRow("99") << 99 << "99";
    QTest::newRow("100") << 100 << "99+";
    QTest::newRow("250") << 250 << "99+";
  }
  void pillLabels() {
    QFETCH(int, count);
    QFETCH(QString, label);
    QCOMPARE(UnreadPill::label(count), label);
  }

  void dockBadgeFollowsTheUsersTotal() {
    talvik::test::AppTestbed bed;
    // Signed in before the badge is made, as the badge counts for the current user; the returned
    // uid is the key of the user's counter.
    const QString ada = bed.signInAs(QStringLiteral("ada"));
    auto &db = bed.admin();  // the counters are the backend's
    auto chat = [&](const char *id, int mine) {
      kit::Map counts;
      counts.insert(ada, mine);
      // The other person's count must be left out: adding up everyone would give 2 + 7 + 3 + 7 =
      // 19 instead of 5.
      counts.insert(QStringLiteral("someone-else"), 7);
      return kit::test::await(db.doc(QStringLiteral("chats/") + id)
                                  .set({{"participants", kit::List{ada, QStringLiteral("someone-else")}},
                                        {"unreadCounts", counts},
                                        {"lastMessageTime", QStringLiteral("2026-12-15T08:00:00Z")}}));
    };
    UnreadDockBadge badge(new QLabel(QStringLiteral("icon")));
    // A child of a widget that was not shown is not visible, so without this the later check for a
    // visible pill could not pass.
    badge.show();
    QCOMPARE(badge.total(), 0);
    QVERIFY(!badge.pill()->isVisible());
    chat("a", 2);
    chat("b", 3);
    TRY_COMPARE(badge.total(), 5);
    QVERIFY(badge.pill()->isVisible());
    QCOMPARE(badge.pill()->accessibleName(), QStringLiteral("5"));
    // After this write the total may pass through 3; the wait below is for the final 0.
    chat("a", 0);
    chat("b", 0);
    TRY_COMPARE(badge.total(), 0);
    QVERIFY(!badge.pill()->isVisible());
  }

  void aNewMessageRaisesTheDockWithoutAnyScreenOpen() {
    talvik::test::AppTestbed bed;
    const QString ada = bed.signInAs(QStringLiteral("ada"));
    const QString bola = bed.ensureAccount(QStringLiteral("bola"));
    // The chat is stored without unreadCounts, so the 1 seen later must come from the message
    // write and not from test data.
    kit::test::await(bed.admin().doc(QStringLiteral("chats/c1")).set(
        {{"participants", kit::List{ada, bola}}, {"isGroup", false}, {"lastMessage", ""}}));
    UnreadDockBadge badge(new QLabel(QStringLiteral("icon")));
    badge.show();
    // The backend counts the message for everyone in the chat but its sender.
    kit::test::await(bed.admin().doc(QStringLiteral("chats/c1/messages/m1")).set(
        {{"senderId", bola},
         {"text", "hello"},
         {"timestamp", kit::isoLocal(kit::Clock::now())},
         {"type", "text"},
         {"status", "sent"}}));
    TRY_COMPARE(badge.total(), 1);
    QVERIFY(badge.pill()->isVisible());
    QCOMPARE(badge.pill()->accessibleName(), QStringLiteral("1"));
    // Opening the chat resets the user's own entry, and the dock follows.
    kit::test::await(bed.firestore().doc(QStringLiteral("chats/c1")).update({{QStringLiteral("unreadCounts.") + ada, 0}}));
    TRY_COMPARE(badge.total(), 0);
    QVERIFY(!badge.pill()->isVisible());
  }

  void totalIsMirroredToTheAppIconOncePerChange() {
    talvik::test::AppTestbed bed;
    const QString ada = bed.signInAs(QStringLiteral("ada"));
    QList<int> mirrored;
    bool supported = true;
    // The first function tells whether the platform has an app icon badge, the second sets its
    // number. Both capture by reference, so changing supported later takes effect without setting
    // the hooks again.
    UnreadDockBadge::setAppIconBadge({[&supported]() -> kit::Task<bool> { co_return supported; },
                                      [&mirrored](int count) -> kit::Task<void> {
                                        mirrored << count;
                                        co_return;
                                      }});
    auto setUnread = [&](int mine) {
      kit::test::await(bed.admin().doc(QStringLiteral("chats/a")).set(
          {{"participants", kit::List{ada}}, {"unreadCounts", kit::Map{{ada, mine}}}}));
    };
    {
      // The first count is mirrored even when it is 0; an unchanged total is not sent again.
      UnreadDockBadge badge(new QLabel(QStringLiteral("icon")));
      talvik::test::runQueuedWork();
      QCOMPARE(mirrored, QList<int>{0});
      setUnread(2);
      TRY_COMPARE(badge.total(), 2);
      // Writes the same number once more. The total stays 2, and a second 2 in mirrored would show
      // that the value was sent without a change.
      setUnread(2);
      setUnread(0);
      TRY_COMPARE(badge.total(), 0);
      // The icon is set in queued work, which may still be waiting when total() already reads 0.
      talvik::test::runQueuedWork();
      QCOMPARE(mirrored, (QList<int>{0, 2, 0}));
    }
    // Without a badge on the platform nothing is set, and a failing one changes nothing visible.
    supported = false;
    mirrored.clear();
    {
      UnreadDockBadge badge(new QLabel(QStringLiteral("icon")));
      setUnread(4);
      TRY_COMPARE(badge.total(), 4);
      QVERIFY(mirrored.isEmpty());
    }
    // The hooks are static and refer to locals of this function, so they have to be cleared before
    // it returns.
    UnreadDockBadge::setAppIconBadge({});
    UnreadDockBadge badge(new QLabel(QStringLiteral("icon")));
    badge.show();
    // No new write is made: the 4 stored above reaches a fresh badge, and the pill works without
    // hooks.
    TRY_COMPARE(badge.total(), 4);
    QVERIFY(badge.pill()->isVisible());
  }
};

TALVIK_TEST(UnreadBadgeTest)
#include "tst_unread_badge.moc"
