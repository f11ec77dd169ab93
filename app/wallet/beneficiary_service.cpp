/*
 * Reads and writes the signed-in user's saved payees in Firestore. The methods work on the
 * collection that beneficiariesOfSignedIn() finds and touch nothing when there is none. watchAll()
 * turns live snapshots into lists that watchTransfers() narrows; save() writes an entry and then
 * trims its kind, so a new entry is stored before an old one is dropped.
 */
#include "app/wallet/beneficiary_service.h"

#include <optional>

#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace {

using BeneficiaryList = QList<SavedBeneficiary>;

// The path is made from the user id at the moment of the call, so a stream opened for one user
// stays on that user's collection.
std::optional<cloud::CollectionReference> beneficiariesOfSignedIn() {
  const QString uid = AppCloud::currentUid();
  cloud::Firestore *db = AppCloud::firestore();
  if (uid.isEmpty() || !db) return std::nullopt;
  return db->collection(u"users/"_s + uid + u"/beneficiaries"_s);
}

// Call it from inside a catch block: current_exception() is null elsewhere.
void recordBeneficiaryFailure(const QString &context) {
  ErrorHandler::recordError(std::current_exception(), {}, u"BeneficiaryService."_s + context);
}

// Both arguments are taken by value, so the coroutine keeps its own while it waits. With the
// newest first and 23 entries stored, indexes 20 to 22 are removed, one after another; a failed
// removal ends the loop and reaches the caller.
kit::Task<void> trimTo(cloud::CollectionReference ref, QString kind) {
  auto reading = ref.whereEqualTo(u"kind"_s, kind).orderBy(u"lastUsedAt"_s, true).get();
  const cloud::QuerySnapshot snap = co_await reading;
  const std::vector<cloud::DocumentSnapshot> docs = snap.docs();
  for (size_t i = BeneficiaryService::keptPerKind; i < docs.size(); ++i) {
    auto removing = docs[i].reference().remove();
    co_await removing;
  }
}

}  // namespace

kit::Stream<QList<SavedBeneficiary>> BeneficiaryService::watchAll() const {
  const auto ref = beneficiariesOfSignedIn();
  if (!ref) return kit::Stream<BeneficiaryList>::value({});
  const kit::Stream<cloud::QuerySnapshot> source =
      ref->orderBy(u"lastUsedAt"_s, true).limit(listed).snapshots();
  return kit::detail::derive<BeneficiaryList>(source, [](std::weak_ptr<kit::detail::StreamState<BeneficiaryList>> out) {
    return kit::detail::SourceHandlers<cloud::QuerySnapshot>{
        [out](const cloud::QuerySnapshot &snap) {
          BeneficiaryList list;
          for (const auto &doc : snap.docs()) list << SavedBeneficiary::fromSnapshot(doc);
          // The output is held weakly: once it is gone, the snapshot is dropped.
          if (auto o = out.lock()) o->emitData(list);
        },
        // The saved chips are a convenience: a failed query leaves the list as it was.
        [](std::exception_ptr e) { ErrorHandler::recordError(e, {}, u"BeneficiaryService.watchAll"_s); },
        {},
        {}};
  });
}

kit::Stream<QList<SavedBeneficiary>> BeneficiaryService::watchTransfers() const {
  // Filtering happens after the limit: 30 entries with 18 bills among them give 12 transfers.
  return watchAll().map([](const BeneficiaryList &all) {
    BeneficiaryList transfers;
    for (const auto &b : all)
      if (b.kind == SavedBeneficiary::transferKind) transfers << b;
    return transfers;
  });
}

kit::Task<void> BeneficiaryService::save(SavedBeneficiary entry) const {
  const auto ref = beneficiariesOfSignedIn();
  if (!ref) co_return;
  const cloud::DocumentReference doc = ref->doc(entry.identityId());
  try {
    auto reading = doc.get();
    const cloud::DocumentSnapshot stored = co_await reading;
    // The count continues from the stored document, not from the entry passed in: 3 stored becomes
    // 4.
    entry.useCount = SavedBeneficiary::fromMap(stored.id(), stored.data()).useCount + 1;
    entry.lastUsedAt = kit::Clock::now();
    auto writing = doc.set(entry.toMap(), cloud::SetOptions::mergeAll());
    co_await writing;
  } catch (...) {
    recordBeneficiaryFailure(u"save"_s);
    co_return;
  }
  // Trimming has its own try, so a failure here is recorded apart and the saved entry stands.
  try {
    auto trimming = trimTo(*ref, entry.kind);
    co_await trimming;
  } catch (...) {
    recordBeneficiaryFailure(u"_trimTo"_s);
  }
}

kit::Task<void> BeneficiaryService::markUsed(SavedBeneficiary entry) const {
  const auto ref = beneficiariesOfSignedIn();
  if (!ref || entry.id.isEmpty()) co_return;
  try {
    // With no read first, the count builds on the caller's copy: an entry holding 3 writes 4.
    auto writing = ref->doc(entry.id).set(
        {{u"lastUsedAt"_s, kit::isoUtc(kit::Clock::nowUtc())}, {u"useCount"_s, entry.useCount + 1}},
        cloud::SetOptions::mergeAll());
    co_await writing;
  } catch (...) {
    recordBeneficiaryFailure(u"markUsed"_s);
  }
}

kit::Task<void> BeneficiaryService::remove(QString id) const {
  const auto ref = beneficiariesOfSignedIn();
  if (!ref || id.isEmpty()) co_return;
  try {
    auto removing = ref->doc(id).remove();
    co_await removing;
  } catch (...) {
    recordBeneficiaryFailure(u"remove"_s);
  }
}
