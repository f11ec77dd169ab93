#include <QApplication>
#include <QLabel>
#include <QTest>

#include "app/screens/home_shell_view.h"
#include "app/theme/talvik_theme.h"
#include "kit/ui/theme.h"
#include "support/test_main.h"

// A theme switch reaches widgets built before it.
class ThemeSwitchTest : public QObject {
  Q_OBJECT

  static QApplication &app() { return *qobject_cast<QApplication *>(QCoreApplication::instance()); }

 private slots:
  void cleanup() { kit::applyTheme(app(), TalvikTheme::light()); }

  void dockLabelsFollowTheSwitch() {
    kit::applyTheme(app(), TalvikTheme::light());
    TalvikActivityDock dock(0, nullptr, nullptr);
    dock.resize(420, 72);
    dock.show();
    QLabel *flow = nullptr;
    for (auto *label : dock.findChildren<QLabel *>())
      if (label->text() == "Flow") flow = label;
    QVERIFY(flow);
    const QString light = TalvikTheme::light().colors.onSurfaceVariant.name();
    const QString dark = TalvikTheme::dark().colors.onSurfaceVariant.name();
    QVERIFY(light != dark);
    QVERIFY2(flow->styleSheet().contains(light), qPrintable(flow->styleSheet()));
    kit::applyTheme(app(), TalvikTheme::dark());
    QVERIFY2(flow->styleSheet().contains(dark), qPrintable(flow->styleSheet()));
  }
};

TALVIK_TEST(ThemeSwitchTest)
#include "tst_theme_switch.moc"
