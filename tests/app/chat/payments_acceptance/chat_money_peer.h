#pragma once
// One person at the app in a process of their own, on the profile and cloud folder of the environment,
// doing conversation steps (polls, forwards, money requests, stars) through its screens. Each command
// line does one step and waits in the app until its outcome shows, answering "ok ..." or "fail <what>".

namespace chat_money_acceptance {

int chatMoneyMain();

}  // namespace chat_money_acceptance
