#pragma once
// One person at the app in a process of their own, doing people steps through its screens: finding
// someone on Discover, following, reading counts, editing the photo, reaching account security. Each
// command line does one step and waits in the app until its outcome shows, answering "ok ..." or
// "fail <what>".

namespace people_acceptance {

int peopleMain();

}  // namespace people_acceptance
