#pragma once
// One person at the app in a process of their own for the ride areas' and certificates' journey: a
// staff member at the ride service's page (its areas and the area editor) and at the learning centre's
// page (its certificates), a rider planning and requesting a ride from where the device is
// (TALVIK_TEST_POSITION, "lat,lng"), or a learner earning a certificate through the learning screens
// and finding it again on the learning centre's front page. Each command line does one step and waits
// in the app until its outcome shows, answering "ok ..." or "fail <what>".

namespace drive_acceptance {

int areaPersonMain();

}  // namespace drive_acceptance
