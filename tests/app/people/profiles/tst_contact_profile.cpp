/*
 * Checks what a person's profile screen shows and allows, first through the screen's static
 * helpers for the presence line and the status to start at, then on opened screens. The screen
 * tests write the user documents with admin rights, sign in as Ada and open the screen with a
 * UserModel built in the test. What loads or is checked in the background is awaited with the TRY
 * macros, while the rest is compared as soon as the screen is open.
 */
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/people/contact_profile_screen.h"
#include "app/flows/flow_video_tile_grid.h"
#include "cloud/firestore/field_value.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;

namespace {

UserModel contactPerson(const kit::Map &fields) { return UserModel::fromMap(fields); }

// Makes the account first, because the uid it returns names the document. The lower-cased name is
// the account's key, so "Ada" here and the later signInAs with "ada" mean the same person. The
// write merges, so fields already in the user's document stay.
QString contactUser(AppTestbed &bed, const QString &name, const kit::Map &fields = {}) {
  const QString uid = bed.ensureAccount(name.toLower());
  kit::Map doc{{u"uid"_s, uid}, {u"displayName"_s, name}};
  for (const auto &e : fields) doc.insert(e.key, e.value);
  kit::test::await(bed.admin().doc(u"users/"_s + uid).set(doc, cloud::SetOptions::mergeAll()));
  return uid;
}

}  // namespace

class ContactProfileTest : public QObject {
  Q_OBJECT
 private slots:
  // Each row is one person's stored presence and the line expected at noon on 10 March 2026. An
  // empty line means that nothing is shown.
  void presence_data() {
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("online");
    QTest::addColumn<QDateTime>("seen");
    QTest::addColumn<QString>("line");
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
    QTest::newRow("online") << true << true << now << u"Online"_s;
    // The privacy flag wins over being online: the next row differs from this one only in the flag
    // and expects no line.
    QTest::newRow("hidden while online") << false << true << now << QString();
    QTest::newRow("today") << true << false << QDateTime(QDate(2026, 3, 10), QTime(9, 7)) << u"Last seen today at 09:07"_s;
    // 23:05 the day before is less than 13 hours before noon, so the calendar date decides between
    // today and yesterday, not the passing of 24 hours.
    QTest::newRow("yesterday") << true << false << QDateTime(QDate(2026, 3, 9), QTime(23, 5)) << u"Last seen yesterday"_s;
    QTest::newRow("older") << true << false << QDateTime(QDate(2024, 3, 3), QTime(8, 0)) << u"Last seen 3/3/2024"_s;
  }
  void presence() {
    QFETCH(bool, shown);
    QFETCH(bool, online);
    QFETCH(QDateTime, seen);
    // The time goes in as local ISO text under lastSeen, so the row also covers reading it back
    // through UserModel::fromMap.
    UserModel u = contactPerson({{u"uid"_s, u"x"_s}, {u"isOnline"_s, online}, {u"privacyShowPresence"_s, shown},
                                 {u"lastSeen"_s, kit::isoLocal(seen)}});
    // The current time is passed in, fixed at the same noon as in the rows, so the result does not
    // depend on the day the test runs.
    QTEST(ContactProfileScreen::presenceLabel(u, QDateTime(QDate(2026, 3, 10), QTime(12, 0))), "line");
  }

  void startsAtTheFirstUnviewedStatus() {
    // Only the first of the three is viewed, so viewing starts at index 1. Once all are viewed
    // there is no unviewed one to find and it starts over at 0.
    QList<StoryRecord> three{{.id = u"a"_s, .ownerId = u"o"_s, .createdAt = u"1"_s, .viewedByMe = true},
                             {.id = u"b"_s, .ownerId = u"o"_s, .createdAt = u"2"_s},
                             {.id = u"c"_s, .ownerId = u"o"_s, .createdAt = u"3"_s}};
    QCOMPARE(ContactProfileScreen::startIndex(three), 1);
    for (StoryRecord &s : three) s.viewedByMe = true;
    QCOMPARE(ContactProfileScreen::startIndex(three), 0);
  }

  // A row with an empty notice expects the full profile, and a row with a notice expects the
  // restricted one.
  void whatTheProfileShows_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("until");
    QTest::addColumn<QString>("notice");
    QTest::newRow("active") << u"active"_s << QString() << QString();
    QTest::newRow("banned") << u"banned"_s << QString() << u"This account has been closed"_s;
    // The end date decides whether a suspension still holds. 2999 and 2001 lie so far from the
    // present that the two rows keep their meaning whenever the test runs; the second must look
    // like an active account.
    QTest::newRow("suspended") << u"suspended"_s << u"2999-01-01T00:00:00"_s << u"This account is suspended"_s;
    QTest::newRow("suspension over") << u"suspended"_s << u"2001-01-01T00:00:00"_s << QString();
  }
  void whatTheProfileShows() {
    QFETCH(QString, status);
    QFETCH(QString, until);
    QFETCH(QString, notice);
    AppScreenFixture f;
    // The fields are chosen so that the info labels show the privacy flags at work: the phone
    // number is there but hidden, the email is shown, and the padded about text counts as filled.
    // That leaves About and Email, in that order.
    kit::Map fields{{u"accountStatus"_s, status}, {u"about"_s, u"  Baker  "_s}, {u"phoneNumber"_s, u"0801"_s},
                    {u"privacyShowPhone"_s, false}, {u"email"_s, u"dayo@x.ng"_s}, {u"privacyShowEmail"_s, true},
                    {u"isOnline"_s, true}};
    // Rows without an end date leave the field out altogether instead of storing an empty string.
    if (!until.isEmpty()) fields.insert(u"accountStatusUntil"_s, until);
    const QString dayo = contactUser(f.bed, u"Dayo"_s, fields);
    kit::test::await(f.bed.admin().doc(u"exploreVideos/v1"_s).set(
        {{u"ownerId"_s, dayo}, {u"active"_s, true}, {u"createdAt"_s, u"2026-01-15T10:00:00.000"_s}, {u"viewCount"_s, 3}}));
    // Ada looks at Dayo's profile, because on one's own there would be no actions row or follow
    // control to check.
    f.bed.signInAs(u"ada"_s);
    // The model handed to the screen repeats the stored fields and adds the uid and name that
    // contactUser put into the document, so both describe the same person.
    const UserModel user = contactPerson([&] {
      kit::Map m = fields;
      m.insert(u"uid"_s, dayo);
      m.insert(u"displayName"_s, u"Dayo"_s);
      return m;
    }());
    auto *screen = f.open<ContactProfileScreen>([&] { return new ContactProfileScreen(user); });
    if (!notice.isEmpty()) {
      QVERIFY(screen->restrictedNotice());
      QCOMPARE(screen->restrictedNotice()->findChild<QLabel *>(u"restrictedTitle"_s)->text(), notice);
      QVERIFY(!screen->presence());
      // A restricted profile may either not build these controls or keep them hidden; both pass.
      QVERIFY(!screen->actionsRow() || !screen->actionsRow()->isVisible());
      QVERIFY(!screen->followControl() || !screen->followControl()->isVisible());
      QVERIFY(screen->infoLabels().isEmpty());
      QVERIFY(!screen->videoGrid()->isVisible());
      return;
    }
    QVERIFY(!screen->restrictedNotice());
    QCOMPARE(screen->presence()->text(), u"Online"_s);
    QVERIFY(screen->actionsRow()->isVisible());
    QVERIFY(screen->followControl()->isVisible());
    QCOMPARE(screen->infoLabels(), (QStringList{u"About"_s, u"Email"_s}));
    // One video with a viewCount of 3 gives "1 · 3 views". The grid's summary arrives after the
    // screen opens, so it is awaited before visibility is checked.
    TRY_COMPARE(screen->videoGrid()->summary(), u"1 · 3 views"_s);
    QVERIFY(screen->videoGrid()->isVisible());
  }

  void ownProfileHasNoActions() {
    AppScreenFixture f;
    const QString ada = contactUser(f.bed, u"Ada"_s);
    f.bed.signInAs(u"ada"_s);
    auto *screen = f.open<ContactProfileScreen>(
        [&] { return new ContactProfileScreen(contactPerson({{u"uid"_s, ada}, {u"displayName"_s, u"Ada"_s}})); });
    QVERIFY(!screen->actionsRow());
    QVERIFY(!screen->followControl());
  }

  void actionsCheckBlocksAndFollowIsLive() {
    AppScreenFixture f;
    const QString bola = contactUser(f.bed, u"Bola"_s);
    // Bola is made first because his uid goes into Ada's block list, which has to be stored before
    // the screen opens.
    const QString ada = contactUser(f.bed, u"Ada"_s, {{u"blockedUserIds"_s, kit::List{bola}}});
    f.bed.signInAs(u"ada"_s);
    auto *screen = f.open<ContactProfileScreen>(
        [&] { return new ContactProfileScreen(contactPerson({{u"uid"_s, bola}, {u"displayName"_s, u"Bola"_s}})); });
    ProfileActionsRow *row = screen->actionsRow();
    row->openChat();
    // The row turns busy within the call itself and stays so while the block check runs; the end
    // of busy marks that the check has finished.
    QVERIFY(row->isBusy());
    TRY_VERIFY(!row->isBusy());
    TRY_VERIFY(f.snackText().contains(u"Unblock this user before starting a chat."_s));
    // Chat and call answer with the same sentence, so without clearing, the text left by openChat
    // would satisfy the check after startCall.
    f.clearSnacks();
    row->startCall(false);
    TRY_VERIFY(!row->isBusy());
    TRY_VERIFY(f.snackText().contains(u"Unblock this user before starting a chat."_s));
    // The refusal must come before a call document is written, not after.
    QCOMPARE(kit::test::await(f.bed.admin().collection(u"calls"_s).get()).size(), 0);

    QPushButton *pill = screen->followControl()->pill();
    QCOMPARE(pill->text(), u"Follow"_s);
    // The bell belongs to an existing follow: hidden while the pill says Follow, visible once it
    // says Following.
    QVERIFY(!screen->followControl()->bell()->isVisible());
    pill->click();
    TRY_COMPARE(pill->text(), u"Following"_s);
    QVERIFY(screen->followControl()->bell()->isVisible());
    QVERIFY(kit::test::await(f.bed.admin().doc(u"users/"_s + ada + u"/following/"_s + bola).get()).exists());
  }
};

TALVIK_TEST(ContactProfileTest)
#include "tst_contact_profile.moc"
