#pragma once
// A verified business that can be paid, as the business directory lists it.

#include <QString>

struct PayableBusiness {
  QString id;
  QString businessName;
  // Optional: a payment needs only the two above.
  QString address = {};
  QString phoneNumber = {};
  QString logoUrl = {};
};
