// The PostgreSQL engine's tables and functions, made by the first node that finds them missing (or
// older than it).

#include "cloud/local/store/pg_store_engine.h"

#include <tuple>

#include "cloud/firestore/firestore_error.h"
#include "cloud/local/store/pg_store_sql.h"

namespace cloud::local {
namespace {

// Paths compare byte by byte (COLLATE "C"), as the store orders them; keys are bytea, compared so too.
constexpr const char *pgStoreSchema =
    "CREATE TABLE IF NOT EXISTS store_documents("
    " id bigserial PRIMARY KEY, path text COLLATE \"C\" NOT NULL UNIQUE, parent text NOT NULL,"
    " collection_id text NOT NULL, data bytea NOT NULL, create_ns bigint NOT NULL, update_ns bigint NOT NULL,"
    " version bigint NOT NULL);"
    "CREATE INDEX IF NOT EXISTS store_documents_parent ON store_documents(parent);"
    "CREATE INDEX IF NOT EXISTS store_documents_group ON store_documents(collection_id);"
    "CREATE TABLE IF NOT EXISTS store_changes(seq bigserial PRIMARY KEY, path text NOT NULL, commit_ns bigint NOT NULL);"
    // The table whose lock a transaction holds while it appends to the change log and commits, so that
    // the log's sequence follows the order in which commits become visible (its row is not used).
    "CREATE TABLE IF NOT EXISTS store_clock(id int PRIMARY KEY CHECK (id = 1), last_ns bigint NOT NULL);"
    "INSERT INTO store_clock VALUES (1, 0) ON CONFLICT DO NOTHING;"
    "CREATE TABLE IF NOT EXISTS store_index("
    " doc bigint NOT NULL, field text NOT NULL, kind integer NOT NULL, key bytea NOT NULL,"
    " parent text NOT NULL, collection_id text NOT NULL, path_key bytea NOT NULL,"
    " PRIMARY KEY(doc, field, kind, key));"
    "CREATE INDEX IF NOT EXISTS store_index_parent ON store_index(parent, field, kind, key, path_key);"
    "CREATE INDEX IF NOT EXISTS store_index_group ON store_index(collection_id, field, kind, key, path_key);"
    // What the triggers of a commit owe, until a node has run them; `owner` holds it until `lease_until`.
    "CREATE TABLE IF NOT EXISTS store_trigger_runs(id bigserial PRIMARY KEY, owner text NOT NULL,"
    " lease_until timestamptz NOT NULL, commit_ns bigint NOT NULL, run bytea NOT NULL);"
    "CREATE INDEX IF NOT EXISTS store_trigger_runs_lease ON store_trigger_runs(lease_until);";

// Fails the transaction as one that lost to another unless `ok`: a statement's own check that what it
// wrote is what the transaction read, made before anything sent after it (its COMMIT) runs. Made apart
// from the tables, so that a database made before it gets it without touching them.
//
// store_write: the held writes of a transaction in one statement whatever their number (see
// PgStoreEngine::heldStatement()), index entries joining their document by path so that a new
// document's entries get its new id. Its plan is made once per connection (the planner would otherwise
// plan it again for every commit, which costs as much as running it), without knowing how many rows
// each array holds: every table is reached through its indexes, one row at a time, which is what a
// commit of a few documents needs however large the tables grow.
constexpr const char *pgStoreFunctions =
    "CREATE OR REPLACE FUNCTION store_expect(ok boolean) RETURNS boolean LANGUAGE plpgsql AS $$ BEGIN"
    " IF NOT ok THEN RAISE EXCEPTION 'a document changed under the transaction' USING ERRCODE = 'serialization_failure';"
    " END IF; RETURN true; END $$;"
    "CREATE OR REPLACE FUNCTION store_write(text[], text[], text[], bytea[], bigint[], bigint[], text[], bytea[], bigint[], text[],"
    " text[], text[], integer[], bytea[], text[], text[], integer[], bytea[], bytea[], bigint[], text[], integer[], bigint[], bytea[])"
    " RETURNS bigint LANGUAGE plpgsql SET plan_cache_mode = force_generic_plan"
    " SET enable_seqscan = off SET enable_hashjoin = off SET enable_mergejoin = off AS $$ DECLARE written bigint; BEGIN"
    " WITH ins AS (INSERT INTO store_documents(path, parent, collection_id, data, create_ns, update_ns, version)"
    " SELECT v.p, v.pa, v.g, v.d, v.c, v.u, 1 FROM unnest($1, $2, $3, $4, $5, $6) AS v(p, pa, g, d, c, u)"
    " ON CONFLICT(path) DO NOTHING RETURNING id, path, parent, collection_id),"
    " upd AS (UPDATE store_documents s SET data = v.d, update_ns = v.u, version = s.version + 1"
    " FROM unnest($7, $8, $9) AS v(p, d, u) WHERE s.path = v.p RETURNING s.id, s.path, s.parent, s.collection_id),"
    " del AS (DELETE FROM store_documents s WHERE s.path = ANY($10) RETURNING s.id),"
    " deli AS (DELETE FROM store_index i USING del WHERE i.doc = del.id),"
    " ids AS (SELECT * FROM ins UNION ALL SELECT * FROM upd),"
    " stale AS (DELETE FROM store_index i USING ids, unnest($11, $12, $13, $14) AS v(p, f, k, key)"
    " WHERE ids.path = v.p AND i.doc = ids.id AND i.field = v.f AND i.kind = v.k AND i.key = v.key),"
    " fresh AS (INSERT INTO store_index(doc, field, kind, key, parent, collection_id, path_key)"
    " SELECT ids.id, v.f, v.k, v.key, ids.parent, ids.collection_id, v.pk FROM ids"
    " JOIN unnest($15, $16, $17, $18, $19) AS v(p, f, k, key, pk) ON ids.path = v.p ON CONFLICT DO NOTHING),"
    " runs AS (INSERT INTO store_trigger_runs(id, owner, lease_until, commit_ns, run)"
    " SELECT v.id, v.o, clock_timestamp() + v.l * interval '1 millisecond', v.c, v.r FROM unnest($20, $21, $22, $23, $24) AS v(id, o, l, c, r))"
    " SELECT (SELECT count(*) FROM ins) + (SELECT count(*) FROM upd) INTO written;"
    " RETURN written; END $$;";

constexpr qint64 pgSchemaLock = 0x74616c76696b01;  // taken while a node creates the tables

// The change log after a sequence, with the log's first
// entry in each row, and last a row of the database's clock alone. Read through a function so that its
// plan is made once per connection: planned for each sequence it cost more than reading the log (the
// planner keeps a new plan for each while the log's end looks rarer than any guess). The plan reads the
// log through its index however little the database knows of the table yet.
constexpr const char *pgChangesFunction =
    "CREATE OR REPLACE FUNCTION store_changes_after(after bigint)"
    " RETURNS TABLE(s bigint, p text, f bigint, ns bigint, clock bigint) LANGUAGE plpgsql"
    " SET plan_cache_mode = force_generic_plan SET enable_seqscan = off AS $$ BEGIN RETURN QUERY"
    " SELECT c.seq, c.path, (SELECT min(m.seq) FROM store_changes m), c.commit_ns, 0::bigint FROM store_changes c"
    " WHERE c.seq > after UNION ALL SELECT NULL, NULL, NULL, NULL, " PG_STORE_CLOCK " ORDER BY 1 NULLS LAST; END $$;";
// Documents by path, for a batch's reads (see readChangesAndDocuments()): planned once per connection
// too, through the path's index.
constexpr const char *pgReadPathsFunction =
    "CREATE OR REPLACE FUNCTION store_read_paths(paths text[])"
    " RETURNS TABLE(p text, d bytea, c bigint, u bigint, v bigint) LANGUAGE plpgsql"
    " SET plan_cache_mode = force_generic_plan SET enable_seqscan = off AS $$ BEGIN RETURN QUERY"
    " SELECT s.path::text, s.data, s.create_ns, s.update_ns, s.version FROM store_documents s WHERE s.path = ANY(paths); END $$;";
// The log's entries with their documents' keys (see ChangeKeys), for a database made before they were
// logged too: its older entries have none.
constexpr const char *pgChangeKeysSql =
    "ALTER TABLE store_changes ADD COLUMN IF NOT EXISTS keys bytea;"
    "CREATE OR REPLACE FUNCTION store_changes_keyed_after(after bigint)"
    " RETURNS TABLE(s bigint, p text, f bigint, ns bigint, clock bigint, k bytea) LANGUAGE plpgsql"
    " SET plan_cache_mode = force_generic_plan SET enable_seqscan = off AS $$ BEGIN RETURN QUERY"
    " SELECT c.seq, c.path, (SELECT min(m.seq) FROM store_changes m), c.commit_ns, 0::bigint, c.keys FROM store_changes c"
    " WHERE c.seq > after UNION ALL SELECT NULL, NULL, NULL, NULL, " PG_STORE_CLOCK ", NULL ORDER BY 1 NULLS LAST; END $$;";
// The collection ids of pgUnindexed() (pg_store_engine.cpp), with the SQL patterns of its fields and of
// what lies below them, for dropping the entries a database made before it holds.
constexpr const char *pgDropUnindexedSql =
    "DELETE FROM store_index WHERE (collection_id = 'messages' AND (field IN ('text', 'senderDisplayName', 'senderIdentityType',"
    " 'senderBusinessId', 'senderBusinessVerified', 'reactions', 'readBy', 'linkPreview') OR field LIKE 'reactions.%'"
    " OR field LIKE 'readBy.%' OR field LIKE 'linkPreview.%' OR field LIKE 'text.%' OR field LIKE 'senderDisplayName.%'"
    " OR field LIKE 'senderIdentityType.%' OR field LIKE 'senderBusinessId.%' OR field LIKE 'senderBusinessVerified.%'"
    " OR field IN ('status', 'starredBy') OR field LIKE 'status.%'))"
    " OR (collection_id = 'chats' AND (field IN ('lastMessage', 'lastMessageSenderId', 'unreadCounts')"
    " OR field LIKE 'unreadCounts.%' OR field LIKE 'lastMessage.%' OR field LIKE 'lastMessageSenderId.%'));"
    // Its mark: a database that has it holds no such entries.
    "CREATE OR REPLACE FUNCTION store_index_unindexed_v2() RETURNS void LANGUAGE sql AS $$ SELECT $$;";

}  // namespace

PgStoreEngine::PgStoreEngine(const QString &address) : conn(pg::Connection::open(address)) {
  // Creating what exists would still lock the tables that other nodes write, and deadlock with them.
  const auto ready = [this] {
    const pg::Result r = run("SELECT to_regclass('store_trigger_runs_lease'), to_regprocedure('store_expect(boolean)'),"
                             " to_regproc('store_write'), to_regproc('store_index_unindexed_v2'), to_regproc('store_changes_after'),"
                             " to_regproc('store_read_paths'), to_regproc('store_changes_keyed_after')");
    return std::tuple{!r.isNull(0, 0), !r.isNull(0, 1) && !r.isNull(0, 2) && !r.isNull(0, 4) && !r.isNull(0, 5), !r.isNull(0, 3),
                      !r.isNull(0, 6)};
  };
  if (ready() == std::tuple{true, true, true, true}) return;
  run("BEGIN");
  inTxn = true;
  try {
    run("SELECT pg_advisory_xact_lock($1)", {pgSchemaLock});
    if (const auto [tables, functions, dropped, keyed] = ready(); !tables || !functions || !dropped || !keyed) {
      try {
        if (!tables) conn->script(pgStoreSchema);
        if (!tables || !functions) {
          conn->script(pgStoreFunctions);
          conn->script(pgChangesFunction);
          conn->script(pgReadPathsFunction);
        }
        if (!dropped) conn->script(pgDropUnindexedSql);
        if (!keyed) conn->script(pgChangeKeysSql);
      } catch (const pg::Error &e) {
        throw FirestoreError(QStringLiteral("unavailable"),
                             QStringLiteral("The cloud database cannot be set up (%1)").arg(QString::fromUtf8(e.what())));
      }
    }
    run("COMMIT");
    inTxn = false;
  } catch (...) {
    rollback();
    throw;
  }
}

}  // namespace cloud::local
