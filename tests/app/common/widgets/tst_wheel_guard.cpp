// Lists and number fields of a guarded form take the wheel only when they have the focus; elsewhere
// they are left as Qt makes them.

#include "app/common/wheel_guard.h"
#include "support/test_main.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

namespace {

// One notch of the wheel towards the person over the middle of `w`, as delivered to it.
void turnWheelOver(QWidget *w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w, &wheel);
}

QComboBox *headings(QWidget *parent) {
  auto *box = new QComboBox(parent);
  box->addItems({QStringLiteral("Drinks"), QStringLiteral("Snacks"), QStringLiteral("Bread")});
  return box;
}

}  // namespace

class WheelGuardTest : public QObject {
  Q_OBJECT
 private slots:
  void aGuardedListIgnoresAWheelUntilFocused() {
    QScrollArea scroll;
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    auto *name = new QLineEdit(form);  // the form's first field takes the focus as it opens
    column->addWidget(name);
    QComboBox *heading = headings(form);
    auto *stock = new QSpinBox(form);
    column->addWidget(heading);
    column->addWidget(stock);
    scroll.setWidget(form);
    WheelGuard::apply(form);
    // Made after the guard: guarded all the same once it is polished.
    QComboBox *later = headings(form);
    column->addWidget(later);
    scroll.show();
    QVERIFY(QTest::qWaitForWindowExposed(&scroll));

    for (QWidget *w : std::initializer_list<QWidget *>{heading, stock, later}) {
      QCOMPARE(w->focusPolicy(), Qt::StrongFocus);  // the wheel gives them no focus
      QVERIFY(!w->hasFocus());
    }
    turnWheelOver(heading);
    turnWheelOver(later);
    turnWheelOver(stock);
    QCOMPARE(heading->currentIndex(), 0);
    QCOMPARE(later->currentIndex(), 0);
    QCOMPARE(stock->value(), 0);

    scroll.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&scroll));
    heading->setFocus();
    QTRY_VERIFY(heading->hasFocus());
    turnWheelOver(heading);
    QCOMPARE(heading->currentIndex(), 1);
  }

  void anUnguardedListKeepsQtsWheel() {
    QWidget plain;
    QComboBox *box = headings(&plain);
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    QCOMPARE(box->focusPolicy(), Qt::WheelFocus);
    turnWheelOver(box);
    QCOMPARE(box->currentIndex(), 1);
  }
};

TALVIK_TEST(WheelGuardTest)
#include "tst_wheel_guard.moc"
