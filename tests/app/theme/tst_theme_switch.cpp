/*
 * Builds widgets under the light theme, switches to dark and reads the labels' style sheets to see
 * whether the muted colour moved with it. The dock is judged by a single label; the sign-in
 * widgets by counting labels per colour before and after. Each test applies light itself before it
 * builds anything.
 */
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <memory>

#include "app/accounts/signin/choose_username_screen.h"
#include "app/shell/home/home_shell_view.h"
#include "app/accounts/signin/onboarding_screen.h"
#include "app/accounts/signin/signup_step_indicator.h"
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
    // Were the two colours equal, the checks below would pass without any switch having reached
    // the label.
    QVERIFY(light != dark);
    QVERIFY2(flow->styleSheet().contains(light), qPrintable(flow->styleSheet()));
    kit::applyTheme(app(), TalvikTheme::dark());
    QVERIFY2(flow->styleSheet().contains(dark), qPrintable(flow->styleSheet()));
  }

  // Muted texts of screens built under the light theme take the dark theme's colour after the switch.
  void mutedTextsOfBuiltScreensFollowTheSwitch_data() {
    QTest::addColumn<QString>("screen");
    QTest::newRow("onboarding") << "onboarding";
    QTest::newRow("choose username") << "choose username";
    QTest::newRow("signup step indicator") << "signup step indicator";
  }
  void mutedTextsOfBuiltScreensFollowTheSwitch() {
    QFETCH(QString, screen);
    kit::applyTheme(app(), TalvikTheme::light());
    std::unique_ptr<QWidget> widget;
    if (screen == "onboarding") widget = std::make_unique<OnboardingScreen>([]() -> kit::Task<void> { co_return; });
    else if (screen == "choose username") widget = std::make_unique<ChooseUsernameScreen>();
    else widget = std::make_unique<SignupStepIndicator>(1);
    const QString light = TalvikTheme::light().colors.onSurfaceVariant.name();
    const QString dark = TalvikTheme::dark().colors.onSurfaceVariant.name();
    // Counts labels whose sheet has the colour written exactly as "color: #rrggbb", with one space
    // and the lower-case digits QColor::name() gives. A sheet spelled otherwise is not counted.
    auto muted = [&](const QString &colour) {
      int n = 0;
      for (auto *label : widget->findChildren<QLabel *>())
        if (label->styleSheet().contains(QStringLiteral("color: ") + colour)) ++n;
      return n;
    };
    const int before = muted(light);
    // With no muted label at all, the comparisons below would hold as 0 against 0.
    QVERIFY(before > 0);
    kit::applyTheme(app(), TalvikTheme::dark());
    // The labels must move as a group: if 3 were light before, 3 must be dark now and none light.
    QCOMPARE(muted(dark), before);
    QCOMPARE(muted(light), 0);
  }
};

TALVIK_TEST(ThemeSwitchTest)
#include "tst_theme_switch.moc"
