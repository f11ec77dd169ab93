#include <QTest>

#include "app/services/media_focus_service.h"
#include "kit/clock.h"
#include "support/test_main.h"

class MediaFocusTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { MediaFocusService::reset(); }

  void ringHoldLapsesWithItsLeaseUnlessTheCallIsLive() {
    kit::FakeClock clock;
    MediaFocusService::beginRinging(QStringLiteral("a"));
    MediaFocusService::beginRinging(QStringLiteral("b"));
    QVERIFY(MediaFocusService::callActive().value());
    MediaFocusService::setLiveCallTest([](const QString &id) { return id == QLatin1String("b"); });
    clock.advance(74 * 1000);
    MediaFocusService::releaseStaleHolds();
    QVERIFY(MediaFocusService::holds(QStringLiteral("a")));
    clock.advance(2 * 1000);
    MediaFocusService::releaseStaleHolds();
    QVERIFY(!MediaFocusService::holds(QStringLiteral("a")));
    QVERIFY(MediaFocusService::holds(QStringLiteral("b")));
    MediaFocusService::endCall(QStringLiteral("b"));
    QVERIFY(!MediaFocusService::callActive().value());
  }

  void callScreenHoldIsNotTurnedIntoARing() {
    kit::FakeClock clock;
    MediaFocusService::beginCall(QStringLiteral("c"));
    MediaFocusService::beginRinging(QStringLiteral("c"));
    clock.advance(120 * 1000);
    MediaFocusService::releaseStaleHolds();
    QVERIFY(MediaFocusService::holds(QStringLiteral("c")));
  }
};

TALVIK_TEST(MediaFocusTest)
#include "tst_media_focus.moc"
