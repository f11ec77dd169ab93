#pragma once
// The document store's engine over the cloud's SQLite file: documents, the learnt field index (and the
// pairs of an equality and an order field), the change log, data_version for other connections' commits.

#include <QHash>
#include <QSet>

#include <memory>

#include "cloud/local/store/database.h"
#include "cloud/local/store/index.h"
#include "cloud/local/store/store_engine.h"

namespace cloud::local {

class SqliteStoreEngine : public StoreEngine {
 public:
  // Creates the tables when missing. `buildIndex` false leaves an index of an older layout to another
  // connection and answers queries by scanning until it is current. `db` must outlive the engine.
  SqliteStoreEngine(Database &db, bool buildIndex);
  ~SqliteStoreEngine() override;

  Maker another() const override;

  std::optional<Document> read(const QString &path) override;
  std::vector<Document> inScope(const QuerySpec &spec) override;
  QStringList pathsBelow(const QString &documentPath) override;
  bool walk(const QuerySpec &spec, const Take &take) override;
  // Equalities and ranges on fields, without order, cursors or limit, from the field index.
  std::optional<qint64> count(const QuerySpec &spec) override;
  void learnFields(const QString &collectionId, const QStringList &fields) override;
  std::optional<qint64> changeToken() override;
  // A cloud file's connections hear of commits from the writes to its log (see the .cpp); in memory
  // the store polls.
  std::unique_ptr<QObject> hearCommits(Woken woken) override;
  int pollIntervalMs() const override;
  // The poll behind the hearing, for a word the kernel did not give (its queue overflowed).
  static constexpr int safetyPollMs = 1000;

  bool begin(bool wait) override;
  void commit() override;
  void rollback() noexcept override;
  bool inTransaction() override;
  void savepoint() override;
  void release() override;
  void rollbackToSavepoint() noexcept override;
  void admit(const QString &path, const kit::Map &data) override;
  bool lost() const override { return doomed; }

  kit::Timestamp startCommit() override;
  Stored put(const QString &path, const kit::Map &data, kit::Timestamp createTime, kit::Timestamp updateTime,
             const Document *stored) override;
  void erase(const QString &path) override;

  qint64 append(const QStringList &paths, kit::Timestamp commitTime) override;
  void changesAfter(qint64 &seq, QStringList &paths, bool &everything) override;
  qint64 lastSequence() override;
  void prune(qint64 seq) override;

 private:
  bool indexCurrent();
  void buildMissingIndex();
  // The fields indexed in each collection id, read again when another connection (or an undone
  // transaction) changed them.
  void refreshIndexedFields();
  // Learns the fields a query needs in `collectionId`, with the entries of the documents already there:
  // false when that has to wait (another connection writes), and then the query scans.
  bool ensureIndexed(const QString &collectionId, const QStringList &fields);
  // `before`: the entries the document has now, of which only the changed ones are rewritten.
  void writeIndex(qint64 rowid, const QString &path, const kit::Map &data, const kit::Map *before);
  void removeIndex(qint64 rowid);
  std::optional<qint64> pairDefinition(const QString &scopeColumn, const QString &scope, const QString &eqField,
                                       const QString &orderField);
  std::optional<IndexPlan> pairPlan(const QuerySpec &spec);

  // A stored document's update inside the write transaction is written to the file once, at its end or
  // before a statement that reads the documents' table (a query), rather than at each commit: a chat
  // that each message and its unread counter change is rewritten once a batch. Its encoding is made at
  // the commit, so that a document over the limits still fails that commit alone.
  struct Unwritten {
    QByteArray encoded;
    kit::Map data;
    kit::Map inFile;  // as the file holds it: whose index entries the written form replaces
    kit::Timestamp createTime, updateTime;
    qint64 version = 0;
  };
  QHash<QString, Unwritten> unwritten;
  // Each document of the commit under way encoded by admit(), for its put() (see savepoint()).
  QHash<QString, QByteArray> admitted;
  // Whether the commit under way wrote (or held an update to write), and whether one that had failed
  // since (the transaction holds part of it: it can only be rolled back).
  bool commitWrote = false, doomed = false;
  void writeUnwritten();
  void writeUnwritten(const QString &path);
  void writeOut(const QString &path, const Unwritten &u);

  Database &db;
  bool indexReady = true;
  struct IndexedFields {
    std::optional<qint64> mark;  // store_meta's token of the set read; nullopt: not read yet
    QHash<QString, QSet<QString>> byCollection;
  } indexedFields;
  // The scopes that pair definitions cover ("parent\n<path>", "collection_id\n<id>"), read with the
  // fields: a write elsewhere has no pairs to make or drop.
  struct PairScopes {
    std::optional<qint64> mark;
    std::pair<qint64, qint64> defs{-1, -1};  // the last id and the count read
    QSet<QString> scopes;
  } pairScopes;
  bool pairsCover(const QString &parent, const QString &group) const;
  // The set was read in the write transaction that runs: nobody else changes it before that ends, and
  // this connection's own changes read it again.
  bool fieldsReadInTransaction = false;
};

}  // namespace cloud::local
