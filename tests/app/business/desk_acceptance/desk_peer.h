#pragma once
// One person at the app in a process of their own doing the invoice desk's steps: the owner who turns
// the business wallet on, issues an invoice and keeps its QR open, looks at the desk, and writes and
// exports documents in the workspace; or the customer who pays a pasted invoice code from the wallet. Each command line
// does one step and waits in the app until its outcome shows.

#include <QString>

#include "kit/platform.h"
#include "kit/task.h"

namespace talvik::test {
class CloudTestbed;
}

namespace desk_acceptance {

int deskPersonMain();

// For a peer that takes other steps too: the desk's fakes set into `platform` (file dialogs that save
// into the folder a step names and open what the fake is told, and the clipboard), and one step line
// answered.
void prepareDeskSteps(kit::Platform &platform);
kit::Task<QString> deskStep(QString line);

// The issue dialog, once something opened it: the customer, a purpose, the naira amount, "Issue
// invoice"; answers the QR's amount and payload once the QR dialog shows.
kit::Task<QString> sendIssueDialog(QString amount, QString customer);

// The test's side: `kobo` paid into the person's wallet by card, as the ledger books a funding.
void fundWallet(talvik::test::CloudTestbed &bed, const QString &uid, qint64 kobo);

}  // namespace desk_acceptance
