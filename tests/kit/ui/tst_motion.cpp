// The kit's timed motion: a value run from its start to its end, a fade that leaves no effect behind,
// and a height that follows its content and then gives it back to the layout; all at once without motion.
#include <QGraphicsEffect>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "kit/ui/motion.h"
#include "support/test_main.h"
#include "support/wait.h"

class MotionTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { kit::Motion::setEnabled(false); }

  void withoutMotionEverythingEndsAtOnce() {
    kit::Motion::setEnabled(false);
    QWidget page;
    QList<double> seen;
    kit::Motion::run(&page, "grow", 0.7, 1.0, 240, QEasingCurve::OutBack, [&](double v) { seen << v; });
    QCOMPARE(seen, QList<double>{1.0});
    kit::Motion::fadeIn(&page, 220);
    QVERIFY(!page.graphicsEffect());
    page.setFixedHeight(40);
    kit::Motion::followHeight(&page, 40, 90, 220);
    QCOMPARE(page.maximumHeight(), QWIDGETSIZE_MAX);  // the layout decides again
  }

  void aRunGoesFromItsStartToItsEndAndALaterOneTakesItsPlace() {
    kit::Motion::setEnabled(true);
    QWidget page;
    QList<double> first, second;
    kit::Motion::run(&page, "grow", 0.7, 1.0, 120, QEasingCurve::OutBack, [&](double v) { first << v; });
    QCOMPARE(first.value(0), 0.7);
    kit::Motion::run(&page, "grow", 0.0, 5.0, 60, QEasingCurve::Linear, [&](double v) { second << v; });
    const qsizetype firstSteps = first.size();
    QVERIFY(talvik::test::waitUntil([&] { return !second.isEmpty() && second.last() == 5.0; }, 5000));
    QCOMPARE(first.size(), firstSteps);  // the first one stopped where it was
    QVERIFY(first.last() != 1.0);
    QCOMPARE(second.first(), 0.0);
  }

  void aFadeEndsWithoutItsEffectAndLeavesAnOwnEffectAlone() {
    kit::Motion::setEnabled(true);
    QWidget page;
    page.resize(100, 100);
    page.show();
    kit::Motion::fadeIn(&page, 60);
    auto *fading = qobject_cast<QGraphicsOpacityEffect *>(page.graphicsEffect());
    QVERIFY(fading);
    QVERIFY(talvik::test::waitUntil([&] { return !page.graphicsEffect(); }, 5000));
    auto *own = new QGraphicsBlurEffect(&page);
    page.setGraphicsEffect(own);
    kit::Motion::fadeIn(&page, 60);
    QCOMPARE(page.graphicsEffect(), own);
  }

  void aHeightFollowsThenTheLayoutDecides() {
    kit::Motion::setEnabled(true);
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *panel = new QLabel(QStringLiteral("Panel"), &window);
    column->addWidget(panel);
    window.resize(200, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    kit::Motion::followHeight(panel, 20, 120, 80);
    QCOMPARE(panel->maximumHeight(), 20);
    QVERIFY(talvik::test::waitUntil([&] { return panel->maximumHeight() == QWIDGETSIZE_MAX; }, 5000));
    QCOMPARE(panel->minimumHeight(), 0);
  }

  // A collapse fades and shrinks the widget, hides it at its end and gives its height back; a fade in
  // under way turns it back where it is.
  void aCollapseHidesAtItsEndAndAFadeInTurnsItBack() {
    kit::Motion::setEnabled(true);
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *going = new QLabel(QStringLiteral("Going"), &window);
    auto *back = new QLabel(QStringLiteral("Back"), &window);
    column->addWidget(going);
    column->addWidget(back);
    window.resize(200, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    kit::Motion::collapseOut(going, 80);
    QVERIFY(kit::Motion::collapsing(going));
    QVERIFY(going->isVisible());
    QVERIFY(qobject_cast<QGraphicsOpacityEffect *>(going->graphicsEffect()));
    QVERIFY(talvik::test::waitUntil([&] { return going->isHidden(); }, 5000));
    QCOMPARE(going->maximumHeight(), QWIDGETSIZE_MAX);
    QVERIFY(!going->graphicsEffect());
    QVERIFY(!kit::Motion::collapsing(going));

    const int full = back->height();
    kit::Motion::collapseOut(back, 5000);
    QVERIFY(talvik::test::waitUntil([&] { return back->maximumHeight() < full; }, 5000));
    kit::Motion::fadeIn(back, 60);
    QVERIFY(!kit::Motion::collapsing(back));
    QCOMPARE(back->maximumHeight(), QWIDGETSIZE_MAX);
    QVERIFY(talvik::test::waitUntil([&] { return !back->graphicsEffect(); }, 5000));
    QVERIFY(back->isVisible());

    kit::Motion::setEnabled(false);
    going->show();
    kit::Motion::collapseOut(going, 200);
    QVERIFY(going->isHidden());
  }
};

TALVIK_TEST(MotionTest)
#include "tst_motion.moc"
