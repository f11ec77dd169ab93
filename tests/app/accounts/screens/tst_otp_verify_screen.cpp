/*
 * Drives the one-time-code screen through its widgets, with a scripted backend in place of the
 * server. A test fills in the user and the status answer, opens the screen over a blank page, and
 * then reads both what the screen shows and what the fake recorded. User and status have to be set
 * before opening, because the screen picks its channel and sends its first code at that point.
 * Countdowns are moved on by hand through the fake clock.
 */
#include <QLineEdit>
#include <QTest>

#include "app/accounts/signin/otp_verify_screen.h"
#include "app/common/code_boxes.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "kit/ui/motion.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace std::chrono_literals;
using talvik::test::buttonWithText;
using talvik::test::snackText;

namespace {

// The callbacks made by backend() hold a pointer to this object, so it must outlive the screens
// that use them. A field changed while a screen is open takes effect at the next call.
struct FakeOnboarding {
  kit::Map user;
  std::optional<OtpVerifyScreen::StatusResult> status = OtpVerifyScreen::StatusResult{};
  // The channel is left empty here, and the screen then goes by the one it asked for: an "sms"
  // request with this reply is still described as a text message.
  OtpVerifyScreen::SendResult sendReply{{}, QStringLiteral("+234 *** 678"), false};
  QString verifyRefusal;
  QStringList sends;
  QStringList codes;
  QStringList savedEmails;

  OtpVerifyScreen::Backend backend() {
    OtpVerifyScreen::Backend b;
    b.readUser = [this](QString) -> kit::Task<kit::Map> { co_return user; };
    b.saveEmail = [this](QString, QString email) -> kit::Task<void> {
      savedEmails << email;
      co_return;
    };
    b.fetchOtpStatus = [this]() -> kit::Task<OtpVerifyScreen::StatusResult> {
      if (!status) throw kit::UserError(QStringLiteral("Could not check verification status."));
      co_return *status;
    };
    b.sendOtp = [this](QString channel) -> kit::Task<OtpVerifyScreen::SendResult> {
      sends << channel;
      co_return sendReply;
    };
    b.verifyOtp = [this](QString code) -> kit::Task<void> {
      codes << code;
      if (!verifyRefusal.isEmpty()) throw kit::UserError(verifyRefusal);
      co_return;
    };
    // The screen must not count such an address as a place to send a code.
    b.isPhoneAccountEmail = [](const QString &e) { return e.endsWith(QStringLiteral("@phone.talvik.test")); };
    return b;
  }
};

OtpVerifyScreen::StatusResult enabled(QStringList channels) {
  OtpVerifyScreen::StatusResult s;
  s.enabledChannels = std::move(channels);
  return s;
}

}  // namespace

class OtpVerifyScreenTest : public QObject {
  Q_OBJECT

  std::unique_ptr<kit::FakeClock> clock;
  std::unique_ptr<kit::Navigator> nav;
  FakeOnboarding fake;
  std::shared_ptr<talvik::test::PushedPage> page;

  OtpVerifyScreen *open(bool sendEvenIfVerified = false) {
    auto backend = fake.backend();
    page = talvik::test::pushPage(*nav, [backend, sendEvenIfVerified] {
      return new OtpVerifyScreen(QStringLiteral("ada"), sendEvenIfVerified, backend);
    });
    return qobject_cast<OtpVerifyScreen *>(page->screen.data());
  }
  // Each digit goes straight into its own box, codeBox0 for the first, so the result does not
  // depend on focus moving along.
  void typeCode(OtpVerifyScreen *s, const QString &digits) {
    for (int i = 0; i < digits.size(); ++i)
      QTest::keyClicks(s->findChild<QLineEdit *>(QStringLiteral("codeBox%1").arg(i)), digits.mid(i, 1));
  }

 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }
  // Qt Test runs this before each test function and each data row. The clock is made before the
  // navigator so that it is in place when pages are built, and the blank page underneath gives the
  // screen something to go back to.
  void init() {
    clock = std::make_unique<kit::FakeClock>();
    nav = std::make_unique<kit::Navigator>();
    nav->resize(480, 800);
    nav->show();
    nav->push(std::make_unique<kit::PageRoute>([] { return new QWidget; }));
    fake = FakeOnboarding{};
  }
  // Taken down in reverse, with the clock last, so that a countdown still running has its clock
  // until its screen is gone.
  void cleanup() {
    page.reset();
    nav.reset();
    clock.reset();
  }

  // The blanks around the number do not stop it from counting as a phone number. The alternatives
  // have to wait too: their buttons read "in 60s" at first, and after 60 s they lose the countdown
  // and can be clicked.
  void phoneAndEmailSendBySmsWithBothAlternatives() {
    fake.user = {{"phoneNumber", " +2348012345678 "}, {"email", "ada@mail.com"}};
    fake.status = enabled({"sms", "whatsapp", "email"});
    auto *s = open();
    QVERIFY(s);
    QCOMPARE(fake.sends, QStringList{"sms"});
    QCOMPARE(s->altChannels(), (QStringList{"whatsapp", "email"}));
    QCOMPARE(s->description(), QStringLiteral("Enter the 6-digit code we sent via text message to +234 *** 678"));
    QVERIFY(buttonWithText(s, QStringLiteral("Send by WhatsApp instead in 60s")));
    QVERIFY(buttonWithText(s, QStringLiteral("Send by email instead in 60s")));
    clock->advance(60s);
    auto *byEmail = buttonWithText(s, QStringLiteral("Send by email instead"));
    QVERIFY(byEmail && byEmail->isEnabled());
    // The reply now names its channel, and the alternatives are worked out anew: SMS returns to
    // the list and email leaves it.
    fake.sendReply.channel = QStringLiteral("email");
    QTest::mouseClick(byEmail, Qt::LeftButton);
    QCOMPARE(fake.sends, (QStringList{"sms", "email"}));
    QCOMPARE(s->altChannels(), (QStringList{"sms", "whatsapp"}));
  }

  // Both rows use an account with nothing but a made-up phone address. With email enabled a real
  // address can still be asked for; with SMS alone an address would not help, so a message is
  // shown instead.
  void noReachableChannel_data() {
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<bool>("addEmailForm");
    QTest::newRow("email enabled") << QStringList{"email"} << true;
    QTest::newRow("only sms enabled") << QStringList{"sms"} << false;
  }
  void noReachableChannel() {
    QFETCH(QStringList, channels);
    QFETCH(bool, addEmailForm);
    fake.user = {{"email", "phone-2348012345678@phone.talvik.test"}};
    fake.status = enabled(channels);
    auto *s = open();
    QCOMPARE(s->showsAddEmail(), addEmailForm);
    QVERIFY(fake.sends.isEmpty());
    QCOMPARE(snackText(*nav).contains(QStringLiteral("No phone number or email is on file to verify.")), !addEmailForm);
  }

  void addedEmailIsValidatedSavedAndSentTo() {
    fake.status = enabled({"email"});
    auto *s = open();
    QVERIFY(s->showsAddEmail());
    auto *field = s->findChild<QLineEdit *>(QStringLiteral("email"));
    auto *error = s->findChild<QLabel *>(QStringLiteral("emailError"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(error->text(), QStringLiteral("Enter your email address."));
    QTest::keyClicks(field, QStringLiteral("ada@mail"));
    QVERIFY(!error->isVisibleTo(s));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(error->text(), QStringLiteral("Enter a valid email address."));
    QTest::keyClicks(field, QStringLiteral(".com "));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(fake.savedEmails, QStringList{"ada@mail.com"});
    QVERIFY(!s->showsAddEmail());
    QCOMPARE(fake.sends, QStringList{"email"});
  }

  // A code is already out, so opening sends no second one and the countdown goes on from the
  // server's figure: 25 s at first, 1 s after 24 s, a live button after 25 s.
  void pendingCodeResumesItsCooldown() {
    fake.user = {{"phoneNumber", "+2348012345678"}};
    OtpVerifyScreen::StatusResult pending = enabled({"sms"});
    pending.pending = true;
    pending.channel = QStringLiteral("sms");
    pending.destinationHint = QStringLiteral("+234 *** 678");
    pending.remainingCooldownSeconds = 25;
    fake.status = pending;
    auto *s = open();
    QVERIFY(fake.sends.isEmpty());
    QVERIFY(buttonWithText(s, QStringLiteral("Resend code in 25s")));
    clock->advance(24s);
    QVERIFY(buttonWithText(s, QStringLiteral("Resend code in 1s")));
    clock->advance(1s);
    QVERIFY(buttonWithText(s, QStringLiteral("Resend code"))->isEnabled());
  }

  // A verified account gets no code on opening. Email stays usable without a status, since the
  // resend at the end goes out through it.
  void alreadyVerifiedSendsNothingUntilAsked() {
    fake.user = {{"email", "ada@mail.com"}, {"emailVerified", true}};
    fake.status = std::nullopt;  // a failed status leaves e-mail alone, silently
    auto *s = open();
    QVERIFY(fake.sends.isEmpty());
    QCOMPARE(s->description(), QStringLiteral("We'll send a code to verify your account."));
    QCOMPARE(snackText(*nav), QString());
    auto *resend = buttonWithText(s, QStringLiteral("Resend code"));
    QVERIFY(resend->isEnabled());
    QTest::mouseClick(resend, Qt::LeftButton);
    QCOMPARE(fake.sends, QStringList{"email"});
  }

  void couldNotSendIsAFailureWithoutCooldown() {
    fake.user = {{"email", "ada@mail.com"}};
    // With devMode set the screen reports a failure and starts no countdown, so the user can try
    // again without waiting.
    fake.sendReply.devMode = true;
    auto *s = open();
    QCOMPARE(fake.sends, QStringList{"email"});
    QVERIFY(snackText(*nav).contains(QStringLiteral("Talvik could not send your code just now.")));
    auto *resend = buttonWithText(s, QStringLiteral("Resend code"));
    QVERIFY(resend && resend->isEnabled());
  }

  void sixthDigitVerifiesAndClosesWithTrue() {
    fake.user = {{"email", "ada@mail.com"}};
    auto *s = open();
    typeCode(s, QStringLiteral("123456"));
    QCOMPARE(fake.codes, QStringList{"123456"});
    TRY_VERIFY(page->result.has_value());
    QCOMPARE(page->result->asBool(), true);
  }

  // Opened over another page, both forms offer Back, which closes with no answer; opened as the only
  // page there is nothing to go back to, and Sign out stays the way out.
  void backLeavesThePageItWasOpenedOver() {
    fake.user = {{"email", "ada@mail.com"}};
    auto *s = open();
    QPushButton *back = buttonWithText(s, QStringLiteral("Back"));
    QVERIFY(back);
    QVERIFY(buttonWithText(s, QStringLiteral("Sign out")));
    QTest::mouseClick(back, Qt::LeftButton);
    TRY_VERIFY(page->result.has_value());
    // A result that is there but null means closed without an answer; an empty optional would mean
    // the page is still open.
    QVERIFY(page->result->isNull());
    fake.status = enabled({"email"});
    fake.user = {};
    auto *form = open();
    QVERIFY(form->showsAddEmail());
    QVERIFY(buttonWithText(form, QStringLiteral("Back")));

    // The shared navigator has a blank page at its bottom, so Back would show there. This one
    // starts empty.
    kit::Navigator alone;
    alone.resize(480, 800);
    alone.show();
    auto backend = fake.backend();
    auto only = talvik::test::pushPage(alone, [backend] { return new OtpVerifyScreen(QStringLiteral("ada"), false, backend); });
    QCoreApplication::processEvents();
    QVERIFY(only->screen);
    QVERIFY(!buttonWithText(only->screen, QStringLiteral("Back")));
    QVERIFY(buttonWithText(only->screen, QStringLiteral("Sign out")));
  }

  void refusedCodeEmptiesTheBoxes() {
    fake.user = {{"email", "ada@mail.com"}};
    fake.verifyRefusal = QStringLiteral("That code is not right.");
    auto *s = open();
    typeCode(s, QStringLiteral("123456"));
    QVERIFY(snackText(*nav).contains(QStringLiteral("That code is not right.")));
    QCOMPARE(s->findChild<CodeBoxes *>()->code(), QString());
    // The refusal must not close the screen, so there is still no result.
    QVERIFY(!page->result);
  }
};

TALVIK_TEST(OtpVerifyScreenTest)
#include "tst_otp_verify_screen.moc"
