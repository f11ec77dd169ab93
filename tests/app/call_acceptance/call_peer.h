#pragma once
// One person at the app in a process of their own, driven through the call screens by the test's lines.

namespace call_acceptance {
int callerMain();
}
