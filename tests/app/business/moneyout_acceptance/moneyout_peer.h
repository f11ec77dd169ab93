#pragma once
// A person at the app in a process of their own, for the money-out journey: the owner of a business or
// a member of its team.

namespace moneyout_acceptance {

int moneyOutMain();

}  // namespace moneyout_acceptance
