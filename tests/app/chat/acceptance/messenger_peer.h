#pragma once
// One person at the app in a process of their own: the whole app on the profile and cloud folder of the
// environment, driven through its screens the way a person uses them. Each command line does one
// person's step and waits in the app until its outcome shows, answering "ok ..." or "fail <what>".

#include <QString>

#include "kit/platform.h"
#include "kit/task.h"

class ChatScreen;
class QWidget;

namespace messaging_acceptance {

// The child process's main: starts the app and answers command lines until its input closes.
int messengerMain();

// For a peer that takes other steps too: the messenger's fakes set into `platform` (its file dialogs
// are the fake the platform already holds), and one step line answered.
void prepareMessengerSteps(kit::Platform &platform);
kit::Task<QString> messengerStep(QString line);

// In `chat`, shown in `window`: the attach sheet opened and its option labelled `label` tapped. Empty
// once tapped, else what was missing.
kit::Task<QString> tapAttachOption(QWidget *window, ChatScreen *chat, QString label);
// The attach sheet's "Business document", then the kind's button (`documentKind_<kind>`) tapped.
kit::Task<QString> pickBusinessDocument(QWidget *window, ChatScreen *chat, QString kind);

}  // namespace messaging_acceptance
