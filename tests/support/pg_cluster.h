#pragma once

#include <QString>

namespace pg_cluster {

// The address of a new, empty database on the tests' PostgreSQL server: the one scripts/test started
// (TALVIK_TEST_DATABASE), else a throwaway cluster this process starts on first use and stops at exit.
// Fails the calling test (empty result) when no server can be had.
QString freshDatabase();

// The server's own address (its maintenance database), for tests that stop or watch connections.
QString serverAddress();

}  // namespace pg_cluster
