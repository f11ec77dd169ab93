/*
 * Converts saved payees between stored maps and the struct, and derives their display texts and
 * their document id. Reading tolerates missing fields, and the id itself is not part of the
 * written map.
 */
#include "app/wallet/saved_beneficiary.h"

#include <QRegularExpression>

#include <cmath>

#include "cloud/firestore/firestore.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

SavedBeneficiary SavedBeneficiary::fromSnapshot(const cloud::DocumentSnapshot &doc) {
  return fromMap(doc.id(), doc.data());
}

SavedBeneficiary SavedBeneficiary::fromMap(const QString &id, const kit::Map &data) {
  const auto text = [&data](const char *key) {
    const kit::Value v = data.value(QString::fromLatin1(key));
    return v.isNull() ? QString() : v.asString();
  };
  SavedBeneficiary b;
  b.id = id;
  const kit::Value kind = data.value(u"kind"_s);
  // An entry without a kind reads as a bill, although a freshly built struct defaults to a
  // transfer.
  b.kind = kind.isNull() ? billKind : kind.asString();
  b.label = text("label");
  b.value = text("value");
  b.categoryKey = text("categoryKey");
  b.billerId = text("billerId");
  b.billerName = text("billerName");
  b.bankCode = text("bankCode");
  b.bankName = text("bankName");
  b.resolvedName = text("resolvedName");
  const kit::Value count = data.value(u"useCount"_s);
  // A count stored as a double is cut toward zero: 3.9 gives 3.
  b.useCount = count.isDouble() ? qint64(std::trunc(count.toDouble())) : count.asInt(0);
  const QString last = text("lastUsedAt");
  if (!last.trimmed().isEmpty()) b.lastUsedAt = kit::parseIso(last.trimmed());
  return b;
}

kit::Map SavedBeneficiary::toMap() const {
  kit::Map m{{u"kind"_s, kind},
             {u"label"_s, label},
             {u"value"_s, value},
             {u"categoryKey"_s, categoryKey},
             {u"billerId"_s, billerId},
             {u"billerName"_s, billerName},
             {u"bankCode"_s, bankCode},
             {u"bankName"_s, bankName},
             {u"resolvedName"_s, resolvedName},
             {u"useCount"_s, useCount}};
  // An entry never used gets no key at all, not an empty one.
  if (lastUsedAt) m.insert(u"lastUsedAt"_s, kit::isoUtc(*lastUsedAt));
  return m;
}

// The user's label wins, then the resolved name, then the bare number; blanks count as missing.
QString SavedBeneficiary::displayName() const {
  if (!label.trimmed().isEmpty()) return label.trimmed();
  if (!resolvedName.trimmed().isEmpty()) return resolvedName.trimmed();
  return value;
}

QString SavedBeneficiary::subtitle() const {
  const QString name = (kind == transferKind ? bankName : billerName).trimmed();
  return name.isEmpty() ? value : name + u" · "_s + value;
}

// A transfer with bank code "058" and value "0123456789" joins to "transfer_058__0123456789", the
// empty biller leaving two underscores, and ends as "transfer_058_0123456789". Changing this rule
// gives existing entries new ids.
QString SavedBeneficiary::identityId() const {
  const bool transfer = kind == transferKind;
  QString id = QStringList{kind, transfer ? bankCode : categoryKey, transfer ? QString() : billerId, value}
                   .join(u'_')
                   .toLower();
  // Lower-casing has to come first, or capitals would be removed here. Runs are collapsed last,
  // since removing characters can create new ones: "a_-_b" becomes "a__b", then "a_b".
  static const QRegularExpression outside(u"[^a-z0-9_]"_s);
  static const QRegularExpression runs(u"_+"_s);
  id.remove(outside);
  id.replace(runs, u"_"_s);
  return id;
}
