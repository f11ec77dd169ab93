/*
 * Judges a certificate from its own fields: withdrawal settles the matter first, and only then is
 * the expiry held against the clock.
 */
#include "cloud/local/learning/learning_certificates.h"

#include "kit/clock.h"

namespace cloud::local::learning {

bool certificateWithdrawn(const kit::Map &c) { return c.value(QStringLiteral("status")).asString() == QLatin1String("revoked"); }

bool certificateInForce(const kit::Map &c) {
  if (certificateWithdrawn(c)) return false;
  const auto expires = kit::parseIso(c.value(QStringLiteral("expiresAt")).asString());
  // A certificate expiring at this very moment has lapsed.
  return !expires || !expires->isValid() || *expires > kit::Clock::nowUtc();
}

}  // namespace cloud::local::learning
