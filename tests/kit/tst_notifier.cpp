/*
 * Checks that a value notifier signals only when the new value differs from the held one, with a
 * spy counting signals and a slot reading the value during delivery.
 */
#include "kit/notifier.h"
#include "support/test_main.h"

#include <QSignalSpy>
#include <QTest>

namespace {
struct Profile {
  QString name;
  int age = 0;
  // Compares both members, so going from age 36 to 37 under the same name counts as a change.
  bool operator==(const Profile &) const = default;
};
}  // namespace

class NotifierTest : public QObject {
  Q_OBJECT
 private slots:
  void valueNotifierSignalsOnlyOnChange() {
    kit::ValueNotifier<Profile> notifier(Profile{"Ada", 36});
    QSignalSpy spy(&notifier, &kit::ChangeNotifier::changed);
    QString seenInSlot;
    connect(&notifier, &kit::ChangeNotifier::changed, [&] { seenInSlot = notifier.value().name; });
    notifier.setValue(Profile{"Ada", 36});
    QCOMPARE(spy.count(), 0);
    notifier.setValue(Profile{"Ada", 37});
    QCOMPARE(spy.count(), 1);
    QCOMPARE(notifier.value().age, 37);
    QCOMPARE(seenInSlot, QStringLiteral("Ada"));  // the new value is in place when listeners run
    notifier.setValue(Profile{"Grace", 37});
    // An equal value again: the count stops at 2.
    notifier.setValue(Profile{"Grace", 37});
    QCOMPARE(spy.count(), 2);
    QCOMPARE(seenInSlot, QStringLiteral("Grace"));
  }
};

TALVIK_TEST(NotifierTest)
#include "tst_notifier.moc"
