#pragma once
// A newcomer at the app in a process of their own: signs up through the screens (with a photo picked
// from disk) and signs out from the account settings, answering each step "ok ..." or "fail <what>".

namespace newcomer_acceptance {

int newcomerMain();

}  // namespace newcomer_acceptance
