#pragma once
// One person at the app in a process of their own, working in a business workspace through its
// screens: the details and logo saved, a business chosen in the switcher, what the assistant wrote
// logged and the log read back. Each command line does one step and answers "ok ..." or "fail <what>".

namespace workspace_acceptance {

int workspaceMain();

}  // namespace workspace_acceptance
