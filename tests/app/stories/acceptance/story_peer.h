#pragma once
// One person at the app in a process of their own, doing status steps through its screens: posting
// from the composer, watching the strip above the inbox, the viewer's timed pages, holding, reacting,
// replying and the owner's audience. Each command line does one step and waits in the app until its
// outcome shows, answering "ok ..." or "fail <what>".

#include <QString>

#include "kit/task.h"

namespace story_acceptance {

int storyMain();
// One of the steps above, in a peer of another feature's steps: a text status needs nothing more.
kit::Task<QString> storyStep(QString line);

}  // namespace story_acceptance
