// The measures of a status page, its running time and its chips.
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include "app/stories/story_auto_advance.h"
#include "app/stories/story_page_chips.h"
#include "app/stories/story_page_layout.h"
#include "app/stories/story_record.h"
#include "app/stories/story_rolling_page.h"
#include "kit/clock.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

class StoryPageLayoutTest : public QObject {
  Q_OBJECT
 private slots:
  void textPlacement() {
    // A long text status on a small page: compact, a dark box, the full-page limits.
    const story::TextPlacement longText = story::textPlacement(QSizeF(360, 700), false, true);
    QVERIFY(longText.compact);
    QCOMPARE(longText.margin, QMarginsF(16, 32, 16, 32));
    QCOMPARE(longText.maxWidth, 336.0);
    QCOMPARE(longText.maxHeight, 490.0);
    QCOMPARE(longText.fontSize, 28.0);
    QVERIFY(longText.boxed);
    QCOMPARE(longText.padding, 12.0);
    QVERIFY(!longText.atBottom);
    // A short text on a roomy page has no box.
    const story::TextPlacement plain = story::textPlacement(QSizeF(420, 800), false, false);
    QVERIFY(!plain.compact);
    QVERIFY(!plain.boxed);
    QCOMPARE(plain.padding, 0.0);
    QCOMPARE(plain.maxWidth, 340.0);
    // A caption sits at the bottom in the box, smaller, clear of the bottom bar.
    const story::TextPlacement caption = story::textPlacement(QSizeF(420, 800), true, false);
    QCOMPARE(caption.fontSize, 20.0);
    QCOMPARE(caption.margin.bottom(), 92.0);
    QCOMPARE(caption.maxHeight, 360.0);
    QVERIFY(caption.boxed && caption.atBottom);
    const story::TextPlacement compactCaption = story::textPlacement(QSizeF(420, 600), true, false);
    QCOMPARE(compactCaption.fontSize, 17.0);
    QCOMPARE(compactCaption.margin.bottom(), 78.0);
  }

  void duration_data() {
    QTest::addColumn<int>("chars");
    QTest::addColumn<int>("ms");
    QTest::newRow("empty") << 0 << 5000;
    QTest::newRow("80") << 80 << 5000;
    QTest::newRow("81") << 81 << 7000;
    QTest::newRow("90") << 90 << 7000;
    QTest::newRow("91") << 91 << 8000;
    QTest::newRow("300") << 300 << 12000;
    QTest::newRow("630") << 630 << 19000;
    QTest::newRow("631") << 631 << 20000;
    QTest::newRow("1000") << 1000 << 20000;
  }
  void duration() {
    QFETCH(int, chars);
    QTEST(story::durationMsFor(QString(chars, u'a')), "ms");
  }
  void durationCountsWhatPeopleSee() {
    // 81 emoji with skin tones are 81 characters, not 324 code units.
    QString text;
    for (int i = 0; i < 81; ++i) text += u"👍🏽"_s;
    QCOMPARE(story::durationMsFor(text), 7000);
  }

  void pageTurn() {
    QCOMPARE(story::pageTurn(3, 3).t, 0.0);
    QCOMPARE(story::pageTurn(3, 3).washOpacity, 0.0);
    // Halfway between two pages both turn by 0.625 radians and are darkened by a quarter, about
    // opposite edges.
    const story::PageTurn leaving = story::pageTurn(1.5, 1), coming = story::pageTurn(1.5, 2);
    QCOMPARE(leaving.angle, 0.625);
    QCOMPARE(coming.angle, -0.625);
    QCOMPARE(leaving.washOpacity, 0.25);
    QCOMPARE(coming.washOpacity, 0.25);
    QCOMPARE(leaving.depth, 45.0);
    QVERIFY(leaving.pivotRight);
    QVERIFY(!coming.pivotRight);
    QCOMPARE(story::pageTurn(5, 1).t, 1.0);  // far pages stay fully turned

    // The turn keeps the pivot edge in its place and every column centred on the pager's middle line,
    // the far edge shorter than the near one.
    const QSizeF size(400, 800);
    const QTransform m = story::turnTransform(leaving, size);
    QVERIFY(qAbs(m.map(QPointF(400, 0)).x() - 400) < 1e-6);
    for (const qreal x : {0.0, 150.0, 300.0, 400.0}) {
      QVERIFY(qAbs(m.map(QPointF(x, 400)).y() - 400) < 1e-6);
      QVERIFY(qAbs(m.map(QPointF(x, 0)).y() + m.map(QPointF(x, 800)).y() - 800) < 1e-6);
    }
    QVERIFY(m.map(QPointF(0, 0)).y() > m.map(QPointF(400, 0)).y());
    QVERIFY(m.map(QPointF(0, 400)).x() > 0);
  }

  // What the turning page paints is the page's picture under that one perspective, darkened.
  void turnedPageDrawsThePerspectivePicture() {
    const QSize size(300, 600);
    QImage pattern(size, QImage::Format_ARGB32_Premultiplied);
    QPainter pp(&pattern);
    for (int y = 0; y < size.height(); y += 40)
      for (int x = 0; x < size.width(); x += 40)
        pp.fillRect(x, y, 40, 40, ((x + y) / 40) % 2 ? QColor(0xFFE8A33D) : QColor(0xFF1B6FB5));
    pp.end();
    struct Picture : QWidget {
      QImage image;
      void paintEvent(QPaintEvent *) override { QPainter(this).drawImage(0, 0, image); }
    };
    QWidget pager;
    pager.resize(size);
    pager.show();
    auto *rolling = new StoryRollingPage(&pager);
    auto *picture = new Picture;
    picture->image = pattern;
    rolling->setChild(picture);
    rolling->setGeometry(-size.width() / 2, 0, size.width(), size.height());  // halfway out to the left
    rolling->show();
    QCOMPARE(rolling->turn().t, 0.5);
    const QImage drawn = rolling->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);

    QImage expected(size, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::black);
    QPainter ep(&expected);
    ep.setRenderHint(QPainter::SmoothPixmapTransform);
    ep.setTransform(story::turnTransform(rolling->turn(), QSizeF(size)));
    ep.drawImage(0, 0, pattern);
    ep.resetTransform();
    QColor wash(0xFF0B141A);
    wash.setAlphaF(rolling->turn().washOpacity);
    ep.fillRect(expected.rect(), wash);
    ep.end();

    // Edges may differ by a pixel's worth of smoothing; the picture as a whole must not.
    qint64 off = 0;
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x) {
        const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
        if (qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b)) > 60) ++off;
      }
    QVERIFY2(off < size.width() * size.height() / 50, qPrintable(QString::number(off)));
  }

  void extension_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ext");
    QTest::newRow("upper case kept") << u"clip.MOV"_s << u"MOV"_s;
    QTest::newRow("last part") << u"my.video.webm"_s << u"webm"_s;
    QTest::newRow("no point") << u"movie"_s << u"mp4"_s;
    QTest::newRow("ends in a point") << u"clip."_s << u"mp4"_s;
    QTest::newRow("odd characters") << u"a.m-p4"_s << u"mp4"_s;
    QTest::newRow("non-ASCII letters dropped") << u"a.mp4é"_s << u"mp4"_s;
  }
  void extension() {
    QFETCH(QString, name);
    QTEST(story::extensionFromName(name), "ext");
  }

  void colours() {
    QCOMPARE(story::parseColor(u"#00405c"_s), QColor(0xFF00405C));
    QCOMPARE(story::parseColor(u"blue"_s), QColor(0xFF075E54));
    QCOMPARE(story::parseColor(u"#80112233"_s).alpha(), 0x80);
    QCOMPARE(story::colorToHex(QColor(0xFF00405C)), u"#00405c"_s);
    QCOMPARE(story::colorToHex(QColor(0x80111827)), u"#111827"_s);
  }

  void autoAdvanceRunsItsTime() {
    kit::FakeClock clock;
    StoryAutoAdvance timer(5000);
    QSignalSpy done(&timer, &StoryAutoAdvance::completed);
    timer.forward();
    clock.advance(2500);
    QCOMPARE(timer.value(), 0.5);
    QCOMPARE(done.count(), 0);
    clock.advance(2499);
    QCOMPARE(done.count(), 0);
    clock.advance(1);
    QCOMPARE(done.count(), 1);
    QCOMPARE(timer.value(), 1.0);
    timer.forward();  // a finished status stays finished
    clock.advance(10000);
    QCOMPARE(done.count(), 1);
  }

  void autoAdvanceKeepsWhatIsLeftAcrossAHold() {
    kit::FakeClock clock;
    StoryAutoAdvance timer(5000);
    QSignalSpy done(&timer, &StoryAutoAdvance::completed);
    QSignalSpy moves(&timer, &StoryAutoAdvance::valueChanged);
    timer.forward();
    clock.advance(2500);
    timer.stop();
    const int movesAtHold = int(moves.count());
    clock.advance(60000);  // however long the hold lasts
    QCOMPARE(timer.value(), 0.5);
    QCOMPARE(moves.count(), movesAtHold);
    QCOMPARE(done.count(), 0);
    timer.forward();
    timer.forward();  // resuming twice does not restart the run
    clock.advance(2499);
    QCOMPARE(done.count(), 0);
    clock.advance(1);
    QCOMPARE(done.count(), 1);
    QVERIFY(moves.count() > movesAtHold + 100);  // it moved frame by frame meanwhile
  }

  void viewCountChip() {
    QCOMPARE(StoryViewCount(1, 0, false).shownText(), u"1 view"_s);
    const StoryViewCount two(2, 0, false);
    QCOMPARE(two.shownText(), u"2 views"_s);
    QVERIFY(!two.tappable());
    QCOMPARE(two.parts().size(), 2);  // no repeat counter at 0 reposts, no chevron
    QCOMPARE(two.parts().at(0).icon, u"visibility"_s);
    const StoryViewCount owners(0, 3, true);
    QCOMPARE(owners.shownText(), u"0 views 3"_s);
    QCOMPARE(owners.parts().at(0).icon, u"visibility"_s);  // the one eye the icon font has
    QCOMPARE(owners.parts().last().icon, u"chevron_right"_s);
    QVERIFY(owners.tappable());
    QCOMPARE(owners.accessibleName(), u"See who viewed this status"_s);
  }

  void reactionButton() {
    StoryReactionButton none(std::nullopt, false);
    QCOMPARE(none.shownText(), u"🙂 React"_s);
    QVERIFY(!none.highlighted());
    QCOMPARE(none.accessibleName(), u"React to this status"_s);
    none.setState(std::nullopt, true);
    QCOMPARE(none.shownText(), u"🙂 Pick one"_s);
    none.setState(u"love"_s, true);
    QVERIFY(none.highlighted());
    QVERIFY(none.shownText().endsWith(u" Love"_s));
    QCOMPARE(none.accessibleName(), u"Reacted Love. Tap to change."_s);
    none.setState(u"no_such_reaction"_s, false);  // an unknown id shows as no reaction
    QCOMPARE(none.shownText(), u"🙂 React"_s);
    QVERIFY(!none.highlighted());
  }

  void progressSegments() {
    kit::ValueNotifier<double> progress(0.4);
    StoryProgressBar bar(3, 1, &progress);
    QCOMPARE(bar.fillOf(0), 1.0);
    QCOMPARE(bar.fillOf(1), 0.4);
    QCOMPARE(bar.fillOf(2), 0.0);
    progress.setValue(1.7);  // a video reporting past its end still fills only its segment
    QCOMPARE(bar.fillOf(1), 1.0);
    QCOMPARE(bar.fillOf(2), 0.0);
  }
};

TALVIK_TEST(StoryPageLayoutTest)
#include "tst_story_page_layout.moc"
