#pragma once
// One person at the app in a process of their own, at a business's public side or behind it: the
// directory, a business's page, following it, its products and prices, buying one with the PIN, and,
// for the owner, stock changes, the shelf and the wallet's history. Each command line does one step
// and waits in the app until its outcome shows, answering "ok ..." or "fail <what>".

#include <QString>

#include "kit/task.h"

namespace storefront_acceptance {

int storefrontMain();
// One step line answered, for a peer that takes other steps too.
kit::Task<QString> storefrontStep(QString line);

}  // namespace storefront_acceptance
