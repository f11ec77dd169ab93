#pragma once
// The SQLite file system the cloud's files open with: the default one, but for the write-ahead log,
// whose frames a commit hands to the OS in one write rather than two for each page.

namespace cloud::local {

// The name to open a cloud file with (registered on first use); the default file system when it
// cannot be made.
const char *bufferedWalVfs();

}  // namespace cloud::local
