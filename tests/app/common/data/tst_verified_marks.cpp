/*
 * Checks the tick that marks verified users and the larger painted seal. The tick tests run
 * against a test cloud whose access hook counts reads of user documents, so they can tell an
 * answer from the cache from one that cost a read. Each fixture points VerifiedTick at its own
 * store and detaches it again, while the cached answers outlive the fixture. Time moves only
 * through the fixture's clock, which is how cached answers are made to expire. The seal tests need
 * no cloud: they check corner geometry, sampled pixels and widget properties.
 */
#include "app/common/talvik_verified_badge.h"
#include "app/common/verified_tick.h"
#include "cloud/local/store/store.h"
#include "support/cloud_testbed.h"
#include "support/test_main.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include "support/wait.h"

using talvik::test::CloudTestbed;

namespace {

// A cloud whose reads of users/{uid} are counted (and can be made to fail), with the ticks reading it.
struct TickFixture {
  CloudTestbed bed{true};
  int reads = 0;
  bool failReads = false;
  // Runs with the uid after the read is counted and before it is allowed or refused, so a test can
  // look at the cache in the middle of a read.
  std::function<void(const QString &)> duringRead;

  TickFixture() {
    bed.signInAs(QStringLiteral("ada"));
    // Only single-document reads below users/ are counted; "users/" is six characters, so mid(6)
    // leaves the uid. Everything not refused goes on to the store's own rules, so counting does
    // not widen access.
    bed.cloud().store().setAccessHook([this](const cloud::local::AccessRequest &r) {
      if (r.operation == cloud::local::Operation::Get && r.path.startsWith(QLatin1String("users/"))) {
        ++reads;
        if (duringRead) duringRead(r.path.mid(6));
        if (failReads) return false;
      }
      return r.storeRules->check(r);
    });
    VerifiedTick::setFirestore(&bed.firestore());
  }
  // VerifiedTick holds a static pointer to the store inside bed. The destructor body runs before
  // the members are destroyed, so the pointer is cleared while the store still exists.
  ~TickFixture() { VerifiedTick::setFirestore(nullptr); }

  void setUser(const QString &uid, const kit::Map &data) {
    // Written as the backend and the owners would write them: with server rights.
    bed.firestore().setServerRights(true);
    // The write is awaited before server rights are withdrawn, so it completes under them.
    kit::test::await(bed.firestore().doc(QStringLiteral("users/") + uid).set(data));
    bed.firestore().setServerRights(false);
  }
  bool ask(const QString &uid) { return kit::test::await(VerifiedTick::isVerified(uid)); }
  // Widened to qint64 before multiplying, so the milliseconds are not computed in int.
  void advanceMinutes(int m) { bed.clock()->advance(qint64(m) * 60 * 1000); }
};

}  // namespace

class VerifiedTickTest : public QObject {
  Q_OBJECT
 private slots:
  // The caches are process-wide, so every test uses user ids of its own.

  void tenTicksShareOneRead() {
    TickFixture f;
    f.setUser("ten", {{"userVerified", true}});
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    QList<VerifiedTick *> ticks;
    for (int i = 0; i < 10; ++i) layout->addWidget(ticks.emplace_back(new VerifiedTick("ten")));
    // Nothing is known about this user yet, so a new tick starts hidden.
    QVERIFY(!ticks.first()->showsVerified());
    page.show();
    TRY_VERIFY(std::all_of(ticks.begin(), ticks.end(), [](VerifiedTick *t) { return t->showsVerified(); }));
    QCOMPARE(f.reads, 1);
    // A visible tick is 4 pixels wider than its size: 18 by 14 here.
    QCOMPARE(ticks.first()->sizeHint(), QSize(4 + 14, 14));
    // A tick built later appears at once from the cache.
    VerifiedTick late("ten");
    QVERIFY(late.showsVerified());
  }

  void answersAreFreshForFiveMinutes() {
    TickFixture f;
    f.setUser("fresh", {{"userVerified", true}});
    QVERIFY(f.ask("fresh"));
    QCOMPARE(f.reads, 1);
    f.advanceMinutes(4);
    // Blanks around the id are trimmed before the cache is searched; otherwise this would cost a
    // second read.
    QVERIFY(f.ask(" fresh "));
    QCOMPARE(f.reads, 1);
    f.setUser("fresh", {{"userVerified", false}});
    // 4 + 2 = 6 minutes since the first read, past the five-minute limit. The change written at
    // minute 4 is noticed only now.
    f.advanceMinutes(2);
    std::optional<bool> cachedDuringRead;
    f.duringRead = [&](const QString &uid) { cachedDuringRead = VerifiedTick::cached(uid); };
    QVERIFY(!f.ask("fresh"));
    QCOMPARE(f.reads, 2);
    QCOMPARE(cachedDuringRead, std::optional<bool>(true));  // the old answer holds while re-reading
    QCOMPARE(VerifiedTick::cached("fresh"), std::optional<bool>(false));
  }

  void failedReadFallsBackAndRetries() {
    TickFixture f;
    f.setUser("flaky", {{"userVerified", true}});
    QVERIFY(f.ask("flaky"));
    f.advanceMinutes(6);
    f.failReads = true;
    QVERIFY(f.ask("flaky"));  // the stale answer
    QVERIFY(f.ask("flaky"));  // and the cache was not refreshed, so it reads again
    // One read for the first answer and one for each of the two failed attempts.
    QCOMPARE(f.reads, 3);
    QVERIFY(!f.ask("never-seen"));
    // A failed read leaves no cache entry, unlike a missing document, which is a successful read
    // and is cached as false.
    QCOMPARE(VerifiedTick::cached("never-seen"), std::nullopt);
  }

  void onlyExactlyTrueCounts() {
    TickFixture f;
    // The string "true" and the number 1 must not be converted: only a real boolean true verifies
    // a user.
    f.setUser("texty", {{"userVerified", "true"}});
    f.setUser("numeric", {{"userVerified", 1}});
    QVERIFY(!f.ask("texty"));
    QVERIFY(!f.ask("numeric"));
    QVERIFY(!f.ask("missing-doc"));
    QCOMPARE(VerifiedTick::cached("missing-doc"), std::optional<bool>(false));
  }

  void blankIdShowsAndReadsNothing() {
    TickFixture f;
    VerifiedTick tick("   ");
    tick.show();
    QVERIFY(!f.ask(""));
    // Lets work queued by show() run first, so a read started late would still be counted.
    talvik::test::runQueuedWork();
    QCOMPARE(f.reads, 0);
    QVERIFY(!tick.showsVerified());
    QCOMPARE(tick.sizeHint(), QSize(0, 0));
  }

  void documentOverridesTheHint() {
    TickFixture f;
    f.setUser("hinted", {{"userVerified", false}});
    VerifiedTick::Options options;
    // The hint shows the tick before the document has been read; once the read arrives, the
    // document wins.
    options.verifiedHint = true;
    options.size = 16;
    VerifiedTick tick("hinted", options);
    QVERIFY(tick.showsVerified());
    QCOMPARE(tick.sizeHint(), QSize(20, 16));
    tick.show();
    TRY_VERIFY(!tick.showsVerified());
    QCOMPARE(tick.sizeHint(), QSize(0, 0));
  }

  void reusedTickFollowsTheNewUser() {
    TickFixture f;
    f.setUser("first", {{"userVerified", false}});
    f.setUser("second", {{"userVerified", true}});
    VerifiedTick tick("first");
    tick.show();
    // Changes the user while the lookup for "first" may still be under way.
    tick.setUid("second");
    TRY_VERIFY(tick.showsVerified());
    // Gives a late answer for "first" the chance to arrive; its false must not hide the tick of
    // "second".
    talvik::test::runQueuedWork();
    QVERIFY(tick.showsVerified());
    QCOMPARE(tick.toolTip(), QStringLiteral("Verified account"));
  }
};

class VerifiedSealTest : public QObject {
  Q_OBJECT
 private slots:
  void starCornersAlternate() {
    const QPolygonF star = TalvikVerifiedSeal::starCorners(QPointF(50, 50), 50);
    // 24 corners, alternating between outer and inner radius, lie 15 degrees apart, so corner 6 is
    // at 90 degrees.
    QCOMPARE(star.size(), 24);
    QCOMPARE(star.at(0), QPointF(50, 0));  // straight up
    QVERIFY(qAbs(star.at(6).x() - 100) < 1e-9 && qAbs(star.at(6).y() - 50) < 1e-9);  // clockwise: right
    const QPointF odd = star.at(1) - QPointF(50, 50);
    // The odd corners sit at 43 for an outer radius of 50. The tolerance absorbs rounding in the
    // trigonometry.
    QVERIFY(qAbs(std::hypot(odd.x(), odd.y()) - 43) < 1e-9);
  }

  void paintsBlueStarWithWhiteCheck() {
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined content, so the check for an untouched corner needs this fill.
    image.fill(Qt::transparent);
    {
      // The inner block ends the painter before the pixels are read.
      QPainter p(&image);
      TalvikVerifiedSeal::paint(p, QRectF(0, 0, 100, 100));
    }
    QCOMPARE(qAlpha(image.pixel(2, 2)), 0);  // outside the star
    const QColor tip = image.pixelColor(50, 4);
    QVERIFY2(tip.blue() > tip.red() + 60 && tip.alpha() == 255, qPrintable(tip.name(QColor::HexArgb)));
    const QColor checkCorner = image.pixelColor(45, 65);  // the bend of the check mark
    QVERIFY2(checkCorner.red() > 240 && checkCorner.green() > 240, qPrintable(checkCorner.name()));
    const QColor body = image.pixelColor(70, 75);  // lower right: towards navy
    QVERIFY(body.blue() > body.red() && body.green() < tip.green());
  }

  void widgetIsSquareAndSpoken() {
    TalvikVerifiedSeal seal(64);
    QCOMPARE(seal.sizeHint(), QSize(64, 64));
    QCOMPARE(seal.accessibleName(), QStringLiteral("Verified"));
  }
};

TALVIK_TEST(VerifiedTickTest)
TALVIK_TEST(VerifiedSealTest)
#include "tst_verified_marks.moc"
