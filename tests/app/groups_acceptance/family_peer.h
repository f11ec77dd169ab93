#pragma once
// One person at the app in a process of their own, driven through the group screens: the start
// screen's group tab and join field, the group page's invite link and join requests, and pinning.

namespace groups_acceptance {

// The child process's main: starts the app and answers command lines until its input closes.
int familyMain();

}  // namespace groups_acceptance
