#include "app/utils/payment_pin_step.h"

#include "app/services/error_handler.h"
#include "kit/errors.h"

namespace {

payment_pin_step::Gate &installedGate() {
  static payment_pin_step::Gate gate;
  return gate;
}

}  // namespace

namespace payment_pin_step {

kit::Task<bool> pass(QWidget *context) {
  Gate gate = installedGate();
  if (gate) {
    auto asking = gate(context);
    co_return co_await asking;
  }
  // No PIN gate is built into this module yet: money stays where it is.
  ErrorHandler::show(context, std::make_exception_ptr(kit::UserError(QStringLiteral("Payment PIN is not available."))),
                     {.message = QStringLiteral("Payment PIN is not available.")});
  co_return false;
}

void setGate(Gate gate) { installedGate() = std::move(gate); }

}  // namespace payment_pin_step
