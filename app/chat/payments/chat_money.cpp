/*
 * Converts between typed naira, whole kobo and message text, and divides a bill so that its shares
 * add up exactly to the total.
 */
#include "app/chat/payments/chat_money.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace chat_money {

std::optional<qint64> koboOfTyped(const QString &text) {
  static const QRegularExpression plain(u"^([0-9]{1,10})(?:\\.([0-9]*))?$"_s);
  const auto m = plain.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  QString fraction = m.captured(2);
  while (fraction.endsWith(u'0')) fraction.chop(1);
  // Trailing zeros are already gone here, so "1.500" passes as 150 kobo while "1.505" is refused.
  // Padding then turns the "5" of "12.5" into "50", giving 1250.
  if (fraction.size() > 2) return std::nullopt;
  const qint64 kobo = m.captured(1).toLongLong() * 100 + fraction.leftJustified(2, u'0').toLongLong();
  if (kobo <= 0) return std::nullopt;
  return kobo;
}

QString plainNaira(qint64 kobo) {
  return u"%1.%2"_s.arg(kobo / 100).arg(int(kobo % 100), 2, 10, QChar(u'0'));
}

QString plainNaira(double naira) { return QString::number(naira, 'f', 2); }

double nairaOf(qint64 kobo) { return double(kobo) / 100.0; }

QHash<QString, qint64> splitShares(qint64 totalKobo, const QString &sender, const QStringList &members) {
  // The sender heads the list, so n is at least 1 and can divide. 1000 kobo among three gives 334,
  // 333 and 333.
  QStringList order{sender};
  for (const QString &id : members)
    if (id != sender) order << id;
  const qint64 n = order.size();
  QHash<QString, qint64> shares;
  for (qint64 i = 0; i < n; ++i) shares.insert(order[i], totalKobo / n + (i < totalKobo % n ? 1 : 0));
  return shares;
}

kit::Map sharesMap(const QHash<QString, qint64> &shares) {
  // QHash has no fixed key order, so the ids are sorted.
  QStringList ids = shares.keys();
  ids.sort();
  kit::Map out;
  for (const QString &id : ids) out.insert(id, shares.value(id));
  return out;
}

QStringList distinctIds(const QStringList &ids) {
  QStringList out;
  for (const QString &id : ids)
    if (!id.isEmpty() && !out.contains(id)) out << id;
  return out;
}

}  // namespace chat_money
