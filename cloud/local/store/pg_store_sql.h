#pragma once
// What the PostgreSQL engine's statements and its schema's functions share.

// The database's clock, in microseconds (PgStoreEngine::commitTimeFrom() makes a commit's time of it).
#define PG_STORE_CLOCK "(floor(extract(epoch FROM clock_timestamp()) * 1000000))::bigint * 1000"
