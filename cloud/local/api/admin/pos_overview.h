#pragma once
// The card-terminal desk's overview as the server computes it at `now`: the desk's counts and every
// terminal with its last seven days of processor notifications, its health flags and its onboarding.

#include <QDateTime>

#include "cloud/local/store/store.h"
#include "kit/value.h"

namespace cloud::local::pos_overview {

kit::Map compute(Store &store, const QDateTime &now);
// The hourly check: tells every full administrator, once, of terminals newly flagged (quiet, refused
// credits, unassigned payments, reversals to review, runs of declines); a flag that clears is forgotten,
// so its return is told again. Returns how many new flags it told of.
int runHealthCheck(Store &store, const QDateTime &now);

}  // namespace cloud::local::pos_overview
