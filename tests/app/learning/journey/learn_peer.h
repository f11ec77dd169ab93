#pragma once
// One person at the app in a process of their own, learning through its screens: a module walked
// lesson by lesson with each check and then its quiz, the track's exam, a profile's certificates as
// another person sees them, and the partner application. Each command line does one step and waits in
// the app until its outcome shows, answering "ok ..." or "fail <what>".

namespace learn_acceptance {

int learnMain();

}  // namespace learn_acceptance
