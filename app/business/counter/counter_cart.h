#pragma once
// The counter's cart as values: its lines, the carts parked with "Hold", and the rules for reading a
// typed amount and naming a recorded sale. The counter screen draws it and turns it into sales.

#include <QDateTime>
#include <QList>
#include <QString>

#include "app/business/counter/counter_records.h"

struct HeldCart {
  QString clock;  // "HH:mm" when it was parked
  QList<CounterLine> lines;
};

class CounterCart {
 public:
  static constexpr qint64 maxStepped = 999;

  const QList<CounterLine> &lines() const { return cart; }
  const QList<HeldCart> &held() const { return parked; }
  bool isEmpty() const { return cart.isEmpty(); }
  qint64 totalKobo() const { return CounterLine::totalOf(cart); }

  // One more of a product already in the cart (no ceiling on this path); a typed amount is always a
  // new line.
  void add(const CounterLine &line);
  // "One more" stops at 999; at 0 or less the line goes.
  void step(int index, int delta);
  void clear() { cart.clear(); }
  // Parks a non-empty cart under `now`.
  void hold(const QDateTime &now);
  // Brings a parked cart back, parking the open one first when it has lines.
  void restore(int index, const QDateTime &now);

  // A typed amount in kobo: commas dropped, a finite decimal above zero, to the nearest kobo (halves
  // away from zero); anything else 0.
  static qint64 koboOf(const QString &text);
  // 22 random letters and digits: the server keeps one sale per id, so two sales rung up in the same
  // millisecond, or an id another member could guess, must never share one.
  static QString newClientSaleId();
  // "₦1,500.00"
  static QString naira(qint64 kobo);

 private:
  QList<CounterLine> cart;
  QList<HeldCart> parked;
};
