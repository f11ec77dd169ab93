#pragma once
// The payment PIN dialog as a person answers it, for the acceptance peers that pay.

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

#include "app/wallet/payment_confirmation.h"
#include "app/wallet/pin/require_payment_pin.h"
#include "support/acceptance_steps.h"

namespace talvik::test::acceptance {

// The PIN (twice for a first one), then the dialog's main button; a later offer of device unlock is
// declined.
inline kit::Task<QString> answerPin(QString pin) {
  using namespace Qt::StringLiterals;
  auto asked = until([] { return onScreen<PaymentPinDialog>() != nullptr; });
  const bool askedDone = co_await asked;
  if (!askedDone) co_return fail(u"no PIN dialog"_s);
  PaymentPinDialog *dialog = onScreen<PaymentPinDialog>();
  for (const QString &name : {u"pinField"_s, u"confirmField"_s})
    if (auto *field = dialog->findChild<QLineEdit *>(name)) {
      field->setFocus();
      QTest::keyClicks(field, pin);
    }
  QTest::mouseClick(dialog->findChild<QPushButton *>(u"pinSubmit"_s), Qt::LeftButton);
  auto closed = until([] {
    if (QPushButton *notNow = buttonOnScreen(u"Not now"_s)) QTest::mouseClick(notNow, Qt::LeftButton);
    return onScreen<PaymentPinDialog>() == nullptr;
  });
  const bool closedDone = co_await closed;
  if (!closedDone) co_return fail(u"the PIN dialog stayed"_s);
  co_return ok(u"pin"_s);
}

// The confirmation before a payment, as the person reads it: its rows ("To|Bola", "Amount|₦1,500.00",
// ...) joined by "; " after "ok ", once "Pay" is pressed.
inline kit::Task<QString> confirmPayment() {
  using namespace Qt::StringLiterals;
  auto asked = until([] { return onScreen<PaymentConfirmationSheet>() != nullptr; });
  const bool askedDone = co_await asked;
  if (!askedDone) co_return fail(u"no payment confirmation"_s);
  PaymentConfirmationSheet *sheet = onScreen<PaymentConfirmationSheet>();
  const QString rows = sheet->rows().join(u"; "_s);
  QTest::mouseClick(sheet->payButton(), Qt::LeftButton);
  auto closed = until([] { return onScreen<PaymentConfirmationSheet>() == nullptr; });
  const bool closedDone = co_await closed;
  if (!closedDone) co_return fail(u"the confirmation stayed"_s);
  co_return ok(rows);
}

// A first PIN set through the PIN gate opened over `window`, as the person types it.
inline kit::Task<QString> setFirstPin(QWidget *window, QString pin) {
  using namespace Qt::StringLiterals;
  auto result = std::make_shared<std::optional<bool>>();
  kit::detach([](QWidget *over, std::shared_ptr<std::optional<bool>> out) -> kit::Task<void> {
    auto gate = requirePaymentPin(over);
    *out = co_await gate;
  }(window, result), "acceptance.setFirstPin");
  auto answering = answerPin(pin);
  const QString answered = co_await answering;
  if (!answered.startsWith(u"ok"_s)) co_return answered;
  auto passed = until([result] { return result->has_value(); });
  const bool passedDone = co_await passed;
  if (!passedDone || !**result) co_return fail(u"the PIN was not set"_s);
  co_return ok(u"pin set"_s);
}

}  // namespace talvik::test::acceptance
