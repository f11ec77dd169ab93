#pragma once
// The owner of a business at the app in a process of their own, reading the business's health: turning
// the wallet on, the reports screen with its alerts, the health screen, a report's PDF and the summary
// read aloud. Each command line does one step and waits in the app until its outcome shows.

namespace health_acceptance {

int healthMain();

}  // namespace health_acceptance
