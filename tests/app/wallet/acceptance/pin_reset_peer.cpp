/*
 * Answers text commands by driving the app's own screens and clients through a payment PIN reset.
 * pinResetMain hands answer to servePeer; answer offers each line to the shared steps first, then
 * picks a step from its table by the first word. The steps pass no objects to each other but look
 * up whatever screen or dialog is visible at that moment, so the order of commands matters.
 * page-code needs an open code page such as add-email leaves, forgot and new-pin need the PIN
 * page, and reset-code needs the dialog that forgot brings up. Each step ends in an ok or fail
 * string.
 */
#include "pin_reset_peer.h"

#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

#include "app/shell/gates/authenticated_home.h"
#include "app/accounts/signin/otp_verify_screen.h"
#include "app/wallet/pin/payment_pin_screen.h"
#include "app/common/app_cloud.h"
#include "app/shell/navigation/destinations.h"
#include "app/accounts/signin/onboarding_service.h"
#include "cloud/firestore/firestore.h"
#include "kit/ui/navigator.h"
#include "support/acceptance_steps.h"
#include "support/payment_pin_answer.h"

using namespace Qt::StringLiterals;
using namespace talvik::test::acceptance;

namespace pin_reset_acceptance {

namespace {

// Returns a reference to the pointer itself, so that servePeer can be given its address while
// set-pin reads the current value later. It starts out null.
QWidget *&peerWindow() {
  static QWidget *window = nullptr;
  return window;
}

// Null when no home is on screen.
kit::Navigator *homeNavigator() {
  AuthenticatedHome *home = onScreen<AuthenticatedHome>();
  return home ? kit::Navigator::of(home) : nullptr;
}

// The text of the visible label named `name` in any shown window; empty when none shows.
QString shownLabel(const QString &name) {
  for (QWidget *top : QApplication::topLevelWidgets())
    if (top->isVisible())
      for (auto *label : top->findChildren<QLabel *>(name))
        if (label->isVisible()) return label->text();
  return {};
}

// Only a visible dialog counts; one that is hidden but not yet destroyed is treated as gone.
QWidget *resetDialog() {
  for (QWidget *top : QApplication::topLevelWidgets())
    if (top->isVisible())
      for (auto *w : top->findChildren<QWidget *>(u"ResetCodeDialog"_s))
        if (w->isVisible()) return w;
  return nullptr;
}

// Rethrowing is how the message is reached, since an exception_ptr cannot be read directly. The
// pointer must not be null, which the callers check first.
QString failureOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception &e) {
    return fail(QString::fromUtf8(e.what()));
  } catch (...) {
    return fail(u"unknown failure"_s);
  }
}

// add-email <address>: the one-time code page's own form; answers once the page asks for the code.
kit::Task<QString> addEmail(QString address) {
  kit::Navigator *nav = homeNavigator();
  if (!nav) co_return fail(u"no home"_s);
  auto page = Destinations::routeOrRecord(u"pinResetAcceptance.addEmail"_s, destination::otpVerify,
                                          destination::OtpVerifyPage{AppCloud::currentUid(), false});
  if (!page) co_return fail(u"no code page"_s);
  // Detached rather than awaited, because this step has to go on and work the page that the push
  // brings up.
  kit::detach(nav->push(std::move(page)), "pinResetAcceptance.addEmail");
  auto asked = until([] { return onScreen<OtpVerifyScreen>() && onScreen<OtpVerifyScreen>()->showsAddEmail(); });
  const bool askedDone = co_await asked;
  if (!askedDone) co_return fail(u"no e-mail form"_s);
  OtpVerifyScreen *screen = onScreen<OtpVerifyScreen>();
  auto *field = screen->findChild<QLineEdit *>(u"email"_s);
  field->setFocus();
  QTest::keyClicks(field, address);
  auto tapping = tap(screen->findChild<QWidget *>(u"sendEmailCode"_s));
  const bool tapped = co_await tapping;
  if (!tapped) co_return fail(u"cannot send the code"_s);
  // Both signs are needed: the form has gone and the description speaks of a sent code. If the
  // wait fails, the description is returned as the reason.
  auto sent = until([screen] { return !screen->showsAddEmail() && screen->description().contains(u"we sent"_s); });
  const bool sentDone = co_await sent;
  if (!sentDone) co_return fail(screen->description());
  co_return ok(screen->description());
}

// page-code <code>: the six digits typed on the code page; answers once it closes.
kit::Task<QString> typePageCode(QString code) {
  OtpVerifyScreen *screen = onScreen<OtpVerifyScreen>();
  if (!screen) co_return fail(u"no code page"_s);
  // Each digit goes to its own box by name, so typing does not depend on focus moving along: for
  // "123456", codeBox0 gets 1 and codeBox5 gets 6.
  for (int i = 0; i < code.size(); ++i)
    QTest::keyClicks(screen->findChild<QLineEdit *>(u"codeBox%1"_s.arg(i)), code.mid(i, 1));
  auto closed = until([] { return onScreen<OtpVerifyScreen>() == nullptr; });
  const bool closedDone = co_await closed;
  if (!closedDone) co_return fail(u"the code page stayed"_s);
  co_return ok(u"verified"_s);
}

// write-email <address>: straight into the profile through the app's document client.
kit::Task<QString> writeEmail(QString address) {
  std::exception_ptr failure;
  try {
    // The merge writes the email field alone and leaves the rest of the user document as it was.
    auto writing = AppCloud::firestore()->doc(u"users/"_s + AppCloud::currentUid())
                       .set(kit::Map{{"email", address}}, cloud::SetOptions::mergeAll());
    co_await writing;
  } catch (const cloud::FirestoreError &e) {
    // A Firestore error is answered with its code; other exceptions go through failureOf and give
    // their message.
    co_return fail(e.code());
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) co_return failureOf(failure);
  co_return ok(u"written"_s);
}

// change-email <address>: the backend's route for a new contact, then its code to that address.
kit::Task<QString> changeEmail(QString address) {
  OnboardingService onboarding;
  std::exception_ptr failure;
  OtpSendResult sent;
  try {
    // The order matters: sendOtp is told only the kind of contact, not the address, so the new
    // address has to be requested first.
    auto asking = onboarding.requestContactChange(u"email"_s, address);
    co_await asking;
    auto sending = onboarding.sendOtp(u"email"_s);
    sent = co_await sending;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) co_return failureOf(failure);
  co_return ok(u"sent "_s + sent.destinationHint);
}

// verify-code <code>: the code through the app's onboarding client.
kit::Task<QString> verifyCode(QString code) {
  // A new client for each command, so nothing is carried over from change-email in this object. A
  // refused code shows only as an exception, as the call's result is not used.
  OnboardingService onboarding;
  std::exception_ptr failure;
  try {
    auto checking = onboarding.verifyOtp(code);
    co_await checking;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) co_return failureOf(failure);
  co_return ok(u"verified"_s);
}

// pin-page: the payment PIN page, once it knows whether a PIN exists; answers its mode.
kit::Task<QString> openPinPage() {
  kit::Navigator *nav = homeNavigator();
  if (!nav) co_return fail(u"no home"_s);
  kit::detach(nav->push(std::make_unique<kit::PageRoute>([] { return new PaymentPinScreen; })), "pinResetAcceptance.pinPage");
  // The screen is looked up afresh at each check and may not be there yet. Leaving the "loading"
  // mode is the sign that the answer is known.
  auto loaded = until([] {
    PaymentPinScreen *screen = onScreen<PaymentPinScreen>();
    return screen && screen->mode() != u"loading"_s;
  });
  const bool loadedDone = co_await loaded;
  if (!loadedDone) co_return fail(u"no PIN page"_s);
  co_return ok(onScreen<PaymentPinScreen>()->mode());
}

// forgot: the page's reset link; answers what the code dialog says, or the failure shown.
kit::Task<QString> forgotPin() {
  PaymentPinScreen *screen = onScreen<PaymentPinScreen>();
  if (!screen) co_return fail(u"no PIN page"_s);
  auto tapping = tap(screen->findChild<QWidget *>(u"forgotPin"_s));
  const bool tapped = co_await tapping;
  if (!tapped) co_return fail(u"no reset link"_s);
  // Two outcomes end the wait: the dialog appears, or the screen is no longer saving and a message
  // shows. Without the isSaving test, a message already on show could end the wait while the
  // request is still running.
  auto asked = until([screen] { return resetDialog() != nullptr || (!screen->isSaving() && homeNavigator() &&
                                                                     !talvik::test::snackText(*homeNavigator()).isEmpty()); });
  const bool askedDone = co_await asked;
  if (!askedDone) co_return fail(u"nothing happened"_s);
  if (!resetDialog()) co_return fail(talvik::test::snackText(*homeNavigator()));
  co_return ok(shownLabel(u"resetCodeText"_s));
}

// reset-code <code>: typed into the code dialog; answers once the identity is confirmed, or the
// dialog's own error (the dialog is then cancelled).
kit::Task<QString> typeResetCode(QString code) {
  QWidget *dialog = resetDialog();
  if (!dialog) co_return fail(u"no code dialog"_s);
  auto *field = dialog->findChild<QLineEdit *>(u"resetCode"_s);
  // An earlier code may still be in the field, and the new one would be appended to it.
  field->clear();
  QTest::keyClicks(field, code);
  QTest::mouseClick(dialog->findChild<QPushButton *>(u"resetConfirm"_s), Qt::LeftButton);
  auto answered = until([] {
    PaymentPinScreen *screen = onScreen<PaymentPinScreen>();
    return (screen && screen->identityConfirmed()) || !shownLabel(u"resetCodeError"_s).isEmpty();
  });
  const bool answeredDone = co_await answered;
  if (!answeredDone) co_return fail(u"no answer to the code"_s);
  if (onScreen<PaymentPinScreen>()->identityConfirmed()) co_return ok(u"identity confirmed"_s);
  // The error has to be read before Cancel is clicked, because shownLabel finds visible labels
  // only.
  const QString error = shownLabel(u"resetCodeError"_s);
  if (QPushButton *cancel = buttonOnScreen(u"Cancel"_s)) QTest::mouseClick(cancel, Qt::LeftButton);
  co_return fail(error);
}

// new-pin <pin>: the new PIN twice and the main button; answers once it is saved.
kit::Task<QString> saveNewPin(QString pin) {
  PaymentPinScreen *screen = onScreen<PaymentPinScreen>();
  if (!screen) co_return fail(u"no PIN page"_s);
  // Chosen before the save, from the mode the page has while the PIN is being typed.
  const QString expected = screen->mode() == u"change"_s ? u"Payment PIN changed."_s : u"Payment PIN set."_s;
  for (const QString &name : {u"newPin"_s, u"confirmPin"_s}) {
    auto *field = screen->findChild<QLineEdit *>(name);
    field->setFocus();
    QTest::keyClicks(field, pin);
  }
  auto tapping = tap(screen->findChild<QWidget *>(u"saveButton"_s));
  const bool tapped = co_await tapping;
  if (!tapped) co_return fail(u"cannot save"_s);
  // isSaving is also false before a save has begun, so it is not enough alone; the emptied field
  // shows that the typed PIN was taken.
  auto saved = until([screen] {
    return !screen->isSaving() && screen->findChild<QLineEdit *>(u"newPin"_s)->text().isEmpty();
  });
  const bool savedDone = co_await saved;
  if (!savedDone) co_return fail(u"not saved"_s);
  // Earlier messages may still show before the one of this save.
  kit::Navigator *nav = kit::Navigator::of(screen);
  auto told = until([nav, expected] { return talvik::test::snackText(*nav).contains(expected); });
  const bool toldDone = co_await told;
  if (!toldDone) co_return fail(talvik::test::snackText(*nav));
  co_return ok(expected);
}

kit::Task<QString> answer(QString line) {
  // "new-pin 1234" gives the verb "new-pin" and the argument "1234"; further words are not passed
  // to the table's steps. value() returns an empty string for a missing word, so a blank line or a
  // verb without an argument does not read out of range.
  const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const QString verb = words.value(0);
  auto common = commonStep(words);
  // A verb the shared steps answer never reaches the table, so an entry of the same name there
  // would have no effect.
  if (const std::optional<QString> said = co_await common) co_return *said;
  using Step = std::function<kit::Task<QString>(QString)>;
  // Built once, on first use. Steps without an argument are wrapped in lambdas to fit the common
  // signature.
  static const QHash<QString, Step> steps{
      {u"add-email"_s, addEmail},
      {u"page-code"_s, typePageCode},
      {u"write-email"_s, writeEmail},
      {u"change-email"_s, changeEmail},
      {u"verify-code"_s, verifyCode},
      {u"pin-page"_s, [](QString) { return openPinPage(); }},
      {u"forgot"_s, [](QString) { return forgotPin(); }},
      {u"reset-code"_s, typeResetCode},
      {u"new-pin"_s, saveNewPin},
      {u"set-pin"_s, [](QString pin) { return setFirstPin(peerWindow(), pin); }},
  };
  if (!steps.contains(verb)) co_return fail(u"unknown command "_s + verb);
  // The argument and the copied function are temporaries that end with this statement, before the
  // task is awaited. Steps therefore take their string by value, which the coroutine keeps for
  // itself. A coroutine lambda with captures would lose them here.
  auto stepping = steps.value(verb)(words.value(1));
  const QString said = co_await stepping;
  co_return said;
}

}  // namespace

int pinResetMain() { return servePeer(peerPlatform(), answer, &peerWindow()); }

}  // namespace pin_reset_acceptance
