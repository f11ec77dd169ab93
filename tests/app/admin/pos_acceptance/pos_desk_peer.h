#pragma once
// One person at the app in a process of their own for the card-terminal journey: a business owner at
// his workspace and its "Get a POS" page, or staff at the POS desk (its access page, stock import,
// applications, the processor's notifications and the monthly report). Each command line does one step
// and waits in the app until its outcome shows, answering "ok ..." or "fail <what>".

namespace pos_desk_acceptance {

int posDeskMain();

}  // namespace pos_desk_acceptance
