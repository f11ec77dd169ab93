#pragma once
// One person at the app in a process of their own, doing business-team steps through its screens: the
// owner's workspace (details, verification, team, plans), the bell's invitation answered by the
// invitee, the team as a member sees it, and a staff reviewer's decision. Each command line does one
// step and waits in the app until its outcome shows, answering "ok ..." or "fail <what>".

#include <QString>

#include "kit/task.h"

namespace team_acceptance {

int teamMain();
// One step line answered, for a peer that takes other steps too.
kit::Task<QString> teamStep(QString line);

}  // namespace team_acceptance
