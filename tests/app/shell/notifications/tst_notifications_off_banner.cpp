#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/chat/inbox/chat_list_screen.h"
#include "app/rides/driver_mode_screen.h"
#include "app/common/notifications_off_banner.h"
#include "kit/app_settings.h"
#include "kit/platform_fakes.h"
#include "support/app_testbed.h"
#include "support/test_main.h"

using talvik::test::AppTestbed;

namespace {

// A platform whose permission facility can open the application's settings page.
struct SettingsPermissions : kit::fakes::FakePermissions, kit::AppSettingsOpener {
  int opened = 0;
  bool openAppSettings() override {
    ++opened;
    return true;
  }
};

NotificationsOffBanner *bannerOf(QWidget *screen) { return screen->findChild<NotificationsOffBanner *>(); }

QStringList bannerTexts(QWidget *banner) {
  QStringList out;
  for (auto *l : banner->findChildren<QLabel *>())
    if (l->isVisibleTo(banner) && !l->text().isEmpty()) out << l->text();
  return out;
}

}  // namespace

class NotificationsOffBannerTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { NotificationsOffBanner::resetDismissed(); }

  void chatListAndDriverModeWarnWhileNotificationsAreDenied() {
    AppTestbed tb;
    auto permissions = std::make_shared<SettingsPermissions>();
    permissions->answer = kit::PermissionStatus::Denied;
    tb.platform().permissions = permissions;
    ChatListScreen chats;
    chats.show();
    NotificationsOffBanner *banner = bannerOf(&chats);
    QVERIFY(banner);
    QVERIFY(banner->isVisible());
    QCOMPARE(bannerTexts(banner),
             (QStringList{"Notifications are off", "You will miss calls, messages and ride updates."}));
    DriverModeScreen driver;
    driver.show();
    QVERIFY(bannerOf(&driver)->isVisible());
    QCOMPARE(bannerOf(&driver)->message(), QStringLiteral("You will miss ride offers and messages from riders."));

    // "Turn on" opens the application's page of the system settings.
    QPushButton *turnOn = nullptr;
    for (auto *b : banner->findChildren<QPushButton *>())
      if (b->text() == QLatin1String("Turn on")) turnOn = b;
    QVERIFY(turnOn);
    QTest::mouseClick(turnOn, Qt::LeftButton);
    QCOMPARE(permissions->opened, 1);
  }

  void allowedNotificationsShowNothingUntilTheyAreTurnedOffAndTheAppResumes() {
    AppTestbed tb;
    ChatListScreen chats;
    chats.show();
    QVERIFY(!bannerOf(&chats)->isVisible());
    tb.permissions().answer = kit::PermissionStatus::PermanentlyDenied;
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    QVERIFY(bannerOf(&chats)->isVisible());
    tb.permissions().answer = kit::PermissionStatus::Granted;
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    QVERIFY(!bannerOf(&chats)->isVisible());
  }

  void notNowHidesEveryBannerForTheRestOfTheRun() {
    AppTestbed tb;
    tb.permissions().answer = kit::PermissionStatus::Denied;
    ChatListScreen first;
    first.show();
    auto *close = bannerOf(&first)->findChild<QToolButton *>();
    QVERIFY(close);
    QCOMPARE(close->toolTip(), QStringLiteral("Not now"));
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!bannerOf(&first)->isVisible());
    ChatListScreen later;
    later.show();
    QVERIFY(!bannerOf(&later)->isVisible());
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    QVERIFY(!bannerOf(&later)->isVisible());
  }
};

TALVIK_TEST(NotificationsOffBannerTest)
#include "tst_notifications_off_banner.moc"
