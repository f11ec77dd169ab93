/*
 * Recounts stored records and writes the totals to a document only where they differ, so a
 * repeated recount over unchanged data writes nothing. writeCounts runs the transaction and hands
 * the stored fields to a callback, which can build its result from countRecords and
 * reactionTotals. countsMoved compares an event's two states, so a trigger can tell whether a
 * write touched the counters.
 */
#include "cloud/local/triggers/record_counts.h"

#include "cloud/firestore/field_value.h"
#include "cloud/local/store/server_transaction.h"

using namespace Qt::StringLiterals;

namespace cloud::local::triggers {

qint64 countRecords(Store &store, const QString &collectionPath, std::vector<Filter> filters) {
  QuerySpec spec;
  spec.collectionPath = collectionPath;
  spec.filters = std::move(filters);
  return store.count(spec, Caller::serverRights());
}

kit::Map reactionTotals(Store &store, const QString &parentPath, const kit::Map &stored) {
  kit::Map totals;
  // With {a: 2, b: 1} stored and one reaction of type a left, the result is {a: 1, b: 0}.
  for (const auto &e : stored) totals.insert(e.key, qint64(0));
  QuerySpec spec;
  spec.collectionPath = parentPath + u"/reactions"_s;
  for (const Document &d : store.query(spec, Caller::serverRights())) {
    const kit::Value &type = d.data.value(u"type"_s);
    if (!type.isString() || type.asString().isEmpty()) continue;
    totals.insert(type.asString(), totals.value(type.asString()).asInt() + 1);
  }
  return totals;
}

void writeCounts(Store &store, const QString &path, const std::function<kit::Map(const kit::Map &stored)> &make) {
  runServerTransaction(store, [&](ServerTransaction &tx) {
    const auto stored = tx.get(path);
    if (!stored) return;
    const kit::Map wanted = make(*stored);
    kit::Map fields;
    for (const auto &e : wanted) {
      const bool remove = e.value.isNull();
      // Removing an absent field is skipped, as is setting an equal value: a stored 3 with 3
      // wanted adds nothing, while 4 does.
      if (remove ? stored->contains(e.key) : !(stored->contains(e.key) && stored->value(e.key) == e.value))
        fields.insert(e.key, remove ? FieldValue::deleteField() : e.value);
    }
    if (!fields.isEmpty()) tx.update(path, fields);
  });
}

bool countsMoved(const TriggerEvent &e, std::initializer_list<const char *> keys) {
  // A create or a delete lacks one side and so never counts as a move.
  if (!e.before || !e.after) return false;
  for (const char *key : keys)
    if (!(e.before->value(QString::fromLatin1(key)) == e.after->value(QString::fromLatin1(key)))) return true;
  return false;
}

}  // namespace cloud::local::triggers
