#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "kit/ui/motion.h"
#include "kit/ui/page_view.h"
#include "support/test_main.h"
#include "support/wait.h"

#include <QAbstractAnimation>

namespace {

// A point moved along the view's paging axis, or across it.
QPoint shifted(QPoint p, Qt::Orientation axis, int by, bool across = false) {
  const bool horizontal = (axis == Qt::Horizontal) != across;
  return horizontal ? p + QPoint(by, 0) : p + QPoint(0, by);
}

void drag(QWidget *w, QPoint from, QPoint to) {
  QTest::mousePress(w, Qt::LeftButton, {}, from);
  QTest::mouseMove(w, to);
  QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}

void wheel(QWidget *w, QPoint angle) {
  QWheelEvent e(QPointF(10, 10), w->mapToGlobal(QPointF(10, 10)), {}, angle, Qt::NoButton, {}, Qt::NoScrollPhase,
                false);
  QCoreApplication::sendEvent(w, &e);
}

// Whether a page animation of the view is still on its way.
bool pageAnimationRunning(const QWidget &view) {
  for (auto *a : view.findChildren<QAbstractAnimation *>())
    if (a->state() == QAbstractAnimation::Running) return true;
  return false;
}
}  // namespace

class PageViewTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { kit::Motion::setEnabled(false); }

  void pagesAlongEitherAxis_data() {
    QTest::addColumn<Qt::Orientation>("axis");
    QTest::newRow("horizontal") << Qt::Horizontal;
    QTest::newRow("vertical") << Qt::Vertical;
  }
  void pagesAlongEitherAxis() {
    QFETCH(Qt::Orientation, axis);
    kit::PageView view(axis);
    view.resize(300, 200);
    for (int i = 0; i < 3; ++i) view.addPage(new QLabel(QString::number(i)));
    view.show();
    QSignalSpy changed(&view, &kit::PageView::pageChanged);
    const int length = axis == Qt::Horizontal ? 300 : 200;
    const QPoint mid(150, 100);

    // The next page lies one view length further along the axis.
    view.jumpToPage(1);
    QCOMPARE(view.page(1)->geometry(), QRect(0, 0, 300, 200));
    QCOMPARE(view.page(2)->geometry().topLeft(), shifted(QPoint(0, 0), axis, length));
    QVERIFY(!view.page(2)->isVisible());

    // Dragging across the axis does nothing; along it, a fifth of the length turns the page.
    drag(&view, mid, shifted(mid, axis, -80, true));
    QCOMPARE(view.currentPage(), 1);
    drag(&view, mid, shifted(mid, axis, -length / 10));
    QCOMPARE(view.currentPage(), 1);
    drag(&view, mid, shifted(mid, axis, -length / 4));
    QCOMPARE(view.currentPage(), 2);
    drag(&view, mid, shifted(mid, axis, -length / 2));  // clamped at the last page
    QCOMPARE(view.currentPage(), 2);

    // A wheel notch along the axis goes back one page; one across it is not ours.
    wheel(&view, axis == Qt::Horizontal ? QPoint(0, 120) : QPoint(120, 0));
    QCOMPARE(view.currentPage(), 2);
    wheel(&view, axis == Qt::Horizontal ? QPoint(120, 0) : QPoint(0, 120));
    QCOMPARE(view.currentPage(), 1);

    const QList<int> settled{1, 2, 1};
    QCOMPARE(changed.size(), settled.size());
    for (int i = 0; i < settled.size(); ++i) QCOMPARE(changed.at(i).at(0).toInt(), settled[i]);
  }

  void switchingOrientationRelaysThePages() {
    kit::PageView view;
    view.resize(300, 200);
    for (int i = 0; i < 2; ++i) view.addPage(new QLabel(QString::number(i)));
    view.show();
    view.setOrientation(Qt::Vertical);
    QCOMPARE(view.orientation(), Qt::Vertical);
    QCOMPARE(view.page(1)->geometry(), QRect(0, 200, 300, 200));
  }

  void offScreenPagesKeepTheirState() {
    kit::PageView view(Qt::Vertical);
    view.resize(300, 200);
    QList<QLineEdit *> fields;
    for (int i = 0; i < 3; ++i) {
      fields << new QLineEdit;
      view.addPage(fields.last());
    }
    view.show();
    int destroyed = 0;
    for (auto *f : fields) connect(f, &QObject::destroyed, this, [&destroyed] { ++destroyed; });
    QTest::keyClicks(fields[0], "draft");
    fields[0]->setCursorPosition(2);

    view.jumpToPage(2);
    QVERIFY(!fields[0]->isVisible());
    view.animateToPage(1);
    view.jumpToPage(0);

    QCOMPARE(destroyed, 0);
    QCOMPARE(view.page(0), fields[0]);
    QVERIFY(fields[0]->isVisible());
    QCOMPARE(fields[0]->text(), QStringLiteral("draft"));
    QCOMPARE(fields[0]->cursorPosition(), 2);
  }

  void animationSettlesOnceWithTheGivenCurve() {
    kit::Motion::setEnabled(true);
    kit::PageView view;
    view.resize(300, 200);
    for (int i = 0; i < 4; ++i) view.addPage(new QLabel(QString::number(i)));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy changed(&view, &kit::PageView::pageChanged);

    // A new target while moving replaces the old one: only the page it settles on is reported.
    view.animateToPage(1, 320, QEasingCurve::OutCubic);
    QCOMPARE(view.currentPage(), 0);
    view.animateToPage(3, 120, QEasingCurve::InOutQuad);
    TRY_COMPARE(view.currentPage(), 3);
    QCOMPARE(view.position(), 3.0);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 3);

    // Past either end is the end, and an unchanged page reports nothing.
    view.animateToPage(99, 50);
    TRY_VERIFY(!pageAnimationRunning(view));
    QCOMPARE(changed.size(), 1);
    view.animateToPage(-4, 50);
    TRY_COMPARE(view.currentPage(), 0);
    QCOMPARE(changed.size(), 2);
  }
};

TALVIK_TEST(PageViewTest)
#include "tst_page_view.moc"
