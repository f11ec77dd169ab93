#pragma once
// One member of a business at the app in a process of their own, doing the shelf's steps through its
// screens: opening the shelf, setting up headings, adding products, receiving goods (and saving the
// goods-in note), counting stock, printing labels, and reading what the shelf shows of a product. Each
// command line does one step and waits in the app until its outcome shows, answering "ok ..." or
// "fail <what>".

#include <QString>

#include "kit/platform.h"
#include "kit/task.h"

namespace shelf_acceptance {

int shelfMain();

// For a peer that takes other steps too: the shelf's fakes set into `platform` (its file dialogs are
// the fake the platform already holds), and one step line answered.
void prepareShelfSteps(kit::Platform &platform);
kit::Task<QString> shelfStep(QString line);

}  // namespace shelf_acceptance
