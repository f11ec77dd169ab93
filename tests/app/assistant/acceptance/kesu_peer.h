#pragma once
// One person at the app in a process of their own, doing Kesu steps through its screen: asking,
// attaching files for a reading job, exporting an answer, buying tokens with the PIN, paying an order
// Kesu prepared, speaking a prompt, and opening a conversation from the history; and, for a business
// owner, the wallet that receives an order's money. Each command line does one step and waits in the
// app until its outcome shows, answering "ok ..." or "fail <what>".

namespace kesu_acceptance {

int kesuMain();

}  // namespace kesu_acceptance
