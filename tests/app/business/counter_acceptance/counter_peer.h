#pragma once
// One person at the app in a process of their own for the counter's journey: the owner at the counter
// of their business (charging by transfer, cash and credit, the customer book), with "Get paid" open;
// or a customer who reads the business's chat and pays the business from its page. The wallet's and
// the chat's steps are theirs (bizwallet_peer.h, messenger_peer.h); each command line does one step and
// waits in the app until its outcome shows.

namespace counter_acceptance {

int counterMain();

}  // namespace counter_acceptance
