#pragma once
// A staff member at the console in a process of their own: the wallet monitor and the deposits screen,
// driven through their views. Each command line does one step and answers "ok ..." or "fail <what>".

namespace wallet_admin_acceptance {

int walletAdminMain();

}  // namespace wallet_admin_acceptance
