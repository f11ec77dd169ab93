#pragma once
// One person at the app in a process of their own doing the business wallet's steps: an owner who turns
// the wallet on and keeps "Get paid" open, or a customer who pays the business from its page. Each
// command line does one step and waits in the app until its outcome shows.

namespace bizwallet_acceptance {

int bizWalletMain();

}  // namespace bizwallet_acceptance
