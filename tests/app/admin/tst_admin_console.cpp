// The console's shared client envelope and its tool menu.
#include <QLabel>
#include <QMenu>
#include <QTest>

#include "app/admin/admin_service.h"
#include "app/admin/admin_tool_menu.h"
#include "app/shell/navigation/destinations.h"
#include "kit/ui/navigator.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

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
    QTest::newRow("status as text") << 200 << QByteArray(R"({"status":"true","message":"No."})") << u"No."_s;
    QTest::newRow("201") << 201 << QByteArray(R"({"status":true})") << u"Fallback."_s;
    QTest::newRow("number message") << 403 << QByteArray(R"({"status":false,"message":42})") << u"42"_s;
    QTest::newRow("empty message") << 400 << QByteArray(R"({"status":false,"message":""})") << QString(u"\u0001"_s);
    QTest::newRow("null message") << 500 << QByteArray(R"({"message":null})") << u"Fallback."_s;
  }
  void repliesAreReadOnlyWhenTheServerSaysSo() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, failure);
    try {
      const kit::Map answer = AdminService::decodeAdmin(status, body, u"Fallback."_s);
      QVERIFY2(failure.isEmpty(), "the reply was taken as an answer");
      QCOMPARE(answer.value(u"count"_s).asInt(), 3);
    } catch (const kit::UserError &e) {
      QVERIFY2(!failure.isEmpty(), e.what());
      QCOMPARE(QString::fromUtf8(e.what()), failure == u"\u0001"_s ? QString() : failure);
    }
  }

  void aBodyThatIsNoObjectFailsAsAFormatError() {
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
      if (a->text() == u"POS desk"_s) QVERIFY(a->isChecked() && !a->isEnabled());
      else QVERIFY(!a->isChecked());
    }
    QCOMPARE(labels, (QStringList{"Dashboard", "Growth Insights", "Reports", "Users", "Deletion Requests", "Businesses",
                                  "Business Oversight", "Portfolio", "Kesu Businesses", "Partners", "Wallet", "POS desk",
                                  "Talvik Ride", "Learning Center", "Activity", "Broadcasts", "Groups", "Settings",
                                  "Audit"}));
    QCOMPARE(toString(AdminTool::accountDeletion), u"AdminTool.accountDeletion"_s);
  }

  // A switch replaces the page: back goes to what lay under it, not to the tool left.
  void aSwitchReplacesThePage() {
    kit::Navigator nav;
    kit::detach(nav.push(std::make_unique<kit::PageRoute>([] { return new QLabel(u"home"_s); })), "test");
    kit::detach(nav.push(std::make_unique<kit::PageRoute>([] {
                  auto *page = new QWidget;
                  page->setObjectName(u"posPage"_s);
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
    QTRY_VERIFY(nav.current()->widget()->objectName() == u"AdminDashboardScreen"_s);
    QCOMPARE(nav.routes().size(), 2);
  }
};

TALVIK_TEST(AdminEnvelopeTest)
TALVIK_TEST(AdminToolMenuTest)
#include "tst_admin_console.moc"
