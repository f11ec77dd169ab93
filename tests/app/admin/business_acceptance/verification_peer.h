#pragma once
// One person at the app in a process of their own: the owner's business steps of the team peer, and a
// staff member's console steps over business verification. Each command line does one step and waits
// in the app until its outcome shows, answering "ok ..." or "fail <what>".

namespace business_verification_acceptance {

int verificationMain();

}  // namespace business_verification_acceptance
