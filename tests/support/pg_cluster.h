#pragma once

#include <QString>

namespace pg_cluster {

// The address of a new, empty database on the tests' PostgreSQL server: the one scripts/test started
// (TALVIK_TEST_DATABASE), else a throwaway cluster this process starts on first use and stops at exit.
// Fails the calling test (empty result) when no server can be had.
// With `server`: a new database on that server instead.
QString freshDatabase(const QString &server = {});

// The server's own address (its maintenance database), for tests that stop or watch connections.
QString serverAddress();

// A throwaway cluster of this process with PostgreSQL's own durable settings, reached over TCP on
// 127.0.0.1, as the benchmarks measure on (never the tests' fast one); empty when it cannot start.
QString durableServerAddress();

}  // namespace pg_cluster
