#pragma once
// A bank account or bill customer number the user paid before, kept under users/{uid}/beneficiaries so
// it can be paid again with one tap.

#include <QDateTime>
#include <QString>

#include <optional>

#include "kit/value.h"

namespace cloud {
class DocumentSnapshot;
}

struct SavedBeneficiary {
  QString id;  // the document id; empty for an entry never stored
  QString kind = QStringLiteral("transfer");  // "transfer" or "bill"
  QString label;
  QString value;  // the account number, or the customer / meter / phone number
  QString categoryKey;
  QString billerId;
  QString billerName;
  QString bankCode;
  QString bankName;
  QString resolvedName;
  qint64 useCount = 0;
  std::optional<QDateTime> lastUsedAt;

  static inline const QString transferKind = QStringLiteral("transfer");
  static inline const QString billKind = QStringLiteral("bill");

  static SavedBeneficiary fromSnapshot(const cloud::DocumentSnapshot &doc);
  static SavedBeneficiary fromMap(const QString &id, const kit::Map &data);
  kit::Map toMap() const;

  QString displayName() const;
  QString subtitle() const;

  // The document id that one account or customer always gets, so saving it again updates one document.
  QString identityId() const;

  bool operator==(const SavedBeneficiary &) const = default;
};
