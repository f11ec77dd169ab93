#pragma once
// One person at the app in a process of their own, doing status steps through its screens: posting
// from the composer, watching the strip above the inbox, the viewer's timed pages, holding, reacting,
// replying and the owner's audience. Each command line does one step and waits in the app until its
// outcome shows, answering "ok ..." or "fail <what>".

namespace story_acceptance {

int storyMain();

}  // namespace story_acceptance
