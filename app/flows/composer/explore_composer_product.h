#pragma once
// What the product share sheet hands the Flow composer so that a video sells that product.

#include <QString>

struct ExploreComposerProduct {
  QString businessId;
  QString itemId;
  QString name;
  qint64 priceKobo = 0;
};
