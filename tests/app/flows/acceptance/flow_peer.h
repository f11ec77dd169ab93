#pragma once
// One person at the app in a process of their own, doing Flow steps through its screens with the
// desktop's own video player: posting from the composer, watching the pager, loving, commenting,
// replying, reposting, buying and saving a video, and what an owner's page shows. Each command line
// does one step and waits in the app until its outcome shows, answering "ok ..." or "fail <what>".

#include "support/peer_process.h"

namespace flow_acceptance {

int flowMain();
// The same, with `more` answering the lines that are not Flow's steps.
int flowMainWith(talvik::test::PeerCommands::Handler more);

}  // namespace flow_acceptance
