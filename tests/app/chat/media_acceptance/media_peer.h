#pragma once
// One person at the app in a process of their own, on the profile and cloud folder of the environment,
// exchanging media. Each command line is one step; it waits in the app until its outcome shows and
// answers "ok ..." or "fail <what>".

namespace media_acceptance {

// The child process's main: starts the app and answers command lines until its input closes.
int mediaPeerMain();

}  // namespace media_acceptance
