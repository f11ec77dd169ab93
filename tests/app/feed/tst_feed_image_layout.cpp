/*
 * Checks how pictures in a post are arranged: plan() gives the box's shape, direction and shares
 * for one or two pictures of known aspect, and tiles() gives the rectangles. Where plan() returns
 * nothing, the fixed arrangements are checked through tiles().
 */
#include <QTest>

#include "app/feed/cards/feed_image_layout.h"
#include "support/test_main.h"

class FeedImageLayoutTest : public QObject {
  Q_OBJECT
 private slots:
  void plan_data() {
    QTest::addColumn<QList<double>>("aspects");
    QTest::addColumn<double>("box");
    QTest::addColumn<bool>("stacked");
    QTest::addColumn<QList<int>>("weights");
    QTest::newRow("one wide") << QList<double>{1.5} << 1.5 << false << QList<int>{1};
    QTest::newRow("one upright") << QList<double>{0.5625} << 0.8 << false << QList<int>{1};
    // The box's ratio stays between 0.8 and 1.91, so 3.0 becomes 1.91 and, above, 0.5625 becomes
    // 0.8.
    QTest::newRow("one panorama") << QList<double>{3.0} << 1.91 << false << QList<int>{1};
    QTest::newRow("two wide") << QList<double>{1.5, 1.5} << 0.8 << true << QList<int>{500, 500};
    QTest::newRow("two upright") << QList<double>{0.75, 0.75} << 1.5 << false << QList<int>{500, 500};
    QTest::newRow("two squares") << QList<double>{1.0, 1.0} << 1.91 << false << QList<int>{500, 500};
    QTest::newRow("wide and upright") << QList<double>{1.5, 0.75} << 1.91 << false << QList<int>{667, 333};
    // Stacked at equal width, the heights are 1/2 and 1, so the shares of 1000 are 333 and 667.
    // The joint ratio, 1 / 1.5, is raised to 0.8.
    QTest::newRow("two and one") << QList<double>{2.0, 1.0} << 0.8 << true << QList<int>{333, 667};
  }
  void plan() {
    QFETCH(QList<double>, aspects);
    QFETCH(double, box);
    QFETCH(bool, stacked);
    QFETCH(QList<int>, weights);
    const auto p = FeedImageLayout::plan(int(aspects.size()), aspects);
    QVERIFY(p);
    QCOMPARE(p->aspectRatio, box);
    QCOMPARE(p->stacked, stacked);
    QCOMPARE(p->weights, weights);
  }

  void fixedLayouts() {
    QVERIFY(!FeedImageLayout::plan(2, {1.5}));
    QVERIFY(!FeedImageLayout::plan(2, {1.5, 0}));
    QVERIFY(!FeedImageLayout::plan(3, {1, 1, 1}));
    // Wrong-length aspects: two equal tiles side by side in a square.
    const QList<QRectF> two = FeedImageLayout::tiles(2, {1.5}, 202);
    // A gap of 2 leaves 200 of the 202, so 100 for each tile.
    QCOMPARE(two, (QList<QRectF>{QRectF(0, 0, 100, 202), QRectF(102, 0, 100, 202)}));
    // Seven pictures: four shown in two rows of two.
    const QList<QRectF> many = FeedImageLayout::tiles(7, {}, 202);
    QCOMPARE(many.size(), 4);
    QCOMPARE(many[3], QRectF(102, 102, 100, 100));
    const QList<QRectF> three = FeedImageLayout::tiles(3, {1, 1, 1}, 202);
    // 120 is three fifths of the 200 left beside the gap.
    QCOMPARE(three[0].width(), 120.0);
    QCOMPARE(three[1].height(), 100.0);
  }
};

TALVIK_TEST(FeedImageLayoutTest)
#include "tst_feed_image_layout.moc"
