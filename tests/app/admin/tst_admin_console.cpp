// The console's shared client envelope, its tool menu and its page frame.
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>
#include <stdexcept>

#include "app/admin/admin_service.h"
#include "app/admin/admin_tool_menu.h"
#include "app/admin/console/admin_console_page.h"
#include "app/common/page_header.h"
#include "app/shell/navigation/destinations.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

// Each case hands a status code and a raw body straight to the static decodeAdmin, which either
// returns the decoded map or throws, so no server is involved.
class AdminEnvelopeTest : public QObject {
  Q_OBJECT
 private slots:
  void repliesAreReadOnlyWhenTheServerSaysSo_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("failure");  // empty: the reply is the answer
    QTest::newRow("ok") << 200 << QByteArray(R"({"status":true,"count":3})") << QString();
    QTest::newRow("empty body") << 200 << QByteArray() << u"Fallback."_s;
    QTest::newRow("blanks only") << 200 << QByteArray("  \n ") << u"Fallback."_s;
    // The text "true" is not the boolean true: the reply counts as a failure even under 200, and
    // its message becomes the error text.
    QTest::newRow("status as text") << 200 << QByteArray(R"({"status":"true","message":"No."})") << u"No."_s;
    // A true status under 201 still fails, so 200 itself is required. The body has no message,
    // which is why the fallback text is expected.
    QTest::newRow("201") << 201 << QByteArray(R"({"status":true})") << u"Fallback."_s;
    QTest::newRow("number message") << 403 << QByteArray(R"({"status":false,"message":42})") << u"42"_s;
    // An empty failure column already means success, so a failure whose own text is empty needs a
    // marker. U+0001 plays that part and is turned back into an empty string before the
    // comparison.
    QTest::newRow("empty message") << 400 << QByteArray(R"({"status":false,"message":""})") << QString(u"\u0001"_s);
    // A null message counts as absent and gives the fallback, while the empty string in the row
    // above is kept as it stands.
    QTest::newRow("null message") << 500 << QByteArray(R"({"message":null})") << u"Fallback."_s;
  }
  void repliesAreReadOnlyWhenTheServerSaysSo() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, failure);
    try {
      const kit::Map answer = AdminService::decodeAdmin(status, body, u"Fallback."_s);
      // Reached only when nothing was thrown, so a row that names a failure has to stop here,
      // before its missing count is compared.
      QVERIFY2(failure.isEmpty(), "the reply was taken as an answer");
      QCOMPARE(answer.value(u"count"_s).asInt(), 3);
    } catch (const kit::UserError &e) {
      QVERIFY2(!failure.isEmpty(), e.what());
      QCOMPARE(QString::fromUtf8(e.what()), failure == u"\u0001"_s ? QString() : failure);
    }
  }

  void aBodyThatIsNoObjectFailsAsAFormatError() {
    // A JSON array, text that is not JSON and a bare JSON string all end the same way under status
    // 200. The type asked for is FormatError, not the UserError that the table above catches.
    for (const QByteArray &body : {QByteArray("[1,2]"), QByteArray("<html>"), QByteArray("\"ok\"")})
      QVERIFY_THROWS_EXCEPTION(kit::FormatError, AdminService::decodeAdmin(200, body, u"Fallback."_s));
  }
};

class AdminToolMenuTest : public QObject {
  Q_OBJECT
 private slots:
  void listsEveryToolAndMarksItsOwn() {
    AdminToolMenu menu(AdminTool::pos);
    QCOMPARE(menu.toolTip(), u"Switch admin tool"_s);
    QStringList labels;
    for (QAction *a : menu.menu()->actions()) {
      labels << a->text();
      // The tool already open is checked and disabled at once: its row tells where the user is and
      // cannot be picked.
      if (a->text() == u"POS desk"_s) QVERIFY(a->isChecked() && !a->isEnabled());
      else QVERIFY(!a->isChecked());
    }
    // The lists are compared in order, so adding, renaming or moving a tool in the menu means
    // changing this list too.
    QCOMPARE(labels, (QStringList{"Dashboard", "Growth Insights", "Reports", "Users", "Deletion Requests", "Businesses",
                                  "Business Oversight", "Portfolio", "Kesu Businesses", "Partners", "Wallet", "POS desk",
                                  "Talvik Ride", "Learning Center", "Activity", "Broadcasts", "Groups", "Settings",
                                  "Audit"}));
    QCOMPARE(toString(AdminTool::accountDeletion), u"AdminTool.accountDeletion"_s);
  }

  // The current tool's check mark stands at the end of its row; no other row, nor the row's start, has it.
  void theCheckMarkStandsAtTheRowsEnd() {
    AdminToolMenu button(AdminTool::pos);
    QMenu *menu = button.menu();
    // popup() returns at once, whereas exec() would block here until the menu closed.
    menu->popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    const QImage shot = menu->grab().toImage();
    // The grabbed image is measured in device pixels, the action rectangles in logical ones. At a
    // ratio of 2 the logical point (10, 5) is read from pixel (20, 10).
    const qreal ratio = shot.devicePixelRatio();
    const QColor mark = kit::theme().colors.primary;
    const auto inked = [&](const QRect &box) {
      int hits = 0;
      for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
          const QColor c = shot.pixelColor(int(x * ratio), int(y * ratio));
          // Differences in the three channels are added up, so slightly blended edge pixels still
          // count. One that is off by 20, 20 and 19 makes 59 and is a hit; 20 on each makes 60 and
          // is not.
          if (std::abs(c.red() - mark.red()) + std::abs(c.green() - mark.green()) + std::abs(c.blue() - mark.blue()) < 60) ++hits;
        }
      return hits;
    };
    for (QAction *a : menu->actions()) {
      const QRect row = menu->actionGeometry(a);
      // QRect::right() is left + width - 1. For a row starting at 0 and 200 wide it is 199, and
      // the strip covers columns 159 to 198.
      const QRect end(row.right() - 40, row.top(), 40, row.height());
      if (a->text() == u"POS desk"_s) QVERIFY2(inked(end) > 10, "no check mark at the row's end");
      else QVERIFY2(inked(end) == 0, qPrintable(a->text()));
    }
    menu->hide();
  }

  // A switch replaces the page: back goes to what lay under it, not to the tool left.
  void aSwitchReplacesThePage() {
    kit::Navigator nav;
    // push returns a task; detaching it lets the test go on without waiting for that task to end.
    kit::detach(nav.push(std::make_unique<kit::PageRoute>([] { return new QLabel(u"home"_s); })), "test");
    kit::detach(nav.push(std::make_unique<kit::PageRoute>([] {
                  auto *page = new QWidget;
                  page->setObjectName(u"posPage"_s);
                  // The page is the menu's parent, which lets findChild reach it below and ties
                  // its lifetime to the page.
                  new AdminToolMenu(AdminTool::pos, page);
                  return page;
                })),
                "test");
    QCOMPARE(nav.routes().size(), 2);
    auto *menu = nav.current()->widget()->findChild<AdminToolMenu *>();
    QVERIFY(menu);
    menu->open(AdminTool::pos);  // its own tool: nothing
    QCOMPARE(nav.current()->widget()->objectName(), u"posPage"_s);
    menu->open(AdminTool::dashboard);
    // The new page may come in a later turn of the event loop, so this polls. The count after it
    // still being 2 tells a replacement from a push, which would make it 3.
    QTRY_VERIFY(nav.current()->widget()->objectName() == u"AdminDashboardScreen"_s);
    QCOMPARE(nav.routes().size(), 2);
  }
};

class AdminConsolePageTest : public QObject {
  Q_OBJECT
 private slots:
  void showsOneStateAtATime() {
    AdminConsolePage page(u"Things"_s, AdminTool::audit);
    page.states()->setLoadingText(u"Loading things..."_s);
    page.states()->setEmpty({.icon = {}, .title = u"No things"_s, .message = u"Things will appear here."_s});
    page.states()->useColumn(600)->addWidget(new QLabel(u"a thing"_s));
    // Setting the texts and filling the column shows neither of them: the page stays in loading
    // until a show call is made.
    QCOMPARE(page.shownState(), u"loading"_s);
    QCOMPARE(page.title(), u"Things"_s);
    QVERIFY(page.header()->findChild<AdminToolMenu *>()->current() == AdminTool::audit);

    const auto failure = std::make_exception_ptr(std::runtime_error("down"));
    page.states()->showError(failure, u"Could not load things"_s);
    int retried = 0;
    page.states()->showError(failure, u"Could not load things"_s, [&retried] { ++retried; }, u"thingsError"_s);
    // Carries out pending deleteLater calls now. An error widget already replaced but still
    // waiting for deletion would otherwise be counted by findChildren.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(page.findChildren<AppErrorState *>().size(), 1);  // a new failure replaces the one before
    auto *error = page.findChild<AppErrorState *>(u"thingsError"_s);
    QVERIFY(error && error->retryButton());
    QCOMPARE(error->title(), u"Could not load things"_s);
    error->retryButton()->click();
    QCOMPARE(retried, 1);
    QCOMPARE(page.shownState(), u"error"_s);

    page.states()->showEmpty();
    QCOMPARE(page.shownState(), u"empty"_s);
    page.states()->showContent();
    QCOMPARE(page.shownState(), u"list"_s);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(page.findChildren<AppErrorState *>().isEmpty());
  }

  // The column takes the whole width up to its maximum and stands in the middle beyond it; narrowed
  // again, the page follows the window without a sideways scroll bar.
  void theColumnIsCentredAtItsWidth() {
    AdminConsolePage page(u"Things"_s, std::nullopt);
    QVERIFY(!page.header()->findChild<AdminToolMenu *>());
    QVBoxLayout *column = page.states()->useColumn(600, {16, 16, 16, 16});
    auto *line = new QLabel(u"A long line of words that wraps when the column is narrow enough to need it."_s);
    line->setWordWrap(true);
    column->addWidget(line);
    page.states()->showContent();
    // The widths alternate between wide and narrow, so a column that grew but failed to shrink
    // again is caught.
    for (const int width : {1200, 400, 900, 420}) {
      page.resize(width, 500);
      page.show();
      QCoreApplication::processEvents();
      QWidget *col = page.states()->column();
      // The 32 is the left and right margin of 16 each, as passed to useColumn.
      const int room = page.states()->scrollArea()->viewport()->width() - 32;
      const int left = col->mapTo(page.states()->scrollArea()->viewport(), QPoint(0, 0)).x();
      QCOMPARE(col->width(), std::min(room, 600));
      // In a viewport 1200 wide the room is 1168, the column 600 and its left edge 16 + 284 = 300.
      // In one 400 wide the column fills the room of 368 and starts at 16. One pixel of slack
      // allows for rounding.
      QVERIFY2(std::abs(left - (16 + (room - col->width()) / 2)) <= 1, qPrintable(QString::number(left)));
      QVERIFY(!page.states()->scrollArea()->horizontalScrollBar()->isVisible());
    }
  }

  void aPageActionStandsBeforeTheToolMenu() {
    AdminConsolePage page(u"Things"_s, AdminTool::dashboard);
    auto *refresh = new QPushButton(u"Refresh"_s);
    page.addBarAction(refresh);
    auto *row = qobject_cast<QHBoxLayout *>(page.header()->layout());
    QVERIFY(row);
    QVERIFY(row->indexOf(refresh) >= 0);
    // The two indexes must be neighbours, so nothing may come between the action and the menu.
    QCOMPARE(row->indexOf(refresh) + 1, row->indexOf(page.header()->findChild<AdminToolMenu *>()));
  }
};

// A test class added to this file needs its own line here. The moc include below is needed because
// the Q_OBJECT classes are declared in a .cpp file.
TALVIK_TEST(AdminEnvelopeTest)
TALVIK_TEST(AdminConsolePageTest)
TALVIK_TEST(AdminToolMenuTest)
#include "tst_admin_console.moc"
