#pragma once
// One person at the app in a process of their own doing the business wallet's steps: an owner who turns
// the wallet on and keeps "Get paid" open, or a customer who pays the business from its page. Each
// command line does one step and waits in the app until its outcome shows.

#include <QString>
#include <QStringList>

#include <optional>

#include "kit/task.h"

namespace bizwallet_acceptance {

int bizWalletMain();

// The same steps for a peer that takes other steps too: turn-on, get-paid, landed <amount>, set-pin
// <pin> and pay-business <businessId> <naira> <pin>; none for any other line.
kit::Task<std::optional<QString>> bizWalletStep(QStringList words);

}  // namespace bizwallet_acceptance
