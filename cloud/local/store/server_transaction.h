#pragma once
// Read-modify-write of documents with server rights as one unit. Every document read is checked again
// when the writes commit; when another connection (another process answering the same kind of call)
// changed one in between, the whole step runs again on fresh reads, so no concurrent write is lost.
// For the backend stand-ins: attempt counters, lock-outs, daily caps, ledgers.

#include <QHash>
#include <QString>

#include <optional>
#include <type_traits>
#include <vector>

#include "cloud/local/store/store.h"
#include "kit/value.h"

namespace cloud::local {

class ServerTransaction {
 public:
  explicit ServerTransaction(Store &store) : store(store) {}

  // The document's data, nullopt when missing. Writes see the state of the store, not earlier writes
  // of this transaction, so read first.
  std::optional<kit::Map> get(const QString &path);
  void set(const QString &path, kit::Map data, bool merge = false);
  void update(const QString &path, kit::Map fields);
  void remove(const QString &path);

  // Commits the writes if nothing read has changed since; false on such a conflict.
  bool tryCommit();

 private:
  Store &store;
  QHash<QString, std::optional<kit::Timestamp>> readVersions;  // nullopt: the document was missing
  QStringList readOrder;
  std::vector<Write> writes;
};

// Attempts before a transaction that keeps meeting conflicts gives up with FirestoreError "aborted".
inline constexpr int serverTransactionAttempts = 20;
[[noreturn]] void throwServerTransactionAborted();

// Runs `body(ServerTransaction &)` and commits what it wrote, again from the start after a conflict.
// The body must not have effects outside the transaction (it may run more than once); what it returns
// on the committed run is the result.
template <class Body>
auto runServerTransaction(Store &store, Body &&body) -> std::invoke_result_t<Body &, ServerTransaction &> {
  using Result = std::invoke_result_t<Body &, ServerTransaction &>;
  for (int attempt = 0; attempt < serverTransactionAttempts; ++attempt) {
    ServerTransaction tx(store);
    if constexpr (std::is_void_v<Result>) {
      body(tx);
      if (tx.tryCommit()) return;
    } else {
      Result result = body(tx);
      if (tx.tryCommit()) return result;
    }
  }
  throwServerTransactionAborted();
}

}  // namespace cloud::local
