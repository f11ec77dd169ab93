#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "kit/ui/dialogs.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/overlay.h"
#include "support/test_main.h"
#include "support/wait.h"

namespace {

std::unique_ptr<kit::Route> page(const QString &name, QWidget **built = nullptr) {
  return std::make_unique<kit::PageRoute>(
      [built]() -> QWidget * {
        auto *w = new QLineEdit;
        if (built) *built = w;
        return w;
      },
      name);
}

QString nameOf(kit::Route *r) { return r ? r->name() : QStringLiteral("-"); }

struct RouteRecorder : kit::NavigatorObserver {
  QStringList events;
  void didPush(kit::Route *r, kit::Route *p) override { events << "push " + nameOf(r) + " " + nameOf(p); }
  void didPop(kit::Route *r, kit::Route *p) override { events << "pop " + nameOf(r) + " " + nameOf(p); }
  void didRemove(kit::Route *r, kit::Route *p) override { events << "remove " + nameOf(r) + " " + nameOf(p); }
  void didReplace(kit::Route *n, kit::Route *o) override { events << "replace " + nameOf(n) + " " + nameOf(o); }
};

QStringList names(const kit::Navigator &nav) {
  QStringList list;
  for (auto *r : nav.routes()) list << r->name();
  return list;
}

}  // namespace

class NavigatorTest : public QObject {
  Q_OBJECT
  std::unique_ptr<kit::Navigator> nav;
  RouteRecorder recorder;

 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }

  void init() {
    nav = std::make_unique<kit::Navigator>();
    nav->resize(400, 600);
    nav->show();
    nav->push(page("/home"));
    nav->addObserver(&recorder);
    recorder.events.clear();
  }
  void cleanup() {
    nav.reset();
    talvik::test::runQueuedWork();
  }

  void popDeliversTheValueThroughTheTask() {
    auto task = nav->push<int>(page("/a"));
    QVERIFY(nav->canPop());
    nav->pop(42);
    QCOMPARE(kit::test::await(std::move(task)), 42);

    auto plain = nav->push(page("/b"));
    nav->pop(kit::Map{{"ok", true}});
    QCOMPARE(kit::test::await(std::move(plain))["ok"].asBool(), true);

    // Removed without a value: the empty value, and an empty optional for typed pushes.
    auto removed = nav->push<std::optional<QString>>(page("/c"));
    nav->removeRoute(nav->current());
    QVERIFY(!kit::test::await(std::move(removed)).has_value());

    QCOMPARE(names(*nav), QStringList{"/home"});
    QVERIFY(!nav->canPop());
  }

  void stackOperationsNotifyObserversInOrder() {
    nav->push(page("/a"));
    nav->push(page("/b"));
    auto replaced = nav->pushReplacement(page("/c"), QStringLiteral("gone"));
    nav->push(page("/d"));
    nav->push(page("/e"));
    QCOMPARE(names(*nav), (QStringList{"/home", "/a", "/c", "/d", "/e"}));

    nav->removeRoute(nav->routes().at(2));  // "/c", under "/d"
    nav->popUntil([](kit::Route *r) { return r->name() == "/a"; });
    QCOMPARE(names(*nav), (QStringList{"/home", "/a"}));
    nav->push(page("/f"));
    nav->popToFirst();
    QCOMPARE(names(*nav), QStringList{"/home"});
    QVERIFY(nav->current()->isFirst() && nav->current()->isCurrent());

    QCOMPARE(recorder.events, (QStringList{"push /a /home", "push /b /a", "replace /c /b", "push /d /c",
                                           "push /e /d", "remove /c /a", "pop /e /d", "pop /d /a", "push /f /a",
                                           "pop /f /a", "pop /a /home"}));
    // The replacement's own task completed, empty, when "/c" was removed.
    QVERIFY(kit::test::await(std::move(replaced)).isNull());
  }

  void popUntilNeverPopsTheFirstRoute() {
    nav->push(page("/a"));
    nav->popUntil([](kit::Route *) { return false; });
    QCOMPARE(names(*nav), QStringList{"/home"});
  }

  void maybePopAsksTheRouteFirst() {
    auto task = nav->push<int>(page("/form"));
    kit::Route *form = nav->current();
    int asked = 0;
    bool allow = false;
    form->setWillPop([&] {
      ++asked;
      return allow;
    });
    QVERIFY(kit::test::await(nav->maybePop(1)));  // handled: intercepted
    QCOMPARE(asked, 1);
    QCOMPARE(nav->current(), form);

    allow = true;
    QVERIFY(kit::test::await(nav->maybePop(7)));
    QCOMPARE(kit::test::await(std::move(task)), 7);

    // The first route is never popped, and asynchronous handlers are awaited.
    nav->current()->setWillPopAsync([]() -> kit::Task<bool> { co_return true; });
    QVERIFY(!kit::test::await(nav->maybePop()));
    QCOMPARE(names(*nav), QStringList{"/home"});
  }

  void routesBelowKeepTheirStateButAreHidden() {
    QWidget *built = nullptr;
    nav->push(page("/edit", &built));
    QPointer<QLineEdit> edit = qobject_cast<QLineEdit *>(built);
    edit->setText("draft");
    QCOMPARE(kit::Route::of(edit)->name(), QStringLiteral("/edit"));
    QCOMPARE(kit::Navigator::of(edit), nav.get());

    nav->push(page("/next"));
    QVERIFY(edit && !edit->isVisible());

    // A dialog leaves the page under it visible.
    nav->pop();
    auto dialog = kit::showDialog(edit, new QLabel("Hi"));
    QVERIFY(edit->isVisible());
    QCOMPARE(edit->text(), QStringLiteral("draft"));
    nav->pop();
    talvik::test::runQueuedWork();
    QVERIFY(edit && edit->isVisible());
    QVERIFY(kit::test::await(std::move(dialog)).isNull());
  }

  void escapeAndBarrierDismissTheTopDialog() {
    QFETCH(bool, dismissible);
    kit::DialogOptions options;
    options.barrierDismissible = dismissible;
    auto *content = new QLabel("Body");
    auto task = kit::showDialog(nav.get(), content, options);
    kit::Route *dialog = nav->current();
    QVERIFY(!dialog->opaque());

    // A click on the barrier, away from the dialog.
    QTest::mouseClick(dialog->view(), Qt::LeftButton, {}, QPoint(5, 5));
    talvik::test::runQueuedWork();
    QCOMPARE(nav->current() == dialog, !dismissible);
    if (!dismissible) {
      // A click on the dialog itself never dismisses it; Escape does.
      QTest::mouseClick(dialog->view(), Qt::LeftButton, {}, content->mapTo(dialog->view(), QPoint(2, 2)));
      talvik::test::runQueuedWork();
      QCOMPARE(nav->current(), dialog);
      QTest::keyClick(content, Qt::Key_Escape);
      talvik::test::runQueuedWork();
      QVERIFY(nav->current() != dialog);
    }
    QVERIFY(kit::test::await(std::move(task)).isNull());
    QCOMPARE(names(*nav), QStringList{"/home"});
  }
  void escapeAndBarrierDismissTheTopDialog_data() {
    QTest::addColumn<bool>("dismissible");
    QTest::newRow("dismissible") << true;
    QTest::newRow("not dismissible") << false;
  }

  void escapeDoesNotPopPages() {
    QWidget *built = nullptr;
    nav->push(page("/a", &built));
    QTest::keyClick(built, Qt::Key_Escape);
    talvik::test::runQueuedWork();
    QCOMPARE(nav->current()->name(), QStringLiteral("/a"));
  }

  void alertActionsCompleteWithTheirValues() {
    kit::AlertOptions o;
    o.title = "Delete?";
    o.content = "This cannot be undone.";
    o.actions = {{"Keep", QStringLiteral("keep")}, {"Delete", QStringLiteral("delete")}};
    auto task = kit::showAlert(nav.get(), o);
    auto *alert = qobject_cast<kit::AlertDialog *>(nav->current()->widget());
    QVERIFY(alert);
    QCOMPARE(alert->buttons().size(), 2);
    QTest::mouseClick(alert->buttons().at(1), Qt::LeftButton);
    QCOMPARE(kit::test::await(std::move(task)).asString(), QStringLiteral("delete"));

    auto confirm = kit::showConfirm(nav.get(), "Leave?", {}, "Leave", "Stay");
    alert = qobject_cast<kit::AlertDialog *>(nav->current()->widget());
    QTest::mouseClick(alert->buttons().at(1), Qt::LeftButton);
    QCOMPARE(kit::test::await(std::move(confirm)), true);
  }

  void sheetSitsAtTheBottomAndDragsAway() {
    kit::SheetOptions o;
    o.heightFraction = 0.5;
    auto task = kit::showSheet(nav.get(), new QLabel("Sheet"), o);
    auto *sheet = static_cast<kit::SheetRoute *>(nav->current());
    QWidget *surface = sheet->widget()->parentWidget();
    QCOMPARE(surface->geometry().bottom(), nav->height() - 1);
    QCOMPARE(surface->height(), 300);

    sheet->dragBy(40);  // a short drag springs back
    QCOMPARE(surface->y(), 340);
    sheet->releaseDrag();
    talvik::test::runQueuedWork();
    QCOMPARE(surface->y(), 300);
    QCOMPARE(nav->current(), sheet);

    sheet->dragBy(200);
    sheet->releaseDrag();
    talvik::test::runQueuedWork();
    QVERIFY(kit::test::await(std::move(task)).isNull());
    QCOMPARE(names(*nav), QStringList{"/home"});
  }

  // A sheet as tall as its content grows with it: a button shown after a search stays on screen.
  void aContentSizedSheetFollowsItsContent() {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->addWidget(new QLabel("Find someone"));
    auto *later = new QPushButton("Give them the desk");
    later->setMinimumHeight(200);
    later->hide();
    column->addWidget(later);
    auto task = kit::showSheet(nav.get(), content);
    QWidget *surface = nav->current()->widget()->parentWidget();
    const int before = surface->height();
    QCOMPARE(surface->geometry().bottom(), nav->height() - 1);

    later->show();
    QTRY_VERIFY(surface->height() >= before + 200);
    QCOMPARE(surface->geometry().bottom(), nav->height() - 1);
    QVERIFY(surface->rect().contains(later->mapTo(surface, later->rect().bottomRight())));
    later->setMinimumHeight(2000);  // never past 90 % of the window
    QTRY_COMPARE(surface->height(), 540);
    nav->pop();
    QVERIFY(kit::test::await(std::move(task)).isNull());
  }

  void aStackChangeEndsARunningTransition() {
    kit::Motion::setEnabled(true);
    QWidget *home = nav->current()->widget();
    nav->push(page("/a"));
    kit::Route *a = nav->current();
    QVERIFY(a->view()->graphicsEffect());  // fading in over the page below
    QVERIFY(home->isVisible());
    nav->push(page("/b"));
    kit::Motion::setEnabled(false);
    QVERIFY(!a->view()->graphicsEffect());
    QCOMPARE(a->view()->geometry(), nav->rect());
    QVERIFY(!home->isVisible());
    nav->pop();
    QVERIFY(a->view()->isVisible() && !home->isVisible());
  }

  // A route with an exit animation leaves the stack and answers at once, its view hidden as without
  // one; a still of the view, deaf to the pointer, stays over its place until the animation ends.
  void aPoppedRouteLeavesThroughItsExit() {
    struct FadingRoute : kit::PageRoute {
      using kit::PageRoute::PageRoute;
      QAbstractAnimation *exit(QWidget *) override {
        auto *run = new QVariantAnimation;
        run->setDuration(120);
        run->setStartValue(0);
        run->setEndValue(1);
        return run;
      }
    };
    kit::Motion::setEnabled(true);
    auto task = nav->push(std::make_unique<FadingRoute>([] { return new QLabel("Flow"); }, "/flow"));
    QPointer<QWidget> leaving = nav->current()->view();
    QTRY_VERIFY(leaving->isVisible());
    nav->pop(kit::Value(7));
    QCOMPARE(nav->current()->name(), QString("/home"));
    QCOMPARE(kit::test::await(std::move(task)).asInt(), 7);
    QVERIFY(!leaving || !leaving->isVisible());
    QPointer<QLabel> picture = nav->findChild<QLabel *>(QStringLiteral("leavingRoute"));
    QVERIFY(picture && picture->isVisible() && !picture->pixmap().isNull());
    QVERIFY(picture->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(picture->geometry(), nav->rect());
    QTRY_VERIFY(!picture);
    // Without motion the view goes at once.
    kit::Motion::setEnabled(false);
    nav->push(std::make_unique<FadingRoute>([] { return new QLabel("Flow"); }, "/flow"));
    QPointer<QWidget> quick = nav->current()->view();
    nav->pop();
    QVERIFY(!quick || !quick->isVisible());
    QVERIFY(!nav->findChild<QLabel *>(QStringLiteral("leavingRoute")));
  }

  void rootAndNestedNavigators() {
    QCOMPARE(kit::Navigator::root(), nav.get());
    auto *inner = new kit::Navigator;
    QWidget *child = nullptr;
    inner->push(page("/inner", &child));
    nav->push(std::make_unique<kit::PageRoute>([inner] { return inner; }, "/host"));
    QCOMPARE(kit::Navigator::of(child), inner);
    QCOMPARE(kit::Navigator::of(child, true), nav.get());
    QCOMPARE(kit::Navigator::root(), nav.get());
  }

  void overlayStaysAboveLaterRoutes() {
    auto *banner = new QLabel("Offline");
    kit::OverlayPosition pos;
    pos.alignment = Qt::AlignTop;
    pos.fillWidth = true;
    nav->overlay()->insert(banner, pos);
    nav->push(page("/a"));
    kit::showDialog(nav.get(), new QLabel("Dialog"));
    QCOMPARE(nav->childAt(banner->geometry().center()), banner);
    QCOMPARE(banner->width(), 400);
    QCOMPARE(banner->y(), 0);
    nav->resize(500, 600);
    QCOMPARE(banner->width(), 500);
    nav->overlay()->remove(banner);
    QVERIFY(!banner->parent());
    delete banner;
  }
};

TALVIK_TEST(NavigatorTest)
#include "tst_navigator.moc"
