#pragma once
// Money in the conversation in whole kobo: the amounts the payment sheets accept, the texts of payment
// messages, and a split bill's named shares (the same rule the server checks a split against).

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

#include "kit/value.h"

namespace chat_money {

// The trimmed text as plain decimal naira above zero with at most two decimals, in kobo; none for
// anything else (a thousands comma, the naira sign, a blank inside, a fraction of a kobo).
std::optional<qint64> koboOfTyped(const QString &text);
// "1500.00": two decimals, no thousands separators, as payment messages write amounts.
QString plainNaira(qint64 kobo);
QString plainNaira(double naira);
double nairaOf(qint64 kobo);

// A bill of `totalKobo` among `members` (distinct ids, the sender among them): everyone owes
// total / n, and the kobo that do not divide go one each to the sender first, then to the others in
// the order of `members`.
QHash<QString, qint64> splitShares(qint64 totalKobo, const QString &sender, const QStringList &members);
// As the message stores them: id -> kobo, ids in order.
kit::Map sharesMap(const QHash<QString, qint64> &shares);
QStringList distinctIds(const QStringList &ids);

}  // namespace chat_money
