#pragma once
// One person at the app in a process of their own, buying bills through its screens. Each command
// line does one step and waits in the app until its outcome shows, answering "ok ..." or "fail <what>".

namespace bills_acceptance {

int billsMain();

}  // namespace bills_acceptance
