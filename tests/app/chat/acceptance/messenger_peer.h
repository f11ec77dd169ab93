#pragma once
// One person at the app in a process of their own: the whole app on the profile and cloud folder of the
// environment, driven through its screens the way a person uses them. Each command line does one
// person's step and waits in the app until its outcome shows, answering "ok ..." or "fail <what>".

#include <QString>

#include "kit/task.h"

class QWidget;

namespace messaging_acceptance {

// The child process's main: starts the app and answers command lines until its input closes.
int messengerMain();

// One of the same steps for another peer's app in `window`: inbox, open-row <title>, sees <text>, ...
// ("fail unknown command ..." for a line it does not know).
kit::Task<QString> messengerStep(QString line, QWidget *window);

}  // namespace messaging_acceptance
