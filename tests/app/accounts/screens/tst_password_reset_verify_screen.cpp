/*
 * Drives the password reset page by keyboard and buttons, with a scripted reset service behind it.
 * The helper open() pushes the page with the result of a first send, and a detached coroutine
 * stores in popped what the page is closed with. Tests then compare the page's text and buttons
 * with the calls the service recorded. An empty popped means that the page has not closed yet.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "app/accounts/signin/password_reset_verify_screen.h"
#include "app/common/code_boxes.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bars.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace std::chrono_literals;
using SendResult = PasswordResetVerifyScreen::SendResult;

namespace {

// The reset service as the screen sees it, answering from a script.
struct FakeReset {
  QList<QStringList> resets;  // code, identifier, password
  QList<QStringList> sends;   // identifier, channel
  QString refuseWith;
  SendResult nextSend{QStringLiteral("sms"), QStringLiteral("+234 *** 678"), false, std::nullopt};

  PasswordResetVerifyScreen::Backend backend() {
    PasswordResetVerifyScreen::Backend b;
    b.verifyAndReset = [this](QString code, QString id, QString password) -> kit::Task<void> {
      // Noted before any refusal, so a refused reset still shows up in the list.
      resets << QStringList{code, id, password};
      if (!refuseWith.isEmpty()) throw kit::UserError(refuseWith);
      co_return;
    };
    b.sendCode = [this](QString id, std::optional<QString> channel) -> kit::Task<SendResult> {
      sends << QStringList{id, channel.value_or(QStringLiteral("<none>"))};
      co_return nextSend;
    };
    return b;
  }
};

using talvik::test::snackText;

}  // namespace

class PasswordResetVerifyScreenTest : public QObject {
  Q_OBJECT

  std::unique_ptr<kit::FakeClock> clock;
  std::unique_ptr<kit::Navigator> nav;
  FakeReset reset;
  QPointer<PasswordResetVerifyScreen> screen;
  std::optional<kit::Value> popped;

  // popped is emptied first so that an earlier page's answer cannot pass for this one's. The
  // lambda takes all it needs as parameters: those are copied into the coroutine frame, while
  // captures would live in a temporary that is gone by the time the page closes and the coroutine
  // goes on.
  void open(SendResult first = {QStringLiteral("email"), QStringLiteral("a***@mail.com"), false, std::nullopt}) {
    popped.reset();
    kit::detach(
        [](kit::Navigator *nav, PasswordResetVerifyScreen::Backend backend, SendResult first,
           std::optional<kit::Value> *out, QPointer<PasswordResetVerifyScreen> *made) -> kit::Task<void> {
          auto route = std::make_unique<kit::PageRoute>([=] {
            auto *s = new PasswordResetVerifyScreen(QStringLiteral("ada@mail.com"), first, backend);
            *made = s;
            return s;
          });
          auto pushed = nav->push(std::move(route));
          *out = co_await pushed;
        }(nav.get(), reset.backend(), first, &popped, &screen),
        "test");
    // Holds only if the route's builder ran before detach returned. A failure here leaves this
    // helper, not the calling test.
    QVERIFY(screen);
  }
  void typeCode(const QString &digits) {
    for (int i = 0; i < digits.size(); ++i) QTest::keyClicks(screen->findChild<QLineEdit *>(QStringLiteral("codeBox%1").arg(i)), digits.mid(i, 1));
  }
  QLineEdit *field(const char *name) { return screen->findChild<QLineEdit *>(QLatin1String(name)); }
  QPushButton *button(const char *name) { return screen->findChild<QPushButton *>(QLatin1String(name)); }

 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }
  void init() {
    clock = std::make_unique<kit::FakeClock>();
    nav = std::make_unique<kit::Navigator>();
    nav->resize(480, 800);
    nav->show();
    nav->push(std::make_unique<kit::PageRoute>([] { return new QWidget; }));
    reset = FakeReset{};
  }
  void cleanup() {
    // The navigator goes first, so that its pages do not outlive the fake clock.
    nav.reset();
    clock.reset();
  }

  // The rows sit on the limits: five and six password characters, five and six digits of code.
  void enablingFollowsCodeAndPasswords_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("six characters, same") << "123456" << "abcdef" << "abcdef" << true;
    QTest::newRow("five characters, same") << "123456" << "abcde" << "abcde" << false;
    QTest::newRow("incomplete code") << "12345" << "abcdef" << "abcdef" << false;
    QTest::newRow("different") << "123456" << "abcdef" << "abcdeg" << false;
    // Two blanks and four letters make six characters. Trimmed, they would be four and the button
    // would stay off.
    QTest::newRow("spaces count as typed") << "123456" << "  abcd" << "  abcd" << true;
  }
  void enablingFollowsCodeAndPasswords() {
    QFETCH(QString, code);
    QFETCH(QString, password);
    QFETCH(QString, confirm);
    QFETCH(bool, enabled);
    open();
    typeCode(code);
    QTest::keyClicks(field("newPassword"), password);
    QTest::keyClicks(field("confirmation"), confirm);
    QCOMPARE(button("submit")->isEnabled(), enabled);
    QTest::keyClick(field("confirmation"), Qt::Key_Return);
    // Enter is held to the same conditions as the button: one reset call in the enabled rows, none
    // in the others.
    QCOMPARE(reset.resets.size(), enabled ? 1 : 0);
  }

  // A disabled button cannot say what is wrong, so Enter in the last field does.
  void mismatchOnEnterIsShownAndNothingSent() {
    open();
    typeCode(QStringLiteral("123456"));
    QTest::keyClicks(field("newPassword"), QStringLiteral("secret1"));
    QTest::keyClicks(field("confirmation"), QStringLiteral("secret2"));
    QTest::keyClick(field("confirmation"), Qt::Key_Return);
    QVERIFY(snackText(*nav).contains(QStringLiteral("Passwords do not match.")));
    QVERIFY(reset.resets.isEmpty());
  }

  // The passwords come before the code here, so a change of the code has to update the button too.
  // Box numbers start at 0, so codeBox5 takes the sixth digit, and 12345 followed by 9 gives
  // 123459.
  void lastDigitAfterPasswordsEnablesAtOnceAndResetClosesWithTrue() {
    open();
    QTest::keyClicks(field("newPassword"), QStringLiteral("secret1"));
    QTest::keyClicks(field("confirmation"), QStringLiteral("secret1"));
    typeCode(QStringLiteral("12345"));
    QVERIFY(!button("submit")->isEnabled());
    QTest::keyClicks(screen->findChild<QLineEdit *>(QStringLiteral("codeBox5")), QStringLiteral("9"));
    QVERIFY(button("submit")->isEnabled());
    QVERIFY(reset.resets.isEmpty());  // the last digit does not start the reset
    QTest::mouseClick(button("submit"), Qt::LeftButton);
    QCOMPARE(reset.resets.value(0), (QStringList{"123459", "ada@mail.com", "secret1"}));
    TRY_VERIFY(popped.has_value());
    QCOMPARE(popped->asBool(), true);
  }

  // A refusal clears only the code; the passwords stay and need not be typed again.
  void refusedResetEmptiesTheBoxesOnly() {
    reset.refuseWith = QStringLiteral("That code has expired.");
    open();
    typeCode(QStringLiteral("123456"));
    QTest::keyClicks(field("newPassword"), QStringLiteral("secret1"));
    QTest::keyClicks(field("confirmation"), QStringLiteral("secret1"));
    QTest::mouseClick(button("submit"), Qt::LeftButton);
    QVERIFY(snackText(*nav).contains(QStringLiteral("That code has expired.")));
    QCOMPARE(screen->findChild<CodeBoxes *>()->code(), QString());
    QCOMPARE(field("newPassword")->text(), QStringLiteral("secret1"));
    QVERIFY(!popped);
  }

  // The countdown starts at 60 as the page opens, reads 59 after 1 s, and is over after 59 s more.
  // The resend names "email", the channel of the result the page was opened with.
  void countsDownThenResendsOnTheSameChannel() {
    open();
    QCOMPARE(button("resend")->text(), QStringLiteral("Resend code in 60s"));
    QVERIFY(!button("resend")->isEnabled());
    clock->advance(1s);
    QCOMPARE(button("resend")->text(), QStringLiteral("Resend code in 59s"));
    clock->advance(59s);
    QCOMPARE(button("resend")->text(), QStringLiteral("Resend code"));
    QVERIFY(button("resend")->isEnabled());

    // This reply has no hint but brings its own message, which replaces the sentence built from
    // channel and hint. The countdown starts over although devMode is set.
    reset.nextSend = {QStringLiteral("email"), QString(), true,
                      QStringLiteral("If an account exists, we sent a code to it.")};
    QTest::mouseClick(button("resend"), Qt::LeftButton);
    QCOMPARE(reset.sends.value(0), (QStringList{"ada@mail.com", "email"}));
    QCOMPARE(screen->description(), QStringLiteral("If an account exists, we sent a code to it."));
    QVERIFY(screen->findChild<QLabel *>(QStringLiteral("devModeWarning"))->isVisibleTo(screen));
    QCOMPARE(button("resend")->text(), QStringLiteral("Resend code in 60s"));
    QVERIFY(snackText(*nav).contains(QStringLiteral("A new code was sent.")));
  }

  void descriptionNamesChannelAndHint() {
    open({QStringLiteral("whatsapp"), QStringLiteral("+234 *** 678"), false, std::nullopt});
    QCOMPARE(screen->description(), QStringLiteral("Enter the 6-digit code we sent via WhatsApp to +234 *** 678"));
    // The label exists in both cases; only its visibility follows devMode.
    QVERIFY(!screen->findChild<QLabel *>(QStringLiteral("devModeWarning"))->isVisibleTo(screen));
  }
};

TALVIK_TEST(PasswordResetVerifyScreenTest)
#include "tst_password_reset_verify_screen.moc"
