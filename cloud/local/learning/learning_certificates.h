#pragma once
// What a certificate record says about itself, read the same way by its public page, the exam that
// will not issue a second one, and the staff figures.

#include "kit/value.h"

namespace cloud::local::learning {

// Withdrawn by staff ("revoked").
bool certificateWithdrawn(const kit::Map &certificate);
// Neither withdrawn nor past its expiry (one without a readable expiry does not expire).
bool certificateInForce(const kit::Map &certificate);

}  // namespace cloud::local::learning
