/*
 * Keeps the open cart and the parked carts as plain lists, and turns typed amounts into kobo. A
 * quantity changes by swapping the line for the copy `withQuantity` returns. hold and restore move
 * whole carts between the two lists, and an index outside its list is ignored.
 */
#include "app/business/counter/counter_cart.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <cmath>

#include "app/business/product_records.h"

using namespace Qt::StringLiterals;

void CounterCart::add(const CounterLine &line) {
  if (!line.itemId.isEmpty())
    for (CounterLine &existing : cart)
      if (existing.itemId == line.itemId) {
        existing = existing.withQuantity(existing.quantity + 1);
        return;
      }
  cart << line;
}

void CounterCart::step(int index, int delta) {
  if (index < 0 || index >= cart.size()) return;
  const qint64 next = cart[index].quantity + delta;
  if (next <= 0) cart.removeAt(index);
  else if (next <= maxStepped) cart[index] = cart[index].withQuantity(next);
}

void CounterCart::hold(const QDateTime &now) {
  if (cart.isEmpty()) return;
  parked << HeldCart{now.toString(u"HH:mm"_s), cart};
  cart.clear();
}

void CounterCart::restore(int index, const QDateTime &now) {
  if (index < 0 || index >= parked.size()) return;
  // Taken out before the open cart is appended, so the swapped cart goes to the end of the list
  // and the restored one is no longer parked.
  const HeldCart back = parked.takeAt(index);
  if (!cart.isEmpty()) parked << HeldCart{now.toString(u"HH:mm"_s), cart};
  cart = back.lines;
}

qint64 CounterCart::koboOf(const QString &text) {
  static const QRegularExpression decimal(u"^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"_s);
  const QString plain = text.trimmed().remove(u',');
  if (!decimal.match(plain).hasMatch()) return 0;
  bool ok = false;
  const double value = plain.toDouble(&ok);
  if (!ok || !std::isfinite(value) || value <= 0) return 0;
  const double kobo = std::round(value * 100);  // std::round takes halves away from zero
  // This bound lies just under the qint64 maximum, about 9.223e18, so the cast below cannot
  // overflow. "1,500.50" passes as 150050.
  if (!std::isfinite(kobo) || kobo >= 9.2e18) return 0;
  return qint64(kobo);
}

QString CounterCart::newClientSaleId() {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QString id;
  for (int i = 0; i < 22; ++i) id += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(62)]);
  return id;
}

QString CounterCart::naira(qint64 kobo) { return ProductItem::formatNaira(kobo); }
