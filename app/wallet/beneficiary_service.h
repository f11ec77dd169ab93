#pragma once
// The signed-in user's saved bank accounts and bill numbers (users/{uid}/beneficiaries): at most 20 of
// each kind, the most recently used kept. Stateless: any screen makes its own. No operation throws;
// failures are recorded, since a payment has already gone through when an entry is saved.

#include <QList>
#include <QString>

#include "app/wallet/saved_beneficiary.h"
#include "kit/stream.h"
#include "kit/task.h"

class BeneficiaryService {
 public:
  static constexpr int keptPerKind = 20;
  static constexpr int listed = 40;

  // Newest first, both kinds; one empty list without a signed-in user. A failing live query is
  // recorded and the stream stays open.
  kit::Stream<QList<SavedBeneficiary>> watchAll() const;
  kit::Stream<QList<SavedBeneficiary>> watchTransfers() const;

  // `entry` is a new record (empty id, no date): counts one more use of the stored entry it names.
  kit::Task<void> save(SavedBeneficiary entry) const;
  kit::Task<void> markUsed(SavedBeneficiary entry) const;
  kit::Task<void> remove(QString id) const;
};
