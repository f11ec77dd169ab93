/*
 * Tests the Adlam settings screen: the switch stored in the user's document, the auto-translate
 * preference, and the practice field with its own key pad. Each case signs in on a fresh Bed,
 * opens the screen, acts on its widgets and then checks both the screen and the place where the
 * value is stored. Queued work has to run before stored values are read.
 */
#include "adlam_fixture.h"

#include "app/accounts/settings/adlam_settings_screen.h"
#include "app/common/adlam/translation_service.h"
#include "app/common/text/text_field_controller.h"
#include "kit/preferences.h"
#include "support/test_main.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include "kit/ui/controls.h"
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include "support/wait.h"


class AdlamSettingsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<adlamtest::Bed> bed;
  AdlamSettingsScreen *screen = nullptr;

  void openScreen() {
    bed->open([this](QWidget *page) {
      auto *l = new QVBoxLayout(page);
      screen = new AdlamSettingsScreen(page);
      l->addWidget(screen);
    });
  }
  // Finds a pad key by its accessible name, so letters, digits and "Space" are all reached in the
  // same way. Returns null when no key has that name, which the tests also use to learn which
  // letters the pad offers.
  QAbstractButton *key(const QString &spoken) {
    for (auto *b : screen->findChildren<QToolButton *>())
      if (b->accessibleName() == spoken) return b;
    return nullptr;
  }
  QString tryText() const { return screen->tryItField()->toPlainText(); }

 private slots:
  void init() { bed = std::make_unique<adlamtest::Bed>(); }
  void cleanup() { bed.reset(); }

  void theSwitchFollowsTheDocumentAndCannotBeFlippedWhileSaving() {
    bed->signIn(QStringLiteral("ada"), std::nullopt);
    openScreen();
    // A document without the field counts as off, the same as one that says false.
    QVERIFY(!screen->adlamSwitch()->isChecked());
    QVERIFY(!screen->guideAndTryIt()->isVisibleTo(screen));
    QVERIFY(screen->turnItOnLine()->isVisibleTo(screen));

    screen->adlamSwitch()->click();
    // Checked straight after the click, before any event runs: saving has to begin, and the switch
    // to be disabled, within the click itself.
    QVERIFY(screen->saving());
    QVERIFY(!screen->adlamSwitch()->isEnabled());
    TRY_VERIFY(!screen->saving());
    talvik::test::runQueuedWork();
    QVERIFY(screen->adlamSwitch()->isChecked());
    QVERIFY(screen->guideAndTryIt()->isVisibleTo(screen));
    QVERIFY(!screen->turnItOnLine()->isVisibleTo(screen));
    // Read back from the database, so a switch that merely changed on screen would not pass.
    const auto doc = kit::test::await(bed->cloud->firestore().doc(QStringLiteral("users/") + bed->cloud->uidOf(QStringLiteral("ada"))).get());
    QCOMPARE(doc.get(QStringLiteral("adlamEnabled")).optBool(), std::optional(true));
    QCOMPARE(doc.get(QStringLiteral("username")).asString(), bed->cloud->uidOf(QStringLiteral("ada")));  // merged

    screen->adlamSwitch()->click();
    TRY_VERIFY(!screen->saving());
    talvik::test::runQueuedWork();
    QVERIFY(!screen->adlamSwitch()->isChecked());
    QVERIFY(screen->turnItOnLine()->isVisibleTo(screen));
  }

  void autoTranslateIsStored() {
    bed->signIn(QStringLiteral("ada"), true);
    openScreen();
    // The starting value is not assumed. The test asks for its opposite, first in the running
    // service at once, then in the preferences after queued work.
    const bool before = screen->autoTranslateSwitch()->isChecked();
    screen->autoTranslateSwitch()->click();
    QCOMPARE(TranslationService::instance().autoTranslate().value(), !before);
    talvik::test::runQueuedWork();
    QCOMPARE(kit::Preferences::instance().getBool(QString::fromLatin1(TranslationService::autoTranslateKey)), !before);
  }

  void copyTakesTheExactTextOrNothing() {
    bed->signIn(QStringLiteral("ada"), true);
    openScreen();
    // A known earlier text lets the test tell "nothing was copied" from "the clipboard was
    // emptied".
    bed->cloud->clipboard().setText(QStringLiteral("earlier"));
    screen->tryItField()->setPlainText(QStringLiteral("   "));
    screen->copy();
    QCOMPARE(bed->cloud->clipboard().text(), QStringLiteral("earlier"));
    // Blanks decide just whether there is anything to copy. They are not trimmed from what is
    // copied, so the spaces at both ends survive.
    screen->tryItField()->setPlainText(QStringLiteral(" 𞤀𞤣 "));
    screen->copy();
    QCOMPARE(bed->cloud->clipboard().text(), QStringLiteral(" 𞤀𞤣 "));
    QVERIFY(bed->snackText().contains(QStringLiteral("Copied. Paste it into any chat or post.")));
  }

  void thePadTypesCapitalsUntilToggledAndDeletesByCodePoint() {
    bed->signIn(QStringLiteral("ada"), true);
    openScreen();
    auto *capitals = screen->findChild<kit::Chip *>();
    QVERIFY(capitals);
    QVERIFY(key(QStringLiteral("𞤢")));  // small letters first
    QTest::mouseClick(capitals, Qt::LeftButton);
    QVERIFY(screen->capitals());
    QTest::mouseClick(key(QStringLiteral("𞤀")), Qt::LeftButton);
    QTest::mouseClick(key(QStringLiteral("𞤁")), Qt::LeftButton);
    QTest::mouseClick(key(QStringLiteral("Space")), Qt::LeftButton);
    QTest::mouseClick(key(QStringLiteral("𞥑")), Qt::LeftButton);  // digit one
    // Capitals stay on after two letters, a space and a digit. The toggle works as a lock and not
    // for one key.
    QVERIFY(screen->capitals());
    QCOMPARE(tryText(), QStringLiteral("𞤀𞤁 𞥑"));

    // With a selected range only the character before its end goes.
    QTextCursor c = screen->tryItField()->textCursor();
    c.setPosition(0);
    // Positions count QChars and each letter takes two, so 4 is the end of the second letter.
    // Deleting by code point removes positions 2 to 4 and leaves the cursor at 2.
    c.setPosition(4, QTextCursor::KeepAnchor);  // both letters
    screen->tryItField()->setTextCursor(c);
    screen->backspace();
    QCOMPARE(tryText(), QStringLiteral("𞤀 𞥑"));
    QCOMPARE(screen->tryItField()->textCursor().position(), 2);
    // The first call removes the remaining letter and brings the cursor to 0. The second finds
    // nothing before the cursor and changes nothing, so the space and the digit remain.
    screen->backspace();
    screen->backspace();
    QCOMPARE(tryText(), QStringLiteral(" 𞥑"));
  }

  void reducedMotionStillsTheWaves() {
    bed->signIn(QStringLiteral("ada"), true);
    openScreen();
    // The Bed turns motion off, so the wave rests at a fixed phase. The second check shows that no
    // animation has moved it after queued work.
    QCOMPARE(screen->wavePhase(), 0.25);
    talvik::test::runQueuedWork();
    QCOMPARE(screen->wavePhase(), 0.25);
  }
};

TALVIK_TEST(AdlamSettingsTest)
#include "tst_adlam_settings.moc"
