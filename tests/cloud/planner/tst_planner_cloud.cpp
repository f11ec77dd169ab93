// Kesu's planner on the cloud: when each follow-up's messages fall, the job sending each one once into
// the person's chat with Kesu and keeping the night quiet, the morning line and the weekly review, the
// next occurrence of a repeating task, and what a client may write to its own tasks.
#include <QTest>

#include "cloud/firestore/firestore_error.h"
#include "cloud/local/triggers/planner.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"

using kit::test::await;
using talvik::test::CloudTestbed;
using namespace Qt::StringLiterals;

namespace planner_cloud_tests {

QDateTime lagos(const QString &iso) { return QDateTime::fromString(iso, Qt::ISODate); }  // tests run in Lagos time

kit::Map task(const QString &id, const QDateTime &due, const QString &followUp = u"normal"_s, qint64 before = 0,
              const QString &repeat = u"none"_s) {
  return kit::Map{{"taskId", id},
                  {"title", "Call the bank"},
                  {"notes", ""},
                  {"planId", ""},
                  {"dueAt", kit::Timestamp::fromDateTime(due)},
                  {"remindAt", kit::Value()},
                  {"remindMinutesBefore", before},
                  {"allowAtNight", false},
                  {"repeat", repeat},
                  {"priority", "normal"},
                  {"followUp", followUp},
                  {"state", "open"},
                  {"reminderCount", 0},
                  {"needsSchedule", true},
                  {"createdAt", "2026-01-15T10:00:00"},
                  {"updatedAt", "2026-01-15T10:00:00"},
                  {"createdVia", "planner"}};
}

QStringList stepsOf(const kit::Map &t) {
  QStringList out;
  for (const auto &s : cloud::local::planner::plannedSteps(t)) out << s.step + u'@' + s.at.toString(u"ddd HH:mm"_s);
  return out;
}

// The texts in the person's chat with Kesu, oldest first.
QStringList kesuSaid(CloudTestbed &bed, const QString &uid) {
  const auto messages = await(bed.admin()
                                  .collection(u"chats/"_s + cloud::local::planner::chatIdOf(uid) + u"/messages"_s)
                                  .orderBy("serverTime")
                                  .get(cloud::Source::server));
  QStringList out;
  for (const auto &m : messages.docs()) {
    if (m.data().value("senderId").asString() != cloud::local::planner::kesuSender) return {u"from someone else"_s};
    out << m.data().value("text").asString();
  }
  return out;
}

cloud::local::planner::Tick tickAt(CloudTestbed &bed, const QString &iso) {
  bed.clock()->setNow(lagos(iso).toUTC());
  const auto t = cloud::local::planner::runTick(bed.cloud().store(), bed.clock()->now());
  bed.drain();
  return t;
}

template <class T>
QString outcome(kit::Task<T> t) {
  return talvik::test::errorCodeOf<cloud::FirestoreError>([&] { await(std::move(t)); });
}

}  // namespace planner_cloud_tests

using namespace planner_cloud_tests;

class PlannerCloudTest : public QObject {
  Q_OBJECT
 private slots:
  // 2026-01-15 is a Thursday.
  void eachFollowUpHasItsMessages_data() {
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("followUp");
    QTest::addColumn<qint64>("before");
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("light: the reminder alone") << "2026-01-15T14:00:00" << "light" << qint64(0) << QStringList{"reminder@Thu 14:00"};
    QTest::newRow("normal: a nudge two hours on")
        << "2026-01-15T14:00:00" << "normal" << qint64(15) << QStringList{"reminder@Thu 13:45", "nudge@Thu 16:00"};
    QTest::newRow("strong: the evening before and the next morning")
        << "2026-01-15T14:00:00" << "strong" << qint64(60)
        << QStringList{"headsUp@Wed 19:00", "reminder@Thu 13:00", "nudge@Thu 16:00", "morningCheck@Fri 08:00"};
    QTest::newRow("a day before, ahead of the heads-up")
        << "2026-01-15T14:00:00" << "strong" << qint64(1440)
        << QStringList{"reminder@Wed 14:00", "headsUp@Wed 19:00", "nudge@Thu 16:00", "morningCheck@Fri 08:00"};
    QTest::newRow("an early reminder waits for 07:00") << "2026-01-15T06:00:00" << "light" << qint64(0) << QStringList{"reminder@Thu 07:00"};
    QTest::newRow("a late nudge moves to the morning")
        << "2026-01-15T21:00:00" << "normal" << qint64(0) << QStringList{"reminder@Thu 21:00", "nudge@Fri 07:00"};
  }
  void eachFollowUpHasItsMessages() {
    QFETCH(QString, due);
    QFETCH(QString, followUp);
    QFETCH(qint64, before);
    QFETCH(QStringList, steps);
    QCOMPARE(stepsOf(task(u"t"_s, lagos(due), followUp, before)), steps);
  }

  // A new task is planned at the next tick; each message goes out once when it falls due, and a task
  // marked done gets nothing more.
  void theJobSendsEachMessageOnce() {
    CloudTestbed bed(true);
    const QString ada = bed.signInAs("ada");
    tickAt(bed, "2026-01-15T12:00:00");  // after the morning line's hours
    const QString path = "users/" + ada + "/tasks/t1";
    await(bed.firestore().doc(path).set(task("t1", lagos("2026-01-15T14:00:00"))));
    QCOMPARE(tickAt(bed, "2026-01-15T12:01:00").planned, 1);
    auto stored = await(bed.admin().doc(path).get()).data();
    QCOMPARE(stored.value("nextStep").asString(), u"reminder"_s);
    QCOMPARE(stored.value("remindAt").asDateTime(), lagos("2026-01-15T14:00:00"));
    QCOMPARE(stored.value("needsSchedule"), kit::Value(false));
    QCOMPARE(tickAt(bed, "2026-01-15T13:59:00").sent, 0);
    QCOMPARE(tickAt(bed, "2026-01-15T14:00:30").sent, 1);
    QCOMPARE(tickAt(bed, "2026-01-15T14:01:30").sent, 0);
    QCOMPARE(kesuSaid(bed, ada), QStringList{u"Reminder: Call the bank is due Thu 15 Jan, 14:00."_s});
    stored = await(bed.admin().doc(path).get()).data();
    QCOMPARE(stored.value("nextStep").asString(), u"nudge"_s);
    QCOMPARE(stored.value("reminderCount").asInt(), 1);
    // The chat is the person's alone, and Kesu is its only sender.
    const auto chat = await(bed.admin().doc(u"chats/"_s + cloud::local::planner::chatIdOf(ada)).get()).data();
    QCOMPARE(chat.value("participants").asStringList(), QStringList{ada});
    QCOMPARE(chat.value("lastMessageSenderId").asString(), cloud::local::planner::kesuSender);
    QCOMPARE(tickAt(bed, "2026-01-15T16:00:00").sent, 1);
    QCOMPARE(kesuSaid(bed, ada).size(), 2);
    QVERIFY(kesuSaid(bed, ada).last().startsWith(u"Still open: Call the bank"_s));

    // Done: the client clears the next message; nothing more comes.
    await(bed.firestore().doc(path).update({{"state", "done"}, {"doneAt", "2026-01-15T16:05:00"}, {"remindAt", kit::Value()}, {"updatedAt", "x"}}));
    QCOMPARE(tickAt(bed, "2026-01-16T08:00:00").sent, 0);
    QCOMPARE(kesuSaid(bed, ada).size(), 2);
  }

  // A snooze into the night waits for 07:00; nothing at all goes out between 22:00 and 07:00.
  void theNightStaysQuiet() {
    CloudTestbed bed(true);
    const QString ada = bed.signInAs("ada");
    const QString path = "users/" + ada + "/tasks/t1";
    tickAt(bed, "2026-01-15T20:00:00");
    await(bed.firestore().doc(path).set(task("t1", lagos("2026-01-16T12:00:00"), "light")));
    tickAt(bed, "2026-01-15T20:01:00");
    await(bed.firestore().doc(path).update({{"remindAt", kit::Timestamp::fromDateTime(lagos("2026-01-15T23:00:00"))},
                                            {"snoozedUntil", kit::Timestamp::fromDateTime(lagos("2026-01-15T23:00:00"))},
                                            {"updatedAt", "x"}}));
    QCOMPARE(tickAt(bed, "2026-01-15T23:00:00").sent, 0);
    QCOMPARE(await(bed.admin().doc(path).get()).data().value("remindAt").asDateTime(), lagos("2026-01-16T07:00:00"));
    QCOMPARE(tickAt(bed, "2026-01-16T06:59:00").sent, 0);
    QCOMPARE(tickAt(bed, "2026-01-16T07:00:00").sent, 1);
    QCOMPARE(kesuSaid(bed, ada).filter(u"Reminder: "_s).size(), 1);
  }

  // The morning line comes once a day to people with something due or overdue, unless they turned it
  // off; the weekly review on Sunday evening.
  void theDigestsComeOnceAndOnlyWhenWanted() {
    CloudTestbed bed(true);
    const QString ada = bed.signInAs("ada");
    const QString bola = bed.ensureAccount("bola");
    tickAt(bed, "2026-01-15T06:00:00");
    await(bed.admin().doc("users/" + ada + "/tasks/late").set(task("late", lagos("2026-01-14T09:00:00"), "light")));
    await(bed.admin().doc("users/" + ada + "/tasks/today").set(task("today", lagos("2026-01-15T17:00:00"), "light")));
    await(bed.admin().doc("users/" + bola + "/tasks/next").set(task("next", lagos("2026-01-20T09:00:00"), "light")));
    QCOMPARE(tickAt(bed, "2026-01-15T06:59:00").digests, 0);
    QCOMPARE(tickAt(bed, "2026-01-15T07:00:00").digests, 1);  // Bola has nothing today
    QCOMPARE(tickAt(bed, "2026-01-15T07:01:00").digests, 0);
    const QStringList said = kesuSaid(bed, ada);
    QVERIFY2(said.contains(u"Good morning. Today you have 1 task due and 1 overdue:\n- Call the bank\n- Call the bank"_s),
             qPrintable(said.join(u" | "_s)));
    // Turned off the next day: nothing.
    await(bed.firestore().doc("users/" + ada + "/plannerSettings/prefs").set({{"morningLine", false}, {"weeklyReview", true}, {"updatedAt", "x"}}));
    QCOMPARE(tickAt(bed, "2026-01-16T07:00:00").digests, 0);
    // Sunday 18:00: both hear of their week.
    QCOMPARE(tickAt(bed, "2026-01-18T17:59:00").digests, 0);
    QCOMPARE(tickAt(bed, "2026-01-18T18:00:00").digests, 2);
    QCOMPARE(tickAt(bed, "2026-01-18T18:30:00").digests, 0);
    QVERIFY(kesuSaid(bed, bola).last().startsWith(u"Your week: 0 tasks done, 1 still open. Next week holds 1 task:"_s));
  }

  // Done, a repeating task comes back at its next time; "Undo" takes that one back.
  void aRepeatingTaskComesBackOnce() {
    CloudTestbed bed(true);
    const QString ada = bed.signInAs("ada");
    tickAt(bed, "2026-01-16T10:00:00");  // a Friday
    const QString path = "users/" + ada + "/tasks/t1";
    await(bed.firestore().doc(path).set(task("t1", lagos("2026-01-16T09:00:00"), "light", 0, "weekdays")));
    const auto open = [&] {
      return await(bed.admin().collection("users/" + ada + "/tasks").whereEqualTo("state", "open").get(cloud::Source::server)).docs();
    };
    await(bed.firestore().doc(path).update({{"state", "done"}, {"doneAt", "2026-01-16T10:00:00"}, {"remindAt", kit::Value()}, {"updatedAt", "x"}}));
    bed.drain();
    QCOMPARE(int(open().size()), 1);
    const auto next = open().front();
    QCOMPARE(next.data().value("dueAt").asDateTime(), lagos("2026-01-19T09:00:00"));  // Monday
    QCOMPARE(next.data().value("needsSchedule"), kit::Value(true));
    // Undo: the task is open again and the new one goes.
    await(bed.firestore().doc(path).update({{"state", "open"}, {"doneAt", kit::Value()}, {"needsSchedule", true}, {"updatedAt", "x"}}));
    bed.drain();
    const auto again = open();
    QCOMPARE(int(again.size()), 1);
    QCOMPARE(again.front().id(), u"t1"_s);
  }

  // What a client may do with tasks and settings: only its own, in the planner's shapes, and never the
  // backend's keys.
  void clientsWriteOnlyTheirOwnKeys() {
    CloudTestbed bed(true);
    const QString ada = bed.signInAs("ada");
    const QString bola = bed.ensureAccount("bola");
    cloud::Firestore &db = bed.firestore();
    const QString mine = "users/" + ada + "/tasks/";
    const QDateTime due = lagos("2026-01-15T14:00:00");
    const auto with = [&](const QString &id, const char *key, kit::Value v) {
      kit::Map t = task(id, due);
      t.insert(QString::fromLatin1(key), std::move(v));
      return t;
    };
    const QString refused = u"permission-denied"_s, ok = u"no error"_s;
    QCOMPARE(outcome(db.doc(mine + "a").set(task("a", due))), ok);
    QCOMPARE(outcome(db.doc(mine + "b").set(task("other", due))), refused);          // its own id
    QCOMPARE(outcome(db.doc(mine + "c").set(with("c", "reminderCount", 3))), refused);
    QCOMPARE(outcome(db.doc(mine + "d").set(with("d", "allowAtNight", true))), refused);
    QCOMPARE(outcome(db.doc(mine + "e").set(with("e", "nextStep", "nudge"))), refused);
    QCOMPARE(outcome(db.doc(mine + "f").set(with("f", "remindMinutesBefore", 30))), refused);
    QCOMPARE(outcome(db.doc(mine + "g").set(with("g", "title", "   "))), refused);
    QCOMPARE(outcome(db.doc(mine + "h").set(with("h", "state", "done"))), refused);
    QCOMPARE(outcome(db.doc("users/" + bola + "/tasks/x").set(task("x", due))), refused);
    QCOMPARE(outcome(db.doc("users/" + bola + "/tasks/x").get(cloud::Source::server)), refused);
    // Edits: the person's keys yes, the backend's no, planning only ever asked for.
    QCOMPARE(outcome(db.doc(mine + "a").update({{"title", "Call the bank at 9"}, {"needsSchedule", true}, {"updatedAt", "y"}})), ok);
    QCOMPARE(outcome(db.doc(mine + "a").update({{"reminderCount", 0}, {"nextStep", "nudge"}})), refused);
    QCOMPARE(outcome(db.doc(mine + "a").update({{"needsSchedule", false}})), refused);
    QCOMPARE(outcome(db.doc(mine + "a").update({{"nextOccurrenceId", "z"}})), refused);
    QCOMPARE(outcome(db.doc(mine + "a").update({{"remindAt", "tomorrow"}})), refused);
    QCOMPARE(outcome(db.doc(mine + "a").remove()), ok);
    // Settings: both switches and the time, nothing else; the digest record is the backend's.
    const QString prefs = "users/" + ada + "/plannerSettings/prefs";
    QCOMPARE(outcome(db.doc(prefs).set({{"morningLine", false}, {"weeklyReview", true}, {"updatedAt", "x"}})), ok);
    QCOMPARE(outcome(db.doc(prefs).set({{"morningLine", false}, {"weeklyReview", true}, {"updatedAt", "x"}, {"sentOn", "x"}})), refused);
    QCOMPARE(outcome(db.doc("users/" + ada + "/plannerSettings/other").set({{"morningLine", false}, {"weeklyReview", true}, {"updatedAt", "x"}})), refused);
    QCOMPARE(outcome(db.doc("plannerDigests/" + ada).get(cloud::Source::server)), refused);
  }
};

TALVIK_TEST(PlannerCloudTest)
#include "tst_planner_cloud.moc"
