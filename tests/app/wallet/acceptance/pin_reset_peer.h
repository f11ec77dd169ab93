#pragma once
// One person at the app in a process of their own, doing the steps of an account and its payment PIN:
// adding an e-mail address on the one-time code page, setting a PIN, changing contacts through the
// app's own clients, and resetting a forgotten PIN on the payment PIN page. Each command line does one
// step and answers "ok ..." or "fail <what>".

namespace pin_reset_acceptance {

// The child process's main: starts the app and answers command lines until its input closes.
int pinResetMain();

}  // namespace pin_reset_acceptance
