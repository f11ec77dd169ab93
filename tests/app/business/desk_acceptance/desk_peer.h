#pragma once
// One person at the app in a process of their own doing the invoice desk's steps: the owner who turns
// the business wallet on, issues an invoice and keeps its QR open, looks at the desk, and writes and
// exports a letter; or the customer who pays a pasted invoice code from the wallet. Each command line
// does one step and waits in the app until its outcome shows.

namespace desk_acceptance {

int deskPersonMain();

}  // namespace desk_acceptance
