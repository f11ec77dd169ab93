#pragma once
// One person at the app in a process of their own doing the card counter's steps: a cashier at the
// counter of a shop whose card terminal (the terminal's card payment app, acted by the peer) Talvik has
// issued, or the owner with "Get paid" open who issues the receipt of a payment. Each command line does
// one step and waits in the app until its outcome shows.

namespace card_acceptance {

int cardPersonMain();

}  // namespace card_acceptance
