#pragma once
// One person at the app in a process of their own, doing feed steps through its screens: writing a
// thread in the composer, reading the feed and a thread, liking, replying, reposting, quoting and
// deleting. Each command line does one step and waits in the app until its outcome shows, answering
// "ok ..." or "fail <what>".

namespace feed_acceptance {

int feedMain();

}  // namespace feed_acceptance
