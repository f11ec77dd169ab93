/*
 * Exercises the kit widgets through simulated mouse input and reads back state, signals, geometry
 * and visibility. Animations are off for the whole run, so a page change can be checked right
 * after the call; the skeleton test turns them on for itself and off again. The theme tests change
 * the application object that all tests share, so they clear its style sheet at the end.
 */
#include <QLabel>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

#include "kit/ui/controls.h"
#include "kit/ui/motion.h"
#include "kit/ui/page_view.h"
#include "kit/ui/theme.h"
#include "support/test_main.h"

class ControlsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }

  void pageViewChangesPages() {
    kit::PageView view;
    view.resize(300, 200);
    for (int i = 0; i < 3; ++i) view.addPage(new QLabel(QString::number(i)));
    view.show();
    // Created after the pages are added, so signals from setting up are not counted.
    QSignalSpy changed(&view, &kit::PageView::pageChanged);
    QCOMPARE(view.currentPage(), 0);

    view.animateToPage(2);
    QCOMPARE(view.currentPage(), 2);
    QCOMPARE(view.page(2)->geometry(), QRect(0, 0, 300, 200));
    QVERIFY(!view.page(0)->isVisible());
    view.jumpToPage(2);  // no change, no signal
    view.jumpToPage(9);  // clamped
    // One signal for the move to page 2. Jumping to the current page adds none, and 9 is clamped
    // to 2, which is again the current page.
    QCOMPARE(changed.size(), 1);

    // A drag of more than a fifth of the width turns one page back; a short drag springs back.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(100, 100));
    // 30 px is less than 60, a fifth of the 300 px width, so page 2 stays.
    QTest::mouseMove(&view, QPoint(130, 100));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(130, 100));
    QCOMPARE(view.currentPage(), 2);
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(100, 100));
    // 100 px to the right is past 60, so the view goes back from page 2 to 1.
    QTest::mouseMove(&view, QPoint(200, 100));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(200, 100));
    QCOMPARE(view.currentPage(), 1);
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.last().at(0).toInt(), 1);
  }

  void badgeText_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero hides") << 0 << 99 << QString();
    QTest::newRow("plain") << 7 << 99 << "7";
    QTest::newRow("at max") << 99 << 99 << "99";
    QTest::newRow("over max") << 100 << 99 << "99+";
    QTest::newRow("other max") << 12 << 9 << "9+";
  }
  void badgeText() {
    QFETCH(int, count);
    QFETCH(int, max);
    QFETCH(QString, text);
    QWidget parent;
    // Declared after its parent so that it is destroyed first; otherwise the parent would try to
    // delete an object on the stack.
    kit::Badge badge(&parent);
    badge.setMaxCount(max);
    badge.setCount(count);
    // isVisible() is false for any child of a hidden window, so the parent must be shown before
    // the badge's own state can be seen.
    parent.show();
    QCOMPARE(badge.text(), text);
    QCOMPARE(badge.isVisible(), count > 0);
  }

  void segmentedButtonSelection() {
    kit::SegmentedButton seg({"Day", "Week", "Month"});
    seg.resize(300, 40);
    QSignalSpy changed(&seg, &kit::SegmentedButton::selectionChanged);
    QCOMPARE(seg.selected(), 0);
    // The position comes from the widget itself, so the test does not depend on how segments are
    // laid out.
    QTest::mouseClick(&seg, Qt::LeftButton, {}, seg.segmentRect(2).center());
    QCOMPARE(seg.selected(), 2);
    QTest::mouseClick(&seg, Qt::LeftButton, {}, seg.segmentRect(2).center());  // stays selected
    QCOMPARE(seg.selection(), QList<int>{2});
    QCOMPARE(changed.size(), 1);
    // Switching the mode keeps the current choice: 0 joins 2, and the list comes back in ascending
    // order, not in click order.
    seg.setMultiSelect(true);
    QTest::mouseClick(&seg, Qt::LeftButton, {}, seg.segmentRect(0).center());
    QCOMPARE(seg.selection(), (QList<int>{0, 2}));
  }

  void chipToggles() {
    kit::Chip chip("Unread");
    QSignalSpy toggled(&chip, &QAbstractButton::toggled);
    // Taken before the click, as selecting the chip changes its size hint.
    const int plainWidth = chip.sizeHint().width();
    QTest::mouseClick(&chip, Qt::LeftButton);
    QVERIFY(chip.isSelected());
    QCOMPARE(toggled.size(), 1);
    QVERIFY(chip.sizeHint().width() > plainWidth);  // room for the check mark
  }

  void skeletonShimmersOnlyWhileShown() {
    kit::Motion::setEnabled(true);
    QWidget parent;
    auto *s = new kit::Skeleton(&parent);
    parent.show();
    QVERIFY(s->isAnimating());
    s->hide();
    QVERIFY(!s->isAnimating());
    s->show();
    QVERIFY(s->isAnimating());
    // The skeleton is never hidden directly here; losing visibility through its parent must stop
    // it too.
    parent.hide();
    QVERIFY(!s->isAnimating());
    // The switch is shared by the process, and the other tests rely on animations being off.
    kit::Motion::setEnabled(false);
  }

  void themeReachesPaletteAndHost() {
    kit::ThemeData t;
    t.colors = kit::ColorScheme::fromSeed(QColor(0xFF008EC2), true);
    // Overrides the colour derived from the seed, so the checks below have an exact value to find
    // in both the theme and the palette.
    t.colors.primary = QColor(0xFF00A6D6);
    QSignalSpy changed(kit::ThemeHost::instance(), &kit::ThemeHost::themeChanged);
    kit::applyTheme(*qApp, t);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(kit::theme().colors.primary, QColor(0xFF00A6D6));
    QCOMPARE(QApplication::palette().color(QPalette::Highlight), QColor(0xFF00A6D6));
    QVERIFY(kit::theme().colors.surface.lightness() < 60);  // a dark seed scheme has dark surfaces
    QVERIFY(qApp->styleSheet().contains("QPushButton[variant=\"outlined\"]"));
    // Puts the default theme back, since the application outlives this test.
    kit::applyTheme(*qApp, kit::ThemeData{});
    qApp->setStyleSheet({});
  }

  // A tab is as wide as its text in the weight the theme draws it in, so no letter is cut off at
  // either end, whatever the theme is applied to after.
  void tabsHoldTheirWholeText() {
    kit::applyTheme(*qApp, kit::ThemeData{});
    QTabBar bar;
    const QStringList texts{"Followers", "Following", "Business card", "ID card"};
    for (const QString &text : texts) bar.addTab(text);
    bar.show();
    // Lets pending style and layout events run before the tab rectangles are measured.
    QCoreApplication::processEvents();
    QFont drawn = bar.font();
    // Bold glyphs are wider than those of bar.font(), so measuring with the plain font would let a
    // clipped tab pass.
    drawn.setWeight(QFont::DemiBold);
    for (int i = 0; i < texts.size(); ++i)
      QVERIFY2(bar.tabRect(i).width() >= QFontMetrics(drawn).horizontalAdvance(texts[i]) + 32,
               qPrintable(texts[i] + " in " + QString::number(bar.tabRect(i).width())));
    qApp->setStyleSheet({});
  }
};

TALVIK_TEST(ControlsTest)
#include "tst_controls.moc"
