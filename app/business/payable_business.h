#pragma once
// A verified business that can be paid, as the business directory lists it.

#include <QString>

#include "kit/value.h"

struct PayableBusiness {
  QString id{};  // the businessProfiles document id, which is the owner's user id
  QString businessName{};
  // Optional: a payment needs only the two above.
  QString address{};
  QString phoneNumber{};
  QString logoUrl{};

  // The record of one businessProfiles document, whatever its status: each value as text, trimmed.
  static PayableBusiness fromDoc(const QString &id, const kit::Map &data);
  // The directory's search: a blank query matches all; otherwise the name, else the address, holds it
  // without regard to case.
  bool matches(const QString &query) const;
};
