/*
 * Checks how UserModel::fromMap reads a loosely typed map: which default a missing or odd value
 * gets, which value is an error, and what follows for the shown name, a restriction and being in a
 * call. The tables feed one changed field at a time through the same parse. Tests that depend on
 * the current time hold a kit::FakeClock, so times can be compared exactly.
 */
#include "app/people/user_model.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "support/test_main.h"

#include <QTest>

class UserModelTest : public QObject {
  Q_OBJECT

 private slots:
  void emptyMapGivesDefaultsAndNow() {
    kit::FakeClock clock;
    const UserModel m = UserModel::fromMap({});
    QCOMPARE(m.uid, QString());
    QCOMPARE(m.displayName, QString());
    QVERIFY(!m.isOnline);
    QVERIFY(m.privacyShowPresence);
    QVERIFY(!m.privacyShowPhone);
    QVERIFY(!m.privacyShowEmail);
    QVERIFY(m.blockedUserIds.isEmpty());
    QCOMPARE(m.accountStatus, QString("active"));
    QVERIFY(!m.accountStatusUntil);
    QVERIFY(!m.photoURL);
    // Missing times become the current time, held as local time. The exact match works because the
    // fake clock does not move between the parse and this line.
    QCOMPARE(m.lastSeen, clock.now().toLocalTime());
    QCOMPARE(m.createdAt, clock.now().toLocalTime());
    QVERIFY(!m.isRestricted());
    QVERIFY(!m.hasActiveCall());
  }

  void safeDisplayName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("withFallback");
    QTest::newRow("trimmed") << "  Ada Obi " << "Ada Obi" << "Ada Obi";
    // "phone-" followed by digits alone counts as having no name, so the fallback is shown. One
    // letter among the digits, as in "phone-234a", makes it a real name again.
    QTest::newRow("synthetic phone name") << "phone-2348012345678" << "Talvik user" << "Someone";
    QTest::newRow("blank") << "   " << "Talvik user" << "Someone";
    QTest::newRow("letter among the digits") << "phone-234a" << "phone-234a" << "phone-234a";
    QTest::newRow("synthetic after trimming") << " phone-1 " << "Talvik user" << "Someone";
  }
  void safeDisplayName() {
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QFETCH(QString, withFallback);
    // Both calls follow the same rule and differ in the fallback: the member has its own text, the
    // free function takes the caller's.
    QCOMPARE(UserModel::fromMap({{"displayName", name}}).safeDisplayName(), shown);
    QCOMPARE(safeDisplayNameOrFallback(name, "Someone"), withFallback);
  }

  void restriction_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("untilOffsetSecs");  // 0: no end
    QTest::addColumn<bool>("restricted");
    QTest::newRow("suspension ended an hour ago") << "suspended" << -3600 << false;
    QTest::newRow("suspension still running") << "suspended" << 3600 << true;
    QTest::newRow("suspended without end") << "suspended" << 0 << true;
    // An end time lifts a suspension but not a ban: with the end an hour back, "suspended" gives
    // false and "banned" still gives true.
    QTest::newRow("banned whatever the end") << "banned" << -3600 << true;
    QTest::newRow("active") << "active" << 0 << false;
  }
  void restriction() {
    QFETCH(QString, status);
    QFETCH(int, untilOffsetSecs);
    QFETCH(bool, restricted);
    kit::FakeClock clock;
    kit::Map map{{"accountStatus", status}};
    // Offset 0 leaves the key out, so "no end" is tested as a missing value and not as an end
    // equal to now.
    if (untilOffsetSecs) map.insert("accountStatusUntil", kit::isoUtc(clock.now().addSecs(untilOffsetSecs)));
    QCOMPARE(UserModel::fromMap(map).isRestricted(), restricted);
  }

  void tolerantFields() {
    kit::FakeClock clock;
    const UserModel numbers = UserModel::fromMap({{"blockedUserIds", kit::List{qint64(12), "u2"}},
                                                  {"activeCallId", ""},
                                                  {"photoURL", qint64(5)},
                                                  {"privacyShowPresence", false},
                                                  {"userVerified", "true"},
                                                  {"lastSeen", "2026-01-10T08:30:00.000Z"},
                                                  {"createdAt", "not a date"}});
    // A number inside the list is kept as its text, whereas a number for photoURL is dropped and
    // leaves no photo.
    QCOMPARE(numbers.blockedUserIds, (QStringList{"12", "u2"}));
    QVERIFY(!numbers.hasActiveCall());
    QVERIFY(!numbers.photoURL);
    QVERIFY(!numbers.privacyShowPresence);
    QVERIFY(!numbers.userVerified);  // only the boolean true counts
    QCOMPARE(numbers.lastSeen.toUTC(), QDateTime(QDate(2026, 1, 10), QTime(8, 30), Qt::UTC));
    // The same instant as the UTC text, but converted to local time like the defaults.
    QCOMPARE(numbers.lastSeen.timeSpec(), Qt::LocalTime);
    QCOMPARE(numbers.createdAt, clock.now().toLocalTime());

    // A bare string is not taken as a list of one; it gives an empty list.
    QVERIFY(UserModel::fromMap({{"blockedUserIds", "u1"}}).blockedUserIds.isEmpty());
    // Busy only while the server's expiry of the call lasts; an entry without one never counts.
    const QString ahead = kit::isoUtc(kit::Clock::nowUtc().addSecs(60)), past = kit::isoUtc(kit::Clock::nowUtc().addSecs(-1));
    QVERIFY(UserModel::fromMap({{"activeCallId", "c1"}, {"activeCallExpiresAt", ahead}}).hasActiveCall());
    QVERIFY(!UserModel::fromMap({{"activeCallId", "c1"}, {"activeCallExpiresAt", past}}).hasActiveCall());
    QVERIFY(!UserModel::fromMap({{"activeCallId", "c1"}}).hasActiveCall());
  }

  void nonBooleanOnlineFails() {
    // Stricter than userVerified, where "true" as text merely reads as false: here the wrong type
    // makes the whole parse throw.
    QVERIFY_THROWS_EXCEPTION(kit::FormatError, UserModel::fromMap({{"isOnline", "yes"}}));
  }
};

TALVIK_TEST(UserModelTest)
#include "tst_user_model.moc"
