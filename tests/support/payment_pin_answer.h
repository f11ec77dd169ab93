#pragma once
// The payment PIN dialog as a person answers it, for the acceptance peers that pay.

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/utils/require_payment_pin.h"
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

}  // namespace talvik::test::acceptance
