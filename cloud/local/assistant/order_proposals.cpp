/*
 * Turns one sentence into a priced order in two steps: parseOrderRequest splits it into a business
 * name and counted items, and proposeOrder matches those items to the products of a Shop the
 * caller hands in. Both sides of an item comparison go through the same normalising helpers, so a
 * change there moves wanted words and product names together. An item without a priced match lands
 * in unmatched and the rest of the order still stands.
 */
#include "cloud/local/assistant/order_proposals.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace cloud::local::assistant {

namespace {

constexpr auto orderCaseless = QRegularExpression::CaseInsensitiveOption;

// "sandwiches" becomes "sandwich", "tomatoes" becomes "tomato" and "chops" becomes "chop", while
// "glass" keeps its double s.
QString singular(QString word) {
  if (word.size() > 3 && word.endsWith(u"es"_s) && (word.endsWith(u"oes"_s) || word.endsWith(u"ches"_s) || word.endsWith(u"shes"_s)))
    return word.chopped(2);
  if (word.size() > 2 && word.endsWith(u's') && !word.endsWith(u"ss"_s)) return word.chopped(1);
  return word;
}

QString comparableItem(const QString &name) {
  QStringList words = comparableName(name).split(u' ', Qt::SkipEmptyParts);
  for (QString &w : words) w = singular(w);
  return words.join(u' ');
}

// The position in the list is the number, so "three" must stay at index 3; "a" sits at index 0 and
// is raised to 1.
std::optional<qint64> quantityWord(const QString &word) {
  static const QStringList words{u"a"_s, u"one"_s, u"two"_s, u"three"_s, u"four"_s, u"five"_s,
                                 u"six"_s, u"seven"_s, u"eight"_s, u"nine"_s, u"ten"_s};
  const QString w = word.toLower();
  if (w == u"an"_s) return 1;
  const qsizetype at = words.indexOf(w);
  if (at < 0) return std::nullopt;
  return std::max<qint64>(1, at);
}

}  // namespace

QString comparableName(const QString &name) {
  QString s = name.toLower();
  // Apostrophes and dots go before other signs turn into spaces, so "Mama's" gives "mamas" and not
  // "mama s".
  s.remove(QRegularExpression(u"['’`.]"_s));
  s.replace(QRegularExpression(u"[^\\p{L}\\p{N}]+"_s), u" "_s);
  return s.simplified();
}

qint64 ProposedOrder::totalKobo() const {
  qint64 total = 0;
  for (const ProposedLine &l : lines) total += l.quantity * l.unitKobo;
  return total;
}

std::optional<OrderRequest> parseOrderRequest(const QString &prompt) {
  static const QRegularExpression shape(
      uR"(\b(?:order|buy|purchase|get\s+me)\s+(?:me\s+)?(.+?)\s+from\s+(.+?)\s*[.!?]*\s*$)"_s, orderCaseless);
  const auto m = shape.match(prompt.simplified());
  if (!m.hasMatch()) return std::nullopt;
  OrderRequest r;
  r.businessName = m.captured(2).trimmed();
  static const QRegularExpression leadingThe(u"^the\\s+"_s, orderCaseless);
  r.businessName.remove(leadingThe);
  if (r.businessName.isEmpty() || r.businessName.size() > 120) return std::nullopt;
  static const QRegularExpression separators(u"\\s*(?:,|&|\\band\\b|\\bplus\\b)\\s*"_s, orderCaseless);
  static const QRegularExpression counted(u"^(\\d{1,4}|[A-Za-z]+)\\s*(?:x\\s+|×\\s*)?(.+)$"_s, orderCaseless);
  for (const QString &part : m.captured(1).split(separators, Qt::SkipEmptyParts)) {
    QString text = part.trimmed();
    if (text.isEmpty()) continue;
    WantedItem item;
    // In "2 jollof rice" the 2 becomes the quantity and is cut off; in "jollof rice" the first
    // word is no number, so the whole text stays the name with quantity 1.
    const auto c = counted.match(text);
    if (c.hasMatch()) {
      bool digits = false;
      const qint64 n = c.captured(1).toLongLong(&digits);
      if (digits && n >= 1) {
        item.quantity = n;
        text = c.captured(2).trimmed();
      } else if (const auto word = quantityWord(c.captured(1))) {
        item.quantity = *word;
        text = c.captured(2).trimmed();
      }
    }
    static const QRegularExpression measure(u"^(?:bags?|packs?|plates?|bottles?|pieces?|cartons?|units?)\\s+of\\s+"_s,
                                            orderCaseless);
    text.remove(measure);
    if (!text.isEmpty()) r.items << WantedItem{item.quantity, text.left(120)};
  }
  if (r.items.isEmpty()) return std::nullopt;
  return r;
}

ProposedOrder proposeOrder(const OrderRequest &request, const Shop &shop) {
  ProposedOrder order;
  for (const WantedItem &wanted : request.items) {
    const QString want = comparableItem(wanted.name);
    const ShopProduct *best = nullptr;
    for (const ShopProduct &p : shop.products)
      if (comparableItem(p.name) == want) best = &p;
    if (!best) {
      // Spaces around both names make only whole words match: "rice" is found in "jollof rice" but
      // not in "licorice".
      const QString padded = u' ' + want + u' ';
      for (const ShopProduct &p : shop.products) {
        const QString have = comparableItem(p.name);
        if (have.isEmpty()) continue;
        const bool fits = padded.contains(u' ' + have + u' ') || (u' ' + have + u' ').contains(padded);
        if (fits && (!best || p.name.size() > best->name.size())) best = &p;
      }
    }
    // A product without a positive price cannot be charged for, so it counts as not sold.
    if (!best || best->priceKobo < 1) {
      order.unmatched << wanted.name;
      continue;
    }
    // The same product asked for twice is one line.
    bool merged = false;
    for (ProposedLine &l : order.lines)
      if (l.productId == best->id) {
        l.quantity += wanted.quantity;
        merged = true;
      }
    if (!merged) order.lines << ProposedLine{best->id, best->name, wanted.quantity, best->priceKobo};
  }
  return order;
}

}  // namespace cloud::local::assistant
