#pragma once
// One person at the app in a process of their own, working in a business workspace through its
// screens: the details and logo saved, a business chosen in the switcher, what the assistant wrote
// logged and the log read back, the wallet card read and its tiles tapped. Each command line does one
// step and answers "ok ..." or "fail <what>".

#include <QString>

#include "kit/task.h"

class KesuBusinessContextScreen;

namespace workspace_acceptance {

int workspaceMain();

// One step line answered, for a peer that takes other steps too (its file dialogs must be the fake's).
kit::Task<QString> workspaceStep(QString line);

// The workspace page shown last, if any; and the signed-in person's own opened over the home once it
// has loaded (answers its title).
KesuBusinessContextScreen *shownWorkspace();
kit::Task<QString> openWorkspace();

}  // namespace workspace_acceptance
