#pragma once
// A growth partner's figures, counted on the server from the referral links and the referred people's
// wallet records; shared by the partner's own page and the staff roster.

#include <QString>

#include "cloud/local/store/store.h"
#include "kit/value.h"

namespace cloud::local::partners {

struct Figures {
  qint64 referred = 0;
  qint64 activated = 0;
};

// The partner's terms as stored, with the programme's defaults where a partner has none.
struct Terms {
  qint64 bountyKobo = 5000;
  qint64 minFundingKobo = 50000;
  qint64 minSpendKobo = 10000;
  qint64 tier2UnlockActivations = 100;
  static Terms of(const kit::Map &partner);
};

Figures count(Store &store, const QString &partnerId, const Terms &terms);
// The stored tier, raised to 2 once the activations reach the unlock.
qint64 tierOf(const kit::Map &partner, const Terms &terms, const Figures &figures);

}  // namespace cloud::local::partners
