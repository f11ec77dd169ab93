#pragma once
// The products of a business as a buyer reaches them: a quick order of one item, and the "Buy now"
// flow that pays such an order from the wallet.

#include <QString>

#include "app/business/kesu_order.h"
#include "kit/task.h"

class QWidget;

class ProductService {
 public:
  ProductService() = default;

  // One item at the business, priced by the server from its own record of the item.
  kit::Task<KesuOrder> quickOrder(QString businessId, QString itemId) const;

  // Asks, passes the verified-account and PIN gates, orders the item and pays the order's total (the
  // server's, whatever `priceKobo` showed) from the wallet, then shows the receipt; true when it paid.
  static kit::Task<bool> buyNow(QWidget *context, QString businessId, QString businessName, QString itemId,
                                QString name, qint64 priceKobo);

  // "₦2,500", "₦1,234.50".
  static QString formatNaira(qint64 kobo);
};
