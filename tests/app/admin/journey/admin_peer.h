#pragma once
// One person at the app in a process of their own for the console's journey: a staff member at the
// console's reports, people, audit log and dashboard, or a person meeting its decisions (the restricted
// screen, the release card on the chat list), with the messenger's chat steps beside them. Each command
// line does one step and waits in the app until its outcome shows, answering "ok ..." or "fail <what>".

namespace admin_acceptance {

int adminMain();

}  // namespace admin_acceptance
