/*
 * Drives a real ChooseUsernameScreen with key presses and mouse clicks while FakeNames answers as
 * its backend. A typical test opens the screen on a fresh navigator, types a name, moves the fake
 * clock to the end of the 450 ms typing pause, then compares what the screen shows with the names
 * the fake recorded. The pushed page keeps the result that a closing screen hands back, which
 * tells a name change from the first-time choice.
 */
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "app/accounts/signin/choose_username_screen.h"
#include "kit/clock.h"
#include "kit/ui/controls.h"
#include "kit/ui/motion.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace std::chrono_literals;
using Reservation = ChooseUsernameScreen::ReservationResult;

namespace {

// Both script and record: a test sets refusal before submitting and reads checked and reserved
// afterwards.
struct FakeNames {
  QStringList taken{"adaeze"};
  QStringList checked;
  QStringList reserved;
  // When set, it answers every reservation, even for a name the check reported as free, as if the
  // name was lost between the two calls.
  std::optional<Reservation> refusal;

  // The lambdas hold this object's address, so it must stay in place for as long as a screen can
  // call them.
  ChooseUsernameScreen::Backend backend() {
    ChooseUsernameScreen::Backend b;
    b.checkUsernameAvailable = [this](QString name) -> kit::Task<bool> {
      checked << name;
      co_return !taken.contains(name);
    };
    b.suggestUsernames = [](QString name) -> kit::Task<QStringList> { co_return QStringList{name + "_1", name + "ng"}; };
    b.reserveUsername = [this](QString name) -> kit::Task<Reservation> {
      reserved << name;
      if (refusal) co_return *refusal;
      co_return Reservation{true, name, std::nullopt, {}};
    };
    return b;
  }
};

}  // namespace

class ChooseUsernameScreenTest : public QObject {
  Q_OBJECT

  std::unique_ptr<kit::FakeClock> clock;
  std::unique_ptr<kit::Navigator> nav;
  FakeNames fake;
  std::shared_ptr<talvik::test::PushedPage> page;

  ChooseUsernameScreen *open(bool isChange = false, const QString &current = {}) {
    auto backend = fake.backend();
    page = talvik::test::pushPage(*nav, [=] { return new ChooseUsernameScreen(isChange, current, backend); });
    return qobject_cast<ChooseUsernameScreen *>(page->screen.data());
  }
  QLineEdit *field(QWidget *s) { return s->findChild<QLineEdit *>(QStringLiteral("username")); }
  QPushButton *submit(QWidget *s) { return s->findChild<QPushButton *>(QStringLiteral("submit")); }

 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }
  void init() {
    clock = std::make_unique<kit::FakeClock>();
    nav = std::make_unique<kit::Navigator>();
    nav->resize(480, 800);
    nav->show();
    nav->push(std::make_unique<kit::PageRoute>([] { return new QWidget; }));
    // Assigning over the member restores the defaults and keeps its address. Qt Test runs init
    // before each data row too, so rows do not share records.
    fake = FakeNames{};
  }
  void cleanup() {
    page.reset();
    nav.reset();
    clock.reset();
  }

  // "ab" is one short of the minimum of three. The other rows have four characters, so only their
  // first character can be what is refused.
  void formErrorsShowAtOnceWithoutACheck_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("error");
    QTest::newRow("two letters") << "ab" << "Username must be 3-20 characters.";
    QTest::newRow("digit first") << "1ada" << "Lowercase letters, numbers, underscores - start with a letter.";
    QTest::newRow("underscore first") << "_ada" << "Lowercase letters, numbers, underscores - start with a letter.";
  }
  void formErrorsShowAtOnceWithoutACheck() {
    QFETCH(QString, typed);
    QFETCH(QString, error);
    auto *s = open();
    QTest::keyClicks(field(s), typed);
    QCOMPARE(s->errorText(), error);
    // A second is more than twice the typing pause, so an empty list means no check was waiting
    // either.
    clock->advance(1s);
    QVERIFY(fake.checked.isEmpty());
    QVERIFY(!submit(s)->isEnabled());
  }

  void fieldDropsOtherCharactersAndStopsAtTwenty() {
    auto *s = open();
    QTest::keyClicks(field(s), QStringLiteral("ada-eze.o!"));
    QCOMPARE(field(s)->text(), QStringLiteral("adaezeo"));
    field(s)->clear();
    QTest::keyClicks(field(s), QString(21, QLatin1Char('a')));
    QCOMPARE(field(s)->text(), QString(20, QLatin1Char('a')));
  }

  void capitalsAreCheckedAndReservedInLowerCase() {
    auto *s = open();
    QTest::keyClicks(field(s), QStringLiteral("AdaObi"));
    // 449 ms and then 1 ms pin the pause at exactly 450 ms: no check before the boundary, one
    // check on it.
    clock->advance(449ms);
    QVERIFY(fake.checked.isEmpty());
    clock->advance(1ms);
    QCOMPARE(fake.checked, QStringList{"adaobi"});
    QCOMPARE(s->availability(), std::optional<bool>(true));
    QCOMPARE(field(s)->text(), QStringLiteral("AdaObi"));
    QTest::mouseClick(submit(s), Qt::LeftButton);
    QCOMPARE(fake.reserved, QStringList{"adaobi"});
    QVERIFY(!page->result);  // the first-time step leaves the move on to the gate
  }

  void takenNameOffersChipsThatEnableAtOnce() {
    auto *s = open();
    QTest::keyClicks(field(s), QStringLiteral("adaeze"));
    clock->advance(450ms);
    QCOMPARE(s->availability(), std::optional<bool>(false));
    QCOMPARE(s->suggestions(), (QStringList{"adaeze_1", "adaezeng"}));
    QCOMPARE(s->errorText(), QStringLiteral("That username is already taken."));
    QVERIFY(!submit(s)->isEnabled());
    // Lets pending layout work run, because the chip widths compared below depend on it.
    QApplication::processEvents();
    for (kit::Chip *shown : s->findChildren<kit::Chip *>(QStringLiteral("suggestion")))
      QVERIFY2(shown->width() >= shown->sizeHint().width(), qPrintable(shown->text()));  // each reads whole
    // value(0) gives null for an empty list, which the next check catches; the loop above would
    // pass with no chips at all.
    kit::Chip *chip = s->findChildren<kit::Chip *>(QStringLiteral("suggestion")).value(0);
    QVERIFY(chip);
    QCOMPARE(chip->text(), QStringLiteral("@adaeze_1"));
    QTest::mouseClick(chip, Qt::LeftButton);
    QCOMPARE(field(s)->text(), QStringLiteral("adaeze_1"));
    QVERIFY(submit(s)->isEnabled());
    QCOMPARE(s->errorText(), QString());
    // Still one check: the button became usable from the suggestion alone, without asking the
    // backend again.
    QCOMPARE(fake.checked.size(), 1);
  }

  void refusedReservationShowsTheMessageAndSuggestions() {
    // adaobi is not in taken, so the check passes and only the reservation can refuse. Its adaobi7
    // differs from what suggestUsernames would build, adaobi_1 and adaobing, which shows whose
    // suggestions are displayed.
    fake.refusal = Reservation{false, std::nullopt, QStringLiteral("Someone just took that one."), {"adaobi7"}};
    auto *s = open();
    QTest::keyClicks(field(s), QStringLiteral("adaobi"));
    clock->advance(450ms);
    QTest::keyClick(field(s), Qt::Key_Return);
    QCOMPARE(s->errorText(), QStringLiteral("Someone just took that one."));
    QCOMPARE(s->availability(), std::optional<bool>(false));
    QCOMPARE(s->suggestions(), QStringList{"adaobi7"});
  }

  void changeModeBackToThePresentNameReservesNothing() {
    auto *s = open(true, QStringLiteral("adaobi"));
    QCOMPARE(field(s)->text(), QStringLiteral("adaobi"));
    QVERIFY(!submit(s)->isEnabled());
    // Deleting and retyping the last letter ends on the same text but counts as an edit, so the
    // button that began disabled can now be pressed.
    QTest::keyClick(field(s), Qt::Key_Backspace);
    QTest::keyClicks(field(s), QStringLiteral("i"));
    clock->advance(450ms);
    QTest::mouseClick(submit(s), Qt::LeftButton);
    QVERIFY(fake.reserved.isEmpty());
    TRY_VERIFY(page->result.has_value());
    QCOMPARE(page->result->asString(), QStringLiteral("adaobi"));
  }

  void changeModeClosesWithTheNewName() {
    auto *s = open(true, QStringLiteral("adaobi"));
    // With the text selected, typing replaces it; otherwise the field would hold adaobiobiada.
    field(s)->selectAll();
    QTest::keyClicks(field(s), QStringLiteral("obiada"));
    clock->advance(450ms);
    QTest::mouseClick(submit(s), Qt::LeftButton);
    QCOMPARE(fake.reserved, QStringList{"obiada"});
    QVERIFY(talvik::test::snackText(*nav).contains(QStringLiteral("Your username is now @obiada.")));
    TRY_VERIFY(page->result.has_value());
    QCOMPARE(page->result->asString(), QStringLiteral("obiada"));
  }
};

// The Q_OBJECT class is defined in this source file, so the .moc include must follow it; without
// it the meta-object is missing at link time.
TALVIK_TEST(ChooseUsernameScreenTest)
#include "tst_choose_username_screen.moc"
