#pragma once
// One person at the app in a process of their own who takes every kind of business step: the shelf's,
// the storefront's, the team's and the chat's. A line names whose steps it is ("shelf", "store", "team"
// or "chat") before the step itself, which that kind of peer answers as it would alone.

namespace shop_acceptance {

int shopMain();

}  // namespace shop_acceptance
