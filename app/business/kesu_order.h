#pragma once
// An order the backend wrote for the user at a business: the lines, the total the server priced and
// the reference a payment of it carries.

#include <QList>
#include <QString>

#include "kit/value.h"

struct KesuOrderItem {
  QString name;
  qint64 quantity = 0;
  double price = 0;
  double line = 0;

  static KesuOrderItem fromJson(const kit::Map &json);
};

struct KesuOrder {
  QString orderId;
  QString businessId;
  QString businessName;
  QList<KesuOrderItem> items;
  double total = 0;
  qint64 totalKobo = 0;
  QString narration;

  static KesuOrder fromJson(const kit::Map &json);
};
