/*
 * Shows the data protection screen by itself, with no test bed or signed-in user, and checks its
 * layout and its status tiles. The column is measured in a wide and then a narrow window, and the
 * tiles are found by object name in the order the page created them.
 */
#include <QLabel>
#include <QTest>

#include "app/accounts/settings/data_protection_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

class DataProtectionScreenTest : public QObject {
  Q_OBJECT
 private slots:
  void columnIsCentredAndAtMost760Wide() {
    DataProtectionScreen page;
    page.resize(1400, 900);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto *column = page.findChild<QWidget *>(QStringLiteral("column"));
    QCOMPARE(column->width(), DataProtectionScreen::maxColumnWidth);
    const int left = column->mapTo(&page, QPoint(0, 0)).x();
    const int right = page.width() - left - column->width();
    QVERIFY2(qAbs(left - right) <= 20, qPrintable(QStringLiteral("%1 vs %2").arg(left).arg(right)));
    page.resize(400, 900);
    // The new size reaches the column through the layout, possibly later, hence the wait. With the
    // bound below, the side margins at 400 must total less than 70 pixels.
    TRY_VERIFY(column->width() < 400);
    QVERIFY(column->width() > 330);
  }

  void onlyTheLastTileIsPlanned() {
    DataProtectionScreen page;
    QStringList chips;
    for (QWidget *tile : page.findChildren<QWidget *>(QStringLiteral("protectionTile")))
      chips << tile->findChild<QLabel *>(QStringLiteral("statusChip"))->text();
    QCOMPARE(chips, (QStringList{"Active", "Active", "Active", "Planned"}));
    const QString last = page.findChildren<QWidget *>(QStringLiteral("protectionTile")).last()->accessibleName();
    QVERIFY(last.startsWith(QStringLiteral("End-to-end encryption status. Planned. Message-level")));
  }
};

TALVIK_TEST(DataProtectionScreenTest)
#include "tst_account_pages.moc"
