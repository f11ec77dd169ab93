#include "app/shell/notifications/notifications_screen.h"
#include "app/shell/notifications/notification_center_service.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/preferences.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

using talvik::test::AppTestbed;

namespace {

ChatModel chat(const QString &id, const QString &message, const QString &sender, qint64 minutesAgo) {
  ChatModel c;
  c.id = id;
  c.lastMessage = message;
  c.lastMessageSenderId = sender;
  c.lastMessageTime = kit::Clock::now().addSecs(-60 * minutesAgo);
  return c;
}

QStringList notificationIds(const QList<ChatModel> &chats) {
  QStringList out;
  for (const auto &c : chats) out << c.id;
  return out;
}

}  // namespace

class NotificationCenterTest : public QObject {
  Q_OBJECT
 private slots:
  void unseenChats() {
    AppTestbed tb(true);
    const QList<ChatModel> chats{chat("old", "Hi", "bob", 30), chat("blank", "  ", "bob", 1),
                                 chat("mine", "Sent by me", "ada", 2), chat("new", "Hello", "cy", 5),
                                 chat("garbled", "Hey", "bob", 10)};
    kit::test::await(kit::Preferences::instance().setString("notif_seen_garbled", "not a time"));
    QCOMPARE(notificationIds(NotificationCenterService::unseenFrom(chats, "ada")), QStringList({"new", "garbled", "old"}));
    kit::test::await(NotificationCenterService::markSeen(chats[0]));
    QCOMPARE(notificationIds(NotificationCenterService::unseenFrom(chats, "ada")), QStringList({"new", "garbled"}));
    // A newer message brings the chat back.
    auto newer = chats[0];
    newer.lastMessageTime = newer.lastMessageTime.addSecs(1);
    QCOMPARE(notificationIds(NotificationCenterService::unseenFrom({newer}, "ada")), QStringList({"old"}));
    kit::test::await(NotificationCenterService::markAllSeen(chats));
    QVERIFY(NotificationCenterService::unseenFrom(chats, "ada").isEmpty());
  }

  void followersSeenTime() {
    AppTestbed tb(true);
    kit::test::await(kit::Preferences::instance().remove(NotificationCenterService::followersSeenKey));
    QVERIFY(!NotificationCenterService::followersSeenAt());
    kit::test::await(kit::Preferences::instance().setString(NotificationCenterService::followersSeenKey, "junk"));
    QVERIFY(!NotificationCenterService::followersSeenAt());
    const QDateTime at = kit::Clock::now();
    kit::test::await(NotificationCenterService::markFollowersSeen(at));
    QCOMPARE(NotificationCenterService::followersSeenAt().value(), at);
  }
};

class NotificationsScreenTest : public QObject {
  Q_OBJECT

  static QString pageText(NotificationsScreen &screen) {
    auto *pages = screen.findChild<QStackedWidget *>();
    QStringList texts;
    for (auto *label : pages->currentWidget()->findChildren<QLabel *>())
      if (label->isVisibleTo(&screen)) texts << label->text();
    return texts.join(" | ");
  }

  static void addChat(AppTestbed &tb, const QString &id, kit::Map data) {
    data.insert("lastMessageTime", kit::isoUtc(kit::Clock::nowUtc()));
    kit::test::await(tb.admin().doc("chats/" + id).set(data));
  }

 private slots:
  void listsOpensAndMarksAllRead() {
    AppTestbed tb(true);
    const QString ada = tb.signInAs("ada");
    kit::test::await(kit::Preferences::instance().clear());
    const QString bob = tb.signInAs("bob");
    kit::test::await(tb.firestore().doc("users/" + bob).set({{"displayName", "Bob"}}));
    tb.signInAs("ada");
    addChat(tb, "c1", {{"participants", kit::List{ada, bob}}, {"lastMessage", "Hi Ada"}, {"lastMessageSenderId", bob}});
    addChat(tb, "solo", {{"participants", kit::List{ada}}, {"lastMessage", "Note"}, {"lastMessageSenderId", "x"}});
    addChat(tb, "mine", {{"participants", kit::List{ada, bob}}, {"lastMessage", "Yo"}, {"lastMessageSenderId", ada}});

    NotificationsScreen screen;
    screen.resize(400, 600);
    screen.show();
    talvik::test::runQueuedWork();  // the cloud answers from its worker
    QVERIFY(pageText(screen).startsWith("2 conversations with new activity"));
    auto *list = screen.activityList();
    QCOMPARE(list->model()->rowCount(), 2);
    TRY_COMPARE(list->model()->index(0, 0).data().toString(), QString("Bob"));
    QVERIFY(list->isRowHidden(1));  // only the user is in it

    // Opening a row marks it seen and takes it off the list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    talvik::test::runQueuedWork();
    QVERIFY(pageText(screen).startsWith("1 conversation with new activity"));

    auto *markAll = screen.findChild<QPushButton *>();
    QTest::mouseClick(markAll, Qt::LeftButton);
    talvik::test::runQueuedWork();
    QCOMPARE(pageText(screen), QString("Nothing new | New messages and activity will appear here."));
  }

  // Changes arriving while the list shows: a new conversation goes in at the top as one insert, a new
  // message moves its row, and a renamed person's row follows, with the other rows kept.
  void liveChangesWhileShown() {
    AppTestbed tb(true);
    const QString ada = tb.signInAs("ada");
    kit::test::await(kit::Preferences::instance().clear());
    const QString bob = tb.ensureAccount("bob");
    const QString cy = tb.ensureAccount("cy");
    kit::test::await(tb.admin().doc("users/" + bob).set({{"displayName", "Bob"}}));
    kit::test::await(tb.admin().doc("users/" + cy).set({{"displayName", "Cy"}}));
    const auto at = [](int minutesAgo) { return kit::isoUtc(kit::Clock::nowUtc().addSecs(-60 * minutesAgo)); };
    kit::test::await(tb.admin().doc("chats/b").set({{"participants", kit::List{ada, bob}}, {"lastMessage", "Hi"},
                                                   {"lastMessageSenderId", bob}, {"lastMessageTime", at(10)}}));

    NotificationsScreen screen;
    screen.resize(400, 600);
    screen.show();
    auto *list = screen.activityList();
    TRY_COMPARE(list->model()->rowCount(), 1);
    TRY_COMPARE(list->model()->index(0, 0).data().toString(), QString("Bob"));
    const QPersistentModelIndex bobRow(list->model()->index(0, 0));
    QSignalSpy resets(list->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(list->model(), &QAbstractItemModel::rowsInserted);

    kit::test::await(tb.admin().doc("chats/c").set({{"participants", kit::List{ada, cy}}, {"lastMessage", "Hey Ada"},
                                                   {"lastMessageSenderId", cy}, {"lastMessageTime", at(5)}}));
    TRY_COMPARE(list->model()->rowCount(), 2);
    TRY_COMPARE(list->model()->index(0, 0).data().toString(), QString("Cy"));
    QVERIFY(pageText(screen).startsWith("2 conversations with new activity"));
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(bobRow.row(), 1);

    kit::test::await(tb.admin().doc("chats/b").update({{"lastMessage", "Still there?"}, {"lastMessageTime", at(1)}}));
    TRY_COMPARE(bobRow.row(), 0);
    QCOMPARE(list->model()->index(0, 0).data(Qt::DisplayRole).toString(), QString("Bob"));

    kit::test::await(tb.admin().doc("users/" + bob).update({{"displayName", "Bobby"}}));
    TRY_COMPARE(bobRow.data().toString(), QString("Bobby"));
    QCOMPARE(list->model()->index(1, 0).data().toString(), QString("Cy"));
    QCOMPARE(resets.size(), 0);
  }
};

TALVIK_TEST(NotificationCenterTest)
TALVIK_TEST(NotificationsScreenTest)
#include "tst_notifications_screen.moc"
