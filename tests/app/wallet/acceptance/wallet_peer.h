#pragma once
// One person at the app in a process of their own, on the profile and cloud folder of the environment,
// doing wallet steps through its screens. Each command line does one step and waits in the app until
// its outcome shows, answering "ok ..." or "fail <what>".

namespace wallet_acceptance {

// The child process's main: starts the app and answers command lines until its input closes.
int walletMain();

}  // namespace wallet_acceptance
