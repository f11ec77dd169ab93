/*
 * Passes the PIN question to an installed gate, or to requirePaymentPin() when there is none.
 */
#include "app/wallet/pin/payment_pin_step.h"

#include "app/wallet/pin/require_payment_pin.h"

namespace {

payment_pin_step::Gate &installedGate() {
  static payment_pin_step::Gate gate;
  return gate;
}

}  // namespace

namespace payment_pin_step {

kit::Task<bool> pass(QWidget *context) {
  // A copy, so setGate() during the wait cannot destroy the running callable.
  Gate gate = installedGate();
  if (gate) {
    auto asking = gate(context);
    co_return co_await asking;
  }
  auto asking = requirePaymentPin(context);
  co_return co_await asking;
}

void setGate(Gate gate) { installedGate() = std::move(gate); }

}  // namespace payment_pin_step
