#pragma once
// Whether the person has an e-mail address on file and whether it counts as verified, read one way
// for every screen that says so (the feed's next-step card, the settings, the add-money sheet): the
// server marks the profile with the address a confirmed code went to, and the account carries its
// own flag for an address verified at sign-up. An address changed after its verification is
// unverified again.

#include <QString>

#include <optional>

#include "cloud/auth/auth.h"
#include "kit/value.h"

struct EmailStanding {
  QString address;  // the usable address on file; empty when none (or only a phone account's placeholder)
  bool verified = false;
};

EmailStanding emailStandingOf(const kit::Map &user, const std::optional<cloud::User> &account);
