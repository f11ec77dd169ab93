// The small people views: the avatar's fallbacks and preview cache, compact counts, follow ages, the
// suggestion captions.
#include <QBuffer>
#include <QImage>
#include <QTest>

#include "app/people/discover_service.h"
#include "app/people/follow_counts_bar.h"
#include "app/shell/notifications/new_followers_card.h"
#include "app/people/suggested_people.h"
#include "app/people/user_avatar.h"
#include "kit/clock.h"
#include "support/test_main.h"

namespace people_view_tests {

// A null preview leaves the model's own default in place; an empty but non-null string would still
// be stored, because the test is isNull and not isEmpty.
UserModel personNamed(const QString &name, const QString &preview = {}) {
  UserModel u;
  u.uid = QStringLiteral("u1");
  u.displayName = name;
  if (!preview.isNull()) u.photoPreviewBase64 = preview;
  return u;
}

// A different shade gives a different picture and so a different base64 text, while the same shade
// gives the same text again. The cache test relies on both. The shade must stay within 0 to 255,
// the range QColor accepts.
QString tinyPng(int shade) {
  QImage image(2, 2, QImage::Format_RGB32);
  image.fill(QColor(shade, shade, shade));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return QString::fromLatin1(bytes.toBase64());
}

}  // namespace people_view_tests

using people_view_tests::personNamed;

// The rows call static helpers with plain values, so no window is shown. The preview cache and its
// decode counter are shared by the whole process, so the cache test compares against a count read
// at its start and not against zero.
class PeopleViewsTest : public QObject {
  Q_OBJECT
 private slots:
  // The caller's fallback is used for an empty name. A name of spaces is not empty, so it goes
  // down the name route, finds no letter and gives "?" although the fallback passed in is "U".
  void avatarInitials_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("shown");
    QTest::newRow("small letter") << "ada" << "?" << "A";
    QTest::newRow("empty name: the caller's fallback") << "" << "U" << "U";
    QTest::newRow("spaces only: initialOf's own ?") << "   " << "U" << "?";
  }
  void avatarInitials() {
    QFETCH(QString, name);
    QFETCH(QString, fallback);
    QFETCH(QString, shown);
    QCOMPARE(UserAvatar::initialFor(personNamed(name), fallback), shown);
  }

  // The font size is chosen in steps: 21.5 still gives 16, while 22 gives 20. The avatar is built
  // from a radius, so 26 makes a 52 by 52 widget.
  void avatarSizesAndSharperPhotos() {
    QCOMPARE(UserAvatar::initialFontSize(22), 20);
    QCOMPARE(UserAvatar::initialFontSize(21.5), 16);
    QCOMPARE(UserAvatar(personNamed("Ada"), 26, "?").size(), QSize(52, 52));
    const QString google = "https://lh3.googleusercontent.com/a/abc";
    QCOMPARE(UserAvatar::sharperPhotoUrl(google + "=s96-c"), google + "=s256-c");
    // A photo address is rewritten when it asks for a smaller square picture on the known host.
    // One that is already larger, one without the "-c" ending and one on another host come back
    // unchanged.
    QCOMPARE(UserAvatar::sharperPhotoUrl(google + "=s1024-c"), google + "=s1024-c");
    QCOMPARE(UserAvatar::sharperPhotoUrl(google + "=s96"), google + "=s96");
    QCOMPARE(UserAvatar::sharperPhotoUrl("https://example.com/a=s96-c"), QString("https://example.com/a=s96-c"));
  }

  void previewsAreDecodedOnceAndTheCacheStaysSmall() {
    const int before = UserAvatar::previewDecodeCount();
    // A failed decode is remembered too. The second call differs by outer spaces, yet the counter
    // rises by one for both calls together.
    QVERIFY(!UserAvatar::previewBytes("bad", "not base64 !!").has_value());
    QVERIFY(!UserAvatar::previewBytes("bad", " not base64 !! ").has_value());  // same text once trimmed
    QCOMPARE(UserAvatar::previewDecodeCount(), before + 1);
    // Blank text gives no bytes and is not counted as a decode.
    QVERIFY(!UserAvatar::previewBytes("none", "   ").has_value());
    QCOMPARE(UserAvatar::previewDecodeCount(), before + 1);

    const QString first = people_view_tests::tinyPng(0);
    QVERIFY(UserAvatar::previewBytes("p0", first).has_value());
    // With p0 already held, these 128 make 129 different pictures, one more than the cache keeps,
    // so the oldest has to go.
    for (int i = 1; i <= 128; ++i) QVERIFY(UserAvatar::previewBytes(QStringLiteral("p%1").arg(i), people_view_tests::tinyPng(i)));
    QVERIFY(UserAvatar::previewCacheSize() <= 129);  // 128 pictures and the remembered failure
    const int decodes = UserAvatar::previewDecodeCount();
    // p128 was added last and its text is rebuilt identically, so it must be found without another
    // decode.
    QVERIFY(UserAvatar::previewBytes("p128", people_view_tests::tinyPng(128)));
    QCOMPARE(UserAvatar::previewDecodeCount(), decodes);  // served from memory
    QVERIFY(UserAvatar::previewBytes("p0", first));
    QCOMPARE(UserAvatar::previewDecodeCount(), decodes + 1);  // the first one was dropped
  }

  // Below 10,000 one decimal is kept, so 9,999 is 9.999 thousand and rounds to 10.0K; from there
  // whole thousands are shown, as in 12K. The unit is picked before rounding, which is why 999,999
  // reads 1000K and not 1.0M.
  void compactCounts_data() {
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("text");
    QTest::newRow("999") << qint64(999) << "999";
    QTest::newRow("1,500") << qint64(1500) << "1.5K";
    QTest::newRow("9,999") << qint64(9999) << "10.0K";
    QTest::newRow("12,345") << qint64(12345) << "12K";
    QTest::newRow("999,999") << qint64(999999) << "1000K";
    QTest::newRow("1,000,000") << qint64(1000000) << "1.0M";
    QTest::newRow("2,500,000") << qint64(2500000) << "2.5M";
  }
  void compactCounts() {
    QFETCH(qint64, n);
    QFETCH(QString, text);
    QCOMPARE(FollowCountsBar::compact(n), text);
  }

  // Ages are cut down, not rounded up: 61 minutes is 1h. A time ahead of now counts as just now,
  // and at 30 days the text becomes empty. The text carries its own leading dot, so an empty age
  // leaves no stray separator.
  void followAges_data() {
    QTest::addColumn<int>("secondsAgo");
    QTest::addColumn<QString>("age");
    QTest::newRow("59 s") << 59 << " · just now";
    QTest::newRow("in the future") << -30 << " · just now";
    QTest::newRow("61 min") << 61 * 60 << " · 1h ago";
    QTest::newRow("29 days") << 29 * 86400 << " · 29d ago";
    QTest::newRow("30 days") << 30 * 86400 << "";
  }
  void followAges() {
    QFETCH(int, secondsAgo);
    QFETCH(QString, age);
    const QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0));
    // A negative secondsAgo moves the stamp forward, so -30 is half a minute after now. The
    // current time is passed in, which keeps the result independent of the day the test runs.
    QCOMPARE(NewFollowersCard::ageOf(kit::isoLocal(now.addSecs(-secondsAgo)), now), age);
    // Text that is no time and a missing time both give an empty age, not an error.
    QCOMPARE(NewFollowersCard::ageOf(QString("soon"), now), QString());
    QCOMPARE(NewFollowersCard::ageOf(std::nullopt, now), QString());
  }

  void captionsOfCardsAndRows() {
    // With no reason set, the count of 1 supplies the text, in the singular. The caption leaves
    // out "this week", while reasonText keeps it.
    SuggestedUser one{"u", "Ada", {}, 1, false, {}};
    QCOMPARE(SuggestedPeople::captionOf(one), QString("1 post"));
    QCOMPARE(one.reasonText(), QString("1 post this week"));
    // A given reason replaces the count in the caption and is trimmed first.
    one.reason = " New here ";
    QCOMPARE(SuggestedPeople::captionOf(one), QString("New here"));
  }
};

TALVIK_TEST(PeopleViewsTest)
#include "tst_people_views.moc"
